/*
 * Tests the layered settings store, TKrSettings. Each test writes a const.dat into a fresh
 * sandbox, opens a store on the program folder and checks what it returns and what reaches the
 * user's setting.dat. A store reads const.dat, then oem.const.dat, then the user file, then an
 * engine override; writes go only to the user file. TLogCapture records the debug log, and
 * TFileSizeLimit makes writes fail the way a full disk would. main runs the tests unless it is
 * started with the writer switch; in that case the program acts as a second process that writes to
 * the same user file.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>

#include "TestSupport.h"
#include "framework/KrEngine.h"
#include "framework/KrIniFile.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"

namespace {

// The App.ConfigPath value that ConstWith puts into const.dat. Expected paths are built from it,
// such as common/HalvexTest/setting.dat and user/HalvexTest/UserFlag.ini.
const QString kWord = QStringLiteral("HalvexTest");
// Makes this program a second process on the user file: PROGRAM-FOLDER N opens the store (which
// counts a run) and writes ChildN=N.
const QString kWriterSwitch = QStringLiteral("--settings-writer");

// Puts the given entries after a fixed section header and App.ConfigPath line, so the store's
// folder name is known. For example, ConstWith("A=1\n") gives
// "[setting]\nApp.ConfigPath=HalvexTest\nA=1\n". Each entry must end with its own newline.
QString ConstWith(const QString& strEntries) {
    return QStringLiteral("[setting]\nApp.ConfigPath=") + kWord + u'\n' + strEntries;
}

// Reads the file directly, not through a store, so the test sees only what reached the disk. The
// "<absent>" default tells a missing key apart from an empty value.
QString ReadUserValue(const QString& strFile, const QString& strSection, const QString& strName) {
    TKrIniFile ini;
    ini.LoadFromFile(strFile);
    return ini.ReadString(strSection, strName, QStringLiteral("<absent>"));
}

// Captures what the debug log writes while it lives.
class TLogCapture {
public:
    // The list is static and shared, so it is cleared here to make each capture start empty. The
    // previous handler is saved so the destructor can put it back.
    TLogCapture() {
        s_Lines.clear();
        TKrLog::SetActive(true);
        FPrevious = qInstallMessageHandler(&TLogCapture::Handle);
    }
    // Puts back the handler that was active before this capture and switches the log off again.
    ~TLogCapture() {
        qInstallMessageHandler(FPrevious);
        TKrLog::SetActive(false);
    }
    // Returns a copy, so later messages do not change a list the caller already holds.
    static QStringList Lines() { return s_Lines; }

private:
    // The message type is ignored. Each line is prefixed with its category, so a test can match
    // text like "KrSettings: Cannot write".
    static void Handle(QtMsgType, const QMessageLogContext& context, const QString& msg) {
        s_Lines.append(QString::fromLatin1(context.category) + u": " + msg);
    }
    // One list for all instances, because a Qt message handler is a plain function with no object
    // behind it.
    static inline QStringList s_Lines;
    QtMessageHandler FPrevious;
};

// Makes every file write past 4 KiB fail, as a full disk would; works for root too.
class TFileSizeLimit {
public:
    // By default, going past RLIMIT_FSIZE sends SIGXFSZ, which ends the process. The signal is
    // ignored first, so an oversized write fails with an error instead. Only the soft limit is
    // lowered, so the destructor can raise it again.
    TFileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = FSaved;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the saved limit, then the saved signal handler.
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // The limits as they were before the constructor lowered them.
    struct rlimit FSaved {};
    // The SIGXFSZ handler that was installed before this object ignored the signal.
    void (*FOldHandler)(int) = nullptr;
};

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void lookupLayers_data();
    void lookupLayers();
    void typedGetters_data();
    void typedGetters();
    void writesGoToUserFileOnly();
    void userFilesArePrivate();
    void runTimesCountsCreations();
    void folderChoice_data();
    void folderChoice();
    void derivedFolderWord();
    void showAgainMemory();
    void failedRewriteKeepsFileAndMemory();
    void writersOnOneFileKeepEachOthersChanges();
    void concurrentProcessesLoseNoWrite();
    void unwritableFolderStillServes();
    void missingKeyIsLogged();
    void storedValuesStayValues_data();
    void storedValuesStayValues();
};

// Each row adds one layer on top of the previous rows. The expected value is the one from the
// highest layer that has the key. An empty column means that layer's file has the section but no
// Key.Name line, so "found nowhere" expects an empty string.
void TestSettings::lookupLayers_data() {
    QTest::addColumn<QString>("constValue");
    QTest::addColumn<QString>("oemValue");
    QTest::addColumn<QString>("userValue");
    QTest::addColumn<QString>("overwrite");
    QTest::addColumn<QString>("expected");
    QTest::newRow("const only") << "c"
                                << ""
                                << ""
                                << ""
                                << "c";
    QTest::newRow("oem over const") << "c"
                                    << "o"
                                    << ""
                                    << ""
                                    << "o";
    QTest::newRow("user over oem") << "c"
                                   << "o"
                                   << "u"
                                   << ""
                                   << "u";
    QTest::newRow("engine override over all") << "c"
                                              << "o"
                                              << "u"
                                              << "e"
                                              << "e";
    QTest::newRow("found nowhere") << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "";
}

// The key is written as Key.Name, overridden as key.name and read as KEY.name, so every row also
// checks that lookup ignores case. The user file goes under common/ because, with the common
// folder writable, the store picks the all-users folder.
void TestSettings::lookupLayers() {
    QFETCH(QString, constValue);
    QFETCH(QString, oemValue);
    QFETCH(QString, userValue);
    QFETCH(QString, overwrite);
    QFETCH(QString, expected);
    TTestSandbox sandbox;
    // An empty value gives no line at all, rather than a key with an empty value.
    const auto entry = [](const QString& v) {
        return v.isEmpty() ? QString() : u"Key.Name=" + v + u'\n';
    };
    sandbox.WriteFile("program/const.dat", ConstWith(entry(constValue)));
    sandbox.WriteFile("program/oem.const.dat", u"[setting]\n" + entry(oemValue));
    sandbox.WriteFile(u"common/" + kWord + u"/setting.dat", u"[setting]\n" + entry(userValue));
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    TKrEngine engine;
    // The engine is created after the store, and the test still expects its override to win.
    if (!overwrite.isEmpty()) {
        engine.SetSettingOverwrite(TNameValueList({u"key.name=" + overwrite}));
    }
    QCOMPARE(settings.GetSettingString("KEY.name"), expected);
}

// In these rows the bool is true exactly when the integer reading is nonzero, which is why "true"
// reads as 0 and false. Hex values with a $ or 0x prefix read as integers but give 0.0 as a float.
// A fraction gives 0 as an integer.
void TestSettings::typedGetters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<double>("real");
    QTest::newRow("true reads false") << "true" << 0 << false << 0.0;
    QTest::newRow("two is true") << "2" << 2 << true << 2.0;
    QTest::newRow("dollar hex") << "$10" << 16 << true << 0.0;
    QTest::newRow("0x hex") << "0x10" << 16 << true << 0.0;
    QTest::newRow("empty") << "" << 0 << false << 0.0;
    QTest::newRow("fraction") << "46000.25" << 0 << false << 46000.25;
}

// Written as V and read as v; the lookup ignores case.
void TestSettings::typedGetters() {
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    QFETCH(double, real);
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(u"V=" + text + u'\n'));
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QCOMPARE(settings.GetSettingInteger("v"), integer);
    QCOMPARE(settings.GetSettingBool("v"), boolean);
    QCOMPARE(settings.GetSettingFloat("v"), real);
}

// The user value "Mine" must override const.dat's "Fixed" while const.dat keeps its exact bytes.
// The values are checked on disk while the first store still lives, then read back through a new
// store after it is gone.
void TestSettings::writesGoToUserFileOnly() {
    TTestSandbox sandbox;
    const QString constFile = sandbox.WriteFile("program/const.dat", ConstWith("App.Name=Fixed\n"));
    const QByteArray constBefore = ReadAll(constFile);
    {
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        settings.SetSettingstring("App.Name", "Mine");
        settings.SetSettingInteger("Settings.MaxTasks", 3);
        settings.SetSettingBool("AutoRename", true);
        settings.SetSettingFloat("Update.LastDate", 46000.5);
        QCOMPARE(settings.GetSettingString("app.name"), QStringLiteral("Mine"));
        const QString userFile = settings.UserDataPath() + "setting.dat";
        QCOMPARE(ReadUserValue(userFile, "setting", "App.Name"), QStringLiteral("Mine"));
        // A bool set to true is stored as the text "1".
        QCOMPARE(ReadUserValue(userFile, "setting", "AutoRename"), QStringLiteral("1"));
    }
    QCOMPARE(ReadAll(constFile), constBefore);
    TKrSettings reread(QString(), sandbox.ProgramFolder());
    QCOMPARE(reread.GetSettingInteger("Settings.MaxTasks"), 3);
    QCOMPARE(reread.GetSettingFloat("Update.LastDate"), 46000.5);
}

// Other users may read neither the settings nor open their lock (holding it would hold up every
// write), whatever the umask and whatever mode an earlier version left.
void TestSettings::userFilesArePrivate() {
    // The test sets umask 022, so a new file would get mode 0644 by default. A result of 0600
    // shows the store sets the mode itself. NoAllUser keeps the files in the per-user folder.
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith("Setting.NoAllUser=1\n"));
    const mode_t oldMask = umask(022);
    // Restores the process umask even when a QCOMPARE returns early.
    const auto restore = qScopeGuard([oldMask] { umask(oldMask); });
    const auto mode = [](const QString& strPath) {
        struct stat info {};
        // Keeps the permission, setuid, setgid and sticky bits. A failed stat gives 0, which never
        // equals 0600, so a missing file fails the compare.
        return stat(QFile::encodeName(strPath).constData(), &info) == 0 ? info.st_mode & 07777
                                                                        : mode_t(0);
    };
    QString strData;
    {
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        settings.SetSettingstring("Mine", "new");
        strData = settings.UserDataPath();
    }
    QCOMPARE(mode(strData + "setting.dat"), mode_t(0600));
    QCOMPARE(mode(strData + "setting.lock"), mode_t(0600));
    // Widens both files to 0644; the next write by a new store must narrow them back to 0600.
    for (const char* strName : {"setting.dat", "setting.lock"}) {
        QVERIFY(QFile::setPermissions(strData + QLatin1String(strName),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    settings.SetSettingstring("Mine", "again");
    QCOMPARE(mode(strData + "setting.dat"), mode_t(0600));
    QCOMPARE(mode(strData + "setting.lock"), mode_t(0600));
}

// The i-th store reports i, so RunTimes gives the number of stores created on this folder before
// it, not counting itself. The fourth store reports 3. All the runs happen within this test, and
// the test expects 0 run days.
void TestSettings::runTimesCountsCreations() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    for (int i = 0; i < 3; ++i) {
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        QCOMPARE(settings.RunTimes(), i);
    }
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QCOMPARE(settings.RunTimes(), 3);
    QCOMPARE(settings.GetRunDays(), 0);
}

// The rows cover these cases. A writable common folder becomes the store folder and sets the flag
// to 1. A blocked one falls back to the user folder and writes 0, even over a stored 1. A stored 0
// is kept even when the common folder is writable. NoAllUser forces the user folder and leaves the
// stored flag untouched.
void TestSettings::folderChoice_data() {
    QTest::addColumn<QString>("constEntries");
    QTest::addColumn<QString>("userFlag");    // content of UserFlag.ini, "" for none
    QTest::addColumn<bool>("commonBlocked");  // a file stands where the common folder goes
    QTest::addColumn<bool>("expectAllUser");
    QTest::addColumn<QString>("expectFlag");  // AllUsers in UserFlag.ini afterwards
    QTest::newRow("writable common, no flag") << ""
                                              << "" << false << true << "1";
    QTest::newRow("blocked common, no flag") << ""
                                             << "" << true << false << "0";
    QTest::newRow("flag on, common blocked: flag cleared") << ""
                                                           << "[Flag]\nAllUsers=1\n"
                                                           << true << false << "0";
    QTest::newRow("flag off is kept") << ""
                                      << "[Flag]\nAllUsers=0\n"
                                      << false << false << "0";
    QTest::newRow("NoAllUser wins over the flag") << "Setting.NoAllUser=1\n"
                                                  << "[Flag]\nAllUsers=1\n"
                                                  << false << false << "1";
}

// UserFlag.ini is always read from the user home, whichever folder the store picked.
void TestSettings::folderChoice() {
    QFETCH(QString, constEntries);
    QFETCH(QString, userFlag);
    QFETCH(bool, commonBlocked);
    QFETCH(bool, expectAllUser);
    QFETCH(QString, expectFlag);
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(constEntries));
    if (!userFlag.isEmpty()) {
        sandbox.WriteFile(u"user/" + kWord + u"/UserFlag.ini", userFlag);
    }
    if (commonBlocked) {
        // A plain file named common stops the store from creating the common folder there.
        sandbox.WriteFile("common", "not a folder");
    }
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QCOMPARE(settings.AllUser(), expectAllUser);
    const QString expectedFolder =
        (expectAllUser ? sandbox.CommonDataHome() : sandbox.UserDataHome()) + kWord + u'/';
    QCOMPARE(settings.UserDataPath(), expectedFolder);
    QVERIFY(QFile::exists(expectedFolder + "setting.dat"));
    QCOMPARE(ReadUserValue(sandbox.UserDataHome() + kWord + "/UserFlag.ini", "Flag", "AllUsers"),
             expectFlag);
}

// With no App.ConfigPath in const.dat, the folder word is the program's path with each '/'
// replaced by '_'. For example, /tmp/b/tst_Settings becomes _tmp_b_tst_Settings.
void TestSettings::derivedFolderWord() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", "[setting]\n");
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QString word = QCoreApplication::applicationFilePath();
    word.replace(u'/', u'_');
    QCOMPARE(settings.ConfigPathWord(), word);
    QVERIFY(settings.UserDataPath().endsWith(u'/' + word + u'/'));
}

// An id with nothing stored reads as flag true and result 1. The values set for id 19 survive into
// a new store and leave id 24 untouched. ClearShowAgainFlag returns id 19 to these defaults in
// memory and removes its entry from the file.
void TestSettings::showAgainMemory() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    {
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        QVERIFY(settings.GetMessageShowAgainFlag(19));
        QCOMPARE(settings.GetMessageShowAgainResult(19), 1);
        settings.SetMessageShowAgainFlag(19, false);
        settings.SetMessageShowAgainResult(19, 7);
    }
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QVERIFY(!settings.GetMessageShowAgainFlag(19));
    QCOMPARE(settings.GetMessageShowAgainResult(19), 7);
    QVERIFY(settings.GetMessageShowAgainFlag(24));
    settings.ClearShowAgainFlag();
    QVERIFY(settings.GetMessageShowAgainFlag(19));
    QCOMPARE(settings.GetMessageShowAgainResult(19), 1);
    QCOMPARE(ReadUserValue(settings.UserDataPath() + "setting.dat", "ShowAgain", "19"),
             QStringLiteral("<absent>"));
}

// The 4 KiB limit is below both sizes, so both the implicit write in SetSettingstring and the
// explicit UpdateSettingINI fail. The test checks the old file is intact, the value is still in
// memory, no temporary file remains, and the handler reported only once. Once the limit is gone,
// UpdateSettingINI writes everything and clears the error.
void TestSettings::failedRewriteKeepsFileAndMemory() {
    // 6 KiB fits a buffered writer's buffer, so only its final flush meets the full disk.
    for (const int size : {6 * 1024, 64 * 1024}) {
        TTestSandbox sandbox;
        sandbox.WriteFile("program/const.dat", ConstWith(QString()));
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        QStringList reported;
        settings.SetWriteFailureHandler([&](const QString& error) { reported.append(error); });
        settings.SetSettingstring("MusicSaveTo", "/music");
        const QString userFile = settings.UserDataPath() + "setting.dat";
        const QByteArray before = ReadAll(userFile);
        // A precondition: the write before the limit must have succeeded, so any error after this
        // point comes from the full disk.
        QVERIFY(settings.WriteError().isEmpty());
        {
            TFileSizeLimit fullDisk;
            settings.SetSettingstring("Big", QString(size, u'x'));
            QVERIFY(!settings.UpdateSettingINI());
        }
        // Two failed writes, one report.
        QCOMPARE(reported, QStringList{settings.WriteError()});
        QCOMPARE(ReadAll(userFile), before);  // the old file, whole
        // The error text begins with the path of the file that could not be written.
        QVERIFY2(settings.WriteError().startsWith(userFile), qPrintable(settings.WriteError()));
        QCOMPARE(settings.GetSettingString("Big").size(), size);
        QCOMPARE(QDir(settings.UserDataPath()).entryList({"setting.dat*"}, QDir::Files),
                 QStringList{"setting.dat"});  // no temporary left behind
        QVERIFY(settings.UpdateSettingINI());  // space again: everything reaches the disk
        QVERIFY(settings.WriteError().isEmpty());
        QCOMPARE(ReadUserValue(userFile, "setting", "MusicSaveTo"), QStringLiteral("/music"));
        QCOMPARE(ReadUserValue(userFile, "setting", "Big").size(), size);
    }
}

// Each store stands for one process on the same user file: a write carries what its own store
// changed since its last write over what the file holds by then, and nothing else.
void TestSettings::writersOnOneFileKeepEachOthersChanges() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    TKrSettings desktop(QString(), sandbox.ProgramFolder());
    desktop.SetSettingstring("Skin", "Dark");
    desktop.SetMessageShowAgainResult(24, 2);
    // desktop was opened first and counted a run, so other reports 1.
    TKrSettings other(QString(), sandbox.ProgramFolder());
    QCOMPARE(other.RunTimes(), 1);
    other.SetSettingstring("Language", "German");
    // The first list holds names to delete. It removes Skin, which desktop had already written,
    // and adds SearchKeyURL.
    QVERIFY(other.ChangeSettings({"Skin"}, {{"SearchKeyURL", "http://other.example/"}}));
    other.SetMessageShowAgainFlag(19, false);

    // This write carries only MaxTasks. The test expects everything other wrote to remain, and
    // Skin to stay deleted even though desktop once set it.
    desktop.SetSettingInteger("Settings.MaxTasks", 4);
    const QString userFile = desktop.UserDataPath() + "setting.dat";
    const auto stored = [&userFile](const char* strSection, const char* strName) {
        return ReadUserValue(userFile, QLatin1String(strSection), QLatin1String(strName));
    };
    QCOMPARE(stored("setting", "RunTimes"), QStringLiteral("2"));
    QCOMPARE(stored("setting", "Language"), QStringLiteral("German"));
    QCOMPARE(stored("setting", "SearchKeyURL"), QStringLiteral("http://other.example/"));
    QCOMPARE(stored("setting", "Skin"), QStringLiteral("<absent>"));
    QCOMPARE(stored("ShowAgain", "19"), QStringLiteral("0"));
    QCOMPARE(stored("ShowAgainModuleResult", "24"), QStringLiteral("2"));
    QCOMPARE(stored("setting", "Settings.MaxTasks"), QStringLiteral("4"));
    // After its own write, desktop also reads what other stored.
    QCOMPARE(desktop.GetSettingString("Language"), QStringLiteral("German"));

    // Forgetting the answers forgets those the other one stored too, and its next write, which
    // carries only its new value, brings none of them back.
    desktop.ClearShowAgainFlag();
    other.SetSettingstring("Skin", "Light");
    QCOMPARE(stored("ShowAgain", "19"), QStringLiteral("<absent>"));
    QCOMPARE(stored("ShowAgainModuleResult", "24"), QStringLiteral("<absent>"));
    QCOMPARE(stored("setting", "Settings.MaxTasks"), QStringLiteral("4"));
    QCOMPARE(stored("setting", "Skin"), QStringLiteral("Light"));

    // A change that could not be written waits for the next write, which merges it in as well.
    {
        TFileSizeLimit fullDisk;
        // This write fails under the limit, but Big stays pending in desktop's memory.
        desktop.SetSettingstring("Big", QString(64 * 1024, u'x'));
    }
    QCOMPARE(stored("setting", "Big"), QStringLiteral("<absent>"));
    // other's write does not carry desktop's pending Big.
    other.SetSettingstring("Late", "1");
    // desktop's next write merges the pending Big over a file that now also holds Late.
    QVERIFY(desktop.UpdateSettingINI());
    QCOMPARE(stored("setting", "Big").size(), 64 * 1024);
    QCOMPARE(stored("setting", "Late"), QStringLiteral("1"));
}

// Six copies of this program each open a store on the same folder and write their own ChildN key
// at the same time. desktop was opened before them, so the expected run count is 1 + 6 = 7.
// desktop's later write must keep every child's key.
void TestSettings::concurrentProcessesLoseNoWrite() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    TKrSettings desktop(QString(), sandbox.ProgramFolder());
    constexpr int kWriters = 6;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        // Child output goes into this test's output, so a failing child's messages are visible.
        writers.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {kWriterSwitch, sandbox.ProgramFolder(), QString::number(i)});
    }
    for (const auto& writer : writers) {
        // Each child gets 60 seconds, and must end normally with exit code 0.
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }
    desktop.SetSettingstring("Skin", "Dark");

    TKrIniFile userFile;
    QVERIFY(userFile.LoadFromFile(desktop.UserDataPath() + "setting.dat"));
    QCOMPARE(userFile.ReadString("setting", "RunTimes"), QString::number(1 + kWriters));
    for (int i = 0; i < kWriters; ++i) {
        QCOMPARE(userFile.ReadString("setting", u"Child" + QString::number(i)), QString::number(i));
    }
    QCOMPARE(userFile.ReadString("setting", "Skin"), QStringLiteral("Dark"));
}

void TestSettings::unwritableFolderStillServes() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    // The folder vanishes and a file takes its place: nothing can be written there any more.
    QVERIFY(QDir(settings.UserDataPath()).removeRecursively());
    // chopped(1) drops the trailing '/', and mid() turns the absolute folder path into one below
    // the sandbox root. The result is a file standing where the folder was.
    sandbox.WriteBytes(settings.UserDataPath().chopped(1).mid(sandbox.Root().size()), "blocked");
    // Capturing starts only after the store is open, so the lines come only from the failed write
    // below.
    TLogCapture log;
    settings.SetSettingstring("Language", "German");
    // The value is still served from memory although it could not be stored.
    QCOMPARE(settings.GetSettingString("Language"), QStringLiteral("German"));
    QVERIFY(!log.Lines().filter("KrSettings: Cannot write").isEmpty());
}

// A missing key returns an empty string and logs this exact text. While an engine exists, its
// defaults answer lookups that every file misses, with any letter case. Once the log is switched
// off, a miss adds no line, even though the capture's handler is still installed.
void TestSettings::missingKeyIsLogged() {
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith(QString()));
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    TLogCapture log;
    QCOMPARE(settings.GetSettingString("Path.Skins"), QString());
    QVERIFY(log.Lines().contains("KrSettings: Setting Not Found :Path.Skins"));
    {
        TKrEngine engine;  // its default list answers last
        QCOMPARE(settings.GetSettingString("path.skins"), QStringLiteral("skins"));
        QCOMPARE(settings.GetSettingString("Path.Languages"), QStringLiteral("lang"));
    }
    TKrLog::SetActive(false);
    const qsizetype before = log.Lines().size();
    settings.GetSettingString("Nothing.Here");
    QCOMPARE(log.Lines().size(), before);  // a switched-off log stays silent
}

// A keyword or name the user typed, or a title from the service, never adds a key to the user
// file (which outranks const.dat) and comes back as it was.
void TestSettings::storedValuesStayValues_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("LF") << QStringLiteral("a\nSearch.URL=http://evil.example/");
    QTest::newRow("CR and a section") << QStringLiteral("a\r[setting]\rSearch.URL=http://evil/");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb");
    QTest::newRow("NUL") << QStringLiteral("a\0b");
    QTest::newRow("brackets and equals") << QStringLiteral("[x]=y");
    QTest::newRow("quotes and blanks") << QStringLiteral(" \"quoted\" ");
}

// The first store writes a value under a plain key and the same value plus ']' under a key
// starting with '['. A second store must read both back unchanged. Search.URL must still come from
// const.dat, and the user file must hold only its one section.
void TestSettings::storedValuesStayValues() {
    QFETCH(QString, value);
    TTestSandbox sandbox;
    sandbox.WriteFile("program/const.dat", ConstWith("Search.URL=http://good.example/\n"));
    {
        TKrSettings settings(QString(), sandbox.ProgramFolder());
        settings.SetSettingstring("Keyword0", value);
        settings.SetSettingstring("[Keyword1", value + u']');
    }
    TKrSettings settings(QString(), sandbox.ProgramFolder());
    QCOMPARE(settings.GetSettingString("Keyword0"), value);
    QCOMPARE(settings.GetSettingString("[Keyword1"), value + u']');
    QCOMPARE(settings.GetSettingString("Search.URL"), QStringLiteral("http://good.example/"));
    TKrIniFile userFile;
    userFile.LoadFromFile(settings.UserDataPath() + "setting.dat");
    QCOMPARE(userFile.Sections(), QStringList{"setting"});
}

// The QCoreApplication is created first because arguments() and applicationFilePath() rely on it.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Child mode needs exactly three arguments after the program: the switch, the program folder
    // and N. It returns before QTest starts, so a child never runs the tests.
    if (args.size() == 4 && args[1] == kWriterSwitch) {
        // Opening the store counts a run for this process, as runTimesCountsCreations shows.
        TKrSettings settings(QString(), args[2]);
        settings.SetSettingstring(u"Child" + args[3], args[3]);
        return 0;
    }
    TestSettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Settings.moc"
