#include "ui/KrMain.h"

#include <QApplication>
#include <QStringList>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include "framework/KrInstance.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrStartup.h"
#include "framework/KrUtils.h"
#include "framework/SampleService.h"
#include "framework/ServiceProfile.h"
#include "framework/SettingKeys.h"
#include "pipeline/StaleTemporaries.h"
#include "search/CenterView.h"
#include "search/SearchKeys.h"
#include "ui/KeyboardState.h"
#include "ui/KrSplashForm.h"
#include "ui/WebEngineFlags.h"
#include "ui/frmFirstStart.h"
#include "ui/frmMain.h"

namespace {

// The running instance's answers to another one, over its main window and engine.
class TMainInstanceHost : public IKrInstanceHost {
public:
    void SetMainWindow(TfrmMain* main) { FMain = main; }

    int AppID() const override { return GlobalSettings()->GetSettingInteger(SettingKeys::AppID); }
    bool Busy() const override { return FMain == nullptr || FMain->Engine()->Busy(); }
    void CloseApp() override {
        // After the answer has gone out. exit(), not quit(): quit() first asks every window to
        // close, and the main window's close only goes to the tray.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    bool BringToFront() override {
        return FMain != nullptr && !FMain->isVisible() && FMain->RestoreFromTray();
    }
    void ForceForeground() override {
        if (FMain != nullptr) {
            FMain->RestoreFromTray();
        }
    }
    void ReceiveCmdParam(const QString& strParam) override {
        TKrLog::Write(QStringLiteral("Command parameter handed over: ") + strParam);
        if (FMain != nullptr) {
            FMain->Engine()->ReceiveCmdParam(strParam);
        }
    }

private:
    TfrmMain* FMain = nullptr;
};

// The sample catalogue starts when it is the chosen service and nothing answers for it yet; before
// the first page asks it for anything.
TSampleService::EState StartSampleService() {
    return TSampleService::Ensure(GlobalSettings()->GetSettingString(SearchKeys::SearchKeyURL));
}

// Once the window shows: a first start asks where to look for music, and a sample catalogue
// that cannot answer says why.
void AfterShow(TfrmMain& main, TSampleService::EState sample) {
    if (!TServiceProfile::Chosen() && TfrmFirstStart::Execute(&main)) {
        sample = StartSampleService();
        if (TCenterView* center = main.CenterView()) {
            center->ShowWelcome();
        }
    }
    const QLatin1String problem = TSampleService::ProblemText(sample);
    if (!problem.isEmpty()) {
        const int iPort = TSampleService::PortToStart(
            GlobalSettings()->GetSettingString(SearchKeys::SearchKeyURL));
        main.Engine()->ShowMessageEx(problem, {QString::number(iPort)}, 0, KrDlg::KWarning,
                                     KrDlg::KOk);
    }
}

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

QtMessageHandler GQtHandler = nullptr;

// With the debug log off only what ends the program reaches the terminal; the pages' console
// lines (category "js", errors included) are the web engine's own logging.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    const bool bPageConsole = context.category != nullptr && qstrcmp(context.category, "js") == 0;
    if ((type == QtCriticalMsg && !bPageConsole) || type == QtFatalMsg) {
        GQtHandler(type, context, msg);
    }
}

// A start from a terminal stays quiet: the web engine's own logging (its parameters, graphics
// errors, page console lines) and Qt's messages are kept for the debug log.
void QuietStart() {
    WebEngineFlags::Append("--log-level=3 --disable-logging");
    GQtHandler = qInstallMessageHandler(QuietMessageHandler);
}

void DecideDebugLog(const QStringList& arguments) {
    TKrSettings* settings = GlobalSettings();
    const bool bOn = KrStartup::DebugLogOn(settings->GetSettingBool(SettingKeys::DebugEnabled),
                                           settings->GetSettingBool(SettingKeys::DebugDisabled),
                                           CtrlShiftHeld(), KrStartup::HasSwitch(arguments, u'd'));
    TKrLog::SetActive(bOn);
    TKrLog::SetAutoStart(bOn);
    if (bOn) {
        TKrLog::Write(QStringLiteral("Enter Debug Mode..."));
    } else {
        QuietStart();
    }
}

// The message loop and everything that lives in it; the lock, when taken, is already held.
int RunMainWindow(int& argc, char* argv[], const QStringList& arguments, bool bSingleInstance,
                  const TMainWindowHook& onMainWindow) {
    // The web views of the frames share one graphics context with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebEngineFlags::KeepMediaSessionToTheProgram();
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Closing to the tray hides the last window; only the Exit command ends the run.
    QApplication::setQuitOnLastWindowClosed(false);

    TMainInstanceHost host;
    TKrInstanceServer server(&host);
    if (bSingleInstance) {
        server.Listen(KrInstance::ServerName());
    }
    const auto splash = TfrmKrSplashForm::ShowAtStart();
    const TSampleService::EState sample = StartSampleService();
    TfrmMain main;
    QObject::connect(&main, &TfrmMain::OnExit, &app, [] { QCoreApplication::exit(0); });
    host.SetMainWindow(&main);
    if (onMainWindow) {
        onMainWindow(main);
    }
    if (!KrStartup::HasSwitch(arguments, u'h')) {
        main.show();
        // An offscreen start (tests, pictures) has nobody to answer a question.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QTimer::singleShot(0, &main, [&main, sample] { AfterShow(main, sample); });
        }
    }
    if (splash) {
        splash->StartEnded(&main);
    }
    const int iExitCode = QApplication::exec();
    host.SetMainWindow(nullptr);
    return iExitCode;
}

// A second instance: bring the first one forward and hand it the command parameter.
void HandOver(const QStringList& arguments) {
    const QString strServer = KrInstance::ServerName();
    KrInstance::ActivateRunningApp(strServer);
    const QString strParam = KrUtils::CmdParam(arguments);
    if (!strParam.isEmpty()) {
        KrInstance::SendCmdParam(strServer, strParam);
    }
}

// Everything from the first setting read (which creates the settings store) to the end of the
// message loop.
int RunWithSettings(int& argc, char* argv[], const QStringList& arguments,
                    const TMainWindowHook& onMainWindow) {
    if (KrStartup::HasSwitch(arguments, u's')) {
        KrInstance::CloseRunningApp(KrInstance::ServerName());
        return 0;
    }
    if (KrStartup::HasSwitch(arguments, u'r')) {
        KrInstance::CloseRunningApp(KrInstance::ServerName());
        QThread::msleep(2000);
    }
    DecideDebugLog(arguments);
    TKrSettings* settings = GlobalSettings();
    if (KrStartup::HasSwitch(arguments, u'a') &&
        !settings->GetSettingBool(SettingKeys::AppAutorun)) {
        return 0;  // a log-on start that the user has switched off
    }
    const bool bSingleInstance = !settings->GetSettingBool(SettingKeys::AppMultiple);
    if (bSingleInstance) {
        if (!KrInstance::TakeInstanceLock(
                QStringLiteral("Global\\") + settings->GetSettingString(SettingKeys::AppGUID),
                KrInstance::ServerName())) {
            HandOver(arguments);
            return 0;
        }
        TStaleTemporaries::RemoveAll();  // the lock's holder cleans up after a killed run
    }
    return RunMainWindow(argc, argv, arguments, bSingleInstance, onMainWindow);
}

}  // namespace

int RunApp(int argc, char* argv[], const TMainWindowHook& onMainWindow) {
    const QStringList arguments = Arguments(argc, argv);
    TKrLog::SetActive(false);
    TKrLog::SetAutoStart(false);
    if (KrStartup::HasSwitch(arguments, u'i') || KrStartup::HasSwitch(arguments, u'u')) {
        return 0;  // before any file is touched
    }
    const int iExitCode = RunWithSettings(argc, argv, arguments, onMainWindow);
    FreeGlobalSettings();
    return iExitCode;
}
