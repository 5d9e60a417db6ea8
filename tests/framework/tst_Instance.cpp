#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QTest>
#include <future>

#include "TestFramework.h"
#include "framework/KrInstance.h"
#include "framework/KrSettings.h"
#include "framework/KrStartup.h"

using namespace std::chrono_literals;

namespace {

// A running instance as the requests see it: its answers are set by the test, what it was
// asked to do is recorded.
class TRecordingHost : public IKrInstanceHost {
public:
    int iAppID = 7342;
    bool bBusy = false;
    bool bInTray = false;
    int iCloses = 0;
    int iForegrounds = 0;
    QStringList Params;

    int AppID() const override { return iAppID; }
    bool Busy() const override { return bBusy; }
    void CloseApp() override { ++iCloses; }
    bool BringToFront() override { return std::exchange(bInTray, false); }
    void ForceForeground() override { ++iForegrounds; }
    void ReceiveCmdParam(const QString& strParam) override { Params.append(strParam); }
};

const QString kConstDat = QStringLiteral("[setting]\nApp.ID=7342\nApp.GUID={TEST-GUID}\n");

// Runs the blocking client side on its own thread while this thread serves the requests.
template <class F>
auto OnClientThread(F&& f) {
    auto result = std::async(std::launch::async, std::forward<F>(f));
    while (result.wait_for(0ms) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

// Leaves a socket file with nobody listening, as a killed instance does.
void LeaveStaleSocket(const QString& strPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = strPath.toLocal8Bit();
    qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

}  // namespace

class TestInstance : public QObject {
    Q_OBJECT

private slots:
    void switches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("present");
        QTest::newRow("dash") << QStringList{"halvex", "-d"} << "d";
        QTest::newRow("slash upper case") << QStringList{"halvex", "/D"} << "d";
        QTest::newRow("any position") << QStringList{"halvex", "song.txt", "-x", "/h"} << "hx";
        QTest::newRow("word is no switch") << QStringList{"halvex", "/debug"} << "";
        QTest::newRow("absolute path is no switch") << QStringList{"halvex", "/s/x"} << "";
        QTest::newRow("program name is no switch") << QStringList{"-d"} << "";
    }
    void switches() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, present);
        for (QChar letter : QStringLiteral("dhsxiu")) {
            QCOMPARE(KrStartup::HasSwitch(arguments, letter), present.contains(letter));
        }
    }

    void debugLogDecision_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("keys");
        QTest::addColumn<bool>("switchD");
        QTest::addColumn<bool>("on");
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
        TTestFramework framework(kConstDat);
        const QString strName = KrInstance::ServerName();
        QVERIFY(strName.startsWith(framework.Sandbox.Root() + "runtime/"));
        QVERIFY(strName.size() < 100);  // fits a socket address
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

        QVERIFY(OnClientThread([&] { return KrInstance::FindAppWindow(strName); }));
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
        const QString strOther = framework.Sandbox.Root() + "runtime/other.sock";
        QVERIFY(ourServer.Listen(strOurs));
        QVERIFY(otherServer.Listen(strOther));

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
        QTest::newRow("still starting") << true << true << false << 0;
        QTest::newRow("in the tray") << false << true << true << 0;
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
        QVERIFY(!KrInstance::Request(strName, KrInstance::KGetAppID, QString(), iAnswer));

        TRecordingHost host;
        TKrInstanceServer server(&host);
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
        const bool bDropped = OnClientThread([&] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, strName.toLocal8Bit().constData(), sizeof(address.sun_path));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                close(fd);
                return false;
            }
            const char huge[] = "\x7f\xff\xff\xffgarbage";
            (void)!write(fd, huge, sizeof(huge));
            char c = 0;
            const bool bClosed = read(fd, &c, 1) == 0;  // end of stream, no answer
            close(fd);
            return bClosed;
        });
        QVERIFY(bDropped);
        QVERIFY(OnClientThread([&] { return KrInstance::FindAppWindow(strName); }));
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_Instance.moc"
