// A song task against two runs of the sample service. Stream tokens hold for one run only, so
// the second run refuses an address that the first one handed out, as the service does with an
// address that expired.
#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "TestSupport.h"
#include "net/MultiDownloader.h"
#include "net/SingleDownloader.h"
#include "net/TransferThread.h"
#include "net/YoutubeFLVGet.h"

namespace {

constexpr int kWaitMs = 30000;

// The catalogue's identifiers derive from the song's position, the same in every run.
QString SongId(int iIndex) {
    const QByteArray seed = QByteArrayLiteral("halvex-sample-song-") + QByteArray::number(iIndex);
    const QByteArray digest = QCryptographicHash::hash(seed, QCryptographicHash::Sha1);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).left(11));
}

}  // namespace

class TestStreamExpiry : public QObject {
    Q_OBJECT

private:
    TTestSandbox FSandbox;
    QProcess FFirst;
    QProcess FSecond;
    QString FFirstBase;
    QString FSecondBase;

    static QString Start(QProcess& service) {
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                      {QStringLiteral("--port"), QStringLiteral("0")});
        if (!service.waitForStarted()) {
            return QString();
        }
        static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
        QRegularExpressionMatch match;
        while (!match.hasMatch()) {
            if (!service.canReadLine() && !service.waitForReadyRead(kWaitMs)) {
                return QString();
            }
            match = listening.match(QString::fromUtf8(service.readLine()));
        }
        return match.captured(1);
    }

    static void Stop(QProcess& service) {
        service.terminate();
        QVERIFY(service.waitForFinished(kWaitMs));
        QCOMPARE(service.exitCode(), 0);
    }

private slots:
    void initTestCase() {
        FFirstBase = Start(FFirst);
        FSecondBase = Start(FSecond);
        QVERIFY(!FFirstBase.isEmpty() && !FSecondBase.isEmpty());
    }

    void cleanupTestCase() {
        Stop(FFirst);
        Stop(FSecond);
    }

    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(TTransferThread::LiveCount(), 0, kWaitMs); }

    // The stream is always fetched from the second run. The first resolution asks the first
    // run, whose address the second refuses; the task then resolves once more, at the run
    // given, and fails when that address is refused as well.
    void expiredAddressIsResolvedOnceMore_data() {
        QTest::addColumn<bool>("secondFromSecondRun");
        QTest::newRow("new address works") << true;
        QTest::newRow("new address refused too") << false;
    }
    void expiredAddressIsResolvedOnceMore() {
        QFETCH(bool, secondFromSecondRun);
        TMultiDownloader md;
        int iResolutions = 0;
        md.SetResolverConfigSource([&] {
            const bool bSecondRun = ++iResolutions > 1 && secondFromSecondRun;
            const QString strBase = bSecondRun ? FSecondBase : FFirstBase;
            TResolverConfig config;
            config.Method = TYoutubeFLVGetMethod::KFromWatch;
            config.WatchURI = strBase + QStringLiteral("/watch?v=");
            config.GetInfoURI = strBase + QStringLiteral("/get_video_info?&video_id=");
            config.GetVideoURI = FSecondBase + QStringLiteral("/get_video?asv=3&video_id=");
            config.WatchPattern = QStringLiteral("swfHTML(.*)embed>\";");
            return config;
        });
        const QString strFile =
            FSandbox.Root() + QStringLiteral("expiry/song%1.mtd").arg(secondFromSecondRun);
        QVERIFY(md.Append(FSecondBase + QStringLiteral("/watch?v=") + SongId(3), strFile, true,
                          ERedirectTheme::KYouTube, QString()));
        md.Resume();
        TDownloadItem* item = md.DownloadList()->Items(0);
        QTRY_VERIFY_WITH_TIMEOUT(item->DownloadState() == EDownloadState::KFinished ||
                                     item->DownloadState() == EDownloadState::KFailed,
                                 kWaitMs);
        QCOMPARE(iResolutions, 2);
        if (!secondFromSecondRun) {
            QCOMPARE(item->DownloadState(), EDownloadState::KFailed);
            return;
        }
        QCOMPARE(item->DownloadState(), EDownloadState::KFinished);
        // The same address fetched on its own gives the same bytes.
        TSingleDownloader sd;
        sd.SetURL(item->URL());
        sd.SetFileName(strFile + QStringLiteral(".check"));
        QSignalSpy done(&sd, &TSingleDownloader::OnDoneFile);
        sd.GetFile();
        QVERIFY(done.wait(kWaitMs));
        const QByteArray stream = ReadAll(sd.FileName());
        QVERIFY(stream.size() > 10000);
        QCOMPARE(ReadAll(strFile), stream);
    }
};

QTEST_GUILESS_MAIN(TestStreamExpiry)
#include "tst_StreamExpiry.moc"
