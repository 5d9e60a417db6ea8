// The real desktop program in its own process, started as from a terminal: what it prints, and
// how it joins (or does without) the session bus.
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <memory>

#include "SessionBus.h"
#include "TestSupport.h"

namespace {

// Shared limit for process ends and bus-name polling; the web engine's start can be slow.
const int kWaitMs = 90000;
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.halvex");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

}  // namespace

class TestDesktopProgram : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void normalStartIsQuietAndOnTheBus();
    void debugSwitchShowsTheLog();
    void withoutABusItRunsAndSaysNothing();

private:
    // Starts the program in the sandbox with the given bus address. The process is owned by
    // FRunning until cleanup.
    QProcess* Start(const QStringList& arguments, const QString& strBusAddress);
    // A call from the desktop's side of the bus, waited for.
    QDBusMessage Call(const QString& strInterface, const QString& strMethod,
                      const QVariantList& args = {});
    bool WaitForName();

    std::unique_ptr<TTestSandbox> FSandbox;
    std::unique_ptr<TPrivateSessionBus> FBus;
    QDBusConnection FClient{QString()};
    // Every process Start launched in the current test, killed and deleted in cleanup.
    QList<QProcess*> FRunning;
    // Makes each test's client connection name distinct: desktop1, desktop2 and so on.
    int FRound = 0;
};

void TestDesktopProgram::init() {
    FSandbox = std::make_unique<TTestSandbox>();
    FBus = std::make_unique<TPrivateSessionBus>();
    QVERIFY2(FBus->Address().startsWith("unix:"), qPrintable(FBus->Address()));
    FClient = FBus->Connect(QStringLiteral("desktop%1").arg(++FRound));
    QVERIFY(FClient.isConnected());
}

void TestDesktopProgram::cleanup() {
    // Processes still running at a test's end, including after a failed check, are killed so none
    // outlives its sandbox.
    for (QProcess* process : std::as_const(FRunning)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    qDeleteAll(FRunning);
    FRunning.clear();
    // The bus is reset only after the client connection is dropped, so nothing holds a connection
    // to a daemon that is being killed.
    QDBusConnection::disconnectFromBus(FClient.name());
    FBus.reset();
    FSandbox.reset();
}

QProcess* TestDesktopProgram::Start(const QStringList& arguments, const QString& strBusAddress) {
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVEX_USER_DATA_HOME", FSandbox->UserDataHome());
    env.insert("HALVEX_COMMON_DATA_HOME", FSandbox->CommonDataHome());
    env.insert("XDG_CONFIG_HOME", FSandbox->Root() + "config");
    // The runtime directory gets owner-only permissions, as the XDG runtime directory rules
    // require.
    QDir().mkpath(FSandbox->Root() + "runtime");
    QFile::setPermissions(FSandbox->Root() + "runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", FSandbox->Root() + "runtime");
    env.insert("DBUS_SESSION_BUS_ADDRESS", strBusAddress);
    env.remove("DISPLAY");  // no bus found through an X server either
    env.remove("QT_LOGGING_RULES");
    env.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    // offscreen lets the window come up with no display at all.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("ASAN_OPTIONS", "new_delete_type_mismatch=0:detect_leaks=0");
    process->setProcessEnvironment(env);
    // Keeps stderr and stdout apart so each can be checked on its own.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex"), arguments);
    FRunning.append(process);
    return process;
}

QDBusMessage TestDesktopProgram::Call(const QString& strInterface, const QString& strMethod,
                                      const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, strInterface, strMethod);
    call.setArguments(args);
    // Waits for the reply, which may be an error message; callers check its type or arguments.
    QDBusPendingCall pending = FClient.asyncCall(call);
    pending.waitForFinished();
    return pending.reply();
}

bool TestDesktopProgram::WaitForName() {
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // Polls every 100 ms through qWait, which keeps the test's event loop running in between.
        if (FClient.interface()->isServiceRegistered(kName)) {
            return true;
        }
        QTest::qWait(100);
    }
    return false;
}

// A plain start prints nothing at all, the web engine's start included; the player is on the
// bus, and the desktop's Quit ends the program normally.
void TestDesktopProgram::normalStartIsQuietAndOnTheBus() {
    QProcess* program = Start({}, FBus->Address());
    QVERIFY(WaitForName());
    const QDBusMessage identity =
        Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")});
    // Properties.Get answers with one variant holding the value.
    QCOMPARE(identity.arguments().value(0).value<QDBusVariant>().variant(),
             QVariant(QStringLiteral("Halvex")));
    // The window and its pages come up while the program runs on.
    QTest::qWait(3000);
    QCOMPARE(Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit")).type(),
             QDBusMessage::ReplyMessage);
    QVERIFY(program->waitForFinished(kWaitMs));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // Both streams must be empty, with nothing printed during start or quit.
    QCOMPARE(QString::fromUtf8(program->readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(program->readAllStandardOutput()), QString());
}

void TestDesktopProgram::debugSwitchShowsTheLog() {
    QProcess* program = Start({"-d"}, FBus->Address());
    QVERIFY(WaitForName());
    QByteArray log;
    QDeadlineTimer deadline(kWaitMs);
    // Log lines arrive on stderr; reading stops once the window's line appears or at the deadline.
    while (!log.contains("Main window shown") && !deadline.hasExpired()) {
        program->waitForReadyRead(200);
        log += program->readAllStandardError();
    }
    QVERIFY2(log.contains("Enter Debug Mode..."), log.constData());
    QVERIFY2(log.contains("Main window shown"), log.constData());
    Call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    QVERIFY(program->waitForFinished(kWaitMs));
    QCOMPARE(program->exitCode(), 0);
}

// No session bus to be found: the program runs as before, and a second start's close request
// ends it, without a word from either.
void TestDesktopProgram::withoutABusItRunsAndSaysNothing() {
    // Points at a socket path in the sandbox that nothing creates, so no bus can be reached.
    const QString strNoBus = "unix:path=" + FSandbox->Root() + "no-bus-here";
    QProcess* program = Start({}, strNoBus);
    QDeadlineTimer deadline(kWaitMs);
    QTest::qWait(3000);
    // A close request may come before the running program can take it, so a new closer is started
    // each round until the program ends or time runs out. Each closer must itself exit with 0 and
    // print nothing.
    while (program->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QProcess* closer = Start({"-s"}, strNoBus);
        QVERIFY(closer->waitForFinished(kWaitMs));
        QCOMPARE(closer->exitCode(), 0);
        QCOMPARE(closer->readAllStandardError(), QByteArray());
        program->waitForFinished(1000);
    }
    // The first program must have ended with code 0 and must have printed nothing on either
    // stream.
    QCOMPARE(program->state(), QProcess::NotRunning);
    QCOMPARE(program->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program->readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(program->readAllStandardOutput()), QString());
}

QTEST_GUILESS_MAIN(TestDesktopProgram)
#include "tst_DesktopProgram.moc"
