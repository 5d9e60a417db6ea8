/*
 * Exercises the single-instance machinery: command-line switches, the debug-log decision, the
 * socket name, requests from a second start to a running instance, the private runtime folder and
 * the instance lock. The socket tests build a sandboxed framework from kConstDat and put a
 * TRecordingHost behind a TKrInstanceServer that listens on the derived name. They then call the
 * blocking KrInstance client functions through OnClientThread, so this thread keeps processing the
 * server's events. The host's counters and Params show which requests arrived. Rows that need
 * root, or another user, skip themselves when run otherwise.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <future>
#include <thread>

#include "TestFramework.h"
#include "framework/KrInstance.h"
#include "framework/KrSettings.h"
#include "framework/KrStartup.h"
#include "framework/KrUtils.h"

using namespace std::chrono_literals;

namespace {

// A running instance as the requests see it: its answers are set by the test, what it was
// asked to do is recorded.
class TRecordingHost : public IKrInstanceHost {
public:
    // App.ID the host answers with; it equals App.ID in kConstDat, so requests treat this host as
    // the program's own instance, while otherProgramIsLeftAlone sets another value to get it
    // ignored.
    int iAppID = 7342;
    // A busy host is still starting: activation expects neither a restore nor a ForceForeground
    // call then.
    bool bBusy = false;
    // True while the window sits in the tray; BringToFront clears it, so activation can tell a
    // restore happened from the flag alone.
    bool bInTray = false;
    // Counts CloseApp calls, one per close request that got through.
    int iCloses = 0;
    // Counts ForceForeground calls made for a window already on screen.
    int iForegrounds = 0;
    // Every parameter received, in order of arrival.
    QStringList Params;

    int AppID() const override { return iAppID; }
    bool Busy() const override { return bBusy; }
    void CloseApp() override { ++iCloses; }
    // std::exchange returns the old flag and leaves false: the first call while in the tray
    // reports true, later ones false.
    bool BringToFront() override { return std::exchange(bInTray, false); }
    void ForceForeground() override { ++iForegrounds; }
    void ReceiveCmdParam(const QString& strParam) override { Params.append(strParam); }
};

// Minimal const.dat: App.ID matches TRecordingHost's default and App.GUID feeds the server name.
const QString kConstDat = QStringLiteral("[setting]\nApp.ID=7342\nApp.GUID={TEST-GUID}\n");

// Runs the blocking client side on its own thread while this thread serves the requests.
template <class F>
auto OnClientThread(F&& f) {
    // std::launch::async forces a real thread; a deferred launch would run f only inside get() on
    // this thread, where the server could never answer it.
    auto result = std::async(std::launch::async, std::forward<F>(f));
    // Waits without blocking and processes events for up to 10 ms per round, so the server living
    // on this thread accepts and answers the client.
    while (result.wait_for(0ms) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // get() also rethrows here any exception thrown on the client thread.
    return result.get();
}

// Leaves a socket file with nobody listening, as a killed instance does.
void LeaveStaleSocket(const QString& strPath) {
    // Binding without listen creates the socket file; closing then leaves the file on disk with no
    // listener, so connecting to it is refused.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = strPath.toLocal8Bit();
    // qstrncpy copies at most sizeof(sun_path) bytes including the terminating zero.
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

}  // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    // Each row gives argv and the letters expected to be present; switches checks d, h, s, x, i
    // and u, so every letter not listed must be absent.
    void switches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("present");
        QTest::newRow("dash") << QStringList{"halvex", "-d"} << "d";
        QTest::newRow("slash upper case") << QStringList{"halvex", "/D"} << "d";
        // "song.txt" is skipped while -x and /h both count: h and x are true, d, s, i and u false.
        QTest::newRow("any position") << QStringList{"halvex", "song.txt", "-x", "/h"} << "hx";
        // A slash with more than one letter after it is a word or a path, not a switch.
        QTest::newRow("word is no switch") << QStringList{"halvex", "/debug"} << "";
        QTest::newRow("absolute path is no switch") << QStringList{"halvex", "/s/x"} << "";
        // The first element is the program name and is never read as a switch.
        QTest::newRow("program name is no switch") << QStringList{"-d"} << "";
    }
    void switches() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, present);
        // The "slash upper case" row gives /D, yet 'd' must be found, so letters match without
        // regard to case.
        for (QChar letter : QStringLiteral("dhsxiu")) {
            QCOMPARE(KrStartup::HasSwitch(arguments, letter), present.contains(letter));
        }
    }

    // Columns: the setting enabled, the setting disabled, keys, the -d switch, and the expected
    // result.
    void debugLogDecision_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<bool>("switchD");
        QTest::addColumn<bool>("on");
        // Traced from the rows: disabled beats both the setting and keys, and only -d beats
        // disabled, as in the last row where disabled, keys and -d give true.
        QTest::newRow("nothing") << false << false << false << false << false;
        QTest::newRow("setting") << true << false << false << false << true;
        QTest::newRow("keys") << false << false << true << false << true;
        QTest::newRow("keys but disabled") << false << true << true << false << false;
        QTest::newRow("setting but disabled") << true << true << false << false << false;
        QTest::newRow("switch beats disabled") << false << true << true << true << true;
    }
    void debugLogDecision() {
        QFETCH(bool, enabled);
        QFETCH(bool, disabled);
        QFETCH(bool, keys);
        QFETCH(bool, switchD);
        QFETCH(bool, on);
        QCOMPARE(KrStartup::DebugLogOn(enabled, disabled, keys, switchD), on);
    }

    // The socket is named from App.GUID and the user, in the runtime folder.
    void serverNameFollowsTheGuid() {
        // The framework sandbox has a runtime folder under its root, where the name is expected to
        // lie.
        TTestFramework framework(kConstDat);
        const QString strName = KrInstance::ServerName();
        QVERIFY(strName.startsWith(framework.Sandbox.Root() + "runtime/"));
        // sun_path has a fixed size (108 bytes on Linux), so a longer name could not be bound.
        QVERIFY(strName.size() < 100);  // fits a socket address
        // Rewriting const.dat with another GUID and reloading the global settings must change the
        // name, showing the GUID is part of it.
        framework.Sandbox.WriteFile("program/const.dat", "[setting]\nApp.GUID={OTHER}\n");
        CreateGlobalSettings(framework.Sandbox.ProgramFolder());
        QVERIFY(KrInstance::ServerName() != strName);
    }

    void requestsReachTheRunningInstance() {
        TTestFramework framework(kConstDat);
        TRecordingHost host;
        TKrInstanceServer server(&host);
        const QString strName = KrInstance::ServerName();
        QVERIFY(server.Listen(strName));

        // FindAppWindow is true only once a server at that name has answered.
        QVERIFY(OnClientThread([&] { return KrInstance::FindAppWindow(strName); }));
        // The parameter mixes non-ASCII letters, an emoji, quotes and a newline, checking that it
        // arrives unchanged.
        const QString strParam = QStringLiteral("/home/ann/Liebeslied – 夜 🎵 \"a\"\nb.txt");
        OnClientThread([&] { KrInstance::SendCmdParam(strName, strParam); });
        QCOMPARE(host.Params, QStringList{strParam});
        OnClientThread([&] { KrInstance::CloseRunningApp(strName); });
        QCOMPARE(host.iCloses, 1);
    }

    // A window that answers with another App.ID is not ours: nothing is sent to it.
    void otherProgramIsLeftAlone() {
        TTestFramework framework(kConstDat);
        TRecordingHost ours;
        TRecordingHost other;
        other.iAppID = 99;
        TKrInstanceServer ourServer(&ours);
        TKrInstanceServer otherServer(&other);
        const QString strOurs = KrInstance::ServerName();
        // A second server under another path, whose host answers with App.ID 99.
        const QString strOther = framework.Sandbox.Root() + "runtime/other.sock";
        QVERIFY(ourServer.Listen(strOurs));
        QVERIFY(otherServer.Listen(strOther));

        // The three requests run in order on one client thread; only the last, sent to our own
        // server, is expected to be delivered.
        OnClientThread([&] {
            KrInstance::SendCmdParam(strOther, "song.txt");
            KrInstance::CloseRunningApp(strOther);
            KrInstance::SendCmdParam(strOurs, "song.txt");
        });
        QVERIFY(other.Params.isEmpty());
        QCOMPARE(other.iCloses, 0);
        QCOMPARE(ours.Params, QStringList{"song.txt"});
    }

    void activation_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<int>("foregrounds");
        // Busy: no restore and no foregrounding, so the tray flag stays set.
        QTest::newRow("still starting") << true << true << false << 0;
        // In the tray: BringToFront restores it, and no ForceForeground follows.
        QTest::newRow("in the tray") << false << true << true << 0;
        // On screen: BringToFront reports false, so ForceForeground is called once.
        QTest::newRow("on screen") << false << false << false << 1;
    }
    void activation() {
        QFETCH(bool, busy);
        QFETCH(bool, inTray);
        QFETCH(bool, restored);
        QFETCH(int, foregrounds);
        TTestFramework framework(kConstDat);
        TRecordingHost host;
        host.bBusy = busy;
        host.bInTray = inTray;
        TKrInstanceServer server(&host);
        QVERIFY(server.Listen(KrInstance::ServerName()));
        OnClientThread([&] { KrInstance::ActivateRunningApp(KrInstance::ServerName()); });
        // The flag stays true only when the window was in the tray and not restored; "still
        // starting" expects true, "in the tray" false.
        QCOMPARE(host.bInTray, inTray && !restored);
        QCOMPARE(host.iForegrounds, foregrounds);
    }

    // A killed instance leaves its socket: asking it fails at once, and the next first instance
    // takes the name over.
    void staleSocketIsReplaced() {
        TTestFramework framework(kConstDat);
        const QString strName = KrInstance::ServerName();
        LeaveStaleSocket(strName);
        QVERIFY(QFile::exists(strName));
        int iAnswer = 0;
        // Called straight on this thread: nothing listens, so no event loop is needed, and the
        // call must fail at once instead of waiting.
        QVERIFY(!KrInstance::Request(strName, KrInstance::KGetAppID, QString(), iAnswer));

        TRecordingHost host;
        TKrInstanceServer server(&host);
        // Listen must succeed even though a file already exists under the name.
        QVERIFY(server.Listen(strName));
        QVERIFY(OnClientThread([&] { return KrInstance::FindAppWindow(strName); }));
    }

    // A client that sends something that is no request is cut off; the next one is answered.
    void garbageIsDropped() {
        TTestFramework framework(kConstDat);
        TRecordingHost host;
        TKrInstanceServer server(&host);
        const QString strName = KrInstance::ServerName();
        QVERIFY(server.Listen(strName));
        // The raw client runs on its own thread so the server can run on this one.
        const bool bDropped = OnClientThread([&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, strName.toLocal8Bit().constData(), sizeof(address.sun_path));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                close(fd);
                return false;
            }
            // Bytes that do not form a request.
            const char huge[] = "\x7f\xff\xff\xffgarbage";
            (void)!write(fd, huge, sizeof(huge));
            char c = 0;
            // read returns 0 only at end of stream, so true means the server closed the connection
            // without answering; a byte or an error gives false.
            const bool bClosed = read(fd, &c, 1) == 0;  // end of stream, no answer
            close(fd);
            return bClosed;
        });
        QVERIFY(bDropped);
        // After dropping the bad client, the server still answers a correct one.
        QVERIFY(OnClientThread([&] { return KrInstance::FindAppWindow(strName); }));
    }

    // Without a session runtime folder the lock and socket live in a folder of the user's own
    // in the temporary folder; one that is a link or another user's is not used.
    void runtimeFolderIsPrivate_data() {
        // What exists under the private folder's name beforehand: nothing, our folder opened to
        // all, a symbolic link, or a folder of another user.
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("used");
        QTest::newRow("none yet") << "" << true;
        QTest::newRow("ours, left open to all") << "open" << true;
        QTest::newRow("a link") << "link" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }
    void runtimeFolderIsPrivate() {
        QFETCH(QString, found);
        QFETCH(bool, used);
        if (found == u"foreign" && geteuid() != 0) {
            QSKIP("only root can give a folder to another user");
        }
        TTestFramework framework(kConstDat);
        // The scope guard restores TMPDIR even when a check fails and returns early.
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });
        const QString strTmp = framework.Sandbox.Root() + "tmp";
        QVERIFY(QDir().mkpath(strTmp));
        qputenv("TMPDIR", strTmp.toUtf8());
        // Without XDG_RUNTIME_DIR the temporary-folder fallback is taken.
        qunsetenv("XDG_RUNTIME_DIR");
        // Expected folder: TMPDIR, then the literal prefix and the effective user id.
        const QString strOwn = strTmp + "/halvex-" + QString::number(geteuid());
        const QByteArray own = QFile::encodeName(strOwn);
        const QString strElsewhere = framework.Sandbox.Root() + "elsewhere";
        QVERIFY(QDir().mkpath(strElsewhere));
        if (found == u"open") {
            // mkdir's mode is cut by the umask, so chmod sets 0777 exactly afterwards.
            QCOMPARE(mkdir(own.constData(), 0700), 0);
            QCOMPARE(chmod(own.constData(), 0777), 0);
        } else if (found == u"link") {
            // The link points at strElsewhere; the last check shows nothing was created through
            // it.
            QVERIFY(QFile::link(strElsewhere, strOwn));
        } else if (found == u"foreign") {
            QCOMPARE(mkdir(own.constData(), 0777), 0);
            // Needs root; the folder is handed to ids other than this user's.
            QCOMPARE(chown(own.constData(), 65534, 65534), 0);
        }

        const QString strFolder = KrUtils::RuntimeFolder();
        // Rejected folders give way to a runtime folder in the user data home.
        const QString strExpected =
            used ? QString(strOwn + u'/')
                 : QString(framework.Sandbox.UserDataHome() + "halvex-runtime/");
        QCOMPARE(strFolder, strExpected);
        QVERIFY(KrInstance::ServerName().startsWith(strExpected));
        struct stat info {};
        // lstat does not follow links, so a link would fail S_ISDIR; the folder used must be a
        // real directory of ours with mode exactly 0700, so the "open" row expects the mode
        // narrowed again.
        QCOMPARE(lstat(QFile::encodeName(strFolder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        // What was found under the name stays as it was.
        QCOMPARE(QDir(strElsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Requests from another user's process are refused, even where the socket could be reached.
    void otherUsersAreRefused_data() {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("this user") << false;
        QTest::newRow("another user") << true;
    }
    void otherUsersAreRefused() {
        QFETCH(bool, otherUser);
        // Only root can switch the child process to another user id.
        if (geteuid() != 0) {
            QSKIP("only root can run a process as another user");
        }
        TTestFramework framework(kConstDat);
        TRecordingHost host;
        TKrInstanceServer server(&host);
        // A folder and socket that everybody may reach, as a shared folder would give.
        const QString strFolder = framework.Sandbox.Root() + "shared";
        QVERIFY(QDir().mkpath(strFolder));
        const QString strName = strFolder + "/kr.sock";
        QVERIFY(server.Listen(strName));
        for (const QString& strPath : {framework.Sandbox.Root(), strFolder, strName}) {
            QCOMPARE(chmod(QFile::encodeName(strPath).constData(), 0777), 0);
        }

        // The message holds the request name and then the payload, each serialized as a
        // length-prefixed QByteArray.
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << QByteArray(KrInstance::KCopyData) << QByteArray("stolen");
        // The whole message is serialized again as one QByteArray, giving the length-prefixed
        // frame the server reads.
        QByteArray frame;
        QDataStream framing(&frame, QIODevice::WriteOnly);
        framing << message;
        // The address is filled in before fork, so the child needs no allocation.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, QFile::encodeName(strName).constData(),
                 sizeof(address.sun_path));

        // The child does only what is safe after a fork: 0 = answered, 1 = cut off.
        const pid_t child = fork();
        if (child == 0) {
            // The group is set first, since after setuid the child could no longer change it; exit
            // code 3 means switching failed.
            if (otherUser && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                _exit(2);
            }
            (void)!write(fd, frame.constData(), size_t(frame.size()));
            // Waits up to 10 seconds for an answer; exactly 4 bytes read counts as answered, while
            // a closed connection or a timeout exits with 1.
            pollfd wait{fd, POLLIN, 0};
            char answer[4];
            _exit(poll(&wait, 1, 10000) == 1 && read(fd, answer, sizeof(answer)) == 4 ? 0 : 1);
        }
        QVERIFY(child > 0);
        int iStatus = -1;
        bool bEnded = false;
        // WNOHANG inside QTRY keeps this thread processing the server's events; bEnded stops
        // further waitpid calls once the child is reaped. Up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(bEnded || (bEnded = waitpid(child, &iStatus, WNOHANG) == child),
                                 15000);
        QVERIFY(WIFEXITED(iStatus));
        // Exit code 2 or 3 would mean connecting or switching users failed instead.
        QCOMPARE(WEXITSTATUS(iStatus), otherUser ? 1 : 0);
        QCOMPARE(host.Params, otherUser ? QStringList() : QStringList{"stolen"});
    }

    // A start just after the first instance was killed finds the lock still held for a moment
    // while nobody answers any more: it waits for the lock and starts instead of quitting.
    void lockOfAHolderThatIsGone_data() {
        // releaseAfterMs of -1 means the holder keeps the lock for the whole request.
        QTest::addColumn<int>("releaseAfterMs");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("taken");
        QTest::newRow("killed holder, lock freed a little later") << 150 << false << true;
        QTest::newRow("running instance answers") << -1 << true << false;
        QTest::newRow("holder that never lets go") << -1 << false << false;
    }
    void lockOfAHolderThatIsGone() {
        QFETCH(int, releaseAfterMs);
        QFETCH(bool, answers);
        QFETCH(bool, taken);
        TTestFramework framework(kConstDat);
        // Each row its own lock: a taken one stays held until this process ends.
        const QString strLockName =
            QStringLiteral("Global\\{%1}").arg(QLatin1String(QTest::currentDataTag()));
        QString strFileName = strLockName;
        // Slashes and backslashes become underscores, so the name is one file name:
        // "Global\{running instance answers}" gives "Global_{running instance answers}.lock".
        strFileName.replace(u'/', u'_').replace(u'\\', u'_');
        // This test holds the exclusive flock on that file in the runtime folder, playing the
        // first instance.
        const int holder =
            open(QFile::encodeName(KrUtils::RuntimeFolder() + strFileName + ".lock").constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        QCOMPARE(flock(holder, LOCK_EX | LOCK_NB), 0);
        std::thread release;
        // Closing the descriptor after the delay frees the flock, as a killed holder's lock is
        // freed a little late.
        if (releaseAfterMs >= 0) {
            release = std::thread([holder, releaseAfterMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(releaseAfterMs));
                close(holder);
            });
        }
        TRecordingHost host;
        TKrInstanceServer server(&host);
        const QString strServer = KrInstance::ServerName();
        if (answers) {
            QVERIFY(server.Listen(strServer));
        }
        // A wait that ends at an event (the answer, the lock let go) is given long: only one that
        // does not end there could use half of it, however loaded the machine.
        const int iWaitMs = answers || releaseAfterMs >= 0 ? 60000 : 1000;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(OnClientThread(
                     [&] { return KrInstance::TakeInstanceLock(strLockName, strServer, iWaitMs); }),
                 taken);
        // The handed-over case must finish before half the wait, 30 seconds.
        if (answers) {
            QVERIFY(timer.elapsed() < iWaitMs / 2);  // a running instance is handed over to at once
        }
        // The release thread has already closed holder; otherwise it is closed here so the lock is
        // freed.
        if (release.joinable()) {
            release.join();
        } else {
            close(holder);
        }
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_Instance.moc"
