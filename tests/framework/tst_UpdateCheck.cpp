/*
 * Tests the update check: parsing a server answer (TKrUpdateAnswer) and running one check
 * (TKrUpdateCheck). A check is driven by hand. Start emits FetchRequested with the request
 * address, the test then calls AnswerReceived or FetchFailed, and the check ends by emitting
 * ShowResult or CloseRequested; Cancel emits AbortRequested. An accepted answer's __MODIFY__ lines
 * go into the global settings' user file, but only for keys and values the check lets through.
 * Static helpers decide when an automatic check is due and with which options.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "framework/KrUpdateAnswer.h"
#include "framework/KrUpdateCheck.h"
#include "framework/KrUtils.h"

namespace {

const QString kConst = QStringLiteral(
    "[setting]\nApp.Name=Halvex\nApp.Ver=1.2.3.4\nApp.MagicWord=Magic\n"
    "URL.Update=http://example.test/update\nURL.Redirect=http://example.test/go\n"
    "Update.Days=7\nUpdate.DelaySeconds=2\nPattern.title=fixed\n");

// Info text expected when a manual check finds no newer version; tests compare prefixes.
const QString kLatest = QStringLiteral("Your Halvex is the latest version already.");
// Info text expected when there is no valid answer; tests compare prefixes.
const QString kNetError = QStringLiteral("Cannot connect to the Halvex update server.");

// One check with its signals recorded.
struct TRecordedCheck {
    TKrUpdateCheck Check;
    QSignalSpy Fetch{&Check, &TKrUpdateCheck::FetchRequested};
    QSignalSpy Abort{&Check, &TKrUpdateCheck::AbortRequested};
    QSignalSpy Show{&Check, &TKrUpdateCheck::ShowResult};
    QSignalSpy Close{&Check, &TKrUpdateCheck::CloseRequested};
};

// The framework of a program that has started before (RunTimes 1), or of a first start.
std::unique_ptr<TTestFramework> Framework(bool bFirstStart, const QString& strExtra = QString()) {
    auto framework = std::make_unique<TTestFramework>(kConst + strExtra);
    if (!bFirstStart) {
        CreateGlobalSettings(framework->Sandbox.ProgramFolder());
    }
    return framework;
}

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    void answerFields_data();
    void answerFields();
    void modificationLines();
    void outcome_data();
    void outcome();
    void acceptedAnswerStoresSettings();
    void rejectedAnswerStoresNothingButTheDate();
    void onlyServiceKeysAreStored_data();
    void onlyServiceKeysAreStored();
    void modificationsGoInOneWrite();
    void oversizedAnswerIsNoAnswer();
    void cancelIgnoresLateAnswer();
    void failedFetch();
    void autoCheckDue_data();
    void autoCheckDue();
    void autoCheckNeedsTheUsersChoice_data();
    void autoCheckNeedsTheUsersChoice();
    void autoOptions_data();
    void autoOptions();
    void autoCheckChoiceAndCountdown();
};

// Lines may end in LF or CR LF. Names and the magic word ignore case, but any other difference,
// such as a trailing space, makes the answer not from the server. The first line for a name wins.
// A missing or non-numeric Result reads as 0, and Result is read whether or not the magic word
// matches. An empty expected word accepts no answer.
void TestUpdateCheck::answerFields_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");  // magic word accepted, Result, info, page
    QTest::addColumn<bool>("fromServer");
    QTest::addColumn<int>("result");
    QTest::newRow("newer version, CR LF")
        << "magicword=Magic\r\nResult=1\r\ninfo=New!\r\npage=x\r\n"
        << "Magic" << true << 1;
    QTest::newRow("names and magic word ignore case") << "MAGICWORD=magic\nresult=1\n"
                                                      << "Magic" << true << 1;
    QTest::newRow("first line of a name wins") << "magicword=Magic\nResult=2\nResult=1\n"
                                               << "Magic" << true << 2;
    QTest::newRow("missing Result is 0") << "magicword=Magic\n"
                                         << "Magic" << true << 0;
    QTest::newRow("Result not a number is 0") << "magicword=Magic\nResult=yes\n"
                                              << "Magic" << true << 0;
    QTest::newRow("wrong magic word") << "magicword=Other\nResult=1\n"
                                      << "Magic" << false << 1;
    QTest::newRow("magic word with a trailing space") << "magicword=Magic \nResult=1\n"
                                                      << "Magic" << false << 1;
    QTest::newRow("no magic word line") << "Result=1\n"
                                        << "Magic" << false << 1;
    QTest::newRow("program without magic word accepts nothing") << "Result=1\n"
                                                                << "" << false << 1;
    QTest::newRow("an HTML page") << "<html><body>Login</body></html>"
                                  << "Magic" << false << 0;
}

// Only the fields are checked here; no check is running.
void TestUpdateCheck::answerFields() {
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QFETCH(bool, fromServer);
    QFETCH(int, result);
    const TKrUpdateAnswer parsed(answer);
    QCOMPARE(parsed.IsFromServer(expected), fromServer);
    QCOMPARE(parsed.Result(), result);
}

// The prefix ignores case, and the value is everything after the first '=', so "class=\"a\">(.*)<"
// survives whole. An empty key, or one starting with ';' or '[', is dropped. An empty value is
// kept. modify.Skin lacks the full prefix. Repeated keys are all kept, in the order they came.
void TestUpdateCheck::modificationLines() {
    const TKrUpdateAnswer answer(QStringLiteral(
        "magicword=Magic\r\n__MODIFY__.Pattern.title=class=\"a\">(.*)<\r\n"
        "__modify__.URL.Redirect=http://other.test/\r\n__MODIFY__.=no key\r\n"
        "__MODIFY__.;comment=lost in the file\r\n__MODIFY__.[setting]=lost too\r\n"
        "__MODIFY__.Update.Days=\r\nmodify.Skin=Blue\r\n__MODIFY__.Pattern.title=second\r\n"));
    const QList<QPair<QString, QString>> expected{
        {"Pattern.title", "class=\"a\">(.*)<"},
        {"URL.Redirect", "http://other.test/"},
        {"Update.Days", ""},
        {"Pattern.title", "second"},
    };
    QCOMPARE(answer.Modifications(), expected);
}

// A manual check shows the latest-version text, a newer version's info and page, or the network
// error for an answer not from the server. An automatic check that reports shows only a newer
// version and closes otherwise; one that does not report always closes. An unknown Result, or a
// newer version with no info, closes. A page that is not a web address is dropped while the info
// is still shown.
void TestUpdateCheck::outcome_data() {
    QTest::addColumn<bool>("visible");  // a manual check, or a hidden automatic one
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("info");  // empty: the dialog closes
    QTest::addColumn<QString>("page");
    const QString newer =
        "magicword=Magic\nResult=1\ninfo=Halvex 2 is out\n"
        "page=https://example.test/get\n";
    QTest::newRow("manual, latest") << true << true << "magicword=Magic\nResult=0\n"
                                    << kLatest << "";
    QTest::newRow("manual, newer") << true << true << newer << "Halvex 2 is out"
                                   << "https://example.test/get";
    QTest::newRow("manual, other Result") << true << true << "magicword=Magic\nResult=5\n"
                                          << ""
                                          << "";
    QTest::newRow("manual, wrong magic word")
        << true << true << "magicword=Nope\nResult=1\ninfo=x\npage=http://a.test/\n"
        << kNetError << "";
    QTest::newRow("manual, empty answer") << true << true << "" << kNetError << "";
    QTest::newRow("auto reporting, latest") << false << true << "magicword=Magic\nResult=0\n"
                                            << ""
                                            << "";
    QTest::newRow("auto reporting, newer") << false << true << newer << "Halvex 2 is out"
                                           << "https://example.test/get";
    QTest::newRow("auto reporting, wrong magic word")
        << false << true << "magicword=Nope\nResult=1\ninfo=x\n"
        << ""
        << "";
    QTest::newRow("auto silent, newer") << false << false << newer << ""
                                        << "";
    // The page goes to the desktop's default program: only web addresses are offered.
    QTest::newRow("newer, page is a local file")
        << true << true << "magicword=Magic\nResult=1\ninfo=Run me\npage=/tmp/evil.desktop\n"
        << "Run me"
        << "";
    QTest::newRow("newer, page is a file URL")
        << true << true << "magicword=Magic\nResult=1\ninfo=Run me\npage=file:///bin/sh\n"
        << "Run me"
        << "";
    QTest::newRow("newer, page with an option")
        << true << true << "magicword=Magic\nResult=1\ninfo=Hm\npage=--help\n"
        << "Hm"
        << "";
    QTest::newRow("newer without text or page") << true << true << "magicword=Magic\nResult=1\n"
                                                << ""
                                                << "";
}

// The check counts as updating from Start until the answer arrives, and Start asks for exactly one
// fetch. Info is compared by prefix, so extra text may follow. Exactly one of ShowResult and
// CloseRequested is emitted.
void TestUpdateCheck::outcome() {
    QFETCH(bool, visible);
    QFETCH(bool, report);
    QFETCH(QString, answer);
    QFETCH(QString, info);
    QFETCH(QString, page);
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    TKrUpdateOptions options{.ShowConnecting = visible, .DoUpdate = report};
    recorded.Check.Start(options);
    QCOMPARE(recorded.Fetch.size(), 1);
    QVERIFY(recorded.Check.Updating());
    recorded.Check.AnswerReceived(answer);
    QVERIFY(!recorded.Check.Updating());
    QCOMPARE(recorded.Check.Info().isEmpty(), info.isEmpty());
    QVERIFY2(info.isEmpty() || recorded.Check.Info().startsWith(info),
             qPrintable(recorded.Check.Info()));
    QCOMPARE(recorded.Check.URL(), page);
    QCOMPARE(recorded.Show.size(), info.isEmpty() ? 0 : 1);
    QCOMPARE(recorded.Close.size(), info.isEmpty() ? 1 : 0);
}

// The request starts with the update address and ACTION=Update, and carries the magic word as PID
// and the version as VER. The magic word in the answer differs in case and is still accepted. The
// test checks the stored pattern, a count of 1 answer, a last date at most 0.01 days after the
// check began, and an unchanged const.dat.
void TestUpdateCheck::acceptedAnswerStoresSettings() {
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));

    // The server is asked for the Update page with the standard parameters.
    const QString strURL = recorded.Fetch.at(0).at(0).toString();
    QVERIFY2(strURL.startsWith("http://example.test/update?ACTION=Update&"), qPrintable(strURL));
    QVERIFY(strURL.contains("&PID=Magic&") && strURL.contains("&VER=01020304&"));

    const double before = KrUtils::DateTimeToDays(QDateTime::currentDateTime());
    recorded.Check.AnswerReceived(
        "magicword=magic\r\nResult=0\r\n__MODIFY__.Pattern.title=new\r\n"
        "__MODIFY__.URL.Redirect=http://elsewhere.test/r\r\n");
    TKrSettings* settings = GlobalSettings();
    QCOMPARE(settings->GetSettingString("Pattern.title"), QStringLiteral("new"));
    QCOMPARE(settings->GetSettingInteger("Update.Times"), 1);
    const double lastDate = settings->GetSettingFloat("Update.LastDate");
    QVERIFY2(lastDate > before - 1e-6 && lastDate < before + 0.01,
             qPrintable(QString::number(lastDate)));

    // Stored in the user file, where they override the fixed configuration from now on.
    TKrIniFile file;
    QVERIFY(file.LoadFromFile(settings->UserDataPath() + "setting.dat"));
    QCOMPARE(file.ReadString("setting", "Pattern.title"), QStringLiteral("new"));
    QVERIFY(ReadAll(framework->Sandbox.ProgramFolder() + "const.dat").contains("title=fixed"));
    // The engine's address for "eula" now follows the stored URL.Redirect.
    QVERIFY(framework->Engine.GetURL("eula", false) == "http://elsewhere.test/r");
    // A fresh global store reads the new value from the user file.
    CreateGlobalSettings(framework->Sandbox.ProgramFolder());
    QCOMPARE(GlobalSettings()->GetSettingString("Pattern.title"), QStringLiteral("new"));
}

// An answer with the wrong magic word changes no key and does not count. The date is stored
// anyway, because it is written before the answer is looked at.
void TestUpdateCheck::rejectedAnswerStoresNothingButTheDate() {
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));
    recorded.Check.AnswerReceived("magicword=Impostor\n__MODIFY__.Pattern.title=evil\n");
    TKrSettings* settings = GlobalSettings();
    QCOMPARE(settings->GetSettingString("Pattern.title"), QStringLiteral("fixed"));
    QCOMPARE(settings->GetSettingInteger("Update.Times"), 0);
    QVERIFY(settings->GetSettingFloat("Update.LastDate") > 0);
}

// Only keys in the service's families are stored. Category counts and page counts must be plain
// non-negative numbers within a page's limit. Addresses must be http or https, with a host and no
// spaces. Keys outside the families, external programs, a bare family prefix, and names with
// blanks or control characters are refused.
void TestUpdateCheck::onlyServiceKeysAreStored_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stored");
    const QString web = QStringLiteral("https://service.test/x?q=");
    // The service's knowledge.
    QTest::newRow("search address") << "SearchKeyURL" << web << true;
    QTest::newRow("download address, other case") << "downloadurl" << web << true;
    QTest::newRow("a result pattern") << "Pattern.title"
                                      << "<b>(.*)</b>" << true;
    QTest::newRow("a new result pattern") << "Pattern.artist.json"
                                          << "author" << true;
    QTest::newRow("category count") << "categories_count"
                                    << "3" << true;
    // Counts a page cannot show: every visit of the page would go through all of them.
    QTest::newRow("category count beyond a page") << "categories_count"
                                                  << "1000000" << false;
    QTest::newRow("category count not a number") << "Categories_Count"
                                                 << "12abc" << false;
    QTest::newRow("negative category count") << "categories_count"
                                             << "-1" << false;
    QTest::newRow("category pages") << "c_pages"
                                    << "3" << true;
    QTest::newRow("category pages beyond the links") << "c_pages"
                                                     << "1000000" << false;
    QTest::newRow("category name") << "c_12_name"
                                   << "Hip Hop" << true;
    QTest::newRow("category address") << "c_0_url" << web << true;
    QTest::newRow("category pattern") << "c_pattern_title"
                                      << "<i>(.*)</i>" << true;
    QTest::newRow("resolver method") << "GetMethod"
                                     << "3" << true;
    QTest::newRow("resolver address") << "FLVURLFormat"
                                      << "http://service.test/v?id=%s&t=%s" << true;
    QTest::newRow("resolver pattern") << "WatchPattern2"
                                      << "x(.*)y" << true;
    QTest::newRow("external resolver's address") << "ExternalWatchURL"
                                                 << "https://service.test/watch?v=%s" << true;
    QTest::newRow("external resolver's program") << "ExternalResolver"
                                                 << "/bin/sh" << false;
    QTest::newRow("hot songs page") << "URL.HomeURL"
                                    << "http://service.test/hot" << true;
    QTest::newRow("help page on the web") << "URL.help"
                                          << "https://service.test/help" << true;
    // Addresses that are not web addresses.
    QTest::newRow("search address, a local file") << "SearchKeyURL"
                                                  << "file:///etc/passwd" << false;
    QTest::newRow("category address, a script") << "c_1_url"
                                                << "javascript:alert(1)" << false;
    QTest::newRow("information page, a path") << "URL.InfoURL"
                                              << "/home/user" << false;
    QTest::newRow("help page, a program") << "URL.help"
                                          << "/usr/bin/xterm" << false;
    QTest::newRow("about link, another scheme") << "URL.support"
                                                << "smb://host/share" << false;
    QTest::newRow("address without host") << "WatchURL"
                                          << "http:///etc/passwd" << false;
    QTest::newRow("address with a space") << "DownloadURL"
                                          << "http://a.test/ x" << false;
    // Everything else the settings hold.
    QTest::newRow("temporary folder") << "TemporaryDir"
                                      << "/home/user" << false;
    QTest::newRow("music folder") << "MusicSaveTo"
                                  << "/" << false;
    QTest::newRow("program identity") << "App.GUID"
                                      << "{0}" << false;
    QTest::newRow("program name") << "app.name"
                                  << "Other" << false;
    QTest::newRow("autostart") << "Settings.AutoRun"
                               << "1" << false;
    QTest::newRow("debugging") << "Debug.Enabled"
                               << "1" << false;
    QTest::newRow("skin folder") << "Path.Skins"
                                 << "/tmp" << false;
    QTest::newRow("update policy") << "Update.Days"
                                   << "0" << false;
    QTest::newRow("family prefix alone") << "Pattern."
                                         << "x" << false;
    QTest::newRow("family member with a space") << "Pattern.a b"
                                                << "x" << false;
    QTest::newRow("family member with a control") << "c_\x01"
                                                  << "x" << false;
}

// Every answer here is accepted, so the count of answers is 1 whether or not the tested line was
// stored.
void TestUpdateCheck::onlyServiceKeysAreStored() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, stored);
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));
    // A line the store may keep follows, so a refused one must not take it down with it.
    recorded.Check.AnswerReceived("magicword=Magic\nResult=0\n__MODIFY__." + key + "=" + value +
                                  "\n__MODIFY__.Pattern.id=kept\n");
    TKrIniFile file;
    QVERIFY(file.LoadFromFile(GlobalSettings()->UserDataPath() + "setting.dat"));
    QCOMPARE(file.ValueExists("setting", key), stored);
    if (stored) {
        QCOMPARE(file.ReadString("setting", key), value);
    }
    QCOMPARE(file.ReadString("setting", "Pattern.id"), QStringLiteral("kept"));
    QCOMPARE(GlobalSettings()->GetSettingInteger("Update.Times"), 1);
}

// Every accepted line and the count of answers reach the file together, in one replacement.
void TestUpdateCheck::modificationsGoInOneWrite() {
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));
    QString answer = "magicword=Magic\nResult=0\n";
    // Two thousand category names, which would mean thousands of replacements if each line were
    // written alone.
    for (int i = 0; i < 2000; ++i) {
        answer += QStringLiteral("__MODIFY__.c_%1_name=Category %1\n").arg(i);
    }
    // Counts how often setting.dat is replaced in the store's folder from here on.
    TReplacementCounter writes(GlobalSettings()->UserDataPath(), "setting.dat");
    recorded.Check.AnswerReceived(answer);
    // The date of the answer is stored before the answer is looked at.
    QCOMPARE(writes.Count(), 2);
    TKrIniFile file;
    QVERIFY(file.LoadFromFile(GlobalSettings()->UserDataPath() + "setting.dat"));
    QCOMPARE(file.ReadString("setting", "c_1999_name"), QStringLiteral("Category 1999"));
    QCOMPARE(file.ReadString("setting", "Update.Times"), QStringLiteral("1"));
}

// The header plus KMaxLength newlines goes past the limit, so the whole answer is refused. The
// check shows the network error and stores no modification. Cutting the same text to KMaxLength
// characters keeps the header, and it is accepted again.
void TestUpdateCheck::oversizedAnswerIsNoAnswer() {
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));
    const QString answer = "magicword=Magic\nResult=1\ninfo=x\n__MODIFY__.Pattern.title=evil\n" +
                           QString(TKrUpdateAnswer::KMaxLength, u'\n');
    QVERIFY(!TKrUpdateAnswer(answer).IsFromServer("Magic"));
    recorded.Check.AnswerReceived(answer);
    QCOMPARE(GlobalSettings()->GetSettingString("Pattern.title"), QStringLiteral("fixed"));
    QVERIFY(recorded.Check.Info().startsWith(kNetError));
    // Just below the limit it still is one.
    QVERIFY(TKrUpdateAnswer(answer.first(TKrUpdateAnswer::KMaxLength)).IsFromServer("Magic"));
}

// After Cancel, neither a late answer nor a late failure emits anything or stores a modification.
// A second Cancel asks for no second abort.
void TestUpdateCheck::cancelIgnoresLateAnswer() {
    const auto framework = Framework(false);
    TRecordedCheck recorded;
    recorded.Check.Start(TKrUpdateCheck::ManualOptions(true));
    recorded.Check.Cancel();
    QCOMPARE(recorded.Abort.size(), 1);
    recorded.Check.AnswerReceived("magicword=Magic\nResult=1\ninfo=x\n__MODIFY__.Skin=Blue\n");
    recorded.Check.FetchFailed();
    QCOMPARE(recorded.Show.size() + recorded.Close.size(), 0);
    QVERIFY(GlobalSettings()->GetSettingString("Skin").isEmpty());
    // The answer did arrive: the next automatic check waits its days.
    QVERIFY(GlobalSettings()->GetSettingFloat("Update.LastDate") > 0);
    recorded.Check.Cancel();
    QCOMPARE(recorded.Abort.size(), 1);
}

// A failed fetch shows the network error when visible and closes when hidden, never offers a page,
// and leaves the last date at 0. So the next automatic check is not put off.
void TestUpdateCheck::failedFetch() {
    const auto framework = Framework(false);
    for (const bool visible : {true, false}) {
        TRecordedCheck recorded;
        recorded.Check.Start({.ShowConnecting = visible, .DoUpdate = true});
        recorded.Check.FetchFailed();
        QCOMPARE(recorded.Show.size(), visible ? 1 : 0);
        QCOMPARE(recorded.Close.size(), visible ? 0 : 1);
        QCOMPARE(recorded.Check.Info().startsWith(kNetError), visible);
        QVERIFY(recorded.Check.URL().isEmpty());
    }
    QCOMPARE(GlobalSettings()->GetSettingFloat("Update.LastDate"), 0.0);
}

// lastDate is either empty (no date stored), a text after '=' stored as it stands, or a day offset
// added to now. Up to 6.9 of 7 days is not due, and 7.01 days is. A date a year ahead, an
// unreadable date, or Days 0 or absent makes the check due.
void TestUpdateCheck::autoCheckDue_data() {
    QTest::addColumn<QString>("days");
    QTest::addColumn<QString>("lastDate");  // days before now, or a stored text as it stands
    QTest::addColumn<bool>("due");
    QTest::newRow("3 of 7 days") << "7"
                                 << "-3" << false;
    QTest::newRow("6.9 of 7 days") << "7"
                                   << "-6.9" << false;
    QTest::newRow("7 of 7 days") << "7"
                                 << "-7.01" << true;
    QTest::newRow("never checked") << "7"
                                   << "" << true;
    QTest::newRow("unreadable date") << "7"
                                     << "=soon" << true;
    QTest::newRow("not a number") << "7"
                                  << "=nan" << true;
    QTest::newRow("clock turned back a year") << "7"
                                              << "+365" << true;
    QTest::newRow("Days 0 checks at every start") << "0"
                                                  << "-0.01" << true;
    QTest::newRow("Days absent checks at every start") << ""
                                                       << "-0.01" << true;
}

// The same now is used to store the date and to ask, so no time passes between them.
void TestUpdateCheck::autoCheckDue() {
    QFETCH(QString, days);
    QFETCH(QString, lastDate);
    QFETCH(bool, due);
    const auto framework = Framework(false, "Update.AutoCheck=1\n");
    TKrSettings* settings = GlobalSettings();
    settings->SetSettingstring("Update.Days", days);
    const QDateTime now = QDateTime::currentDateTime();
    if (lastDate.startsWith(u'=')) {
        settings->SetSettingstring("Update.LastDate", lastDate.sliced(1));
    } else if (!lastDate.isEmpty()) {
        settings->SetSettingFloat("Update.LastDate",
                                  KrUtils::DateTimeToDays(now) + lastDate.toDouble());
    }
    QCOMPARE(TKrUpdateCheck::AutoCheckDue(now), due);
}

// However long ago the last answer came, nobody is asked while the user's box is off.
void TestUpdateCheck::autoCheckNeedsTheUsersChoice_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("due");
    QTest::newRow("box off (the default)") << "" << false;
    QTest::newRow("box off") << "Update.AutoCheck=0\n" << false;
    QTest::newRow("box on") << "Update.AutoCheck=1\n" << true;
    QTest::newRow("box on, choice switched off") << "Update.AutoCheck=1\nUpdate.NoAutoCheck=1\n"
                                                 << false;
}

// Days 0 would make a check due at every start, so only the user's choice decides.
void TestUpdateCheck::autoCheckNeedsTheUsersChoice() {
    QFETCH(QString, settings);
    QFETCH(bool, due);
    const auto framework = Framework(false, settings);
    GlobalSettings()->SetSettingstring("Update.Days", "0");
    QCOMPARE(TKrUpdateCheck::AutoCheckDue(QDateTime::currentDateTime()), due);
}

// A check reports only when it is not a first start, Update.AutoCheck is on and NoAutoCheck is
// off. AutoClose follows Update.AutoClose in the row that sets it.
void TestUpdateCheck::autoOptions_data() {
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("autoClose");
    QTest::newRow("wanted") << false << "Update.AutoCheck=1\n" << true << false;
    QTest::newRow("wanted, closes itself") << false << "Update.AutoCheck=1\nUpdate.AutoClose=1\n"
                                           << true << true;
    QTest::newRow("not wanted") << false << "Update.AutoCheck=0\n" << false << false;
    QTest::newRow("choice switched off") << false << "Update.AutoCheck=1\nUpdate.NoAutoCheck=1\n"
                                         << false << false;
    QTest::newRow("first start never reports") << true << "Update.AutoCheck=1\n" << false << false;
}

// Fields not named in expected keep their defaults, and the whole struct is compared.
void TestUpdateCheck::autoOptions() {
    QFETCH(bool, firstStart);
    QFETCH(QString, settings);
    QFETCH(bool, report);
    QFETCH(bool, autoClose);
    const auto framework = Framework(firstStart, settings);
    const TKrUpdateOptions expected{.DoUpdate = report, .AutoClose = autoClose};
    QCOMPARE(TKrUpdateCheck::AutoOptions(), expected);
    // A hidden check whether it reports or not.
    QVERIFY(!expected.ShowModal && !expected.ShowConnecting);
}

// With Update.AutoCheck on, the choice is shown and reads true, and storing false turns it off.
// The configured delay of 2 is raised to 5 seconds. CountdownText(n) shows the delay minus n
// elapsed seconds, so 0 gives 5 and 4 gives 1. A delay of 12 is used as it is. With NoAutoCheck
// set, the choice is hidden and storing true leaves it false.
void TestUpdateCheck::autoCheckChoiceAndCountdown() {
    const auto framework = Framework(false, "Update.AutoCheck=1\n");
    QVERIFY(TKrUpdateCheck::AutoCheckChoiceShown());
    QVERIFY(TKrUpdateCheck::AutoCheckChoice());
    TKrUpdateCheck::StoreAutoCheckChoice(false);
    QVERIFY(!TKrUpdateCheck::AutoCheckChoice());

    // Below the minimum the window still stays five seconds.
    QCOMPARE(TKrUpdateCheck::DelaySeconds(), 5);
    QCOMPARE(TKrUpdateCheck::CountdownText(0),
             QStringLiteral("This window will close in 5 sec(s)..."));
    QCOMPARE(TKrUpdateCheck::CountdownText(4),
             QStringLiteral("This window will close in 1 sec(s)..."));
    GlobalSettings()->SetSettingInteger("Update.DelaySeconds", 12);
    QCOMPARE(TKrUpdateCheck::DelaySeconds(), 12);

    // With the choice switched off it is hidden and never written.
    GlobalSettings()->SetSettingBool("Update.NoAutoCheck", true);
    QVERIFY(!TKrUpdateCheck::AutoCheckChoiceShown());
    TKrUpdateCheck::StoreAutoCheckChoice(true);
    QVERIFY(!TKrUpdateCheck::AutoCheckChoice());
}

// Builds a main that creates a QCoreApplication, with no GUI, and runs these tests.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_UpdateCheck.moc"
