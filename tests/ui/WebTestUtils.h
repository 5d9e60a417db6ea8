#pragma once

#include <QVariant>

class QWebEnginePage;
class QWebEngineView;
class QString;

// Runs a script in a page's own world and waits for its value (an invalid value on time-out).
QVariant EvalInPage(QWebEnginePage* page, const QString& strScript, int iTimeoutMs = 20000);
// The same in the program's world, which runs also where the page may run no script of its own;
// it sees the document but not the page's script functions.
QVariant EvalInDocument(QWebEnginePage* page, const QString& strScript);
// Clicks the element as the user does: the mouse pressed and released over its middle, on the
// widget that takes the view's input. False when the page has no such element.
bool ClickElement(QWebEngineView* view, const QString& strSelector);

// A GUI test's main: the web engine wants shared OpenGL contexts before the application exists.
#define HALVEX_WEB_TEST_MAIN(TestClass)                             \
    int main(int argc, char** argv) {                               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
