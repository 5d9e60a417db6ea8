/*
 * Tests TKrEngine as built by TTestFramework from the constants in kConst. It covers page
 * addresses and their added query, which addresses reach the desktop opener, the query's named
 * parameters, skin and language discovery and switching, the start-up sequence, and message boxes.
 * Skin requests go to TRecordingSkinApplier, which only records them. Message boxes go to the
 * framework's scripted dialog, which answers from lists set by the test. Stored choices are
 * checked through GlobalSettings(), which the engine updates as skins and languages change. Skin
 * and language files are written into the sandbox's program folder before the engine is asked for
 * them.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"

namespace {

// The four-part App.Ver gives the VER parameter 01020304. URL.help uses %ExePath%, so it resolves
// into the program folder. URL.Update already ends in a question mark. There is no entry for eula,
// so that page falls back to URL.Redirect.
const QString kConst = QStringLiteral(
    "[setting]\nApp.ConfigPath=HalvexTest\nApp.Name=Halvex\nApp.Ver=1.2.3.4\nApp.SubVer=7\n"
    "App.MagicWord=magic\nApp.RegPath=Halvex\n"
    "URL.help=%ExePath%\\help\\index.html\nURL.home=http://example.test/home\n"
    "URL.Update=http://example.test/update?\nURL.Redirect=http://example.test/go\n");

// Records what the engine asks of the GUI's skin loader.
class TRecordingSkinApplier : public IKrSkinApplier {
public:
    // One entry per request, in order: "remember", "restore", or "load" followed by the skin
    // file's name and the frame flag as 0 or 1.
    QStringList Calls;
    // Starts with Ok=Mine so the language test can show that a language's SkinRes texts are merged
    // in without replacing a text the skin already has.
    TNameValueList Texts{QStringList{QStringLiteral("Ok=Mine")}};
    void RememberInitialSkin() override { Calls.append(QStringLiteral("remember")); }
    void LoadSkinFile(const QString& strFileName, bool bSkinFrame) override {
        Calls.append(
            QStringLiteral("load %1 %2").arg(QFileInfo(strFileName).fileName()).arg(bSkinFrame));
    }
    void RestoreInitialSkin() override { Calls.append(QStringLiteral("restore")); }
    // Returns its own list by pointer, so the engine edits Texts in place and the test reads the
    // result afterwards.
    TNameValueList* SkinTexts() override { return &Texts; }
};

TNameValueList QueryOf(const QString& strURL) {
    TNameValueList params;
    KrUtils::ParseLinkParams(strURL, params, true);
    return params;
}

}  // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void getURL_data();
    void getURL();
    void onlyWebPagesAreOpened();
    void urlParameters_data();
    void urlParameters();
    void skinDiscoveryAndSwitching();
    void skinFallsBackWhenFileIsGone();
    void languageDiscoveryAndSwitching();
    void loadEndsStartUp();
    void showMessageEx();
    void messageTextAndPlaceholders();
};

// The <program> marker is replaced by the sandbox's program folder. The local help page gets no
// query even when one is asked for. An added query starts ?ACTION=<page>& and always includes
// &PID=, which getURL uses to tell whether a query was added.
void TestEngine::getURL_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("addParams");
    QTest::addColumn<QString>("prefix");  // the address before any added query
    QTest::addColumn<bool>("hasQuery");
    QTest::newRow("local file: program folder, no query")
        << "help" << true << "<program>/help/index.html" << false;
    QTest::newRow("web page gets ?ACTION=")
        << "home" << true << "http://example.test/home?ACTION=home&" << true;
    QTest::newRow("address ending in ? gets no second")
        << "Update" << true << "http://example.test/update?ACTION=Update&" << true;
    QTest::newRow("page without address uses redirect")
        << "eula" << true << "http://example.test/go?ACTION=eula&" << true;
    QTest::newRow("without parameters") << "home" << false << "http://example.test/home" << false;
}

void TestEngine::getURL() {
    QFETCH(QString, page);
    QFETCH(bool, addParams);
    QFETCH(QString, prefix);
    QFETCH(bool, hasQuery);
    TTestFramework framework(kConst);
    // ProgramFolder ends in a separator, which is chopped so the row's own slash follows it.
    prefix.replace("<program>", framework.Sandbox.ProgramFolder().chopped(1));
    const QString url = framework.Engine.GetURL(page, addParams);
    QVERIFY2(url.startsWith(prefix), qPrintable(url));
    QCOMPARE(url.contains("&PID="), hasQuery);
    // Without a query the whole address is known, so it must match exactly.
    if (!hasQuery) {
        QCOMPARE(url, prefix);
    }
}

// Help, home and the About links go to the desktop's opener, which would run a program for a
// local file, a .desktop entry or another scheme.
void TestEngine::onlyWebPagesAreOpened() {
    // A fake xdg-open is put in the sandbox's bin folder. It only appends its first argument to
    // opened.txt, so that file lists every address the engine handed to the opener.
    TTestFramework framework(kConst);
    const QString opened = framework.Sandbox.Root() + "opened.txt";
    const QString opener = framework.Sandbox.WriteFile(
        "bin/xdg-open", u"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + u"'\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH is replaced, not extended, so the fake script is the only opener that can be found.
    qputenv("PATH", (framework.Sandbox.Root() + "bin").toUtf8());
    framework.Engine.ShowPage("help");  // a local file in the program folder
    for (const char* url : {"file:///etc/passwd", "/usr/share/applications/x.desktop", "--help",
                            "smb://host/share", "javascript:alert(1)", "http:///x"}) {
        framework.Engine.ShowPageByURL(QLatin1String(url));
    }
    // The one web page comes last. The opener may run after ShowPage returns, so the test waits
    // for its line. The line count then shows that none of the earlier calls reached the opener.
    framework.Engine.ShowPage("home");
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(opened).startsWith("http://example.test/home?ACTION=home&"),
                             10000);
    qputenv("PATH", path);
    QCOMPARE(ReadAll(opened).count('\n'), 1);
}

void TestEngine::urlParameters_data() {
    QTest::addColumn<QString>("constExtra");
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("VER from four parts") << ""
                                         << ""
                                         << "VER"
                                         << "01020304";
    QTest::newRow("VER from three parts") << "[setting]\nApp.Ver=1.2.3\n"
                                          << ""
                                          << "VER"
                                          << "00000000";
    QTest::newRow("PID falls back to magic word") << ""
                                                  << ""
                                                  << "PID"
                                                  << "magic";
    QTest::newRow("PID when set") << "[setting]\nApp.PID=p 1\n"
                                  << ""
                                  << "PID"
                                  << "p 1";
    QTest::newRow("SVER") << ""
                          << ""
                          << "SVER"
                          << "7";
    QTest::newRow("RUNTIME counts earlier starts") << ""
                                                   << ""
                                                   << "RUNTIME"
                                                   << "1";
    QTest::newRow("DAY of a new install") << ""
                                          << ""
                                          << "DAY"
                                          << "0";
    QTest::newRow("CHL missing is unknow") << ""
                                           << ""
                                           << "CHL" << KrUtils::CharsToHex("unknow");
    QTest::newRow("CHL file part without quotes")
        << ""
        << "[Software\\Halvex]\nCHL=\"C:\\dist\\partner7.exe\"\n"
        << "CHL" << KrUtils::CharsToHex("partner7.exe");
}

void TestEngine::urlParameters() {
    QFETCH(QString, constExtra);
    QFETCH(QString, registry);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // oem.const.dat overrides const.dat, which lets a row change one fixed value. Reopening the
    // store counts a second start.
    TTestFramework framework(kConst);
    framework.Sandbox.WriteFile("program/oem.const.dat", constExtra);
    framework.Sandbox.WriteFile("registry.ini", registry);
    // Rebuilds the global settings from the program folder, so the oem constants and registry file
    // written above are read.
    CreateGlobalSettings(framework.Sandbox.ProgramFolder());
    const QString query = framework.Engine.GetURLParam();
    QVERIFY2(QRegularExpression("^\\d{5}&PID=").match(query).hasMatch(), qPrintable(query));
    // The query starts with five digits, so a dummy ?x= is put before it. Those digits become a
    // throwaway x value, and the rest parses as name=value pairs.
    const TNameValueList params = QueryOf(u"?x=" + query);
    QCOMPARE(params.Value(name), expected);
    // No language has been chosen, so LANG is empty. WVER has the form digits_digits_, and WLANG
    // carries the system language id.
    QCOMPARE(params.Value("LANG"), QString());
    QVERIFY(QRegularExpression("^\\d+_\\d+_$").match(params.Value("WVER")).hasMatch());
    QCOMPARE(params.Value("WLANG"), QString::number(TKrEngine::SystemLanguageId()));
}

// Skins are .skn files in program/skins, listed after Default. A file with .nsf before the
// extension is listed without it and loaded with frame flag 0, while plain files load with 1.
// Default is served by default.skn when that file exists.
void TestEngine::skinDiscoveryAndSwitching() {
    TTestFramework framework(kConst);
    framework.Sandbox.WriteFile("program/skins/Blue.skn", "blue");
    framework.Sandbox.WriteFile("program/skins/Green.nsf.skn", "green");
    framework.Sandbox.WriteFile("program/skins/default.skn", "default");
    TRecordingSkinApplier applier;
    framework.Engine.SetSkinApplier(&applier);
    QCOMPARE(framework.Engine.SkinList(), QStringList({"Default", "Blue", "Green"}));

    // Counts OnSkinChanged to show that choosing the current skin again emits nothing.
    QSignalSpy changed(&framework.Engine, &TKrEngine::OnSkinChanged);
    framework.Engine.SetSkin("Green");
    QCOMPARE(applier.Calls.last(), QStringLiteral("load Green.nsf.skn 0"));
    QCOMPARE(GlobalSettings()->GetSettingString("Skin"), QStringLiteral("Green"));
    QCOMPARE(changed.size(), 1);
    framework.Engine.SetSkin("Green");  // the same name changes nothing
    QCOMPARE(changed.size(), 1);
    framework.Engine.SetSkin("Blue");
    QCOMPARE(applier.Calls.last(), QStringLiteral("load Blue.skn 1"));
    framework.Engine.SetSkin(QString());  // "Default" picks the file of that name
    QCOMPARE(applier.Calls.last(), QStringLiteral("load default.skn 1"));
}

// The stored skin has no file. SkinList offers only Default. Load asks the applier only to
// remember the initial look, and both the engine and the stored setting fall back to Default.
void TestEngine::skinFallsBackWhenFileIsGone() {
    TTestFramework framework(kConst);
    GlobalSettings()->SetSettingstring("Skin", "Removed");
    TRecordingSkinApplier applier;
    framework.Engine.SetSkinApplier(&applier);
    QCOMPARE(framework.Engine.SkinList(), QStringList{"Default"});  // the menu stays hidden
    framework.Engine.Load();
    QCOMPARE(applier.Calls, QStringList{"remember"});  // nothing loaded: the initial look
    QCOMPARE(framework.Engine.Skin(), QStringLiteral("Default"));
    QCOMPARE(GlobalSettings()->GetSettingString("Skin"), QStringLiteral("Default"));

    framework.Sandbox.WriteFile("program/skins/Blue.skn", "blue");
    framework.Engine.SetSkin("Blue");
    // Going from a loaded skin to a missing one makes the applier restore the initial look instead
    // of loading anything.
    framework.Engine.SetSkin("Gone");
    QCOMPARE(applier.Calls.last(), QStringLiteral("restore"));
}

// Languages are .lan files in program/lang. The built-in English is listed first and the others
// follow by name. english.lan adds no second entry, and its text is not used: once English is
// active, Status.Ready comes from the built-in table.
void TestEngine::languageDiscoveryAndSwitching() {
    TTestFramework framework(kConst);
    framework.Sandbox.WriteFile(
        "program/lang/German.lan",
        "[Info]\nTranslator=Jo\n[AppRes]\nStatus.Ready=Bereit\n[SkinRes]\nOk=Gut\nNo=Nein\n");
    framework.Sandbox.WriteFile("program/lang/english.lan", "[AppRes]\nStatus.Ready=Shadowed\n");
    framework.Sandbox.WriteFile("program/lang/Français.lan", "[AppRes]\nStatus.Ready=Prêt\n");
    TRecordingSkinApplier applier;
    framework.Engine.SetSkinApplier(&applier);
    QCOMPARE(framework.Engine.LanguageList(), QStringList({"English", "Français", "German"}));

    // Each language change emits the title, made from App.Name and App.Ver, once.
    QSignalSpy titles(&framework.Engine, &TKrEngine::OnTitleChange);
    framework.Engine.SetLanguage("German");
    QCOMPARE(framework.Engine.GetAppString("Status.Ready"), QStringLiteral("Bereit"));
    QCOMPARE(framework.Engine.LanguageTranslator(), QStringLiteral("Jo"));
    QCOMPARE(GlobalSettings()->GetSettingString("Language"), QStringLiteral("German"));
    QCOMPARE(applier.Texts.Value("Ok"), QStringLiteral("Mine"));  // the skin's own text stays
    QCOMPARE(applier.Texts.Value("No"), QStringLiteral("Nein"));
    QCOMPARE(titles.size(), 1);
    QCOMPARE(titles.last().first().toString(), QStringLiteral("Halvex 1.2.3.4"));

    framework.Engine.SetLanguage("Klingon");  // no file: back to the built-in table
    QCOMPARE(framework.Engine.GetAppString("Status.Ready"), QStringLiteral("Ready"));
    QCOMPARE(framework.Engine.Language(), QStringLiteral("English"));
    QCOMPARE(framework.Engine.LanguageTranslator(), QString());
    QCOMPARE(GlobalSettings()->GetSettingString("Language"), QStringLiteral("English"));
}

void TestEngine::loadEndsStartUp() {
    // kConst's only section is [setting], so the appended line lands there.
    TTestFramework framework(kConst + "Update.BeginAuto=1\n");
    framework.Sandbox.WriteFile("program/lang/German.lan", "[AppRes]\nAppName=Halvex DE\n");
    GlobalSettings()->SetSettingstring("Language", "German");
    QSignalSpy ready(&framework.Engine, &TKrEngine::OnEngineReady);
    QSignalSpy autoUpdate(&framework.Engine, &TKrEngine::OnBeginAutoUpdate);
    QVERIFY(framework.Engine.Busy());
    // Load applies the stored German language at once but only queues the end of start-up. The
    // event loop run by ready.wait delivers it, which clears Busy, emits OnEngineReady and,
    // because Update.BeginAuto=1, emits OnBeginAutoUpdate once.
    framework.Engine.Load();
    QCOMPARE(framework.Engine.Language(), QStringLiteral("German"));
    QVERIFY(framework.Engine.Busy());  // until the queued end of start-up runs
    QVERIFY(ready.wait(5000));
    QVERIFY(!framework.Engine.Busy());
    QCOMPARE(autoUpdate.size(), 1);
    // The title uses the language's AppName, followed by the version until
    // SetTitleIncludeVer(false) drops it.
    QCOMPARE(framework.Engine.AppTitle(), QStringLiteral("Halvex DE 1.2.3.4"));
    framework.Engine.SetTitleIncludeVer(false);
    QCOMPARE(framework.Engine.AppTitle(), QStringLiteral("Halvex DE"));
}

// Answers and TickShowAgain script what the dialog returns and whether its show-again box gets
// ticked. Shown records each box as it is displayed. The nonzero message number 19 is what gives
// the box a show-again tick.
void TestEngine::showMessageEx() {
    TTestFramework framework(kConst);
    TKrEngine& engine = framework.Engine;
    TScriptedMessageDialog& dialog = framework.Dialog;
    const int okCancel = KrDlg::KOk | KrDlg::KCancel;

    dialog.Answers = {KrDlg::KResultCancel};
    dialog.TickShowAgain = {true};
    QCOMPARE(engine.ShowMessageEx("MsgBox.DirNotExists", {}, 19, KrDlg::KWarning, okCancel),
             int(KrDlg::KResultCancel));
    QCOMPARE(dialog.Shown.size(), 1);
    QVERIFY(dialog.Shown[0].ShowAgainBox);
    QCOMPARE(dialog.Shown[0].Caption, QStringLiteral("Halvex"));

    // Not shown again: the remembered answer, or the caller's default when it gives one.
    QCOMPARE(engine.ShowMessageEx("MsgBox.DirNotExists", {}, 19, KrDlg::KWarning, okCancel),
             int(KrDlg::KResultCancel));
    QCOMPARE(engine.ShowMessageEx("MsgBox.DirNotExists", {}, 19, KrDlg::KWarning, okCancel,
                                  KrDlg::KResultOk),
             int(KrDlg::KResultOk));
    QCOMPARE(dialog.Shown.size(), 1);

    // Clearing the flags lets message 19 be shown again, now answered Ok.
    GlobalSettings()->ClearShowAgainFlag();
    dialog.Answers = {KrDlg::KResultOk};
    QCOMPARE(engine.ShowMessageEx("MsgBox.DirNotExists", {}, 19, KrDlg::KWarning, okCancel),
             int(KrDlg::KResultOk));
    QCOMPARE(dialog.Shown.size(), 2);

    // Without a number there is no box to tick and nothing is remembered.
    dialog.TickShowAgain = {true};
    engine.ShowMessageEx("MsgBox.TaskExists", {}, 0, KrDlg::KInformation, KrDlg::KOk);
    QVERIFY(!dialog.Shown.last().ShowAgainBox);
    engine.ShowMessageEx("MsgBox.TaskExists", {}, 0, KrDlg::KInformation, KrDlg::KOk);
    // Both calls with number 0 showed a box even though a tick was scripted, taking the count from
    // 2 to 4.
    QCOMPARE(dialog.Shown.size(), 4);
}

// A missing text comes back as its key, prefixed with the section it was looked up in: AppRes by
// default, LibRes when the last argument is true. Placeholders are filled from the list in order.
void TestEngine::messageTextAndPlaceholders() {
    TTestFramework framework(kConst);
    TScriptedMessageDialog& dialog = framework.Dialog;
    framework.Engine.ShowMessageEx("No.Such.Text", {}, 0, KrDlg::KError, KrDlg::KOk);
    QCOMPARE(dialog.Shown.last().Text, QStringLiteral("[AppRes]No.Such.Text"));
    framework.Engine.ShowMessageEx("No.Such.Text", {}, 0, KrDlg::KError, KrDlg::KOk, 0, true);
    QCOMPARE(dialog.Shown.last().Text, QStringLiteral("[LibRes]No.Such.Text"));
    framework.Engine.ShowMessageEx("lblTimer.Caption", {"5"}, 0, KrDlg::KInformation, KrDlg::KOk, 0,
                                   true);
    QCOMPARE(dialog.Shown.last().Text, QStringLiteral("This window will close in 5 sec(s)..."));
    QCOMPARE(framework.Engine.GetLibStringEx("TfrmKrAboutForm.CopyRightLine3", {"German", "Jo"}),
             QStringLiteral("German translation by Jo"));
    // The library's network error text spans several lines joined by CR LF: five of them.
    QCOMPARE(framework.Engine.GetLibString("Update.NetError").count("\r\n"), 5);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_Engine.moc"
