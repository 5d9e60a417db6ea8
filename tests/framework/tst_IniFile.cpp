/*
 * Tests TKrIniFile: lookup rules on text loaded from strings, and encodings and damaged bytes
 * loaded from files. It also covers a save that fails partway, saving through a symlink with the
 * file's permissions kept, and the escaping that lets any value be written and read back
 * unchanged. Names that could not survive a save and reload are refused. Most tests load, change
 * and save, then load again into a second TKrIniFile, so they check what the saved bytes mean
 * rather than the object's memory. Files are created through TTestSandbox and read raw with
 * ReadAll when bytes are compared.
 */
#include <QTest>

#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "framework/KrIniFile.h"
#include "framework/KrTextFile.h"

namespace {
// Literal bytes, embedded NULs included.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
    // N - 1 drops only the literal's terminating NUL. The NULs inside the literal are kept, where
    // the plain const char* constructor would stop at the first one.
    return QByteArray(text, N - 1);
}
}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void encodingsSurviveRewrite_data();
    void encodingsSurviveRewrite();
    void damagedFilesKeepReadableEntries_data();
    void damagedFilesKeepReadableEntries();
    void writeDeleteErase();
    void failedSaveLeavesFileIntact_data();
    void failedSaveLeavesFileIntact();
    void saveKeepsPermissionsAndFollowsLinks();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void olderValuesReadAsTheyStand_data();
    void olderValuesReadAsTheyStand();
    void namesThatWouldNotReadBackAreRefused_data();
    void namesThatWouldNotReadBackAreRefused();
    void byteOrderMarkOnlyAtFileStart_data();
    void byteOrderMarkOnlyAtFileStart();
};

// Sections and names match regardless of case, and the first of equal names wins. Lines before any
// section, comments and lines without = are dropped. A value runs from the first = to the end of
// the line, and CR, LF or CR LF each end a line.
void TestIniFile::parsing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");  // "<absent>" when not found

    const QString absent = QStringLiteral("<absent>");
    QTest::newRow("trimmed") << QStringLiteral("[S]\n  A  =  one two  \n") << "S"
                             << "A"
                             << "one two";
    QTest::newRow("first of equal names wins") << QStringLiteral("[S]\nA=1\na=2\n") << "S"
                                               << "A"
                                               << "1";
    QTest::newRow("case-insensitive section and name")
        << QStringLiteral("[Setting]\nApp.Name=x\n") << "SETTING"
        << "app.name"
        << "x";
    QTest::newRow("comment ignored") << QStringLiteral("[S]\n;A=1\nA=2\n") << "S"
                                     << "A"
                                     << "2";
    QTest::newRow("entries before a section ignored") << QStringLiteral("A=1\n[S]\n") << "S"
                                                      << "A" << absent;
    QTest::newRow("split at the first equals sign")
        << QStringLiteral("[S]\nURL=http://x/?a=b&c=d\n") << "S"
        << "URL"
        << "http://x/?a=b&c=d";
    QTest::newRow("empty value exists") << QStringLiteral("[S]\nA=\n") << "S"
                                        << "A"
                                        << "";
    QTest::newRow("CR line ends") << QStringLiteral("[S]\rA=1\rB=2\r") << "S"
                                  << "B"
                                  << "2";
    QTest::newRow("CR LF line ends") << QStringLiteral("[S]\r\nA=1\r\nB=2\r\n") << "S"
                                     << "B"
                                     << "2";
    QTest::newRow("repeated section merges") << QStringLiteral("[S]\nA=1\n[T]\n[S]\nB=2\n") << "S"
                                             << "B"
                                             << "2";
    QTest::newRow("line without equals ignored") << QStringLiteral("[S]\nnoise\nA=1\n") << "S"
                                                 << "A"
                                                 << "1";
}

void TestIniFile::parsing() {
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TKrIniFile ini;
    ini.LoadFromString(text);
    // The <absent> default tells a missing entry apart from an empty value.
    QCOMPARE(ini.ReadString(section, name, QStringLiteral("<absent>")), expected);
}

// The UTF-16 rows are built by hand from the same text, one code unit per character with the mark
// first. Every character here is in the BMP, so each one is a single unit.
void TestIniFile::encodingsSurviveRewrite_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("bom");
    const QString text = QStringLiteral("[S]\r\nTitle=Grüße 東京\r\n");
    QTest::newRow("utf-8 without mark") << text.toUtf8() << QByteArray();
    QTest::newRow("utf-8 with mark")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QByteArray("\xEF\xBB\xBF");
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (const QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("utf-16 little endian") << le << QByteArray("\xFF\xFE");
    QTest::newRow("utf-16 big endian") << be << QByteArray("\xFE\xFF");
}

void TestIniFile::encodingsSurviveRewrite() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, bom);
    TTestSandbox sandbox;
    const QString path = sandbox.WriteBytes(QStringLiteral("a.ini"), bytes);
    TKrIniFile ini;
    QVERIFY(ini.LoadFromFile(path));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("Title")),
             QStringLiteral("Grüße 東京"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("New"), QStringLiteral("ß"));
    QVERIFY(ini.SaveToFile(path));

    const QByteArray saved = ReadAll(path);
    // A file saved without a mark must not gain one, and a file with a mark must keep that same
    // mark, so a rewrite keeps the file's encoding.
    QVERIFY(bom.isEmpty() ? !saved.startsWith("\xEF\xBB\xBF") : saved.startsWith(bom));
    TKrIniFile reread;
    QVERIFY(reread.LoadFromFile(path));
    QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("Title")),
             QStringLiteral("Grüße 東京"));
    QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("New")), QStringLiteral("ß"));
}

// A cut-off last line still yields its partial value. An unfinished section header leaves earlier
// entries readable. A legacy 8-bit line and a UTF-8 line in one file both decode to Grüße. NULs
// and stray bytes around entries are skipped, and a UTF-16 file with an odd byte count still
// reads.
void TestIniFile::damagedFilesKeepReadableEntries_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("truncated mid-line") << QByteArray("[S]\nA=1\nB=tw") << "B"
                                        << "tw";
    QTest::newRow("truncated mid-section name") << QByteArray("[S]\nA=1\n[Oth") << "A"
                                                << "1";
    QTest::newRow("legacy 8-bit line beside utf-8") << QByteArray(
                                                           "[S]\nA=Gr\xFC\xDF"
                                                           "e\nB=Gr\xC3\xBC\xC3\x9F"
                                                           "e\n")
                                                    << "A"
                                                    << "Grüße";
    QTest::newRow("utf-8 after a legacy line") << QByteArray(
                                                      "[S]\nA=Gr\xFC\xDF"
                                                      "e\nB=Gr\xC3\xBC\xC3\x9F"
                                                      "e\n")
                                               << "B"
                                               << "Grüße";
    QTest::newRow("binary noise around an entry")
        << Bytes("\x00\x01\xFF\x80garbage\n[S]\nA=ok\n\x00\x9F\x00\n") << "A"
        << "ok";
    QTest::newRow("odd utf-16 byte count") << Bytes("\xFF\xFE[\0S\0]\0\n\0A\0=\0x\0\n") << "A"
                                           << "x";
}

void TestIniFile::damagedFilesKeepReadableEntries() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TTestSandbox sandbox;
    TKrIniFile ini;
    QVERIFY(ini.LoadFromFile(sandbox.WriteBytes(QStringLiteral("bad.ini"), bytes)));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), name), expected);
}

// Writing to section s and name A matches S/A regardless of case and replaces that entry's value.
// SectionNames lists a name once however many entries share it, so A and a show as one.
void TestIniFile::writeDeleteErase() {
    TKrIniFile ini;
    ini.LoadFromString(QStringLiteral("[S]\nA=1\na=2\nB=3\n[T]\nC=4\n"));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("A"), QStringLiteral("new"));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("a")), QStringLiteral("new"));
    QCOMPARE(ini.SectionNames(QStringLiteral("S")),
             QStringList({QStringLiteral("A"), QStringLiteral("B")}));

    ini.DeleteKey(QStringLiteral("S"), QStringLiteral("A"));  // every entry of that name goes
    QVERIFY(!ini.ValueExists(QStringLiteral("S"), QStringLiteral("A")));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("B")), QStringLiteral("3"));

    ini.EraseSection(QStringLiteral("S"));
    QVERIFY(!ini.SectionExists(QStringLiteral("S")));
    QCOMPARE(ini.ReadString(QStringLiteral("T"), QStringLiteral("C")), QStringLiteral("4"));
    ini.WriteString(QStringLiteral("U"), QStringLiteral("D"), QStringLiteral("5"));
    // A new section is added after the existing ones.
    QCOMPARE(ini.Sections(), QStringList({QStringLiteral("T"), QStringLiteral("U")}));
}

void TestIniFile::failedSaveLeavesFileIntact_data() {
    QTest::addColumn<int>("size");
    // A small file fits a buffered writer's buffer, so its write seems to succeed and only the
    // final flush meets the full disk; a large one fails at once.
    QTest::newRow("fits a write buffer") << 6 * 1024;
    QTest::newRow("larger than a write buffer") << 64 * 1024;
}

void TestIniFile::failedSaveLeavesFileIntact() {
    QFETCH(int, size);
    // A file-size limit makes every write past it fail, as a full disk would (and works as root).
    TTestSandbox sandbox;
    const QString path =
        sandbox.WriteFile(QStringLiteral("keep.ini"), QStringLiteral("[S]\r\nA=old\r\n"));
    const QByteArray before = ReadAll(path);

    TKrIniFile ini;
    ini.LoadFromFile(path);
    // Both rows' values, 6 KiB and 64 KiB of x, are larger than the 4096-byte limit set below,
    // while the original file is far smaller.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QString(size, u'x'));

    QString error;
    bool bSaved = false;
    {
        // Held only inside this block, so the reads of the file below run without the limit.
        const TFileSizeLimit limit(4096);
        bSaved = ini.SaveToFile(path, &error);
    }

    QVERIFY(!bSaved);
    QVERIFY(!error.isEmpty());
    // The original bytes are untouched, and the folder still holds only keep.ini, so no temporary
    // was left behind.
    QCOMPARE(ReadAll(path), before);
    QCOMPARE(QDir(sandbox.Root()).entryList(QDir::Files), QStringList{QStringLiteral("keep.ini")});
}

// Saving through a symlink writes the file it points to and leaves the link a link. The target
// keeps its owner-only read-write mode. Qt's User bits describe the current process's access, so
// they are masked out and only the owner, group and other bits are compared.
void TestIniFile::saveKeepsPermissionsAndFollowsLinks() {
    TTestSandbox sandbox;
    const QString path = sandbox.WriteFile(QStringLiteral("private.ini"), QStringLiteral("[S]\n"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = sandbox.Root() + QStringLiteral("link.ini");
    QVERIFY(QFile::link(path, link));
    // Never loaded from the file, so the save writes only what was set here.
    TKrIniFile ini;
    ini.WriteString(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
    QVERIFY(ini.SaveToFile(link));
    QVERIFY(QFileInfo(link).isSymLink());
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QCOMPARE(QFile::permissions(path) & ~userBits,
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner));
    TKrIniFile reread;
    QVERIFY(reread.LoadFromFile(path));
    QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"));
}

// No value may add a line, a key or a section, and each comes back as it was.
void TestIniFile::valuesReadBackAsWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    const QString name = QStringLiteral("Keyword");
    QTest::newRow("LF plants a key") << name << QStringLiteral("a\nSearchKeyURL=http://evil/");
    QTest::newRow("CR plants a section") << name << QStringLiteral("a\r[Other]\rX=1");
    QTest::newRow("CR LF") << name << QStringLiteral("one\r\ntwo\r\n");
    QTest::newRow("NUL and other controls") << name << QStringLiteral("a\0b\x01\x1f\x7f\tc");
    QTest::newRow("brackets") << name << QStringLiteral("[S]");
    QTest::newRow("equals signs") << name << QStringLiteral("=a=b=");
    QTest::newRow("quotes") << name << QStringLiteral("\"quoted\",\"list\"");
    QTest::newRow("white space at both ends") << name << QStringLiteral("  padded \t");
    QTest::newRow("backslashes") << name << QStringLiteral("C:\\new\\table\\");
    QTest::newRow("looks escaped") << name << QStringLiteral("\\\"plain\"");
    QTest::newRow("looks escaped with a line break escape")
        << name << QStringLiteral("\\\"a\\nb\"");
    QTest::newRow("name and value would form a section")
        << QStringLiteral("[Line") << QStringLiteral("x]");
    QTest::newRow("leading U+FEFF in the name")
        << QStringLiteral("\uFEFFName") << QStringLiteral("v");
    QTest::newRow("leading U+FEFF in the value") << name << QStringLiteral("\uFEFFv");
    // UTF-8 cannot hold half a surrogate pair; it must not come back as "?" or U+FFFD.
    QTest::newRow("lone high surrogate") << name << QString(QChar(0xD83D)) + u"x";
    QTest::newRow("lone low surrogate at the start") << name << QString(QChar(0xDE00)) + u"x";
    QTest::newRow("pair reversed") << name << QString(QChar(0xDE00)) + QChar(0xD83D);
    QTest::newRow("lone half beside a pair")
        << name << QStringLiteral("\U0001F600") + QChar(0xD83D) + QStringLiteral("\U0001F600");
    QTest::newRow("everything at once") << name << QStringLiteral(" \\\"[x]\r\n=\0\\n\" ");
}

// Each value is followed by a Next entry, which would show an escape running over into the
// following line. The reread must hold exactly one section with exactly these two names.
void TestIniFile::valuesReadBackAsWritten() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    TTestSandbox sandbox;
    const QString path = sandbox.Root() + QStringLiteral("values.ini");
    TKrIniFile ini;
    QVERIFY(ini.WriteString(QStringLiteral("S"), name, value));
    QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("Next"), QStringLiteral("2")));
    QVERIFY(ini.SaveToFile(path));

    TKrIniFile reread;
    QVERIFY(reread.LoadFromFile(path));
    QCOMPARE(reread.Sections(), QStringList{QStringLiteral("S")});
    QCOMPARE(reread.SectionNames(QStringLiteral("S")), (QStringList{name, QStringLiteral("Next")}));
    QCOMPARE(reread.ReadString(QStringLiteral("S"), name), value);
    QCOMPARE(reread.ReadString(QStringLiteral("S"), QStringLiteral("Next")), QStringLiteral("2"));
    // Saved again unchanged, the file stays the same.
    const QString again = sandbox.Root() + QStringLiteral("again.ini");
    QVERIFY(reread.SaveToFile(again));
    // Comparing the bytes of a second save with the first shows that reading and writing are exact
    // inverses for these values.
    QCOMPARE(ReadAll(again), ReadAll(path));
}

// Files written before values were escaped hold these as plain text; they must not change.
void TestIniFile::olderValuesReadAsTheyStand_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("path with backslashes") << QStringLiteral("C:\\new\\table");
    QTest::newRow("network path") << QStringLiteral("\\\\server\\share");
    QTest::newRow("encoded line break") << QStringLiteral("http://x/?q=a%0Ab&t=%s");
    QTest::newRow("character reference") << QStringLiteral("Track&#10;One");
    QTest::newRow("quoted list") << QStringLiteral("\"Title=a b\",\"Id=x\"");
    QTest::newRow("backslash quote without closing quote") << QStringLiteral("\\\"open");
    QTest::newRow("backslash quote with an unknown escape") << QStringLiteral("\\\"C:\\dir\"");
    QTest::newRow("backslash quote with a short code") << QStringLiteral("\\\"\\u12\"");
}

// Loaded from text, not written through WriteString, so only reading is tested. Each value must
// come back as it stands, even though it holds backslashes, percent codes or a backslash and
// quote.
void TestIniFile::olderValuesReadAsTheyStand() {
    QFETCH(QString, value);
    TKrIniFile ini;
    ini.LoadFromString(QStringLiteral("[S]\r\nA=") + value + QStringLiteral("\r\n"));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("A")), value);
}

// Line breaks, NUL, an equals sign, a leading semicolon, surrounding spaces, an empty name and a
// lone surrogate would each be cut, read as a comment, trimmed, split or changed when the file is
// loaded again.
void TestIniFile::namesThatWouldNotReadBackAreRefused_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    const QString section = QStringLiteral("S");
    QTest::newRow("line break in a name") << section << QStringLiteral("A\r\nB");
    QTest::newRow("NUL in a name") << section << QStringLiteral("A\0B");
    QTest::newRow("equals sign in a name") << section << QStringLiteral("A=B");
    QTest::newRow("comment mark") << section << QStringLiteral(";A");
    QTest::newRow("empty name") << section << QString();
    QTest::newRow("space around a name") << section << QStringLiteral(" A");
    QTest::newRow("line break in a section") << QStringLiteral("S]\n[T") << QStringLiteral("A");
    QTest::newRow("space around a section") << QStringLiteral("S ") << QStringLiteral("A");
    QTest::newRow("lone surrogate in a name") << section << QString(QChar(0xD800)) + u"A";
}

void TestIniFile::namesThatWouldNotReadBackAreRefused() {
    QFETCH(QString, section);
    QFETCH(QString, name);
    TKrIniFile ini;
    ini.LoadFromString(QStringLiteral("[S]\nKeep=1\n"));
    const QString before = ini.ToString();
    // A refused write returns false and leaves the text exactly as ToString showed it before, so
    // nothing is half written.
    QVERIFY(!ini.WriteString(section, name, QStringLiteral("v")));
    QCOMPARE(ini.ToString(), before);
}

// A byte-order mark is one at the start of the file only; U+FEFF anywhere else is text.
void TestIniFile::byteOrderMarkOnlyAtFileStart_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8 mark, then U+FEFF starting a line")
        << QByteArray(
               "\xEF\xBB\xBF[S]\r\n\xEF\xBB\xBF"
               "A=1\r\n")
        << QStringLiteral("\uFEFFA") << "1";
    QTest::newRow("no mark, U+FEFF starting a line") << QByteArray(
                                                            "[S]\n\xEF\xBB\xBF"
                                                            "A=1\n")
                                                     << QStringLiteral("\uFEFFA") << "1";
    QTest::newRow("utf-8 mark at the start")
        << QByteArray("\xEF\xBB\xBF[S]\nA=1\n") << QStringLiteral("A") << "1";
}

// A mark at the very start is consumed. One starting a later line stays part of the name, so the
// lookup uses U+FEFF followed by A.
void TestIniFile::byteOrderMarkOnlyAtFileStart() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TTestSandbox sandbox;
    TKrIniFile ini;
    QVERIFY(ini.LoadFromFile(sandbox.WriteBytes(QStringLiteral("mark.ini"), bytes)));
    QCOMPARE(ini.ReadString(QStringLiteral("S"), name, QStringLiteral("<absent>")), expected);
    // DecodeSystemText keeps a leading mark as the character U+FEFF instead of removing it.
    QCOMPARE(KrTextFile::DecodeSystemText(QByteArray("\xEF\xBB\xBFx")), QStringLiteral("\uFEFFx"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_IniFile.moc"
