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

#include "GuiTestBase.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/SingleDownloader.h"
#include "pipeline/DownloadPipeline.h"
#include "pipeline/PipelineKeys.h"
#include "search/CenterView.h"
#include "search/PreviewPlayer.h"
#include "ui/KrMessageDlg.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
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
    process.start(strProgram, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace

// The desktop program against the sample service: a download link of a real page becomes a
// converted, tagged MP3 through the options dialog, the list and the pipeline.
class TestDownloadEndToEnd : public TGuiTestBase {
    Q_OBJECT
protected:
    void PrepareSandbox() override {
        FService.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                       {"--port", "0"});
        QVERIFY(FService.waitForStarted());
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT(
            (match = QRegularExpression("listening on (http://127.0.0.1:\\d+/)")
                         .match(QString::fromUtf8(FService.peek(4096))))
                .hasMatch(),
            20000);
        FServiceURL = match.captured(1);
        const QString strConst = ProgramFolder() + "const.dat";
        QString constDat = QString::fromUtf8(ReadAll(strConst));
        QVERIFY(constDat.contains("http://127.0.0.1:47815/"));
        constDat.replace("http://127.0.0.1:47815/", FServiceURL);
        Sandbox().WriteFile("program/const.dat", constDat);
    }

private slots:
    void downloadLinkBecomesATaggedMp3();
    void killedRunOffersToRestartItsTasks();

private:
    // The first download link of the service's hot songs page, as the page has it.
    QString HotDownloadLink(QString& strTitle);

    QProcess FService;
    QString FServiceURL;
};

QString TestDownloadEndToEnd::HotDownloadLink(QString& strTitle) {
    TSingleDownloader fetcher;
    fetcher.SetURL(FServiceURL + "hot");
    QSignalSpy done(&fetcher, &TSingleDownloader::OnDoneString);
    fetcher.GetString();
    if (!done.wait(20000)) {
        return QString();
    }
    const QString page = done.first().at(1).toString();
    const QRegularExpressionMatch link =
        QRegularExpression("href=\"(qwz:ACTION=Download[^\"]*)\"[^>]*>").match(page);
    const QRegularExpressionMatch title =
        QRegularExpression("<span class=\"song-title\">([^<]+)<").match(page);
    strTitle = title.captured(1);
    return link.captured(1).replace("&amp;", "&");
}

void TestDownloadEndToEnd::downloadLinkBecomesATaggedMp3() {
    GlobalSettings()->SetSettingBool(PipelineKeys::ShowListWhenAddTask, true);
    Main()->ShowDownloadList(false);
    QString strTitle;
    const QString link = HotDownloadLink(strTitle);
    QVERIFY2(link.startsWith("qwz:ACTION=Download"), qPrintable(link));
    QVERIFY(!strTitle.isEmpty());

    TSilentView page;
    TSilentPlayer player;
    TCenterView center(*Main()->CurrentInfo(), {&page, &page, &page}, nullptr, &player);
    connect(&center, &TCenterView::OnDownload, Main(), &TfrmMain::Download);
    const QString music = Sandbox().Root() + "music";
    QString shownTitle;
    OnOptionsDialog([&](TfrmPrepareDownload* dialog) {
        shownTitle = dialog->findChild<QLineEdit*>("edtTitle")->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnShowTagEdit"), Qt::LeftButton);
        dialog->findChild<QComboBox*>("cbSaveto")->setEditText(music);
        dialog->findChild<QComboBox*>("cbbRate")->setCurrentIndex(2);
        QTest::keyClicks(dialog->findChild<QComboBox*>("cbArtist"), "Northbound");
        QTest::keyClicks(dialog->findChild<QComboBox*>("cbAlbum"), "Midnight Sessions");
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnDownload"), Qt::LeftButton);
    });
    QSignalSpy finished(Main()->Pipeline(), &TDownloadPipeline::OnSongFinished);
    QVERIFY(center.BeforeNavigate(link, ENavigationKind::KLinkClicked, true));
    QCOMPARE(shownTitle, strTitle);

    TfrmDownloadList* list = Main()->DownloadListFrame();
    QVERIFY(Main()->DownloadListWindow()->isVisible());
    QCOMPARE(list->RowCount(), 1);
    const auto cell = [list](int iColumn) {
        return list->ListView()->topLevelItem(0)->text(iColumn);
    };
    QCOMPARE(cell(TfrmDownloadList::KColTitle), strTitle);
    const QString mp3 = music + "/Northbound-" + strTitle + ".mp3";
    QCOMPARE(cell(TfrmDownloadList::KColSaveLocation), mp3);
    QTRY_COMPARE_WITH_TIMEOUT(cell(TfrmDownloadList::KColStatus), QString("Finished"), 90000);
    QCOMPARE(list->RowIcon(0), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 90000);
    QCOMPARE(finished.first().at(0).toString(), mp3);
    QVERIFY(finished.first().at(1).toBool());

    QCOMPARE(Run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name,bit_rate", "-of", "csv=p=0", mp3}),
             "mp3,192000");
    QCOMPARE(Run("/usr/bin/python3", {"-c",
                                      "import sys, mutagen.id3 as m\nt = m.ID3(sys.argv[1])\n"
                                      "print(t['TIT2'], t['TPE1'], t['TALB'], sep='|')",
                                      mp3}),
             strTitle + "|Northbound|Midnight Sessions");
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
