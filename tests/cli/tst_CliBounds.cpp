#include <QDir>
#include <QFile>
#include <QTest>

#include "CliFixture.h"
#include "LoopbackHttpServer.h"

// The command-line program against a service whose answers have no end.
class TestCliBounds : public QObject {
    Q_OBJECT
private slots:
    void endlessSearchAnswerEndsWithAReason();
};

// An answer that never ends is read up to the size limit of text answers, not until memory
// runs out, and the user is told why the search failed.
void TestCliBounds::endlessSearchAnswerEndsWithAReason() {
    TCliFixture fixture;
    QVERIFY(fixture.Start());
    const QString strProfiles = fixture.Sandbox().ProgramFolder() + "profiles/";
    QVERIFY(QDir().mkpath(strProfiles));
    QVERIFY(QFile::copy(HALVEX_SOURCE_DIR "/data/profiles/invidious.dat",
                        strProfiles + "invidious.dat"));
    TLoopbackHttpServer instance;
    TLoopbackHttpServer::TRoute endless;
    endless.GeneratedSize = qint64(1) << 50;
    endless.Fault = TLoopbackHttpServer::EFault::KNoContentLength;
    // The instance's search, whichever form of it the profile asks for.
    for (const QString& strPath : {QStringLiteral("/search"), QStringLiteral("/api/v1/search")}) {
        instance.SetRoute(strPath, endless);
    }
    const TCliFixture::TResult use =
        fixture.Cli({"service", "use", "invidious", instance.BaseURL()});
    QVERIFY2(use.ExitCode == 0, qPrintable(use.Out + use.Err));

    const TCliFixture::TResult search = fixture.Cli({"search", "night"}, 60000);
    QCOMPARE(search.ExitCode, 1);
    QVERIFY2(search.Err.contains("larger than 16 MiB"), qPrintable(search.Err));
    QCOMPARE(instance.Requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestCliBounds)
#include "tst_CliBounds.moc"
