// Takes pictures of the real windows for people to look at: every scene in every shipped skin
// and every installed language, captured from the screen (a web view's own grab() comes out blank).
// Run it under a display, e.g. scripts/screenshots under Xvfb. A window that wants its picture adds
// a scene to kScenes.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

#include "framework/KrEngine.h"
#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/SettingKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongRecord.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "ui/KrAboutForm.h"
#include "ui/KrSplashForm.h"
#include "ui/KrUpdateForm.h"
#include "ui/ResolverBox.h"
#include "ui/WebEngineFlags.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmFirstStart.h"
#include "ui/frmMain.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmPrepareDownload.h"
#include "ui/frmSettings.h"

namespace {

// The sample catalogue service on a free port, so that the browsing scenes show real answers
// without depending on, or disturbing, a service this machine may run already.
class TSampleService {
public:
    TSampleService() {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(KrUtils::ProgramFolder() + QStringLiteral("halvex-sample-service"),
                       {QStringLiteral("--port"), QStringLiteral("0")});
        // It names its address on its first line once it listens.
        static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
        if (FProcess.waitForStarted() && FProcess.waitForReadyRead(kStartMs)) {
            FBase = listening.match(QString::fromUtf8(FProcess.readLine())).captured(1);
        }
    }
    ~TSampleService() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(kStartMs)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TSampleService(const TSampleService&) = delete;
    TSampleService& operator=(const TSampleService&) = delete;

    // Points every service address of const.dat at this process, in the user settings, which
    // outrank const.dat. False when the service did not start.
    bool UseIt() const {
        if (FBase.isEmpty()) {
            return false;
        }
        static const QString kShippedBase = QStringLiteral("http://127.0.0.1:47815");
        TKrIniFile constDat;
        constDat.LoadFromFile(GlobalSettings()->ConstDataPath() + QStringLiteral("const.dat"));
        QList<QPair<QString, QString>> values;
        for (const TKrIniFile::TEntry& entry : constDat.SectionEntries(SettingKeys::Section)) {
            if (entry.Value.contains(kShippedBase)) {
                values.append({entry.Name, QString(entry.Value).replace(kShippedBase, FBase)});
            }
        }
        return GlobalSettings()->SetSettingStrings(values);
    }

private:
    static constexpr int kStartMs = 30000;
    QProcess FProcess;
    QString FBase;
};

class TSceneContext {
public:
    // strSuffix tells the skin and the language apart in the file names.
    TSceneContext(TfrmMain& main, QString strFolder, QString strSuffix)
        : FMain(main), FFolder(std::move(strFolder)), FSuffix(std::move(strSuffix)) {}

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
        const QString strFile = FFolder + strScene + u'-' + FSuffix + u".png";
        picture.save(strFile);
        QTextStream(stdout) << strFile << Qt::endl;
    }

    static void Settle(int iMs = 700) {
        QEventLoop loop;
        QTimer::singleShot(iMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Waits until a script's value in the page is true; false after the time-out. The script
    // runs in the program's world: it sees the document also where the page may run no script.
    static bool WaitForPage(QWebEnginePage* page, const QString& strCondition) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kPageWaitMs) {
            // The answer may come after the wait gave up; it then lands where nobody looks.
            auto answer = std::make_shared<std::optional<bool>>();
            page->runJavaScript(strCondition, QWebEngineScript::ApplicationWorld,
                                [answer](const QVariant& value) { *answer = value.toBool(); });
            while (!answer->has_value() && timer.elapsed() < kPageWaitMs) {
                Settle(20);
            }
            if (answer->value_or(false)) {
                return true;
            }
            Settle(50);
        }
        QTextStream(stderr) << "Page not ready: " << strCondition << Qt::endl;
        return false;
    }

private:
    static constexpr int kPageWaitMs = 20000;

    TfrmMain& FMain;
    QString FFolder;
    QString FSuffix;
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
    // A video name of the common "Artist - Title (note)" form, with the service's album.
    info.Title = QStringLiteral(
        "The Bright Sides - Let's Rock & Roll All Night Long (Live) "
        "(Official Video)");
    info.Album = QStringLiteral("Neon Days");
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
            {"Far Away", EDownloadState::KFailed},
        };
        const QString strFolder = QDir::homePath() + QStringLiteral("/Music/");
        for (const auto& task : tasks) {
            const QString strTitle = QString::fromUtf8(task.Title);
            downloader->Append(QStringLiteral("http://127.0.0.1:9/watch?v=") + strTitle,
                               QDir::tempPath() + u'/' + strTitle + QStringLiteral(".mp3.mtd"),
                               false, ERedirectTheme::KDirect, QString());
            TUrlInfo info;
            info.Title = strTitle;
            info.Artist = QStringLiteral("Lena Morrow");
            info.Long = 245;
            info.SavePath = strFolder + strTitle + QStringLiteral(".mp3");
            TSongRecord song = TSongRecord::OfRequest(info);
            const bool bConvertFailed = strTitle == u"Lost Signal";
            if (bConvertFailed) {
                // A song whose conversion failed says why.
                song.SetFailure(PipelineTexts::FailureConvert);
            }
            TDownloadItem* item = list->Items(list->ItemCount() - 1);
            song.WriteTo(item);
            if (task.State == EDownloadState::KFailed && !bConvertFailed) {
                // One whose stream yt-dlp could not find, in yt-dlp's own words.
                emit item->FLVGet()->OnExternalFailed(
                    EExternalFailure::KFailed,
                    QStringLiteral("ERROR: [youtube] Fa1rAw4y: Sign in to confirm you're not a "
                                   "bot. Use --cookies-from-browser or --cookies for the "
                                   "authentication."));
            }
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
    // The failed row's reason, whole, as its tooltip shows it.
    TDownloadListView* view = frame->ListView();
    QTreeWidgetItem* failed = view->topLevelItem(view->topLevelItemCount() - 1);
    const QRect cell = view->visualItemRect(failed);
    const QPoint at = view->viewport()->mapToGlobal(
        QPoint(view->columnViewportPosition(TfrmDownloadList::KColStatus) + 10, cell.center().y()));
    QToolTip::showText(at, failed->toolTip(TfrmDownloadList::KColStatus), view->viewport());
    TSceneContext::Settle();
    // The tip may reach past the window; the picture takes the screen's width.
    const QRect frameArea = window->frameGeometry();
    context.CaptureArea(
        window, QRect(0, frameArea.y(), window->screen()->geometry().width(), frameArea.height()),
        QStringLiteral("downloadlist-failed"));
    QToolTip::hideText();
    main.ShowDownloadList(false);
    // The status line of the other scenes tells of no made-up transfers.
    frame->RefreshList();
    frame->SetStatusInfo(main.Engine()->GetAppString(LangKeys::StatusReady));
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

// The Service page with an instance being chosen and tried.
void OptionsServiceScene(const TSceneContext& context) {
    QTimer::singleShot(0, [&context] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            return;
        }
        if (auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("pcSettings"))) {
            tabs->setCurrentWidget(dialog->findChild<QWidget*>(QStringLiteral("tsService")));
        }
        if (auto* instance = dialog->findChild<QRadioButton*>(QStringLiteral("rbInvidious"))) {
            instance->click();
        }
        if (auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("edtInstance"))) {
            address->setText(QStringLiteral("https://invidious.example"));
        }
        if (auto* result = dialog->findChild<QLabel*>(QStringLiteral("lblTestResult"))) {
            result->setText(KrUtils::FillPlaceholders(
                context.Main().Engine()->GetAppString(LangKeys::ServiceFound),
                {QStringLiteral("20"), QStringLiteral("music")}));
        }
        // The stream resolver's version is asked in the background.
        if (auto* resolver = dialog->findChild<TResolverBox*>()) {
            QElapsedTimer waited;
            waited.start();
            while (!resolver->Shown() && waited.elapsed() < 20000) {
                TSceneContext::Settle(50);
            }
        }
        context.Capture(dialog, QStringLiteral("options-service"));
        dialog->close();
    });
    TfrmSettings::Execute(*context.Main().Downloader(), &context.Main());
}

// The first start's question, as a fresh install asks it.
void FirstStartScene(const TSceneContext& context) {
    CaptureModal(context, QStringLiteral("firststart"),
                 [&context] { TfrmFirstStart::Execute(&context.Main()); });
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

// ---- browsing: the center view's pages and the player, against the sample service

TfrmCenterView* CenterView(const TSceneContext& context) {
    return context.Main().findChild<TfrmCenterView*>();
}

// Waits for a page of the center view that is loaded and shows the element.
bool WaitForCenterPage(const TSceneContext& context, int iPage, const QString& strSelector) {
    return TSceneContext::WaitForPage(
        CenterView(context)->View(iPage)->page(),
        QStringLiteral("document.readyState === 'complete' && !!document.querySelector('%1')")
            .arg(strSelector));
}

void WelcomeScene(const TSceneContext& context) {
    CenterView(context)->Logic()->ShowWelcome();
    WaitForCenterPage(context, TCenterView::KResultPage, QStringLiteral("main.welcome"));
    context.Capture(&context.Main(), QStringLiteral("welcome"));
}

// Searches and waits for the new result page, not the one shown before.
bool ShowResults(const TSceneContext& context) {
    QWebEnginePage* page = CenterView(context)->View(TCenterView::KResultPage)->page();
    TSceneContext::WaitForPage(
        page, QStringLiteral("(document.documentElement.dataset.scene = 'old') === 'old'"));
    context.Main().StartSearch(QStringLiteral("night"), 1);
    return WaitForCenterPage(context, TCenterView::KResultPage,
                             QStringLiteral("html:not([data-scene]) table.songs tbody tr"));
}

void ResultScene(const TSceneContext& context) {
    ShowResults(context);
    context.Capture(&context.Main(), QStringLiteral("results"));
}

void HotSongsScene(const TSceneContext& context) {
    CenterView(context)->Logic()->ShowHotSongs();
    WaitForCenterPage(context, TCenterView::KHomePage, QStringLiteral("table.songs tbody tr"));
    context.Capture(&context.Main(), QStringLiteral("hotsongs"));
}

// The categories, then the keywords of the first one.
void CategoriesScene(const TSceneContext& context) {
    CenterView(context)->Logic()->ShowCategory();
    WaitForCenterPage(context, TCenterView::KCategoryPage, QStringLiteral("a.tile"));
    context.Capture(&context.Main(), QStringLiteral("categories"));
    // The pages take only the user's clicks; the scene asks for what the first tile's link asks.
    CenterView(context)->Logic()->FetchCategory(TNameValueList(
        QStringList{QStringLiteral("CATEGORYID=0"), QStringLiteral("CATEGORYPAGE=1")}));
    WaitForCenterPage(context, TCenterView::KCategoryPage, QStringLiteral("ol.keywords a"));
    context.Capture(&context.Main(), QStringLiteral("keywords"));
}

void AdvancedSearchScene(const TSceneContext& context) {
    CenterView(context)->Logic()->ShowAdvSearch();
    context.Capture(&context.Main(), QStringLiteral("advancedsearch"));
}

// A song whose stream the service does not give, then a song of the results playing in the
// player a few seconds in; the playing song comes last so that the next skin's scenes show the
// player as a user leaves it, not the failure.
void PlayerScene(const TSceneContext& context) {
    CenterView(context)->Logic()->ShowResult();
    if (!WaitForCenterPage(context, TCenterView::KResultPage, QStringLiteral("#song-1 a.play"))) {
        return;
    }
    auto* player = context.Main().findChild<TfrmPlayerFrame*>();
    player->Player()->SetCallbackVariable(QStringLiteral("Title,Lost Signal"));
    player->Player()->GetFlv(QStringLiteral("no-such-song"));
    TSceneContext::WaitForPage(player->MovieHost()->page(),
                               QStringLiteral("document.getElementById('player').className =="
                                              " 'player failed' &&"
                                              " !!document.getElementById('reason').textContent"));
    context.Capture(&context.Main(), QStringLiteral("player-cannotplay"));
    // What the second song's Play link does; the page takes only the user's clicks.
    player->Player()->Play(1, TPlayerFrame::KForward);
    TSceneContext::WaitForPage(player->MovieHost()->page(),
                               QStringLiteral("var a = document.getElementById('audio');"
                                              "!a.paused && a.currentTime > 2 &&"
                                              "!document.getElementById('cover').hidden"));
    context.Capture(&context.Main(), QStringLiteral("player"));
    player->Player()->Stop();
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
    {"options-service", OptionsServiceScene},
    {"firststart", FirstStartScene},
    {"splash", SplashScene},
    {"update-latest", UpdateLatestScene},
    {"update-newer", UpdateNewerScene},
    {"welcome", WelcomeScene},
    {"results", ResultScene},
    {"hotsongs", HotSongsScene},
    {"categories", CategoriesScene},
    {"advancedsearch", AdvancedSearchScene},
    {"player", PlayerScene},
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The player scenes play a song; as in the program, no second player joins the desktop.
    WebEngineFlags::KeepMediaSessionToTheProgram();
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
    TSampleService service;
    if (!service.UseIt()) {
        QTextStream(stderr) << "The sample service did not start; pages stay empty." << Qt::endl;
    }
    {
        TfrmMain main;
        main.show();
        TSceneContext::Settle(1500);
        for (const QString& strLanguage : main.Engine()->LanguageList()) {
            main.Engine()->SetLanguage(strLanguage);
            for (const QString& strSkin : main.Engine()->SkinList()) {
                main.Engine()->SetSkin(strSkin);
                const TSceneContext context(main, strFolder,
                                            strSkin.toLower() + u'-' + strLanguage.toLower());
                for (const TScene& scene : kScenes) {
                    scene.Run(context);
                }
            }
        }
    }
    FreeGlobalSettings();
    return 0;
}
