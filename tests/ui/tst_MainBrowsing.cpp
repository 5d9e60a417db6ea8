// Browsing in the main window itself against the sample catalogue service: the quick search box,
// the menu strip switching pages with the top panel following, the hot songs' links, and the
// repeat mode round trip between the player page and the window's actions.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "GuiTestBase.h"
#include "SampleServiceProcess.h"
#include "WebTestUtils.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "ui/KrMessageDlg.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmMenu.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmPrepareDownload.h"

namespace {

// 120000 ms is two minutes; every QTRY wait in this file passes it as its timeout, so a passing
// run goes on as soon as the awaited condition holds.
const int kWaitMs = 120000;  // bounds only a wait for an event that never comes

}  // namespace

// Each slot drives the main window that TGuiTestBase builds, reaching its parts by object name
// through Find, Main and TriggerAction; PrepareSandbox supplies the sample service and the
// const.dat that points at it.
class TestMainBrowsing : public TGuiTestBase {
    Q_OBJECT
private slots:
    void quickSearchShowsResults();
    void menuSwitchesPages();
    void hotSongClicksPlayAndDownload();
    void songAlreadyInTheFolderAsksFirst();
    void repeatModeRoundTrip();

protected:
    // FService must exist before its ConstDat is read, so it is created first; any const.dat
    // already in ProgramFolder is removed, and the service's copy is written as program/const.dat
    // in the sandbox.
    void PrepareSandbox() override {
        FService = std::make_unique<TSampleServiceProcess>();
        QFile::remove(ProgramFolder() + QStringLiteral("const.dat"));
        Sandbox().WriteFile(QStringLiteral("program/const.dat"), FService->ConstDat());
    }

private:
    // The form is looked up by object name on every call and nothing is cached, so each step sees
    // the form as it is at that moment.
    TfrmCenterView* Center() const { return Find<TfrmCenterView>(QStringLiteral("frmCenterView")); }
    // The frmMenu lookup is dereferenced directly, so that form must exist; the host it returns is
    // tested for null by callers, as menuSwitchesPages does before using it.
    TWebMovieHost* MenuPage() const {
        return Find<TfrmMenu>(QStringLiteral("frmMenu"))->MovieHost();
    }

    // Owns the sample service process for the whole test; its BaseURL is what the picture address
    // in hotSongClicksPlayAndDownload is checked against.
    std::unique_ptr<TSampleServiceProcess> FService;
};

// The result page must first show main.welcome; then the keyword is typed into the quick box,
// Return sends it, and the search passes only when row #song-0 appears and the title list holds
// exactly the one expected title.
void TestMainBrowsing::quickSearchShowsResults() {
    // An empty BaseURL means the sample service has no address, and every later step would only
    // run into its timeout.
    QVERIFY(!FService->BaseURL().isEmpty());
    TWebHtmlView* results = Center()->View(TCenterView::KResultPage);
    QVERIFY(WaitForElement(results, QStringLiteral("main.welcome")));
    auto* quick = Find<QLineEdit>(QStringLiteral("edtQuickKeyword"));
    quick->setText(QStringLiteral("paper hearts"));
    QTest::keyClick(quick, Qt::Key_Return);
    QVERIFY(WaitForElement(results, QStringLiteral("#song-0")));
    QCOMPARE(ResultTitles(results), QStringList{QStringLiteral("Paper Hearts")});
}

void TestMainBrowsing::menuSwitchesPages() {
    // The menu page is loaded at the end of start-up.
    QTRY_VERIFY_WITH_TIMEOUT(MenuPage() && MenuPage()->Bridge()->Listening(), kWaitMs);
    auto* pages = Find<QTabWidget>(QStringLiteral("pcMain"));
    QWidget* top = Find<QWidget>(QStringLiteral("pnlNormal"));
    // Each step names a data-menu button, the pcMain tab it must select and the height pnlNormal
    // must take: 128 on the result page, where the search panel shows, 42 on the others. MP3SEARCH
    // comes twice so the table also checks the return from the advanced page to the results.
    const struct {
        const char* Button;
        int Page;
        int TopHeight;
    } steps[] = {{"HOTSONGS", TCenterView::KHomePage, 42},
                 {"MP3SEARCH", TCenterView::KResultPage, 128},
                 {"CATEGORIES", TCenterView::KCategoryPage, 42},
                 {"ADVANCESEARCH", TCenterView::KAdvPage, 42},
                 {"MP3SEARCH", TCenterView::KResultPage, 128}};
    // The click runs as script inside the menu page, and its effect on the window need not be
    // there when Eval returns, so both checks poll rather than compare at once.
    for (const auto& step : steps) {
        Eval(MenuPage(), QStringLiteral("document.querySelector('[data-menu=%1]').click()")
                             .arg(QLatin1String(step.Button)));
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), step.Page, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(top->height(), step.TopHeight, kWaitMs);
    }
}

// Hot songs are opened through actHotSongs; row 1 is then previewed and row 0's Download link is
// checked against what the download dialog and CurrentInfo receive.
void TestMainBrowsing::hotSongClicksPlayAndDownload() {
    QVERIFY(TriggerAction(QStringLiteral("actHotSongs")));
    auto* pages = Find<QTabWidget>(QStringLiteral("pcMain"));
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(TCenterView::KHomePage), kWaitMs);
    TWebHtmlView* home = Center()->View(TCenterView::KHomePage);
    QVERIFY(WaitForElement(home, QStringLiteral("#song-1 a.play")));
    const QStringList titles = ResultTitles(home);
    // The sample service's hot list must give exactly ten titles; titles[1] and titles[0] below
    // index into it.
    QCOMPARE(titles.size(), 10);

    // The user's click on Play previews the song and marks its row.
    TWebMovieHost* player = Find<TfrmPlayerFrame>(QStringLiteral("frmPlayerFrame"))->MovieHost();
    // Row 1 is clicked, so CurrentInfo's PID must equal that row's index, 1, and that row must
    // gain the playing class.
    QVERIFY(ClickElement(home, QStringLiteral("#song-1 a.play")));
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(player, QStringLiteral("document.getElementById('title').textContent")),
        QVariant(titles[1]), kWaitMs);
    // Playback counts only when the audio element is unpaused and past 0.3 s, which shows data
    // arrived rather than that play was only requested.
    QTRY_VERIFY_WITH_TIMEOUT(Eval(player, QStringLiteral("var a = document.getElementById('audio');"
                                                         "!a.paused && a.currentTime > 0.3"))
                                 .toBool(),
                             kWaitMs);
    QCOMPARE(Main()->CurrentInfo()->PID, 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(home, QStringLiteral("document.querySelector('#song-1').classList.contains("
                                  "'playing')"))
            .toBool(),
        kWaitMs);
    // The preview is stopped so the song does not go on playing through the download steps.
    Find<TfrmPlayerFrame>(QStringLiteral("frmPlayerFrame"))->Player()->Stop();

    // The user's click on Download opens the download options for that song.
    QString strShownTitle;
    bool bShown = false;
    // The download dialog is modal, so the click may not return while it is open; a 20 ms timer
    // finds it as the active modal widget, records its edtTitle text and rejects it, which closes
    // it and lets the test go on.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    // The lambda stops its own timer on the first dialog it finds, so only one dialog is read and
    // strShownTitle is written once.
    connect(poll, &QTimer::timeout, this, [poll, &strShownTitle, &bShown] {
        auto* dialog = qobject_cast<TfrmPrepareDownload*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        poll->stop();
        bShown = true;
        strShownTitle = dialog->findChild<QLineEdit*>(QStringLiteral("edtTitle"))->text();
        dialog->reject();
    });
    poll->start();
    // The link's href has its first four characters dropped by slice(4), and the rest is parsed as
    // query parameters, from which the named one is read.
    const auto linkParam = [home](const char* name) {
        return Eval(home, QStringLiteral("new URLSearchParams(document.querySelector('#song-0 "
                                         "a.download').getAttribute('href').slice(4)).get('%1')")
                              .arg(QLatin1String(name)))
            .toString();
    };
    const QString strId = linkParam("ID");
    QVERIFY(!strId.isEmpty());
    // The service names the picture relative to the hot list; the link has its full address.
    const QString strPicture = linkParam("PICTURE");
    // The picture must be an absolute address under the service's /picture/ path; the message
    // prints the value when it is not.
    QVERIFY2(strPicture.startsWith(FService->BaseURL() + QStringLiteral("/picture/")),
             qPrintable(strPicture));
    QVERIFY(ClickElement(home, QStringLiteral("#song-0 a.download")));
    // bShown is set only from the timer's slot, and QTRY runs the event loop while it waits, which
    // is what lets the timer fire.
    QTRY_VERIFY_WITH_TIMEOUT(bShown, kWaitMs);
    poll->deleteLater();
    // After the dialog closes, CurrentInfo still holds the parsed link: its action must be
    // UA_DOWNLOAD, its ID and picture must equal the link's own parameters, and an artist must be
    // filled in.
    QCOMPARE(Main()->CurrentInfo()->URLInfo.Action, UA_DOWNLOAD);
    QCOMPARE(Main()->CurrentInfo()->URLInfo.Id, strId);
    QCOMPARE(Main()->CurrentInfo()->URLInfo.Picture, strPicture);
    QVERIFY(!Main()->CurrentInfo()->URLInfo.Artist.isEmpty());
    // The check asks only that the song's title appear within the dialog's title field.
    QVERIFY2(strShownTitle.contains(titles[0]), qPrintable(strShownTitle));
}

// A song whose file is in the folder already is downloaded again only when the user says so, and
// then under a numbered name; the file that is there stays untouched either way.
void TestMainBrowsing::songAlreadyInTheFolderAsksFirst() {
    // The folder path ends with a separator, so appending a file name to it gives a full path, as
    // the SavePath check at the end relies on.
    const QString strFolder = Sandbox().Root() + QStringLiteral("music/");
    // A file with the song's title plus .mp3 is placed in the folder beforehand, with contents
    // that are compared after each round.
    const QString strThere =
        Sandbox().WriteFile(QStringLiteral("music/Again.mp3"), QStringLiteral("the user's own"));
    // MusicSaveTo points downloads at the sandbox folder that holds that file.
    GlobalSettings()->SetSettingstring(QStringLiteral("MusicSaveTo"), strFolder);
    TDownloadList* list = Main()->Downloader()->DownloadList();
    // This timer answers every download dialog: it sets the file name to Again and presses
    // Download, so each round reaches the question about the file already there. It runs until
    // deleteLater below.
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [] {
        if (auto* dialog = qobject_cast<TfrmPrepareDownload*>(QApplication::activeModalWidget())) {
            dialog->findChild<QLineEdit*>(QStringLiteral("edtFileName"))->setText("Again");
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnDownload")),
                              Qt::LeftButton);
        }
    });
    poll->start();
    // A song built by hand, with only action, ID and title set.
    TUrlInfo song;
    song.Action = UA_DOWNLOAD;
    song.Id = QStringLiteral("no-such-video");
    song.Title = QStringLiteral("Again");

    // The first round answers No and expects no new task; the second answers Yes and expects
    // exactly one more. Both rounds expect the same question, and the existing file keeps its
    // contents either way.
    for (const bool bAgain : {false, true}) {
        const int iTasks = list->ItemCount();
        // LastText is cleared first, so a round that shows no question fails the comparison
        // instead of matching the text left by the previous round.
        TKrMessageDlg::ClearLastText();
        TKrMessageDlg::SetNextAnswer(bAgain ? KrDlg::KResultYes : KrDlg::KResultNo);
        Main()->Download(song);
        QCOMPARE(TKrMessageDlg::LastText(),
                 QStringLiteral("The folder already holds \"Again.mp3\". Download the song again "
                                "as a second file with a numbered name?"));
        QCOMPARE(list->ItemCount(), iTasks + (bAgain ? 1 : 0));
        QCOMPARE(ReadAll(strThere), QByteArray("the user's own"));
    }
    poll->deleteLater();
    // The last task is the one the Yes round added; its Comment is parsed as name-value pairs, and
    // its SavePath must be the numbered name (1)Again.mp3 in the same folder.
    const TNameValueList comment(list->Items(list->ItemCount() - 1)->Comment());
    QCOMPARE(comment.Value(QStringLiteral("SavePath")), strFolder + QStringLiteral("(1)Again.mp3"));
    // The added task is stopped so it does not run on into later slots.
    Main()->Downloader()->StopAll();
}

// Checks both directions: a click on the page's repeat button must check actRepeatOne, and
// triggering actRepeatAll must set the page's mode.
void TestMainBrowsing::repeatModeRoundTrip() {
    TWebMovieHost* player = Find<TfrmPlayerFrame>(QStringLiteral("frmPlayerFrame"))->MovieHost();
    QTRY_VERIFY_WITH_TIMEOUT(player->Bridge()->Listening(), kWaitMs);
    // One click on the page's button must end in mode 2, the repeat-one mode, with actRepeatOne
    // checked and actRepeatOff not checked.
    Eval(player, QStringLiteral("document.getElementById('repeat').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(Main()->Action(QStringLiteral("actRepeatOne"))->isChecked(), kWaitMs);
    QVERIFY(!Main()->Action(QStringLiteral("actRepeatOff"))->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(player, QStringLiteral("document.getElementById('repeat').dataset.mode")),
        QVariant(QStringLiteral("2")), kWaitMs);
    // The window's menu item reaches the page the same way.
    QVERIFY(TriggerAction(QStringLiteral("actRepeatAll")));
    // Mode 3 is repeat all; choosing it must also take the check off actRepeatOne.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(player, QStringLiteral("document.getElementById('repeat').dataset.mode")),
        QVariant(QStringLiteral("3")), kWaitMs);
    QVERIFY(!Main()->Action(QStringLiteral("actRepeatOne"))->isChecked());
}

// The macro supplies main for this class; the moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp file.
HALVEX_GUI_TEST_MAIN(TestMainBrowsing)
#include "tst_MainBrowsing.moc"
