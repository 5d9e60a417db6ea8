// Download notifications on a private session bus, received by a notification server of the
// test's own, for songs that the real pipeline converts.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "MediaTools.h"
#include "SessionBus.h"
#include "TestFramework.h"
#include "desktop/DownloadNotifier.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/DownloadView.h"
#include "pipeline/OptionChoices.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongRecord.h"

namespace {

const QString kConst = QStringLiteral(
    "[setting]\nApp.Name=Halvex\nApp.ConfigPath=HalvexTest\n"
    "SearchKeyURL=http://127.0.0.1:9/search?q=\nDownloadURL=http://127.0.0.1:9/watch?v=\n");
const QString kAppId = QStringLiteral("halvex");
constexpr int kWaitMs = 60000;

class TNoView : public IDownloadView {
public:
    int RowCount() const override { return 0; }
    void SetRowStatus(int, const QString&) override {}
    void SetRowIcon(int, int) override {}
    void SetRowLength(int, const QString&) override {}
    void RefreshList() override {}
    void SetStatusInfo(const QString&) override {}
    void CheckAct() override {}
    void ShowDownloadList() override {}
};

// The framework, the real download core, and the notifier on a connection to the private bus.
struct TNotifierRig {
    TTestFramework Framework{kConst};
    TDownloadCore Pipeline;
    TMultiDownloader& Downloader{*Pipeline.Downloader()};
    std::unique_ptr<TDownloadNotifier> Notifier;

    explicit TNotifierRig(const QDBusConnection& connection) {
        Downloader.SetMaxTasks(0);  // the test hands the core its finished downloads
        Notifier = std::make_unique<TDownloadNotifier>(&Pipeline, kAppId, connection);
    }
    QString Music() const { return Framework.Sandbox.Root() + QStringLiteral("music/"); }

    // Queues the song; its target, empty when it was refused.
    QString Queue(const QString& strTitle) {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = QStringLiteral("id%1").arg(Downloader.DownloadList()->ItemCount());
        info.Title = strTitle;
        info.Long = 2;
        TDownloadOptions options;
        options.Load();
        options.SetInfo(info);
        options.SetFolder(Music());
        QDir().mkpath(Music());
        if (!Pipeline.QueueSong(info, options)) {
            return {};
        }
        return TSongRecord::Of(
                   Downloader.DownloadList()->Items(Downloader.DownloadList()->ItemCount() - 1))
            .SavePath();
    }

    // Queues the song and hands the pipeline the media as its finished download; returns the
    // song's target.
    QString Finish(const QString& strTitle, const QByteArray& media) {
        const QString strTarget = Queue(strTitle);
        if (strTarget.isEmpty()) {
            return {};
        }
        const int iIndex = Downloader.DownloadList()->ItemCount() - 1;
        const QString strDownload =
            Framework.Sandbox.Root() + QStringLiteral("download%1.m4a").arg(iIndex);
        QFile download(strDownload);
        if (!download.open(QIODevice::WriteOnly) || download.write(media) != media.size()) {
            return {};
        }
        download.close();
        QSignalSpy finished(&Pipeline, &TDownloadCore::OnSongFinished);
        emit Downloader.OnFinishedEvent(Downloader.DownloadList(), iIndex, strDownload, QString(),
                                        media.size());
        return finished.wait(kWaitMs) ? strTarget : QString();
    }
};

}  // namespace

class TestNotifications : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void finishedSongTellsTitleAndPlace_data();
    void finishedSongTellsTitleAndPlace();
    void failedSongTellsWhy_data();
    void failedSongTellsWhy();
    void failedDownloadTellsWhy();
    void optionOffTellsNothing();
    void withoutServerNothingIsSaid();

private:
    std::unique_ptr<TPrivateSessionBus> FBus;
    QByteArray FTone;
    int FConnections = 0;

    QDBusConnection Connection() {
        return FBus->Connect(QStringLiteral("connection%1").arg(++FConnections));
    }
};

void TestNotifications::initTestCase() {
    FBus = std::make_unique<TPrivateSessionBus>();
    QVERIFY2(FBus->Address().startsWith("unix:"), qPrintable(FBus->Address()));
    const QString strTone = QDir::tempPath() + QStringLiteral("/halvex-notify-tone.m4a");
    QVERIFY(MediaTools::MakeTone(strTone, 1, {"-c:a", "aac"}));
    QFile tone(strTone);
    QVERIFY(tone.open(QIODevice::ReadOnly));
    FTone = tone.readAll();
    tone.remove();
}

void TestNotifications::finishedSongTellsTitleAndPlace_data() {
    QTest::addColumn<bool>("bodyMarkup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::newRow("plain server") << false << "Rock & Roll <b>Live</b>"
                                  << "Rock & Roll <b>Live</b>";
    QTest::newRow("markup server gets the title as text")
        << true << "Rock & Roll <b>Live</b>"
        << "Rock &amp; Roll &lt;b&gt;Live&lt;/b&gt;";
}

void TestNotifications::finishedSongTellsTitleAndPlace() {
    QFETCH(bool, bodyMarkup);
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    TRecordingNotificationServer server;
    QVERIFY(server.Start(Connection(), bodyMarkup));
    TNotifierRig rig(Connection());

    const QString strTarget = rig.Finish(title, FTone);
    QVERIFY(!strTarget.isEmpty());
    QVERIFY(QFile::exists(strTarget));
    QTRY_COMPARE_WITH_TIMEOUT(server.Received.size(), 1, kWaitMs);
    const TRecordingNotificationServer::TNotification& note = server.Received.first();
    QCOMPARE(note.AppName, QStringLiteral("Halvex"));
    QCOMPARE(note.Icon, QStringLiteral("halvex"));
    QCOMPARE(note.Summary, QStringLiteral("Download finished"));
    const QString strPlace = bodyMarkup ? strTarget.toHtmlEscaped() : strTarget;
    QCOMPARE(note.Body, shownTitle + QStringLiteral("\nSaved to ") + strPlace);
    QCOMPARE(note.Hints.value("desktop-entry").toString(), kAppId);
    QCOMPARE(note.Hints.value("category").toString(), QStringLiteral("transfer.complete"));
}

void TestNotifications::failedSongTellsWhy_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::newRow("plain title") << "Broken Song"
                                 << "Broken Song";
    // A bus string holds no NUL; a title is one line.
    QTest::newRow("control characters left out")
        << QStringLiteral("Evil") + QChar(0) + QStringLiteral("\x1b[2J\nSong") << "Evil[2JSong";
}

// A download that is no audio cannot be converted: the song failed, and the notification says so.
void TestNotifications::failedSongTellsWhy() {
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    TRecordingNotificationServer server;
    QVERIFY(server.Start(Connection(), false));
    TNotifierRig rig(Connection());
    QVERIFY(!rig.Finish(title, QByteArray(4096, 'x')).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.Received.size(), 1, kWaitMs);
    QCOMPARE(server.Received.first().Summary, QStringLiteral("Download failed"));
    QCOMPARE(server.Received.first().Body,
             shownTitle + QStringLiteral("\nThe song could not be converted to MP3."));
    QCOMPARE(server.Received.first().Hints.value("category").toString(),
             QStringLiteral("transfer.error"));
    // The task fails with its song; that is told once, with the song's reason.
    QTest::qWait(300);
    QCOMPARE(server.Received.size(), 1);
}

// The service cannot be reached: the task fails, and the notification says the song could not
// be downloaded.
void TestNotifications::failedDownloadTellsWhy() {
    TRecordingNotificationServer server;
    QVERIFY(server.Start(Connection(), false));
    TNotifierRig rig(Connection());
    QVERIFY(!rig.Queue(QStringLiteral("Unreachable Song")).isEmpty());
    rig.Downloader.SetMaxTasks(1);
    rig.Downloader.Resume();
    QTRY_COMPARE_WITH_TIMEOUT(server.Received.size(), 1, kWaitMs);
    QCOMPARE(server.Received.first().Summary, QStringLiteral("Download failed"));
    QCOMPARE(server.Received.first().Body,
             QStringLiteral("Unreachable Song\nThe song could not be downloaded."));
    rig.Downloader.SetMaxTasks(0);
}

// Switched off in the options, a song ends silently; switched on again, the next one is told.
void TestNotifications::optionOffTellsNothing() {
    TRecordingNotificationServer server;
    QVERIFY(server.Start(Connection(), false));
    TNotifierRig rig(Connection());
    QVERIFY(TOptionChoices::NotifyDownloadEndOn());  // on when never chosen
    GlobalSettings()->SetSettingBool(PipelineKeys::NotifyDownloadEnd, false);
    QVERIFY(!rig.Finish(QStringLiteral("Quiet Song"), FTone).isEmpty());
    GlobalSettings()->SetSettingBool(PipelineKeys::NotifyDownloadEnd, true);
    QVERIFY(!rig.Finish(QStringLiteral("Loud Song"), FTone).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(server.Received.size(), 1, kWaitMs);
    QVERIFY(server.Received.first().Body.startsWith(QStringLiteral("Loud Song\n")));
    QTest::qWait(200);
    QCOMPARE(server.Received.size(), 1);
}

// No notification server on the bus, or no bus at all: the song is done, nothing complains.
void TestNotifications::withoutServerNothingIsSaid() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    for (const QDBusConnection& connection :
         {Connection(), QDBusConnection(QStringLiteral("never connected"))}) {
        TNotifierRig rig(connection);
        const QString strTarget = rig.Finish(QStringLiteral("Lonely Song"), FTone);
        QVERIFY(QFile::exists(strTarget));
        QTest::qWait(300);  // the answer that there is no server has come and gone
    }
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_Notifications.moc"
