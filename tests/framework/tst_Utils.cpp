/*
 * Tests the KrUtils helpers with a Qt Test class whose private slots QTest runs in order of
 * declaration. Each X_data slot fills a table of named rows, and the matching X slot fetches one
 * row at a time with QFETCH and checks it against a single helper call. The pure string, number
 * and geometry helpers are checked this way. The file, thread, lock and process helpers each run
 * inside their own local TTestSandbox. The opener test puts PATH back before its first assertion,
 * so a failed check cannot return early and leave PATH changed.
 */
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <memory>

#include "TestSupport.h"
#include "framework/KrUtils.h"

using namespace KrUtils;

class TestUtils : public QObject {
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void text();
    void splitString_data();
    void splitString();
    void linkParams_data();
    void linkParams();
    void formEncoding_data();
    void formEncoding();
    void cmdParam_data();
    void cmdParam();
    void versionToInt_data();
    void versionToInt();
    void addURLQuery_data();
    void addURLQuery();
    void paths_data();
    void paths();
    void fitRect_data();
    void fitRect();
    void programFolderIsExecutableFolder();
    void uniqueFileNamesAcrossThreads();
    void folderRoutines();
    void instanceLockIsExclusive();
    void openURLStartsTheDesktopOpener();
};

// Every row expecting -1 is an input the parser rejects, because strToInt passes -1 as the
// default. Both "$" and "0x"/"0X" mark hex, so "$10" gives 16 and "0XfF" gives 255.
void TestUtils::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "42" << 42;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("dollar hex") << "$10" << 16;
    QTest::newRow("0x hex") << "0x1F" << 31;
    QTest::newRow("upper 0X hex") << "0XfF" << 255;
    QTest::newRow("surrounding spaces") << " 5 " << 5;
    QTest::newRow("word true") << "true" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("trailing garbage") << "12abc" << -1;
    QTest::newRow("bare prefix") << "$" << -1;
    QTest::newRow("double sign") << "--1" << -1;
    QTest::newRow("overflow") << "99999999999" << -1;
    // The literal goes through long long because 2147483648 alone does not fit in int, so negating
    // it could not produce INT_MIN.
    QTest::newRow("int minimum") << "-2147483648" << int(-2147483648LL);
}

void TestUtils::strToInt() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToIntDefault(text, -1), expected);
}

// The HasPrefix rows show that the match ignores case, that an empty prefix always matches, and
// that a prefix longer than the text never matches. Placeholders with no value ({3}) or no number
// ({x}) stay as written, and a repeated index is filled each time it appears.
void TestUtils::text() {
    QVERIFY(HasPrefix(QStringLiteral("HTTP://x"), QStringLiteral("http")));
    QVERIFY(HasPrefix(QStringLiteral("abc"), QString()));
    QVERIFY(!HasPrefix(QStringLiteral("ab"), QStringLiteral("abc")));

    QCOMPARE(FillPlaceholders(QStringLiteral("{1} of {2} {3} {x}"),
                              {QStringLiteral("a"), QStringLiteral("b")}),
             QStringLiteral("a of b {3} {x}"));
    QCOMPARE(FillPlaceholders(QStringLiteral("{1}{1}"), {QStringLiteral("z")}),
             QStringLiteral("zz"));

    // Each character becomes two upper-case hex digits, so 'u' (0x75) gives "75".
    QCOMPARE(CharsToHex(QStringLiteral("unknow")), QStringLiteral("756E6B6E6F77"));
    QCOMPARE(CharsToHex(QStringLiteral("\u0141")), QStringLiteral("41"));  // low byte only

    QCOMPARE(CleanFileName(QStringLiteral("  AC/DC: Who?\r\nMade \"Who\" <live>|*'\\  ")),
             QStringLiteral("ACDC WhoMade Who live"));
}

void TestUtils::splitString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    // A trailing delimiter adds a final empty piece. Empty text adds nothing, yet a lone "," adds
    // two empty pieces.
    QTest::newRow("empty pieces kept") << "a,,b," << QStringList{"a", "", "b", ""};
    QTest::newRow("no delimiter") << "abc" << QStringList{"abc"};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("only delimiter") << "," << QStringList{"", ""};
}

void TestUtils::splitString() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    // The list starts with "kept" to prove that SplitString appends to the list and does not clear
    // it first.
    QStringList list{QStringLiteral("kept")};
    SplitString(text, u',', list);
    QCOMPARE(list, QStringList{QStringLiteral("kept")} + pieces);
}

void TestUtils::linkParams_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("decode");
    QTest::addColumn<QStringList>("lines");
    // With decoding off, '+' stays a plus. The "cmd:" prefix after the '?' is dropped along with
    // the scheme.
    QTest::newRow("raw pieces after ? and :")
        << "qwz:x?cmd:ACTION=Play&TITLE=a+b" << false << QStringList{"ACTION=Play", "TITLE=a+b"};
    // "%%" decodes to a single '%', and the UTF-8 escapes decode to the accented letters.
    QTest::newRow("decoded values") << "qwz:?ACTION=Play&TITLE=Gr%C3%BC%C3%9Fe+aus&ID=%%x" << true
                                    << QStringList{"ACTION=Play", "TITLE=Grüße aus", "ID=%x"};
    // Traced: A=1 and B=2 are added, A=3 replaces A, and the empty "B=" removes B. That leaves
    // only A=3.
    QTest::newRow("later value replaces, empty removes")
        << "?A=1&B=2&A=3&B=" << true << QStringList{"A=3"};
    // An escape that is not valid hex drops the whole pair; the following pairs are still parsed.
    QTest::newRow("malformed escape skipped") << "?A=%zz&B=ok" << true << QStringList{"B=ok"};
    QTest::newRow("parameters right after the scheme")
        << "qwz:ACTION=Play&TITLE=a+b" << true << QStringList{"ACTION=Play", "TITLE=a b"};
    QTest::newRow("text before the first colon dropped without a question mark")
        << "A=1:B=2" << true << QStringList{"B=2"};
    QTest::newRow("emoji as they stand and encoded")
        << "qwz:T=\U0001F3B5+%F0%9F%8E%B6" << true << QStringList{"T=\U0001F3B5 \U0001F3B6"};
}

void TestUtils::linkParams() {
    QFETCH(QString, link);
    QFETCH(bool, decode);
    QFETCH(QStringList, lines);
    TNameValueList list;
    ParseLinkParams(link, list, decode);
    QCOMPARE(list.Lines(), lines);
}

// Every row is checked in both directions, so each encoded string must decode back to its plain
// text exactly.
void TestUtils::formEncoding_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("safe characters stay") << "aZ09$!'()*-.@_"
                                          << "aZ09$!'()*-.@_";
    QTest::newRow("space is plus") << "a b"
                                   << "a+b";
    QTest::newRow("reserved bytes escaped") << "a&b=c/d+e%"
                                            << "a%26b%3Dc%2Fd%2Be%25";
    // The text is encoded as UTF-8 bytes, each written as %XX in upper-case hex: ü is C3 BC and 東
    // is E6 9D B1.
    QTest::newRow("utf-8 bytes upper hex") << "ü東"
                                           << "%C3%BC%E6%9D%B1";
    // A character outside the basic plane becomes one four-byte UTF-8 sequence, and the space
    // between the two still becomes '+'.
    QTest::newRow("outside the basic plane") << "\U0001F3B5 \U0001D11E"
                                             << "%F0%9F%8E%B5+%F0%9D%84%9E";
}

void TestUtils::formEncoding() {
    QFETCH(QString, plain);
    QFETCH(QString, encoded);
    QCOMPARE(FormEncode(plain), encoded);
    QString decoded;
    QVERIFY(FormDecode(encoded, decoded));
    QCOMPARE(decoded, plain);
}

// Only the first argument after the program name is examined. A switch there gives an empty result
// even when "file" follows it. A switch is '/' or '-' followed by exactly one letter of either
// case, so "/debug", "--x", "-1" and "/" all come back as they are.
void TestUtils::cmdParam_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("param");
    QTest::newRow("absolute path")
        << QStringList{"halvex", "/home/u/a.mp3", "/d"} << "/home/u/a.mp3";
    QTest::newRow("slash switch") << QStringList{"halvex", "/d", "file"} << "";
    QTest::newRow("dash switch, upper case") << QStringList{"halvex", "-H"} << "";
    QTest::newRow("word after slash") << QStringList{"halvex", "/debug"} << "/debug";
    QTest::newRow("long option") << QStringList{"halvex", "--x"} << "--x";
    QTest::newRow("digit is no letter") << QStringList{"halvex", "-1"} << "-1";
    QTest::newRow("root folder") << QStringList{"halvex", "/"} << "/";
    QTest::newRow("no parameter") << QStringList{"halvex"} << "";
}

void TestUtils::cmdParam() {
    QFETCH(QStringList, args);
    QFETCH(QString, param);
    QCOMPARE(CmdParam(args), param);
}

void TestUtils::versionToInt_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("four parts") << "1.2.3.4" << quint32(0x01020304);
    QTest::newRow("text after a space ignored") << "1.2.3.4 beta" << quint32(0x01020304);
    QTest::newRow("part above 255 keeps low byte") << "300.0.0.1" << quint32(0x2C000001);
    QTest::newRow("three parts") << "1.2.3" << quint32(0);
    QTest::newRow("five parts") << "1.2.3.4.5" << quint32(0);
}

void TestUtils::versionToInt() {
    QFETCH(QString, version);
    QFETCH(quint32, expected);
    QCOMPARE(VersionToInt(version), expected);
}

// The separator depends on the address: none when it is empty or already ends in '?' or '&', '?'
// when it has no query, and '&' otherwise.
void TestUtils::addURLQuery_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("result");
    QTest::newRow("empty address") << ""
                                   << "q=1";
    QTest::newRow("no query yet") << "http://h/p"
                                  << "http://h/p?q=1";
    QTest::newRow("ends with ?") << "http://h/p?"
                                 << "http://h/p?q=1";
    QTest::newRow("ends with &") << "http://h/p?a=b&"
                                 << "http://h/p?a=b&q=1";
    QTest::newRow("has a query") << "http://h/p?a=b"
                                 << "http://h/p?a=b&q=1";
}

void TestUtils::addURLQuery() {
    QFETCH(QString, url);
    QFETCH(QString, result);
    QCOMPARE(AddURLQuery(url, QStringLiteral("q=1")), result);
}

// Backslashes in the relative part become slashes. A slash is inserted when the base lacks one,
// and an absolute path or an empty base returns the path unchanged.
void TestUtils::paths_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("joined");
    QTest::newRow("relative") << "/opt/halvex/"
                              << "res\\result_en.html"
                              << "/opt/halvex/res/result_en.html";
    QTest::newRow("base without slash") << "/opt/halvex"
                                        << "lang"
                                        << "/opt/halvex/lang";
    QTest::newRow("absolute path stays") << "/opt/halvex/"
                                         << "/music/a.mp3"
                                         << "/music/a.mp3";
    QTest::newRow("empty base") << ""
                                << "a/b"
                                << "a/b";
}

void TestUtils::paths() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, joined);
    QCOMPARE(JoinPath(base, path), joined);
}

// Content is scaled to fit the target while keeping its aspect, then centred. For 200x100 in
// 100x100 the scale is 0.5, giving 100x50 at y = (100-50)/2 = 25.
void TestUtils::fitRect_data() {
    QTest::addColumn<QRect>("content");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("wide content in square")
        << QRect(0, 0, 200, 100) << QRect(0, 0, 100, 100) << QRect(0, 25, 100, 50);
    QTest::newRow("tall content in square")
        << QRect(0, 0, 100, 200) << QRect(10, 10, 100, 100) << QRect(35, 10, 50, 100);
    // 3x1 into 10x10 gives height 10/3 = 3, and the centring offset (10-3)/2 = 3.5 becomes 3.
    QTest::newRow("odd halves round toward zero")
        << QRect(0, 0, 3, 1) << QRect(0, 0, 10, 10) << QRect(0, 3, 10, 3);
    // An empty target comes back unchanged. Empty content keeps its own size and is placed at the
    // target's top-left corner.
    QTest::newRow("empty target") << QRect(0, 0, 4, 3) << QRect(5, 5, 0, 10) << QRect(5, 5, 0, 10);
    QTest::newRow("empty content") << QRect(0, 0, 0, 3) << QRect(5, 5, 10, 10) << QRect(5, 5, 0, 3);
}

void TestUtils::fitRect() {
    QFETCH(QRect, content);
    QFETCH(QRect, target);
    QFETCH(QRect, fitted);
    QCOMPARE(FitRect(content, target), fitted);
}

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationFilePath needs.
void TestUtils::programFolderIsExecutableFolder() {
    QCOMPARE(ProgramFolder(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath() + u'/');
    QCOMPARE(ProgramFolderNoSlash() + u'/', ProgramFolder());
    // Only the last extension is removed, and the folder part is dropped even though one folder
    // name contains a dot.
    QCOMPARE(FileNameWithoutExt(QStringLiteral("/a/b.c/Song.name.mp3")),
             QStringLiteral("Song.name"));
}

void TestUtils::uniqueFileNamesAcrossThreads() {
    TTestSandbox sandbox;
    sandbox.WriteFile(QStringLiteral("taken.tmp"), QString());
    // Four threads of 500 calls each must produce 2000 distinct names, or the set in the final
    // check comes up short.
    constexpr int kThreads = 4;
    constexpr int kNames = 500;
    QList<QStringList> names(kThreads);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Capturing t by value gives each thread its own slot in names. No thread touches another
        // thread's list, and the main thread reads a list only after that thread's wait() returns.
        threads.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < kNames; ++i) {
                names[t].append(
                    UniqueFileName(sandbox.Root(), QStringLiteral("sg"), QStringLiteral("tmp")));
            }
        }));
        threads.back()->start();
    }
    QSet<QString> all;
    for (int t = 0; t < kThreads; ++t) {
        threads[t]->wait();
        for (const QString& name : std::as_const(names[t])) {
            QVERIFY(name.startsWith(sandbox.Root() + u"sg"));
            QVERIFY(name.endsWith(u".tmp"));
            all.insert(name);
        }
    }
    // The set drops duplicates, so its size equals the number of calls only if no name was handed
    // out twice.
    QCOMPARE(all.size(), kThreads * kNames);
}

void TestUtils::folderRoutines() {
    TTestSandbox sandbox;
    sandbox.WriteFile(QStringLiteral("f/b.skn"), QString());
    sandbox.WriteFile(QStringLiteral("f/A.nsf.skn"), QString());
    sandbox.WriteFile(QStringLiteral("f/c.txt"), QString());
    sandbox.WriteFile(QStringLiteral("f/sub/deep.skn"), QString());
    QStringList found;
    // With recursion off the pattern returns bare names only, so sub/deep.skn and c.txt are both
    // left out.
    ListFiles(sandbox.Root() + QStringLiteral("f/*.skn"), found, false);
    QCOMPARE(found, QStringList({QStringLiteral("A.nsf.skn"), QStringLiteral("b.skn")}));

    QDateTime created;
    QVERIFY(GetFileCreationTime(sandbox.Root() + QStringLiteral("f"), created));
    // The folder was created moments ago, so its creation time must fall within a minute of now.
    QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
    QVERIFY(!GetFileCreationTime(sandbox.Root() + QStringLiteral("missing"), created));
    QVERIFY(HasAccess(W_OK, sandbox.Root()));
    QVERIFY(!HasAccess(W_OK, sandbox.Root() + QStringLiteral("missing")));

    // With false, only files are deleted and the subfolder "sub" survives. With true, the
    // subfolder goes too, and the folder f itself stays in place, empty.
    QVERIFY(DeleteFolderContents(sandbox.Root() + QStringLiteral("f"), false));
    QCOMPARE(QDir(sandbox.Root() + QStringLiteral("f"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sub")});
    QVERIFY(DeleteFolderContents(sandbox.Root() + QStringLiteral("f"), true));
    QVERIFY(QDir(sandbox.Root() + QStringLiteral("f")).isEmpty());
}

// The same lock name is refused while the first lock is held, but a different name is granted. The
// lock file appears in the sandbox's runtime folder with the backslash turned into an underscore.
void TestUtils::instanceLockIsExclusive() {
    TTestSandbox sandbox;
    QVERIFY(CreateInstanceLock(QStringLiteral("Global\\{test-guid}")));
    // A second holder, as a second instance would be, is refused while the first lives.
    QVERIFY(!CreateInstanceLock(QStringLiteral("Global\\{test-guid}")));
    QVERIFY(CreateInstanceLock(QStringLiteral("Global\\{other-guid}")));
    QVERIFY(QFileInfo::exists(sandbox.Root() + QStringLiteral("runtime/Global_{test-guid}.lock")));
}

void TestUtils::openURLStartsTheDesktopOpener() {
    TTestSandbox sandbox;
    const QString opened = sandbox.Root() + "opened.txt";
    // The fake xdg-open writes its first argument into opened.txt. That lets the test check that
    // the whole URL, including '&', arrives as one unchanged argument.
    const QString opener =
        sandbox.WriteFile("bin/xdg-open", u"#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + u"'\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH holds only the sandbox bin, so OpenURL finds the fake opener and nothing else.
    qputenv("PATH", (sandbox.Root() + "bin").toUtf8());
    const bool bStarted = OpenURL("http://example.test/?a=1&b=2");
    // PATH now names a folder that does not exist, so OpenURL finds no opener and must report
    // failure.
    qputenv("PATH", (sandbox.Root() + "nothing-here").toUtf8());
    const bool bStartedWithoutOpener = OpenURL("http://example.test/");
    qputenv("PATH", path);
    QVERIFY(bStarted);
    // The opener runs as a separate process, so the check polls for up to 10 seconds until the
    // file holds the URL.
    QTRY_COMPARE_WITH_TIMEOUT(ReadAll(opened), QByteArray("http://example.test/?a=1&b=2"), 10000);
    QVERIFY(!bStartedWithoutOpener);
}

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_Utils.moc"
