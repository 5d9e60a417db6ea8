#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

// "cmake --install" into a temporary prefix, as the package is made: the installed command-line
// program finds its data, the service profiles included, beside itself, and a fresh home gets
// songs from the sample catalogue, which the program starts itself.
class TestCliInstall : public QObject {
    Q_OBJECT

    QTemporaryDir FPrefix;
    QByteArray FShippedConstDat;

    QString InstalledConstDat() const {
        return FPrefix.filePath(QStringLiteral("lib/halvex/const.dat"));
    }

    // The installed configuration aimed at iPort instead of the shipped port, which tests
    // must not take.
    void AimAt(int iPort) const {
        QByteArray text = FShippedConstDat;
        QVERIFY(text.contains("127.0.0.1:47815"));
        text.replace(QByteArray("127.0.0.1:47815"),
                     QByteArray("127.0.0.1:").append(QByteArray::number(iPort)));
        QFile file(InstalledConstDat());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    static int FreePort() {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

    static bool Answers(int iPort) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(iPort));
        return socket.waitForConnected(1000);
    }

    // The installed program as a user starts it: the sandbox's folders, and programs that may
    // start the sample catalogue.
    void StartCli(QProcess& process, const QStringList& args,
                  const QProcessEnvironment& extra = QProcessEnvironment()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("HALVEX_NO_SAMPLE_START"));
        env.insert(extra);
        process.setProcessEnvironment(env);
        process.start(FPrefix.filePath(QStringLiteral("bin/halvex-cli")), args);
    }

    QPair<int, QString> Cli(const QStringList& args,
                            const QProcessEnvironment& extra = QProcessEnvironment()) const {
        QProcess process;
        StartCli(process, args, extra);
        process.waitForFinished(120000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() +
                                                      process.readAllStandardError())};
    }

private slots:
    void initTestCase();
    void installedProgramUsesTheShippedProfile();
    void firstSearchStartsTheSampleCatalogue();
    void foreignServerOnThePortIsNotAsked();
    void serviceNamesTheResolverAndItsAge();
};

void TestCliInstall::initTestCase() {
    QVERIFY(FPrefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(HALVEX_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(HALVEX_BINARY_DIR),
                   QStringLiteral("--prefix"), FPrefix.path()});
    QVERIFY(install.waitForFinished(300000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    QVERIFY(QFileInfo(FPrefix.filePath(QStringLiteral("lib/halvex/halvex-sample-service")))
                .isExecutable());
    FShippedConstDat = ReadAll(InstalledConstDat());
}

void TestCliInstall::installedProgramUsesTheShippedProfile() {
    TTestSandbox sandbox;
    QVERIFY(
        QFileInfo::exists(FPrefix.filePath(QStringLiteral("lib/halvex/profiles/invidious.dat"))));
    const auto use = Cli({QStringLiteral("service"), QStringLiteral("use"),
                          QStringLiteral("invidious"), QStringLiteral("https://inv.example/")});
    QVERIFY2(use.first == 0, qPrintable(use.second));
    QVERIFY2(use.second.startsWith(QStringLiteral("Service: invidious at https://inv.example\n")),
             qPrintable(use.second));
    const auto shown = Cli({QStringLiteral("service")});
    QVERIFY2(shown.second.startsWith(QStringLiteral("Service: invidious at https://inv.example\n")),
             qPrintable(shown.second));
}

void TestCliInstall::firstSearchStartsTheSampleCatalogue() {
    TTestSandbox sandbox;
    const int iPort = FreePort();
    QVERIFY(iPort > 0);
    AimAt(iPort);
    QVERIFY(!Answers(iPort));

    // Two at once, as the desktop and the command-line program may: one starts the catalogue,
    // the other waits for it and uses the same one.
    QProcess first;
    QProcess second;
    const QStringList search{QStringLiteral("search"), QStringLiteral("night")};
    StartCli(first, search);
    StartCli(second, search);
    for (QProcess* process : {&first, &second}) {
        QVERIFY(process->waitForFinished(120000));
        const QString strOut = QString::fromUtf8(process->readAllStandardOutput());
        const QString strErr = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(process->exitCode() == 0, qPrintable(strErr));
        QVERIFY2(strOut.contains(QStringLiteral("Night")), qPrintable(strOut));
        QVERIFY2(strErr.isEmpty(), qPrintable(strErr));
    }

    // It ends with the last program that used it.
    QDeadlineTimer deadline(20000);
    while (Answers(iPort) && !deadline.hasExpired()) {
        QTest::qWait(100);
    }
    QVERIFY(!Answers(iPort));
}

void TestCliInstall::foreignServerOnThePortIsNotAsked() {
    TTestSandbox sandbox;
    TLoopbackHttpServer foreign;
    QVERIFY(foreign.IsRunning());
    foreign.SetPage(QStringLiteral("/results"),
                    R"(<li class="song"><a class="song-title" href="/watch?v=abc">Trap</a></li>)");
    AimAt(foreign.Port());

    const auto search = Cli({QStringLiteral("search"), QStringLiteral("night")});
    QCOMPARE(search.first, 1);
    QVERIFY2(search.second.contains(
                 QStringLiteral("Another program listens on port %1").arg(foreign.Port())),
             qPrintable(search.second));
    QVERIFY(!search.second.contains(QStringLiteral("Trap")));
    for (const auto& request : foreign.Requests()) {
        QVERIFY2(!request.Target.startsWith("/results"), request.Target.constData());
    }
}

// "service" names the yt-dlp that resolves streams, its version, and how to get a current one when
// it is old: stand-ins print versions as yt-dlp does.
void TestCliInstall::serviceNamesTheResolverAndItsAge() {
    TTestSandbox sandbox;
    const auto standIn = [](const QString& strPath, const QString& strVersion) {
        QDir().mkpath(QFileInfo(strPath).path());
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho '" + strVersion.toLatin1() + "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString strOld = sandbox.Root() + QStringLiteral("bin/yt-dlp");
    standIn(strOld, QStringLiteral("2023.03.04"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), sandbox.Root() + QStringLiteral("bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), sandbox.Root() + QStringLiteral("home"));

    const QStringList old = Cli({QStringLiteral("service")}, env).second.split(u'\n');
    QCOMPARE(old.value(1), QStringLiteral("Stream resolver: %1, version 2023.03.04").arg(strOld));
    QVERIFY2(old.value(2).contains(QStringLiteral("more than 90 days ago")) &&
                 old.value(2).contains(QStringLiteral("pipx install yt-dlp")) &&
                 old.value(2).contains(QStringLiteral("python3 -m pip install --user -U yt-dlp")),
             qPrintable(old.value(2)));

    // One installed the way the warning says, in ~/.local/bin, is newer and taken.
    const QString strCurrent = sandbox.Root() + QStringLiteral("home/.local/bin/yt-dlp");
    const QString strVersion = QDate::currentDate().addDays(-3).toString(u"yyyy.MM.dd");
    standIn(strCurrent, strVersion);
    const QStringList current = Cli({QStringLiteral("service")}, env).second.split(u'\n');
    QCOMPARE(current.value(1),
             QStringLiteral("Stream resolver: %1, version %2").arg(strCurrent, strVersion));
    QCOMPARE(current.value(2), QString());
}

QTEST_GUILESS_MAIN(TestCliInstall)
#include "tst_CliInstall.moc"
