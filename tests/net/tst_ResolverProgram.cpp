// Which yt-dlp runs: stand-in programs on the search path and in ~/.local/bin print versions as
// yt-dlp does ("2025.11.12", a nightly's "2025.11.12.232944"), and the real one where installed.
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFramework.h"
#include "net/ExternalResolver.h"
#include "net/ResolverProgram.h"

// Lets QSignalSpy hold OnFailed's failure kind in a QVariant, which errorLinesReachTheUser reads
// back with value<EExternalFailure>(); qRegisterMetaType in initTestCase registers it at run time.
Q_DECLARE_METATYPE(EExternalFailure)

namespace {

// A yt-dlp that prints a version for --version and a stream address otherwise.
QByteArray StandIn(const QByteArray& version) {
    // The shell case matches when any argument contains --version, prints the given version and
    // exits 0; any other call prints a fixed stream address, which resolverRunsTheChosenProgram
    // expects back. The version sits inside single quotes, so it must not contain one.
    return "case \"$*\" in *--version*) echo '" + version +
           "'; exit 0;; esac\necho 'https://cdn.example/stand-in.m4a'\n";
}

}  // namespace

class TestResolverProgram : public QObject {
    Q_OBJECT

    QByteArray FPath;
    // FPath and FHome hold the PATH and HOME the test process started with, so cleanup can undo
    // what Aim sets.
    QByteArray FHome;

    // An executable script; its path.
    static QString Script(const QString& strPath, const QByteArray& body) {
        // Parent folders are made first so paths such as home/.local/bin/yt-dlp can be written
        // into a fresh temporary dir; if the file cannot be opened, the empty path is returned.
        QDir().mkpath(QFileInfo(strPath).path());
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write("#!/bin/sh\n" + body);
        file.close();
        // Owner-only read, write and execute is enough for this process to run the script, which
        // gets a #!/bin/sh line so it runs as a shell script.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return strPath;
    }

    // A search path of one folder and a home folder, both in dir.
    static void Aim(const QTemporaryDir& dir) {
        // With PATH holding only dir/bin, no yt-dlp installed on the machine can be found, and
        // HOME makes ~/.local/bin point at dir/home/.local/bin.
        qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))));
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<EExternalFailure>();
        // Read before any test calls Aim, so the saved values are the process's own.
        FPath = qgetenv("PATH");
        FHome = qgetenv("HOME");
    }
    void cleanup() {
        // Runs after every test function, so one test's PATH and HOME never leak into the next.
        qputenv("PATH", FPath);
        qputenv("HOME", FHome);
    }

    void releaseDates_data();
    void releaseDates();
    void newestOfPathAndLocalBin_data();
    void newestOfPathAndLocalBin();
    void userProgramWins();
    void slowProgramGivesNoVersion();
    void outdatedVersionsWarn_data();
    void outdatedVersionsWarn();
    void resolverRunsTheChosenProgram();
    void errorLinesReachTheUser();
    void realYtDlpNamesItsRelease();
};

void TestResolverProgram::releaseDates_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QDate>("date");
    // Per these rows, only a string that begins with yyyy.MM.dd, optionally followed by a dot and
    // digits, gives a date; a day that does not exist, text before it or a -dev suffix gives an
    // invalid QDate.
    QTest::newRow("release") << "2023.03.04" << QDate(2023, 3, 4);
    QTest::newRow("nightly") << "2025.11.12.232944" << QDate(2025, 11, 12);
    QTest::newRow("second build of a day") << "2024.08.06.1" << QDate(2024, 8, 6);
    QTest::newRow("no such day") << "2025.13.40" << QDate();
    QTest::newRow("program name before it") << "yt-dlp 2023.03.04" << QDate();
    QTest::newRow("suffix") << "2025.11.12-dev" << QDate();
    QTest::newRow("nothing") << "" << QDate();
}

void TestResolverProgram::releaseDates() {
    QFETCH(QString, version);
    QFETCH(QDate, date);
    QCOMPARE(TResolverProgram::ReleaseDate(version), date);
}

void TestResolverProgram::newestOfPathAndLocalBin_data() {
    QTest::addColumn<QByteArray>("onPath");  // empty: none there
    QTest::addColumn<QByteArray>("inLocalBin");
    QTest::addColumn<QString>("chosen");  // "bin", "home" or "" for none
    QTest::addColumn<QString>("version");
    // Choose picks the program whose version is newest, wherever it sits: here the one under
    // ~/.local/bin beats the older one on the path.
    QTest::newRow("distribution's is old")
        << QByteArray("2023.03.04") << QByteArray("2025.11.12") << "home"
        << "2025.11.12";
    QTest::newRow("path's is newer")
        << QByteArray("2025.11.12") << QByteArray("2023.03.04") << "bin"
        << "2025.11.12";
    // Same date, but the nightly's extra build number makes it newer than the plain release.
    QTest::newRow("nightly of the same day")
        << QByteArray("2025.11.12") << QByteArray("2025.11.12.232944") << "home"
        << "2025.11.12.232944";
    // A program whose output is not a version loses to one that gives a version.
    QTest::newRow("one prints no version")
        << QByteArray("Traceback") << QByteArray("2023.03.04") << "home"
        << "2023.03.04";
    QTest::newRow("only on the path") << QByteArray("2024.01.01") << QByteArray() << "bin"
                                      << "2024.01.01";
    QTest::newRow("only in ~/.local/bin") << QByteArray() << QByteArray("2024.01.01") << "home"
                                          << "2024.01.01";
    QTest::newRow("none") << QByteArray() << QByteArray() << ""
                          << "";
}

void TestResolverProgram::newestOfPathAndLocalBin() {
    QFETCH(QByteArray, onPath);
    QFETCH(QByteArray, inLocalBin);
    QFETCH(QString, chosen);
    QFETCH(QString, version);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The bin folder is made even when no program goes in it, so PATH names a real but possibly
    // empty folder.
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    const QString strPathProgram = dir.filePath(QStringLiteral("bin/yt-dlp"));
    const QString strLocalProgram = dir.filePath(QStringLiteral("home/.local/bin/yt-dlp"));
    if (!onPath.isEmpty()) {
        Script(strPathProgram, StandIn(onPath));
    }
    if (!inLocalBin.isEmpty()) {
        Script(strLocalProgram, StandIn(inLocalBin));
    }
    Aim(dir);
    // An empty first argument means the user named no program, so Choose searches the path and
    // ~/.local/bin itself.
    const TResolverProgram::TChoice choice = TResolverProgram::Choose(QString(), true);
    // Maps the chosen column to the script's full path; "" gives a null string, the Path expected
    // when nothing was found.
    const QString strWanted = chosen == u"bin"    ? strPathProgram
                              : chosen == u"home" ? strLocalProgram
                                                  : QString();
    QCOMPARE(choice.Path, strWanted);
    QCOMPARE(choice.Version, version);
    QVERIFY(!choice.UserChosen);
}

void TestResolverProgram::userProgramWins() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Script(dir.filePath(QStringLiteral("home/.local/bin/yt-dlp")), StandIn("2026.01.01"));
    const QString strOwn =
        Script(dir.filePath(QStringLiteral("own/my-resolver")), StandIn("2020.01.01"));
    Aim(dir);
    // The user's program is older than the one in ~/.local/bin yet is taken, with its own version.
    const TResolverProgram::TChoice own = TResolverProgram::Choose(strOwn, true);
    QCOMPARE(own.Path, strOwn);
    QCOMPARE(own.Version, QStringLiteral("2020.01.01"));
    QVERIFY(own.UserChosen);
    // A name the search path does not know is no program at all: never another one instead.
    const TResolverProgram::TChoice missing =
        TResolverProgram::Choose(QStringLiteral("no-such-dlp"), true);
    // Path stays empty rather than falling back to the ~/.local/bin program, and UserChosen still
    // records that the user named one.
    QVERIFY(missing.Path.isEmpty());
    QVERIFY(missing.UserChosen);
}

void TestResolverProgram::slowProgramGivesNoVersion() {
    QTemporaryDir dir;
    // exec replaces the shell with sleep, so ending the process ends the sleep itself and no child
    // keeps running.
    const QString strSlow = Script(dir.filePath(QStringLiteral("slow")), "exec sleep 30\n");
    QElapsedTimer timer;
    timer.start();
    // With a 500 ms limit the program is given up and no version is returned; the 10 s bound
    // leaves room on a slow machine while still failing if the full 30 s sleep was awaited.
    QCOMPARE(TResolverProgram::AskVersion(strSlow, 500), QString());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

void TestResolverProgram::outdatedVersionsWarn_data() {
    QTest::addColumn<int>("daysOld");  // negative: no version known
    QTest::addColumn<bool>("warned");
    QTest::newRow("a week old") << 7 << false;
    QTest::newRow("89 days old") << 89 << false;
    QTest::newRow("91 days old") << 91 << true;
    QTest::newRow("three years old") << 1100 << true;
    QTest::newRow("version unknown") << -1 << false;
}

void TestResolverProgram::outdatedVersionsWarn() {
    QFETCH(int, daysOld);
    QFETCH(bool, warned);
    TTestFramework framework;
    // A fixed today keeps every row independent of the clock.
    const QDate today(2026, 12, 13);
    TResolverProgram::TChoice choice;
    choice.Path = QStringLiteral("/usr/bin/yt-dlp");
    // A negative daysOld gives an empty version; otherwise 91 days before 2026-12-13 gives
    // "2026.09.13" and 89 gives "2026.09.15", the rows on either side of where the warning starts.
    choice.Version = daysOld < 0 ? QString() : today.addDays(-daysOld).toString(u"yyyy.MM.dd");
    const TResolverProgram::TStatus status =
        TResolverProgram::Status(framework.Engine, choice, today);
    // The Program text names the path and, when known, the version.
    QVERIFY2(status.Program.contains(choice.Path), qPrintable(status.Program));
    QVERIFY(choice.Version.isEmpty() || status.Program.contains(choice.Version));
    QCOMPARE(!status.Warning.isEmpty(), warned);
    if (warned) {
        // A warning offers both the pipx and the pip --user install commands and names the
        // outdated version.
        QVERIFY2(status.Warning.contains(QStringLiteral("pipx install yt-dlp")) &&
                     status.Warning.contains(
                         QStringLiteral("python3 -m pip install --user -U yt-dlp")) &&
                     status.Warning.contains(choice.Version),
                 qPrintable(status.Warning));
    }
    // None found says so, and how to get one.
    const TResolverProgram::TStatus none =
        TResolverProgram::Status(framework.Engine, TResolverProgram::TChoice(), today);
    QVERIFY2(none.Program.contains(QStringLiteral("not installed")), qPrintable(none.Program));
    QVERIFY(none.Warning.contains(QStringLiteral("pipx install yt-dlp")));
}

// With no program of the user's, the resolver runs the newest found and names it.
void TestResolverProgram::resolverRunsTheChosenProgram() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("bin")));
    // The path holds the older program and ~/.local/bin the newer one, so the resolver must run
    // the one under HOME.
    Script(dir.filePath(QStringLiteral("bin/yt-dlp")), StandIn("2023.03.04"));
    const QString strLocal =
        Script(dir.filePath(QStringLiteral("home/.local/bin/yt-dlp")), StandIn("2026.12.01"));
    Aim(dir);
    TExternalResolver resolver;
    // A null program clears any user choice, leaving the pick to the search.
    resolver.SetProgram(QString());
    QSignalSpy resolved(&resolver, &TExternalResolver::OnResolved);
    resolver.Start(QStringLiteral("https://media.example/watch?v=a"));
    QTRY_COMPARE_WITH_TIMEOUT(resolved.size(), 1, 20000);
    QCOMPARE(resolved.first().first().toString(),
             QStringLiteral("https://cdn.example/stand-in.m4a"));
    QCOMPARE(resolver.Program(), strLocal);
}

// yt-dlp's own "ERROR:" lines are what the user reads, all of them, on one line.
void TestResolverProgram::errorLinesReachTheUser() {
    TTestFramework framework;
    QTemporaryDir dir;
    // Writes a WARNING and two ERROR lines to stderr and exits 1, as a failed yt-dlp run would.
    const QString strProgram =
        Script(dir.filePath(QStringLiteral("yt-dlp")),
               "echo 'WARNING: [youtube] nsig extraction failed' >&2\n"
               "echo 'ERROR: [youtube] abc: Sign in to confirm you are not a bot' >&2\n"
               "echo 'ERROR: [youtube] abc: Requested format is not available' >&2\nexit 1\n");
    TExternalResolver resolver;
    resolver.SetProgram(strProgram);
    QSignalSpy failed(&resolver, &TExternalResolver::OnFailed);
    resolver.Start(QStringLiteral("https://media.example/watch?v=abc"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    // OnFailed carries the failure kind and then the program's error detail; FailureText combines
    // them with the program path into the message the user sees.
    const QString strText = TExternalResolver::FailureText(
        framework.Engine, failed.first().at(0).value<EExternalFailure>(), resolver.Program(),
        failed.first().at(1).toString());
    // The WARNING line is dropped and the two ERROR lines are joined in order with " / ".
    QCOMPARE(strText, QStringLiteral("The stream resolver \"") + strProgram +
                          QStringLiteral("\" found no stream: ERROR: [youtube] abc: Sign in to "
                                         "confirm you are not a bot / ERROR: [youtube] abc: "
                                         "Requested format is not available"));
}

// Debian's yt-dlp answers --version offline with its release date.
void TestResolverProgram::realYtDlpNamesItsRelease() {
    const QString strReal = QStringLiteral("/usr/bin/yt-dlp");
    // Skipped where no executable sits at this path, so the test runs only on machines that have
    // it installed there.
    if (!QFileInfo(strReal).isExecutable()) {
        QSKIP("yt-dlp is not installed");
    }
    // Uses AskVersion's default time limit; the printed version must start with a real date for
    // ReleaseDate to accept it.
    const QString strVersion = TResolverProgram::AskVersion(strReal);
    QVERIFY2(TResolverProgram::ReleaseDate(strVersion).isValid(), qPrintable(strVersion));
}

QTEST_GUILESS_MAIN(TestResolverProgram)
#include "tst_ResolverProgram.moc"
