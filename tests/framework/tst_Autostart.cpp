/*
 * Tests KrAutostart against sandboxes built by TTestFramework, each from a constants text that
 * sets App.Name. Three things are covered: the entry file path derived from that name, creating,
 * replacing and removing the entry through SetAutoRun, and the Exec line that EntryText builds for
 * a program path. The written entry is read back with TKrIniFile, under the Desktop Entry group.
 */
#include <QFileInfo>
#include <QTest>

#include "TestFramework.h"
#include "framework/KrAutostart.h"
#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"

class TestAutostart : public QObject {
    Q_OBJECT
private slots:
    void writtenAndRemoved();
    void entryFileStaysInTheFolder_data();
    void entryFileStaysInTheFolder();
    void execLine_data();
    void execLine();
};

void TestAutostart::writtenAndRemoved() {
    TTestFramework framework(QStringLiteral("[setting]\nApp.Name=Halvex\n"));
    // The entry lives under the sandbox's config/autostart folder and is named after App.Name with
    // a .desktop extension.
    const QString strFile = framework.Sandbox.Root() + "config/autostart/Halvex.desktop";
    QCOMPARE(KrAutostart::EntryFile(), strFile);

    QVERIFY(KrAutostart::SetAutoRun(true));  // the folder is created
    TKrIniFile entry;
    QVERIFY(entry.LoadFromFile(strFile));
    QCOMPARE(entry.ReadString("Desktop Entry", "Type"), QStringLiteral("Application"));
    QCOMPARE(entry.ReadString("Desktop Entry", "Name"), QStringLiteral("Halvex"));
    // The program path is quoted and followed by the -a switch.
    QCOMPARE(entry.ReadString("Desktop Entry", "Exec"),
             u'"' + KrUtils::ProgramFileName() + QStringLiteral("\" -a"));

    QVERIFY(KrAutostart::SetAutoRun(true));  // again: replaced, no second file
    // Hidden files are listed too, so a temporary left behind by the replacement would make the
    // list longer than one.
    QCOMPARE(QDir(QFileInfo(strFile).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"Halvex.desktop"});
    QVERIFY(KrAutostart::SetAutoRun(false));
    QVERIFY(!QFileInfo::exists(strFile));
    QVERIFY(KrAutostart::SetAutoRun(false));  // nothing to remove is no failure
}

// Names that could reach outside the folder, that start with a dot, or that are empty give no
// entry path at all. Slashes and backslashes are dropped rather than refused, so a/b\c becomes
// abc.desktop. Spaces stay as they are.
void TestAutostart::entryFileStaysInTheFolder_data() {
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("fileName");  // empty: no entry at all
    QTest::newRow("path in the name") << "../../.bashrc"
                                      << "";
    QTest::newRow("slashes dropped") << "a/b\\c"
                                     << "abc.desktop";
    QTest::newRow("hidden file") << ".hidden"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("spaces kept") << "Halvex Music"
                                 << "Halvex Music.desktop";
}

void TestAutostart::entryFileStaysInTheFolder() {
    QFETCH(QString, appName);
    QFETCH(QString, fileName);
    TTestFramework framework(QStringLiteral("[setting]\nApp.Name=%1\n").arg(appName));
    const QString strFolder = framework.Sandbox.Root() + "config/autostart/";
    // An empty expected name means EntryFile returns a null QString and SetAutoRun(true) reports
    // failure.
    QCOMPARE(KrAutostart::EntryFile(), fileName.isEmpty() ? QString() : strFolder + fileName);
    QCOMPARE(KrAutostart::SetAutoRun(true), !fileName.isEmpty());
    // Checked on every row: no .bashrc entry has appeared in the config folder outside autostart.
    QVERIFY(!QFileInfo::exists(framework.Sandbox.Root() + "config/.bashrc.desktop"));
}

// Expected lines are given as they stand in the file. Inside the quotes, a double quote, a dollar
// sign or a backslash gets a backslash before it. The file's own escaping then doubles each
// backslash again, so a quote becomes two backslashes and a quote, and one backslash becomes four.
// A percent sign is doubled so it is not read as a field code. A path with a line break produces
// no text at all.
void TestAutostart::execLine_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");  // the Exec line as it stands in the file
    QTest::newRow("plain") << "/opt/halvex/halvex"
                           << R"(Exec="/opt/halvex/halvex" -a)";
    QTest::newRow("space") << "/opt/my apps/halvex"
                           << R"(Exec="/opt/my apps/halvex" -a)";
    QTest::newRow("quote and dollar") << R"(/opt/a"b$c/halvex)"
                                      << R"(Exec="/opt/a\\"b\\$c/halvex" -a)";
    QTest::newRow("backslash") << R"(/opt/a\b/halvex)"
                               << R"(Exec="/opt/a\\\\b/halvex" -a)";
    QTest::newRow("percent is no field code") << "/opt/100%/halvex"
                                              << R"(Exec="/opt/100%%/halvex" -a)";
    QTest::newRow("line break cannot stand in the file") << "/opt/a\nb/halvex"
                                                         << "";
}

void TestAutostart::execLine() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    const QString strText = KrAutostart::EntryText("Halvex", program);
    if (exec.isEmpty()) {
        QVERIFY(strText.isEmpty());
        return;
    }
    // The text is split into lines, and one line must equal the expected Exec line exactly, so
    // anything after -a fails the check.
    QVERIFY2(strText.split(u'\n').contains(exec), qPrintable(strText));
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_Autostart.moc"
