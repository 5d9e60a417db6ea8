#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "BrowsingRig.h"
#include "GuiTestBase.h"
#include "SampleServiceProcess.h"
#include "WebTestUtils.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/SingleDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/PipelineKeys.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/PreviewPlayer.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchResult.h"
#include "ui/KrMessageDlg.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmPrepareDownload.h"

namespace {

// The pages and the player are not under test here: the link handler only needs somewhere to
// run its page scripts.
class TSilentView : public IHtmlView {
public:
    void Navigate(const QString&) override {}
    void LoadHtml(const QString&) override {}
    void RunScript(const QString&) override {}
};

class TSilentPlayer : public IPreviewPlayer {
public:
    void SetCallbackVariable(const QString&) override {}
    void Play(const TUrlInfo&) override {}
};

// Runs fill on the options dialog once it is shown modally; a dialog that fill leaves open is
// cancelled, so a failing check never leaves a test waiting.
void OnOptionsDialog(std::function<void(TfrmPrepareDownload*)> fill) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    auto deadline = std::make_shared<int>(500);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, fill] {
        auto* dialog = qobject_cast<TfrmPrepareDownload*>(QApplication::activeModalWidget());
        if (dialog == nullptr && --*deadline > 0) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (dialog != nullptr) {
            fill(dialog);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        }
    });
    poll->start();
}

QString Run(const QString& strProgram, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(strProgram, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

const int kWaitMs = 120000;  // bounds only a wait for an event that never comes
const int kConversionMs = 90000;

// What the user settles in the options dialog.
struct TChosenTags {
    QString Folder;
    int Bitrate;
    QString Title;
    QString Artist;
    QString Album;
};

}  // namespace

// The desktop program against the sample service: a download link of a real page becomes a
// converted, tagged MP3 through the options dialog, the list and the pipeline, whether the link
// handler gets it directly, the user clicks it in the rendered result page, or presses the
// player's download button while a song plays.
class TestDownloadEndToEnd : public TGuiTestBase {
    Q_OBJECT
protected:
    void PrepareSandbox() override {
        FService = std::make_unique<TSampleServiceProcess>();
        QVERIFY(!FService->BaseURL().isEmpty());
        QFile::remove(ProgramFolder() + "const.dat");
        Sandbox().WriteFile("program/const.dat", FService->ConstDat());
    }

private slots:
    void init();
    void downloadLinkBecomesATaggedMp3();
    void resultPageDownloadLinkBecomesATaggedMp3();
    void playerDownloadButtonDownloadsThePreviewedSong();
    void killedRunOffersToRestartItsTasks();

private:
    // The download link of the first song of the service's hot list, as the program's hot songs
    // page writes it.
    QString HotDownloadLink(QString& strTitle);

    // Searches with the main window's quick search box and waits for the result page of that
    // keyword.
    bool SearchInResultPage(const QString& strKeyword);
    TWebHtmlView* ResultPage() const;
    // Once the options dialog shows, records its proposed title and settles the choices.
    void ChooseInDialog(const TChosenTags& chosen, QString& strShownTitle, bool& bChosen);
    // Waits for the list's last row to finish and checks the MP3 at the path that row shows.
    void VerifyTaggedMp3(const TChosenTags& chosen);

    std::unique_ptr<TSampleServiceProcess> FService;
};

QString TestDownloadEndToEnd::HotDownloadLink(QString& strTitle) {
    TSingleDownloader fetcher;
    fetcher.SetURL(FService->BaseURL() + "/hot");
    QSignalSpy done(&fetcher, &TSingleDownloader::OnDoneString);
    fetcher.GetString();
    if (!done.wait(20000)) {
        return QString();
    }
    // Read and rendered as the hot songs view does it.
    TNameValueList list(QStringList{QStringLiteral("SearchKeyURL=") + FService->BaseURL() +
                                    QStringLiteral("/hot")});
    if (!TResultParser().ParseAnswer(done.first().at(1).toString(), list)) {
        return QString();
    }
    const TSearchResult result = TSearchResult::Read(list);
    QString strHtml;
    if (result.IsEmpty() ||
        !TResultPage().MakeResultHtml(result, 0, GlobalSettings()->ConstDataPath(), strHtml,
                                      QStringLiteral("Hot Songs"))) {
        return QString();
    }
    strTitle = result.Songs[0].PlainTitle();
    const QRegularExpressionMatch link =
        QRegularExpression("href=\"(qwz:ACTION=Download[^\"]*)\"").match(strHtml);
    return link.captured(1).replace("&amp;", "&");
}

void TestDownloadEndToEnd::ChooseInDialog(const TChosenTags& chosen, QString& strShownTitle,
                                          bool& bChosen) {
    OnOptionsDialog([&chosen, &strShownTitle, &bChosen](TfrmPrepareDownload* dialog) {
        auto* title = dialog->findChild<QLineEdit*>("edtTitle");
        strShownTitle = title->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnShowTagEdit"), Qt::LeftButton);
        dialog->findChild<QComboBox*>("cbSaveto")->setEditText(chosen.Folder);
        dialog->findChild<QComboBox*>("cbbRate")->setCurrentIndex(
            TDownloadOptions::PositionOfBitrate(chosen.Bitrate));
        // Typed as a user types, beyond ASCII too.
        title->selectAll();
        title->insert(chosen.Title);
        // The service's artist and album are proposed; typed over as the title is.
        for (const auto& [name, text] :
             {std::pair("cbArtist", chosen.Artist), std::pair("cbAlbum", chosen.Album)}) {
            QLineEdit* box = dialog->findChild<QComboBox*>(QLatin1String(name))->lineEdit();
            box->selectAll();
            box->insert(text);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
        bChosen = true;
    });
}

void TestDownloadEndToEnd::VerifyTaggedMp3(const TChosenTags& chosen) {
    TfrmDownloadList* list = Main()->DownloadListFrame();
    QVERIFY(Main()->DownloadListWindow()->isVisible());
    const int iRow = list->RowCount() - 1;
    QVERIFY(iRow >= 0);
    const auto cell = [list, iRow](int iColumn) {
        return list->ListView()->topLevelItem(iRow)->text(iColumn);
    };
    QCOMPARE(cell(TfrmDownloadList::KColTitle), chosen.Title);
    const QString mp3 = cell(TfrmDownloadList::KColSaveLocation);
    QVERIFY2(mp3.startsWith(chosen.Folder + "/") && mp3.endsWith(".mp3"), qPrintable(mp3));
    QTRY_COMPARE_WITH_TIMEOUT(cell(TfrmDownloadList::KColStatus), QString("Finished"),
                              kConversionMs);
    QCOMPARE(list->RowIcon(iRow), int(TfrmDownloadList::KIconFinished));
    // The row finishes with the transfer; the tagged song takes its place once converted.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mp3), kConversionMs);

    QCOMPARE(Run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name,bit_rate", "-of", "csv=p=0", mp3}),
             "mp3," + QString::number(chosen.Bitrate * 1000));
    QCOMPARE(Run("/usr/bin/python3", {"-c",
                                      "import sys, mutagen.id3 as m\nt = m.ID3(sys.argv[1])\n"
                                      "print(t['TIT2'], t['TPE1'], t['TALB'], sep='|')",
                                      mp3}),
             chosen.Title + "|" + chosen.Artist + "|" + chosen.Album);
}

bool TestDownloadEndToEnd::SearchInResultPage(const QString& strKeyword) {
    auto* quick = Find<QLineEdit>("edtQuickKeyword");
    quick->setText(strKeyword);
    QTest::keyClick(quick, Qt::Key_Return);
    // The page of this keyword, not the one before it.
    const QString strShown =
        QStringLiteral(
            "document.readyState === 'complete' && !!document.querySelector('#song-0') "
            "&& document.querySelector('.sub').textContent.includes('%1')")
            .arg(strKeyword);
    return QTest::qWaitFor([this, &strShown] { return Eval(ResultPage(), strShown).toBool(); },
                           kWaitMs);
}

TWebHtmlView* TestDownloadEndToEnd::ResultPage() const {
    return Find<TfrmCenterView>("frmCenterView")->View(TCenterView::KResultPage);
}

void TestDownloadEndToEnd::init() {
    // Each download shows the list window anew.
    GlobalSettings()->SetSettingBool(PipelineKeys::ShowListWhenAddTask, true);
    Main()->ShowDownloadList(false);
}

void TestDownloadEndToEnd::downloadLinkBecomesATaggedMp3() {
    QString strTitle;
    const QString link = HotDownloadLink(strTitle);
    QVERIFY2(link.startsWith("qwz:ACTION=Download"), qPrintable(link));
    QVERIFY(!strTitle.isEmpty());

    TSilentView page;
    TSilentPlayer player;
    TCenterView center(*Main()->CurrentInfo(), {&page, &page, &page}, nullptr, &player);
    connect(&center, &TCenterView::OnDownload, Main(), &TfrmMain::Download);
    const TChosenTags chosen{Sandbox().Root() + "music", 192, strTitle, "Northbound",
                             "Midnight Sessions"};
    QString shownTitle;
    bool bChosen = false;
    ChooseInDialog(chosen, shownTitle, bChosen);
    QSignalSpy finished(Main()->Core(), &TDownloadCore::OnSongFinished);
    QVERIFY(center.BeforeNavigate(link, ENavigationKind::KLinkClicked, true));
    QVERIFY(bChosen);
    QCOMPARE(shownTitle, strTitle);

    QCOMPARE(Main()->DownloadListFrame()->RowCount(), 1);
    const QString mp3 = chosen.Folder + "/Northbound-" + strTitle + ".mp3";
    QCOMPARE(Main()->DownloadListFrame()->ListView()->topLevelItem(0)->text(
                 TfrmDownloadList::KColSaveLocation),
             mp3);
    VerifyTaggedMp3(chosen);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kConversionMs);
    QCOMPARE(finished.first().at(0).toString(), mp3);
    QVERIFY(finished.first().at(1).toBool());
}

void TestDownloadEndToEnd::resultPageDownloadLinkBecomesATaggedMp3() {
    QVERIFY(SearchInResultPage("love gravity"));
    const QString strPageTitle =
        Eval(ResultPage(), "document.querySelector('#song-0 td.title').textContent").toString();
    QCOMPARE(strPageTitle, QString("Love & Gravity"));

    const TChosenTags chosen{Sandbox().Root() + "music", 320, "Love & Gravity (Live)",
                             "Amélie Roche", "Attic Sessions"};
    QString shownTitle;
    bool bChosen = false;
    ChooseInDialog(chosen, shownTitle, bChosen);
    QVERIFY(ClickElement(ResultPage(), "#song-0 a.download"));
    QTRY_VERIFY_WITH_TIMEOUT(bChosen, kWaitMs);
    QCOMPARE(shownTitle, strPageTitle);
    VerifyTaggedMp3(chosen);
}

void TestDownloadEndToEnd::playerDownloadButtonDownloadsThePreviewedSong() {
    QVERIFY(SearchInResultPage("lyric lab"));
    // The second song, so that the dialog cannot be showing the first one by accident.
    const QString strPageTitle =
        Eval(ResultPage(), "document.querySelector('#song-1 td.title').textContent").toString();
    QVERIFY(!strPageTitle.isEmpty());
    TfrmPlayerFrame* frame = Find<TfrmPlayerFrame>("frmPlayerFrame");
    TWebMovieHost* player = frame->MovieHost();
    QVERIFY(ClickElement(ResultPage(), "#song-1 a.play"));
    QTRY_COMPARE_WITH_TIMEOUT(Eval(player, "document.getElementById('title').textContent"),
                              QVariant(strPageTitle), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(player, "var a = document.getElementById('audio'); !a.paused && a.currentTime > 0")
            .toBool(),
        kWaitMs);

    const TChosenTags chosen{Sandbox().Root() + "music", 64, strPageTitle, "Lyric Lab",
                             "Harbour Sessions"};
    QString shownTitle;
    bool bChosen = false;
    ChooseInDialog(chosen, shownTitle, bChosen);
    Eval(player, "document.getElementById('download').click()");
    QTRY_VERIFY_WITH_TIMEOUT(bChosen, kWaitMs);
    frame->Player()->Stop();
    QCOMPARE(shownTitle, strPageTitle);
    VerifyTaggedMp3(chosen);
}

void TestDownloadEndToEnd::killedRunOffersToRestartItsTasks() {
    // A service that takes every connection and never answers: the tasks stay in progress.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString music = Sandbox().Root() + "music";
    Main()->Downloader()->DownloadList()->ClearAll();
    QTRY_VERIFY(ReadAll(GlobalSettings()->UserDataPath() + "downloadlist.sav").size() < 200);

    QProcess victim;
    victim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    victim.start(QStringLiteral(HALVEX_DOWNLOAD_VICTIM),
                 {ProgramFolder(),
                  QStringLiteral("http://127.0.0.1:%1/watch?v=").arg(silent.serverPort()), music});
    QVERIFY(victim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(victim.canReadLine(), 60000);
    QCOMPARE(QString::fromUtf8(victim.readLine()).trimmed(), "queued 3");
    victim.kill();  // SIGKILL: no orderly exit, no saving at the end
    QVERIFY(victim.waitForFinished());

    TKrMessageDlg::ClearLastText();
    TKrMessageDlg::SetNextAnswer(KrDlg::KResultOk);
    RebuildMain();
    QCOMPARE(TKrMessageDlg::LastText(), "Would you like to restart the incomplete task?");
    TfrmDownloadList* list = Main()->DownloadListFrame();
    QCOMPARE(list->RowCount(), 3);
    const QStringList titles{"First Light", "Second Wind", "Third Rail"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list->ListView()->topLevelItem(i)->text(TfrmDownloadList::KColTitle), titles[i]);
        QCOMPARE(list->ListView()->topLevelItem(i)->text(TfrmDownloadList::KColSaveLocation),
                 music + "/" + titles[i] + ".mp3");
        QCOMPARE(list->ListView()->topLevelItem(i)->text(TfrmDownloadList::KColLength), "01:01");
    }
    // Restarted: the tasks are at work again.
    QTRY_COMPARE(Main()->Downloader()->UnfinishedTasksCount(), 3);
    QVERIFY(Main()->Downloader()->IsDownloading());
    Main()->Downloader()->DownloadList()->ClearAll();
}

HALVEX_GUI_TEST_MAIN(TestDownloadEndToEnd)
#include "tst_DownloadEndToEnd.moc"
