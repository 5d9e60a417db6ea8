// The real desktop program playing a song of the sample service, under a virtual display of the
// test's own with a private session bus, seen from the desktop's side: the media-player names
// on the bus and what playerctl reads and does. The song is started as a person starts it: the
// hot songs from the menu, then a real click (through the window system) on a song's Play link.
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <memory>

#include "DevToolsPage.h"
#include "SampleServiceRunner.h"
#include "SessionBus.h"
#include "TestSupport.h"

namespace {

const int kWaitMs = 90000;
const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kOurName = QStringLiteral("org.mpris.MediaPlayer2.halvex");

quint16 FreeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace

class TestDesktopPlayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneMediaPlayerOnTheBus();
    void playerctlFollowsAndMovesTheSong();

private:
    bool StartDisplay();
    void StartProgram();
    // Plays the longest of the hot songs, by a click on its Play link.
    void PlayAHotSong();
    // Opens the program's page with this title for scripts, once it is there.
    bool OpenPage(TDevToolsPage& page, const QString& strTitle);
    QStringList MprisNames();
    // playerctl's answer on the test's bus; the test fails when it fails.
    QString Playerctl(const QStringList& arguments);
    double PagePosition() {
        return FPlayerPage.Evaluate(QStringLiteral("document.getElementById('audio').currentTime"))
            .toDouble(-1);
    }

    std::unique_ptr<TTestSandbox> FSandbox;
    std::unique_ptr<TPrivateSessionBus> FBus;
    TSampleServiceRunner FService;
    QProcess FDisplay;
    QString FDisplayName;
    QProcess FProgram;
    quint16 FDebugPort = 0;
    TDevToolsPage FPlayerPage;
    QDBusConnection FClient{QString()};
    double FSongSeconds = 0;
};

void TestDesktopPlayer::initTestCase() {
    for (const char* tool : {"Xvfb", "xdotool", "playerctl"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }
    FSandbox = std::make_unique<TTestSandbox>();
    FBus = std::make_unique<TPrivateSessionBus>();
    QVERIFY2(FBus->Address().startsWith("unix:"), qPrintable(FBus->Address()));
    FClient = FBus->Connect(QStringLiteral("desktop"));
    QVERIFY(FClient.isConnected());
    QVERIFY2(FService.Start(), qPrintable(FService.ErrorText()));
    // The service's addresses as a user's own settings, over the shipped ones.
    // A user who chose the service already: no first-start question covers the window.
    QStringList settings{QStringLiteral("[setting]"), QStringLiteral("Service.Chosen=1")};
    for (const QString& strLine : FService.ConstDat().split(u'\n')) {
        if (strLine.contains(FService.BaseURL())) {
            settings.append(strLine);
        }
    }
    FSandbox->WriteFile(QStringLiteral("user/Halvex/setting.dat"), settings.join(u'\n'));
    QVERIFY(StartDisplay());
    StartProgram();
    QTRY_VERIFY_WITH_TIMEOUT(FClient.interface()->isServiceRegistered(kOurName), kWaitMs);
    PlayAHotSong();
}

void TestDesktopPlayer::cleanupTestCase() {
    if (FProgram.state() != QProcess::NotRunning) {
        FProgram.kill();
        FProgram.waitForFinished(kWaitMs);
    }
    FDisplay.kill();
    FDisplay.waitForFinished(kWaitMs);
    QDBusConnection::disconnectFromBus(FClient.name());
    FBus.reset();
}

bool TestDesktopPlayer::StartDisplay() {
    // The server names the free display it took on its standard output.
    FDisplay.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray out;
    const QDeadlineTimer deadline(kWaitMs);
    while (!out.contains('\n') && !deadline.hasExpired() &&
           FDisplay.state() != QProcess::NotRunning) {
        FDisplay.waitForReadyRead(100);
        out += FDisplay.readAllStandardOutput();
    }
    FDisplayName = u':' + QString::fromLatin1(out).trimmed();
    return out.contains('\n');
}

void TestDesktopPlayer::StartProgram() {
    FDebugPort = FreeLoopbackPort();
    QDir().mkpath(FSandbox->Root() + "runtime");
    QFile::setPermissions(FSandbox->Root() + "runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", FBus->Address());
    env.insert("DISPLAY", FDisplayName);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("QT_LOGGING_RULES");
    // A switch of the caller's own, which the program's switches must join rather than replace.
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QString::number(FDebugPort));
    env.insert("ASAN_OPTIONS", "new_delete_type_mismatch=0:detect_leaks=0");
    FProgram.setProcessEnvironment(env);
    FProgram.setStandardOutputFile(FSandbox->Root() + "program.log");
    FProgram.setStandardErrorFile(FSandbox->Root() + "program.log", QIODevice::Append);
    FProgram.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex"), {});
}

bool TestDesktopPlayer::OpenPage(TDevToolsPage& page, const QString& strTitle) {
    QString strAddress;
    const QDeadlineTimer deadline(kWaitMs);
    while (strAddress.isEmpty() && !deadline.hasExpired()) {
        strAddress = TDevToolsPage::FindPage(FDebugPort, strTitle);
        if (strAddress.isEmpty()) {
            QTest::qWait(200);
        }
    }
    return !strAddress.isEmpty() && page.Open(strAddress);
}

void TestDesktopPlayer::PlayAHotSong() {
    QVERIFY(OpenPage(FPlayerPage, QStringLiteral("Player")));
    // The player repeats the song, so that it still plays whatever the tests take.
    TDevToolsPage menu;
    QVERIFY(OpenPage(menu, QStringLiteral("Menu")));
    QTRY_VERIFY_WITH_TIMEOUT(
        menu.Evaluate(QStringLiteral("Movie.command('MENU', 'HOTSONGS'), true")).toBool(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        FPlayerPage.Evaluate(QStringLiteral("Movie.command('REPEATMODE', '2'), true")).toBool(),
        kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        FPlayerPage.Evaluate(QStringLiteral("document.getElementById('repeat').dataset.mode"))
            .toString(),
        QStringLiteral("2"), kWaitMs);

    TDevToolsPage hot;
    QVERIFY(OpenPage(hot, QStringLiteral("Search results")));
    QTRY_VERIFY_WITH_TIMEOUT(
        hot.Evaluate(QStringLiteral("document.querySelectorAll('a.play').length")).toInt() > 0,
        kWaitMs);
    // The longest song's link, laid over the whole page: the click lands on it wherever the
    // page sits in the window. The answer: the song's length and the window's middle.
    const QJsonArray where = hot.Evaluate(QStringLiteral(R"(
            var links = Array.from(document.querySelectorAll('a.play'));
            function length(a) { return Number(/[?&]LONG=(\d+)/.exec(a.getAttribute('href'))[1]); }
            links.sort(function (a, b) { return length(b) - length(a); });
            links[0].style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh;' +
                                     'margin:0;z-index:2147483647';
            [length(links[0]), screenX + outerWidth / 2, screenY + outerHeight / 2];)"))
                                 .toArray();
    QCOMPARE(where.size(), 3);
    FSongSeconds = where[0].toDouble();
    QVERIFY2(FSongSeconds > 31, "no hot song is long enough to seek to 30 s");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", FDisplayName);
    QProcess click;
    click.setProcessEnvironment(env);
    click.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(where[1].toInt()),
                 QString::number(where[2].toInt()), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY(click.waitForFinished(kWaitMs));
    QCOMPARE(click.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(PagePosition() > 1.0, kWaitMs);
}

QStringList TestDesktopPlayer::MprisNames() {
    return FClient.interface()->registeredServiceNames().value().filter(
        QRegularExpression(u'^' + QRegularExpression::escape(kMprisPrefix)));
}

QString TestDesktopPlayer::Playerctl(const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", FBus->Address());
    QProcess playerctl;
    playerctl.setProcessEnvironment(env);
    playerctl.start(QStringLiteral("playerctl"), arguments);
    if (!playerctl.waitForFinished(kWaitMs) || playerctl.exitCode() != 0) {
        qWarning() << "playerctl" << arguments << playerctl.readAllStandardError();
        return QStringLiteral("(failed)");
    }
    return QString::fromUtf8(playerctl.readAllStandardOutput()).trimmed();
}

// The page's <audio> plays, and the only media player the desktop sees is the program's own:
// the web engine put none of its own on the bus.
void TestDesktopPlayer::oneMediaPlayerOnTheBus() {
    QVERIFY(PagePosition() > 1.0);
    QVERIFY2(MprisNames() == QStringList{kOurName}, qPrintable(MprisNames().join(u' ')));
    QCOMPARE(Playerctl({QStringLiteral("--list-all")}), QStringLiteral("halvex"));
    QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
}

// playerctl reads the position from the player as the song plays, moves the song with
// "position 30" and sets the volume that the page's player plays at.
void TestDesktopPlayer::playerctlFollowsAndMovesTheSong() {
    const double dFirst = Playerctl({QStringLiteral("position")}).toDouble();
    QVERIFY(dFirst > 0);
    QTRY_VERIFY_WITH_TIMEOUT(Playerctl({QStringLiteral("position")}).toDouble() > dFirst + 0.5,
                             kWaitMs);
    QVERIFY(qAbs(Playerctl({QStringLiteral("position")}).toDouble() - PagePosition()) < 1.5);

    Playerctl({QStringLiteral("position"), QStringLiteral("30")});
    QTRY_VERIFY_WITH_TIMEOUT(PagePosition() >= 30 && PagePosition() < FSongSeconds, kWaitMs);
    const double dMoved = Playerctl({QStringLiteral("position")}).toDouble();
    QVERIFY2(dMoved >= 30 && dMoved <= FSongSeconds, qPrintable(QString::number(dMoved)));

    Playerctl({QStringLiteral("volume"), QStringLiteral("0.3")});
    QTRY_COMPARE_WITH_TIMEOUT(
        FPlayerPage.Evaluate(QStringLiteral("document.getElementById('audio').volume")).toDouble(),
        0.3, kWaitMs);
    QCOMPARE(Playerctl({QStringLiteral("volume")}).toDouble(), 0.3);
    // Still one player after all that.
    QVERIFY2(MprisNames() == QStringList{kOurName}, qPrintable(MprisNames().join(u' ')));
}

QTEST_GUILESS_MAIN(TestDesktopPlayer)
#include "tst_DesktopPlayer.moc"
