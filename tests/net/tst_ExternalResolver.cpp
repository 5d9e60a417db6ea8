// The external stream resolver with real programs: small shell scripts in a temporary folder
// stand in for yt-dlp where a case needs a program that misbehaves.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "LoopbackHttpServer.h"
#include "net/ExternalResolver.h"
#include "net/YoutubeFLVGet.h"

// Registers EExternalFailure as a meta-type so QFETCH can hold it as a data column and QVariant
// can carry it; the qRegisterMetaType call in initTestCase adds the runtime registration that
// QSignalSpy needs to record it as a signal argument.
Q_DECLARE_METATYPE(EExternalFailure)

class TestExternalResolver : public QObject {
    Q_OBJECT
private:
    // One temporary folder for the whole run holds every script and every argument file the
    // scripts write; QTemporaryDir deletes it when the test object is destroyed.
    QTemporaryDir FDir;

    // An executable script in the temporary folder; its path.
    QString Script(const QString& strName, const QByteArray& body) const {
        // Each script gets its own name inside FDir, so rows and tests that write scripts do not
        // overwrite each other's programs.
        const QString strPath = FDir.filePath(strName);
        QFile file(strPath);
        // An empty path is returned when the file cannot be created, so the resolver is handed an
        // empty program name and the test fails on its report.
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        // The "#!/bin/sh" line lets the operating system run the file directly; the resolver
        // starts the program itself, with no shell command line in between.
        file.write("#!/bin/sh\n" + body);
        file.close();
        // The executable bit is set after close, and only for the owner; without it the program
        // cannot be started at all.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return strPath;
    }

private slots:
    void initTestCase();
    void argumentsReachTheProgramAsTheyAre();
    void failures_data();
    void failures();
    void watchAddress_data();
    void watchAddress();
    void resolverAsksItWhenTheServiceGivesNoStream_data();
    void resolverAsksItWhenTheServiceGivesNoStream();
    void refusedStreamWithoutExternalResolverAsksTheServiceAgain();
};

// The meta-type is registered before any spy exists, so the failure argument of OnFailed can be
// recorded; a temporary folder that could not be made fails the run here instead of in every case.
void TestExternalResolver::initTestCase() {
    qRegisterMetaType<EExternalFailure>();
    QVERIFY(FDir.isValid());
}

// No shell between: an address full of shell syntax arrives as one argument, after "--".
void TestExternalResolver::argumentsReachTheProgramAsTheyAre() {
    // The script writes each argument it received into this file, one per line, so the exact
    // argument list can be compared afterwards.
    const QString strArgs = FDir.filePath(QStringLiteral("args.txt"));
    // The script prints a warning line and then the address, so the resolver has to pick the
    // address line out of ordinary output instead of taking the first line.
    const QString strProgram =
        Script(QStringLiteral("print-args"),
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + strArgs.toUtf8() +
                   "'\necho 'WARNING: chatter'\necho 'https://cdn.example/a.m4a?x=1&y=2'\n");
    // A shell would run "touch pwned" here.
    const QString strWatch = QStringLiteral("https://media.example/watch?v=a;touch$IFS'pwned'&c=1");
    TExternalResolver resolver;
    resolver.SetProgram(strProgram);
    QSignalSpy resolved(&resolver, &TExternalResolver::OnResolved);
    QSignalSpy failed(&resolver, &TExternalResolver::OnFailed);
    resolver.Start(strWatch);
    // Waits up to 20 seconds for either signal; the sum reaching 1 means one report came,
    // whichever kind it was.
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size() + failed.size(), 1, 20000);
    QCOMPARE(resolved.size(), 1);
    QCOMPARE(resolved.first().first().toString(),
             QStringLiteral("https://cdn.example/a.m4a?x=1&y=2"));
    QFile args(strArgs);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Splitting on newlines and dropping empty parts rebuilds the argument list as the program saw
    // it, which must equal what Arguments builds, element for element.
    QCOMPARE(QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts),
             TExternalResolver::Arguments(strWatch));
    // The watch address is the last argument and "--" is at index 6, so the address cannot be read
    // as an option whatever text it starts with.
    QCOMPARE(TExternalResolver::Arguments(strWatch).last(), strWatch);
    QCOMPARE(TExternalResolver::Arguments(strWatch).value(6), QStringLiteral("--"));
    // This relative path is looked up in the test's working directory, where a shell running the
    // address would have created the file.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    // The resolver is idle again once it has reported.
    QVERIFY(!resolver.Busy());
}

// Each row gives a script body (empty means no program exists), the watch address, the failure
// kind expected and the detail text OnFailed must carry.
void TestExternalResolver::failures_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("watch");
    QTest::addColumn<EExternalFailure>("failure");
    QTest::addColumn<QString>("detail");
    // These scripts never read their arguments, so the address only has to pass the resolver's own
    // check of the watch address.
    const QString strWatch = QStringLiteral("http://127.0.0.1:1/watch?v=x");
    // A program name that cannot be found gives KMissing, with that name as the detail.
    QTest::newRow("not installed")
        << QByteArray() << strWatch << EExternalFailure::KMissing << "halvex-no-such-resolver";
    // Of several error-output lines, only those starting with "ERROR:" make up the detail, joined
    // by newlines in order; the "WARNING:" line is dropped.
    QTest::newRow("error output, its error lines")
        << QByteArray(
               "echo 'WARNING: falling back' >&2\necho 'ERROR: HTTP Error 404' >&2\n"
               "echo 'ERROR: gave up' >&2\nexit 1\n")
        << strWatch << EExternalFailure::KFailed << "ERROR: HTTP Error 404\nERROR: gave up";
    // With no "ERROR:" line at all, the detail is the error output as it stands.
    QTest::newRow("error output without marks")
        << QByteArray("echo 'no such format' >&2\nexit 2\n") << strWatch
        << EExternalFailure::KFailed << "no such format";
    // The shell kills itself with signal 9: the failure is KFailed with an empty detail, since
    // nothing was written to error output.
    QTest::newRow("killed") << QByteArray("kill -9 $$\n") << strWatch << EExternalFailure::KFailed
                            << "";
    // exec replaces the shell with the sleep, so the process the resolver ends on timeout is the
    // one still running; the error line printed before it becomes the KTimedOut detail.
    QTest::newRow("runs too long") << QByteArray("echo 'ERROR: slow' >&2\nexec sleep 30\n")
                                   << strWatch << EExternalFailure::KTimedOut << "ERROR: slow";
    // Only web addresses are taken from the output: a file address and plain text give KNoAddress,
    // not a success.
    QTest::newRow("prints no address")
        << QByteArray("echo 'file:///etc/passwd'\necho 'not an address'\n") << strWatch
        << EExternalFailure::KNoAddress << "";
    // More than any address: nothing of it is taken, and the output is not kept without bound.
    QTest::newRow("floods its output")
        << QByteArray(
               "i=0; while [ $i -lt 3000 ]; do echo "
               "'https://cdn.example/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'; "
               "i=$((i+1)); done\n")
        << strWatch << EExternalFailure::KNoAddress << "";
    // The script would print a valid address, yet a watch address of another scheme fails as
    // KBadWatchURL, with that watch address as the detail.
    QTest::newRow("watch address of another scheme")
        << QByteArray("echo 'https://cdn.example/a.m4a'\n") << "file:///etc/passwd"
        << EExternalFailure::KBadWatchURL << "file:///etc/passwd";
}

void TestExternalResolver::failures() {
    QFETCH(QByteArray, script);
    QFETCH(QString, watch);
    QFETCH(EExternalFailure, failure);
    QFETCH(QString, detail);
    TExternalResolver resolver;
    // The data tag with its spaces turned into hyphens names the script, e.g. "runs-too-long", so
    // each row runs its own file.
    resolver.SetProgram(
        script.isEmpty()
            ? QStringLiteral("halvex-no-such-resolver")
            : Script(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'), script));
    // A short limit, so the "runs too long" row reports its timeout well within the 20-second wait
    // below.
    resolver.SetTimeLimit(1500);
    QSignalSpy resolved(&resolver, &TExternalResolver::OnResolved);
    QSignalSpy failed(&resolver, &TExternalResolver::OnFailed);
    resolver.Start(watch);
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size() + failed.size(), 1, 20000);
    QCOMPARE(failed.size(), 1);
    // Argument 0 of OnFailed is the failure kind, argument 1 the detail text.
    QCOMPARE(failed.first().at(0).value<EExternalFailure>(), failure);
    QCOMPARE(failed.first().at(1).toString(), detail);
    QVERIFY(!resolver.Busy());
    // Exactly one report.
    QTest::qWait(200);
    QCOMPARE(resolved.size() + failed.size(), 1);
}

// WatchAddress puts the percent-encoded ID in place of "%s"; an empty result means the format was
// refused.
void TestExternalResolver::watchAddress_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("address");
    QTest::newRow("id in the query") << "https://media.example/watch?v=%s"
                                     << "aBc-_9"
                                     << "https://media.example/watch?v=aBc-_9";
    // Characters with a meaning in a query are encoded: "&" becomes %26, "=" becomes %3D and the
    // space %20, so the ID stays one value.
    QTest::newRow("id encoded") << "https://media.example/watch?v=%s"
                                << "a&b=c d"
                                << "https://media.example/watch?v=a%26b%3Dc%20d";
    QTest::newRow("id in the path") << "http://127.0.0.1:8/v/%s.html"
                                    << "x"
                                    << "http://127.0.0.1:8/v/x.html";
    // A format that yields no absolute http or https address is refused, as are a format that
    // starts with option text and one of another scheme.
    QTest::newRow("no web address") << "/watch?v=%s"
                                    << "x"
                                    << "";
    QTest::newRow("option for the program") << "--exec=rm -rf ~ %s"
                                            << "x"
                                            << "";
    QTest::newRow("other scheme") << "file:///tmp/%s"
                                  << "x"
                                  << "";
}

void TestExternalResolver::watchAddress() {
    QFETCH(QString, format);
    QFETCH(QString, id);
    QFETCH(QString, address);
    QCOMPARE(TExternalResolver::WatchAddress(format, id), address);
}

// The instance answers the watch page with an error, or names no audio stream: the external
// resolver is asked for the original watch page, and its address is the stream.
void TestExternalResolver::resolverAsksItWhenTheServiceGivesNoStream_data() {
    // The status and body the loopback server gives for the watch page.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("error status") << 403 << QByteArray("Administrator has disabled this.");
    // The page names a stream, but with itag 18, which the itag-140 pattern set in the test does
    // not match, so no audio stream is found.
    QTest::newRow("no audio") << 200 << QByteArray("<video><source src=\"/x?itag=18\"></video>");
}

void TestExternalResolver::resolverAsksItWhenTheServiceGivesNoStream() {
    QFETCH(int, status);
    QFETCH(QByteArray, page);
    TLoopbackHttpServer server;
    // The page is served at the watch path for "song1" with the row's status.
    server.SetPage(QStringLiteral("/watch?v=song1"), page, status);
    const QString strArgs = FDir.filePath(QStringLiteral("flv-args.txt"));
    TYoutubeFLVGet flv;
    flv.SetMethod(TYoutubeFLVGetMethod::KFromWatchLink);
    // The ID is appended to this watch address to fetch the service's page.
    flv.SetYoutubeWatchURI(server.URL(QStringLiteral("/watch?v=")));
    // The pattern's capture group is taken as the stream address; only a source with itag=140 in
    // its query matches.
    flv.SetYoutubeWatchPattern(QStringLiteral("<source src=\"([^\"]*[?&]itag=140[^\"]*)\""));
    // The format the external resolver's watch address is built from, not the loopback address the
    // page came from.
    flv.SetExternalWatchURL(QStringLiteral("https://media.example/watch?v=%s"));
    // $8 is the eighth argument, the one right after "--" at index 6 of Arguments; the script
    // saves it, then prints the stream address.
    flv.SetExternalResolver(
        Script(QStringLiteral("resolver"),
               "echo \"$8\" > '" + strArgs.toUtf8() + "'\necho 'https://cdn.example/song1.m4a'\n"));
    QSignalSpy got(&flv, &TYoutubeFLVGet::OnURIGot);
    QSignalSpy bad(&flv, &TYoutubeFLVGet::OnBadResponse);
    flv.SetYoutubeID(QStringLiteral("song1"));
    // With the method set to KFromWatchLink, Get fetches the watch page first and turns to the
    // external resolver only after the page gave no stream.
    flv.Get();
    QTRY_COMPARE_WITH_TIMEOUT(got.size() + bad.size(), 1, 20000);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().first().toString(), QStringLiteral("https://cdn.example/song1.m4a"));
    QFile args(strArgs);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The program was given the external format filled in with the ID, not the loopback address.
    QCOMPARE(args.readAll().trimmed(), QByteArray("https://media.example/watch?v=song1"));
    // The fetcher is idle after it has reported.
    QVERIFY(!flv.Busy());
}

// Without an external resolver (the sample catalogue's case) a refused stream is resolved by the
// service again, as an expired address is.
void TestExternalResolver::refusedStreamWithoutExternalResolverAsksTheServiceAgain() {
    TLoopbackHttpServer server;
    // The captured source is a relative address; the page gets the default status.
    server.SetPage(QStringLiteral("/watch?v=song1"),
                   "<source src=\"/latest_version?id=song1&itag=140\">");
    TYoutubeFLVGet flv;
    flv.SetMethod(TYoutubeFLVGetMethod::KFromWatchLink);
    flv.SetYoutubeWatchURI(server.URL(QStringLiteral("/watch?v=")));
    flv.SetYoutubeWatchPattern(QStringLiteral("<source src=\"([^\"]*[?&]itag=140[^\"]*)\""));
    QSignalSpy got(&flv, &TYoutubeFLVGet::OnURIGot);
    QSignalSpy bad(&flv, &TYoutubeFLVGet::OnBadResponse);
    flv.SetYoutubeID(QStringLiteral("song1"));
    // No external resolver is set; Get(true) handles the refused stream by asking the service
    // again.
    flv.Get(true);
    QTRY_COMPARE_WITH_TIMEOUT(got.size() + bad.size(), 1, 20000);
    QCOMPARE(got.size(), 1);
    // The relative source comes back joined to the loopback server's address.
    QCOMPARE(got.first().first().toString(),
             server.URL(QStringLiteral("/latest_version?id=song1&itag=140")));
}

// Runs the cases under a QCoreApplication without a GUI; the event loop is what QTRY and
// QTest::qWait turn while processes and network replies arrive.
QTEST_GUILESS_MAIN(TestExternalResolver)
#include "tst_ExternalResolver.moc"
