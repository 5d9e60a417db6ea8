#pragma once

#include <QVariant>

class QWebEnginePage;
class QString;

// Runs a script in a page's own world and waits for its value (an invalid value on time-out).
QVariant EvalInPage(QWebEnginePage* page, const QString& strScript, int iTimeoutMs = 20000);

// A GUI test's main: the web engine wants shared OpenGL contexts before the application exists.
#define HALVEX_WEB_TEST_MAIN(TestClass)                             \
    int main(int argc, char** argv) {                               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        TestClass test;                                             \
        return QTest::qExec(&test, argc, argv);                     \
    }
