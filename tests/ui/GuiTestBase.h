#pragma once

#include <QAction>
#include <QApplication>
#include <QObject>
#include <QTest>
#include <memory>

#include "TestSupport.h"
#include "ui/frmMain.h"

// The base of the GUI tests: a sandbox whose program folder holds the built program data
// (const.dat, lang/, skins/, res/), the settings store read from it, and the real main window,
// built once per test class and shown under the offscreen platform. Controls are found by
// object name, actions are triggered by name once enabled, and the message box and the file
// dialogs are given their next answer by the test (TKrMessageDlg::SetNextAnswer,
// KrFileDialog::SetNextDirectory), so no modal dialog ever waits.
class TGuiTestBase : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase();
    void cleanupTestCase();

protected:
    // Runs before the main window is built: write settings or files into the sandbox here.
    virtual void PrepareSandbox() {}

    TTestSandbox& Sandbox() const { return *FSandbox; }
    TfrmMain* Main() const { return FMain; }
    QString ProgramFolder() const;

    // The main window's descendant of that name and type; fails the test when there is none.
    template <class T>
    T* Find(const QString& strName) const {
        T* found = FindObject<T>(strName);
        if (found == nullptr) {
            QTest::qFail(qPrintable(QStringLiteral("no control named ") + strName), __FILE__,
                         __LINE__);
        }
        return found;
    }
    template <class T>
    T* FindObject(const QString& strName) const;

    // Triggers the main window's action of that name; false (and a failure) when it is missing
    // or disabled.
    bool TriggerAction(const QString& strName) const;

    // Builds the main window anew (the settings store stays).
    void RebuildMain();

private:
    std::unique_ptr<TTestSandbox> FSandbox;
    TfrmMain* FMain = nullptr;
};

template <class T>
T* TGuiTestBase::FindObject(const QString& strName) const {
    if (FMain == nullptr) {
        return nullptr;
    }
    if (strName == FMain->objectName()) {
        return qobject_cast<T*>(FMain);
    }
    // The main window's own controls come before those of the windows it owns: a skinned list
    // window has a caption of its own, for one.
    const QList<T*> found = FMain->findChildren<T*>(strName);
    for (T* object : found) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget == nullptr || widget->window() == FMain) {
            return object;
        }
    }
    return found.value(0);
}

// A test main for GUI tests: the web engine needs its shared graphics context before the
// application object exists.
#define HALVEX_GUI_TEST_MAIN(TestClass)                             \
    int main(int argc, char* argv[]) {                              \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); \
        QApplication app(argc, argv);                               \
        QApplication::setQuitOnLastWindowClosed(false);             \
        TestClass test;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                  \
        return QTest::qExec(&test, argc, argv);                     \
    }
