/*
 * Tests TKrAtomicFile::WriteFile on a POSIX system. One data-driven test checks the permissions a
 * written file ends with, under several umasks and existing target modes. The other runs this same
 * executable under strace as a child process. In the child, main sees the write switch and makes a
 * single WriteFile call of "new" to the given path, so the log holds only that replacement. The
 * parent then reads the log in call order. It looks for the temporary's creation with mode 0600,
 * its rename onto the target, and an fsync of a descriptor opened on the containing folder after
 * that rename.
 */
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstring>

#include "framework/KrAtomicFile.h"

// How a replaced file comes to be: its permissions, and the system calls that make it private
// from the start and durable after the rename, as strace sees them.
class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void finalModes_data();
    void finalModes();
    void temporaryIsPrivateFromItsCreationAndTheFolderIsSynced_data();
    void temporaryIsPrivateFromItsCreationAndTheFolderIsSynced();
};

namespace {

// The parent passes this as the child's first argument and the target path as its second. main
// compares it to recognise the traced run.
constexpr char kWriteSwitch[] = "--write-for-trace";

// Masks with 07777 to keep only the permission bits, setuid, setgid and sticky included, so the
// result compares directly with octal rows such as 0644. A failed stat yields mode_t(-1), which no
// expected value matches.
mode_t ModeOf(const QString& strPath) {
    struct stat info {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? info.st_mode & 07777
                                                                      : mode_t(-1);
}

// Gives an empty byte array when the file cannot be opened, so a missing target fails the
// comparison with "new" instead of aborting.
QByteArray ReadTarget(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Without a target, a new file's mode is 0666 masked by the umask: 0666 & ~027 gives 0640. With a
// target, its own mode is expected whatever the umask, so those rows pair a mask that would give
// something else, such as umask 0 giving 0666, with the target's mode.
void TestAtomicFile::finalModes_data() {
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("targetMode");  // -1: no target yet
    QTest::addColumn<int>("expected");
    QTest::newRow("new file, usual umask") << 022 << -1 << 0644;
    QTest::newRow("new file, private umask") << 077 << -1 << 0600;
    QTest::newRow("new file, group umask") << 027 << -1 << 0640;
    QTest::newRow("target's own mode kept") << 022 << 0640 << 0640;
    QTest::newRow("private target stays private") << 0 << 0600 << 0600;
}

void TestAtomicFile::finalModes() {
    QFETCH(int, umask);
    QFETCH(int, targetMode);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString strTarget = dir.filePath("setting.dat");
    // The first write creates the target under the ambient umask. chmod, which the umask does not
    // affect, then sets exactly the mode the row names.
    if (targetMode >= 0) {
        QVERIFY(TKrAtomicFile::WriteFile(strTarget, "old"));
        QVERIFY(::chmod(QFile::encodeName(strTarget).constData(), mode_t(targetMode)) == 0);
    }
    // The umask is process-wide, so it is changed only around the one write under test. It is
    // restored before QVERIFY, because a failing QVERIFY returns from the function at once.
    const mode_t before = ::umask(mode_t(umask));
    const bool bWritten = TKrAtomicFile::WriteFile(strTarget, "new");
    ::umask(before);
    QVERIFY(bWritten);
    QCOMPARE(int(ModeOf(strTarget)), expected);
}

void TestAtomicFile::temporaryIsPrivateFromItsCreationAndTheFolderIsSynced_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("new file") << false;
    QTest::newRow("replaced file") << true;
}

// A chmod after the creation would come too late: another user who opened the temporary while
// it was readable keeps reading it. The folder's sync is what makes the rename itself durable.
void TestAtomicFile::temporaryIsPrivateFromItsCreationAndTheFolderIsSynced() {
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    const QString strTarget = dir.filePath("setting.dat");
    // The target is made readable to others so the checks below show the temporary is still
    // created 0600 while the final file will carry 0644.
    if (targetExists) {
        QVERIFY(TKrAtomicFile::WriteFile(strTarget, "old"));
        QVERIFY(::chmod(QFile::encodeName(strTarget).constData(), 0644) == 0);
    }
    const QString strLog = dir.filePath("trace.log");
    QProcess strace;
    // LeakSanitizer cannot run under a tracer; the leak checks of this test's own run remain.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Appends to any options already in the environment instead of replacing them.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    strace.setProcessEnvironment(env);
    // -f follows threads and child processes. -qq suppresses strace's own attach and exit
    // messages. -s 4096 keeps long paths from being truncated, so the patterns can match them
    // whole. The trace is limited to the four calls the checks read. The traced program is this
    // test binary in its write-only mode.
    strace.start("strace", {"-f", "-qq", "-s", "4096", "-e", "trace=openat,fchmod,rename,fsync",
                            "-o", strLog, QCoreApplication::applicationFilePath(),
                            QString::fromLatin1(kWriteSwitch), strTarget});
    // waitForFinished returns false on a timeout or when strace cannot be started, and either
    // fails here.
    QVERIFY(strace.waitForFinished(120000));
    QCOMPARE(strace.exitCode(), 0);
    QCOMPARE(ReadTarget(strTarget), QByteArray("new"));

    QFile log(strLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    // The temporary is the target path, a dot and six word characters. This escaped prefix, with
    // its opening quote, is shared by the creation and rename patterns.
    const QString strQuotedTemp = QRegularExpression::escape(u'"' + strTarget + u'.');
    // Matches an openat with O_CREAT on a temporary that returned a descriptor. It captures the
    // six-character suffix and the octal mode argument.
    const QRegularExpression created(
        QStringLiteral(R"re(openat\(AT_FDCWD, %1(\w{6})", [^)]*O_CREAT[^)]*, (0\d+)\)\s+= \d+)re")
            .arg(strQuotedTemp));
    const QRegularExpression renamed(
        QStringLiteral(R"re(rename\(%1\w{6}", "%2"\)\s+= 0)re")
            .arg(strQuotedTemp, QRegularExpression::escape(strTarget)));
    // Matches an openat with O_DIRECTORY on the temporary folder's own path and captures the
    // descriptor number, which then builds the fsync pattern.
    const QRegularExpression folderOpened(
        QStringLiteral(R"re(openat\(AT_FDCWD, "%1", [^)]*O_DIRECTORY[^)]*\)\s+= (\d+))re")
            .arg(QRegularExpression::escape(dir.path())));
    int iCreated = -1;
    int iRenamed = -1;
    QString strFolderFd;
    bool bFolderSynced = false;
    // Lines are read in trace order, so their indices give the order of calls. A folder descriptor
    // counts only once the rename has been seen, and an fsync counts only once that descriptor is
    // known. A folder sync before the rename therefore does not count.
    for (int i = 0; i < lines.size(); ++i) {
        if (const auto match = created.match(lines[i]); match.hasMatch()) {
            // Every creation of a temporary is checked, not only the last one.
            QCOMPARE(match.captured(2), QStringLiteral("0600"));
            iCreated = i;
        } else if (renamed.match(lines[i]).hasMatch()) {
            iRenamed = i;
        } else if (const auto folder = folderOpened.match(lines[i]);
                   folder.hasMatch() && iRenamed >= 0) {
            strFolderFd = folder.captured(1);
        } else if (!strFolderFd.isEmpty() &&
                   lines[i].contains(QRegularExpression(
                       QStringLiteral(R"re(fsync\(%1\)\s+= 0)re").arg(strFolderFd)))) {
            bFolderSynced = true;
        }
    }
    // On failure the whole trace is printed, so the actual order of calls can be read.
    const QByteArray trace = lines.join(u'\n').toUtf8();
    QVERIFY2(iCreated >= 0 && iRenamed > iCreated, trace.constData());
    QVERIFY2(bFolderSynced, trace.constData());
}

// Run under strace by the test above: one replacement and nothing else.
int main(int argc, char** argv) {
    // Exactly the switch and one path: the child writes once and reports through its exit code,
    // which the traced test compares with 0.
    if (argc == 3 && std::strcmp(argv[1], kWriteSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return TKrAtomicFile::WriteFile(QString::fromLocal8Bit(argv[2]), "new") ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestAtomicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AtomicFile.moc"
