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
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "ui/KrAboutForm.h"
#include "ui/KrSplashForm.h"
#include "ui/KrUpdateForm.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmMain.h"
#include "ui/frmPrepareDownload.h"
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
        CaptureArea(window, window->frameGeometry(), strScene);
    }

    // Saves what the screen shows in an area, e.g. two windows side by side.
    void CaptureArea(QWidget* window, const QRect& frame, const QString& strScene) const {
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

void OptionsDialogScene(const TSceneContext& context) {
    TfrmPrepareDownload dialog(&context.Main());
    context.Main().ApplySkinToForm(&dialog);
    TUrlInfo info;
    info.Title = QStringLiteral("Let's Rock & Roll All Night Long (Live)");
    dialog.SetInfo(info);
    dialog.show();
    context.Capture(&dialog, QStringLiteral("options-tags"));
    dialog.ShowTagEdit(false);
    context.Capture(&dialog, QStringLiteral("options-notags"));
    dialog.reject();
}

// The list window docked beside the main window, with a task in every state.
void DownloadListScene(const TSceneContext& context) {
    TfrmMain& main = context.Main();
    TMultiDownloader* downloader = main.Downloader();
    TDownloadList* list = downloader->DownloadList();
    if (list->ItemCount() == 0) {
        downloader->SetMaxTasks(0);  // nothing of this queue is fetched
        const struct {
            const char* Title;
            EDownloadState State;
        } tasks[] = {
            {"Electric Night", EDownloadState::KFinished},
            {"A Song Whose Title Is Far Too Long For Its Column", EDownloadState::KDownloading},
            {"Golden Hour", EDownloadState::KBeforeConnecting},
            {"Morning Rain", EDownloadState::KReady},
            {"Lost Signal", EDownloadState::KFailed},
        };
        const QString strFolder = QDir::homePath() + QStringLiteral("/Music/Halvex/");
        for (const auto& task : tasks) {
            const QString strTitle = QString::fromUtf8(task.Title);
            downloader->Append(QStringLiteral("http://127.0.0.1:9/watch?v=") + strTitle,
                               QDir::tempPath() + u'/' + strTitle + QStringLiteral(".mp3.mtd"),
                               false, ERedirectTheme::KDirect, QString());
            TDownloadItem* item = list->Items(list->ItemCount() - 1);
            item->SetComment(
                {QStringLiteral("Title=") + strTitle, QStringLiteral("Long=245"),
                 QStringLiteral("SavePath=") + strFolder + strTitle + QStringLiteral(".mp3")});
            item->RestoreState(task.State);
        }
    }
    TfrmDownloadList* frame = main.DownloadListFrame();
    frame->RefreshList();
    frame->SetStatusInfo(main.Engine()
                             ->GetAppString(LangKeys::InfoMultiTask)
                             .replace(QStringLiteral("%d"), QStringLiteral("2")));
    frame->SetRowProgress(1, {8000000, 3760000, 3.2e6, 12});
    // Room on the right for the docked list.
    main.move(20, main.y());
    main.ShowDownloadList(true);
    TfrmDownloadListForm* window = main.DownloadListWindow();
    context.Capture(window, QStringLiteral("downloadlist"));
    context.CaptureArea(&main, main.frameGeometry().united(window->frameGeometry()),
                        QStringLiteral("downloadlist-docked"));
    main.ShowDownloadList(false);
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
    {"download-options", OptionsDialogScene},
    {"downloadlist", DownloadListScene},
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
