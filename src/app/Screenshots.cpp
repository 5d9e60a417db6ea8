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

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "ui/frmMain.h"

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

struct TScene {
    const char* Name;
    void (*Run)(const TSceneContext&);
};

const TScene kScenes[] = {
    {"main", MainWindowScene},
    {"messagebox", MessageBoxScene},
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
