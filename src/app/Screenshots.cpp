// Takes pictures of the real windows for people to look at: every scene in every shipped skin,
// captured from the screen (a web view's own grab() comes out blank). Run it under a display,
// e.g. scripts/screenshots under Xvfb. A window that wants its picture adds a scene to kScenes.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "ui/KrAboutForm.h"
#include "ui/KrSplashForm.h"
#include "ui/KrUpdateForm.h"
#include "ui/frmMain.h"
#include "ui/frmSettings.h"

namespace {

class TSceneContext {
public:
    TSceneContext(TfrmMain& main, QString strFolder, QString strSkin)
        : FMain(main), FFolder(std::move(strFolder)), FSkin(std::move(strSkin)) {}

    TfrmMain& Main() const { return FMain; }

    // Lets the window settle and paint, then saves what the screen shows of it.
    void Capture(QWidget* window, const QString& strScene) const {
        window->raise();
        window->activateWindow();
        Settle();
        const QRect frame = window->frameGeometry();
        const QPixmap picture =
            window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString strFile = FFolder + strScene + u'-' + FSkin.toLower() + u".png";
        picture.save(strFile);
        QTextStream(stdout) << strFile << Qt::endl;
    }

    static void Settle(int iMs = 700) {
        QEventLoop loop;
        QTimer::singleShot(iMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    TfrmMain& FMain;
    QString FFolder;
    QString FSkin;
};

void MainWindowScene(const TSceneContext& context) {
    context.Capture(&context.Main(), QStringLiteral("main"));
}

void MessageBoxScene(const TSceneContext& context) {
    // The box is modal: take its picture from inside its own loop, then answer it.
    QTimer::singleShot(0, [&context] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            context.Capture(box, QStringLiteral("messagebox"));
            box->close();
        }
    });
    context.Main().Engine()->ShowMessageEx(LangKeys::MsgTerminateDown, {}, 19, KrDlg::KConfirmation,
                                           KrDlg::KOk | KrDlg::KCancel);
}

// Takes the picture of the modal dialog that runDialog opens, then closes it.
void CaptureModal(const TSceneContext& context, const QString& strScene,
                  const std::function<void()>& runDialog) {
    QTimer::singleShot(0, [&context, strScene] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            context.Capture(dialog, strScene);
            dialog->close();
        }
    });
    runDialog();
}

void AboutScene(const TSceneContext& context) {
    CaptureModal(context, QStringLiteral("about"),
                 [&context] { TfrmKrAboutForm::AppAbout(&context.Main()); });
}

void OptionsScene(const TSceneContext& context) {
    CaptureModal(context, QStringLiteral("options"), [&context] {
        TfrmSettings::Execute(*context.Main().Downloader(), &context.Main());
    });
}

void SplashScene(const TSceneContext& context) {
    TfrmKrSplashForm splash;
    splash.show();
    context.Capture(&splash, QStringLiteral("splash"));
}

// The update dialog showing an answer as the update server gives it.
void UpdateScene(const TSceneContext& context, const QString& strScene, const QString& strAnswer) {
    TfrmKrUpdateForm form(&context.Main());
    form.StartUpdate(TKrUpdateCheck::ManualOptions(false));
    form.Check().AnswerReceived(
        QStringLiteral("magicword=") +
        GlobalSettings()->GetSettingString(QStringLiteral("App.MagicWord")) +
        QStringLiteral("\r\n") + strAnswer);
    context.Capture(&form, strScene);
}

void UpdateLatestScene(const TSceneContext& context) {
    UpdateScene(context, QStringLiteral("update-latest"), QStringLiteral("Result=0\r\n"));
}

void UpdateNewerScene(const TSceneContext& context) {
    UpdateScene(context, QStringLiteral("update-newer"),
                QStringLiteral("Result=1\r\ninfo=Halvex 0.2.0.0 is available. Open the download "
                               "page now?\r\npage=http://127.0.0.1:47815/site/home\r\n"));
}

struct TScene {
    const char* Name;
    void (*Run)(const TSceneContext&);
};

const TScene kScenes[] = {
    {"main", MainWindowScene},
    {"messagebox", MessageBoxScene},
    {"about", AboutScene},
    {"options", OptionsScene},
    {"splash", SplashScene},
    {"update-latest", UpdateLatestScene},
    {"update-newer", UpdateNewerScene},
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    const QString strFolder = KrUtils::WithTrailingSlash(
        arguments.size() > 1 ? arguments[1] : QDir::currentPath() + QStringLiteral("/screenshots"));
    QDir().mkpath(strFolder);

    // A fresh user: no settings, no saved queue, nothing of the real home folder.
    QTemporaryDir home;
    qputenv("HALVEX_USER_DATA_HOME", home.path().toUtf8());
    qputenv("HALVEX_COMMON_DATA_HOME", (home.path() + QStringLiteral("/common")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    CreateGlobalSettings(KrUtils::ProgramFolder());
    {
        TfrmMain main;
        main.show();
        TSceneContext::Settle(1500);
        for (const QString& strSkin : main.Engine()->SkinList()) {
            main.Engine()->SetSkin(strSkin);
            const TSceneContext context(main, strFolder, strSkin);
            for (const TScene& scene : kScenes) {
                scene.Run(context);
            }
        }
    }
    FreeGlobalSettings();
    return 0;
}
