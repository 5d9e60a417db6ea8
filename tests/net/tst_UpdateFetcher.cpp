// An update check fetching its answer over real HTTP from a loopback server.
#include <QSignalSpy>
#include <QTest>

#include "LoopbackHttpServer.h"
#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "framework/KrUpdateCheck.h"
#include "net/SingleDownloader.h"
#include "net/UpdateFetcher.h"

using EFault = TLoopbackHttpServer::EFault;

namespace {

// Upper bound for each wait on the loopback server; a successful wait returns as soon as its
// signal arrives.
const int kWaitMs = 20000;

}  // namespace

class TestUpdateFetcher : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void cancelStopsTheFetch();

private:
    // Serves each route as set by the test and records every request it receives.
    TLoopbackHttpServer FServer;
};

// Each row sets the answer's status, body and fault, plus the text the shown result must start
// with. Only a 200 body naming the magic word gives a version message; the 500 page, the reset and
// the empty body all lead to "Cannot connect".
void TestUpdateFetcher::answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("info");
    QTest::newRow("newer version") << 200
                                   << QByteArray(
                                          "magicword=Magic\r\nResult=1\r\ninfo=Grab "
                                          "it\r\npage=http://a.test/\r\n")
                                   << int(EFault::KNone) << "Grab it";
    QTest::newRow("latest") << 200 << QByteArray("magicword=Magic\r\nResult=0\r\n")
                            << int(EFault::KNone) << "Your Halvex is the latest version already.";
    // The fetcher hands over an error page like any answer; it names no magic word.
    QTest::newRow("error page") << 500 << QByteArray("<h1>Internal Server Error</h1>")
                                << int(EFault::KNone) << "Cannot connect";
    QTest::newRow("connection reset") << 200 << QByteArray("magicword=Magic\r\nResult=0\r\n")
                                      << int(EFault::KReset) << "Cannot connect";
    QTest::newRow("empty answer") << 200 << QByteArray() << int(EFault::KNone) << "Cannot connect";
}

void TestUpdateFetcher::answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, fault);
    QFETCH(QString, info);
    // The settings give the magic word and point the update address at this server's /update
    // route.
    TTestFramework framework(QStringLiteral("[setting]\nApp.Name=Halvex\nApp.MagicWord=Magic\n"
                                            "URL.Update=%1\n")
                                 .arg(FServer.URL("/update")));
    TLoopbackHttpServer::TRoute route;
    route.Status = status;
    route.Body = body;
    route.ContentType = "text/plain";
    route.Fault = EFault(fault);
    FServer.SetRoute("/update", route);

    TKrUpdateCheck check;
    TUpdateFetcher fetcher(check);
    QSignalSpy show(&check, &TKrUpdateCheck::ShowResult);
    check.Start(TKrUpdateCheck::ManualOptions(true));
    QVERIFY(show.wait(kWaitMs));
    QVERIFY2(check.Info().startsWith(info), qPrintable(check.Info()));
    // The last request must start with ACTION=Update and carry PID set to the magic word between
    // other parameters.
    const QByteArray target = FServer.Requests().last().Target;
    QVERIFY2(target.startsWith("/update?ACTION=Update&"), target.constData());
    QVERIFY(target.contains("&PID=Magic&"));
}

void TestUpdateFetcher::cancelStopsTheFetch() {
    TTestFramework framework(QStringLiteral("[setting]\nApp.MagicWord=Magic\nURL.Update=%1\n")
                                 .arg(FServer.URL("/slow")));
    // The stall holds the answer back, so the fetch is still running when it is cancelled.
    FServer.SetFault("/slow", "magicword=Magic\r\nResult=1\r\ninfo=late\r\n", EFault::KStall);
    TKrUpdateCheck check;
    TUpdateFetcher fetcher(check);
    QSignalSpy show(&check, &TKrUpdateCheck::ShowResult);
    QSignalSpy close(&check, &TKrUpdateCheck::CloseRequested);
    const qsizetype before = FServer.Requests().size();
    check.Start(TKrUpdateCheck::ManualOptions(true));
    // Waits until the server has recorded the request, so Cancel meets a fetch in progress.
    QTRY_VERIFY_WITH_TIMEOUT(FServer.Requests().size() > before, kWaitMs);
    check.Cancel();
    QVERIFY(!fetcher.Downloader()->Busy());
    // Releasing the held answer after the cancel must bring neither a result within 500 ms nor a
    // close request.
    FServer.ReleaseStalls();
    QVERIFY(!show.wait(500));
    QCOMPARE(close.size(), 0);
}

QTEST_GUILESS_MAIN(TestUpdateFetcher)
#include "tst_UpdateFetcher.moc"
