#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestSupport.h"

// "cmake --install" into a temporary prefix: the installed command-line program finds its data,
// the service profiles included, beside itself.
class TestCliInstall : public QObject {
    Q_OBJECT
private slots:
    void installedProgramUsesTheShippedProfile();
};

void TestCliInstall::installedProgramUsesTheShippedProfile() {
    TTestSandbox sandbox;
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(HALVEX_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(HALVEX_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(300000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    QVERIFY(
        QFileInfo::exists(prefix.filePath(QStringLiteral("lib/halvex/profiles/invidious.dat"))));

    const auto cli = [&](const QStringList& args) {
        QProcess process;
        process.start(prefix.filePath(QStringLiteral("bin/halvex-cli")), args);
        process.waitForFinished(60000);
        return QPair<int, QString>(
            process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()));
    };
    const auto use = cli({QStringLiteral("service"), QStringLiteral("use"),
                          QStringLiteral("invidious"), QStringLiteral("https://inv.example/")});
    QVERIFY2(use.first == 0, qPrintable(use.second));
    QCOMPARE(use.second.trimmed(), QStringLiteral("Service: invidious at https://inv.example"));
    const auto shown = cli({QStringLiteral("service")});
    QCOMPARE(shown.second.trimmed(), QStringLiteral("Service: invidious at https://inv.example"));
}

QTEST_GUILESS_MAIN(TestCliInstall)
#include "tst_CliInstall.moc"
