/*
 * Checks TID3v1 and TID3v2 against real MP3 data and against mutagen, run through
 * MediaTools::RunPython as an independent reader and writer. initTestCase makes one untagged
 * one-second tone with ffmpeg. Most tests take a fresh copy of it in its own numbered folder from
 * NewSong(), write or edit tags with our classes or the embedded Python scripts, then compare the
 * bytes, mutagen's JSON view and our own reading. WriteSongTags mirrors the pipeline: version 1 is
 * read, changed and saved, then version 2 the same way, so each save keeps the fields it does not
 * set. The later tests cover rewrites that keep other taggers' frames, distrust bad sizes, leave
 * the song whole on failure, and keep file mode and links.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "FileSizeLimit.h"
#include "MediaTools.h"
#include "TestSupport.h"
#include "pipeline/ID3Genres.h"
#include "pipeline/ID3v1.h"
#include "pipeline/ID3v2.h"

namespace {

// mutagen's view of a file's tags: {"version": [2,3,0] or null, "frames": {id: [texts]},
// "encodings": {id: n}, "keys": [every frame's key, e.g. "COMM:desc:eng"], "pictures":
// [{"type", "mime", "desc", "data" (hex)}], "v1": {id: text} or null}.
const char* const KReadTags = R"(
import json, sys
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1
path = sys.argv[1]
out = {"version": None, "frames": {}, "encodings": {}, "keys": [], "pictures": []}
try:
    tags = ID3(path, translate=False, load_v1=False)
    out["version"] = list(tags.version)
    out["keys"] = sorted(tags.keys())
    out["pictures"] = [{"type": int(p.type), "mime": p.mime, "desc": p.desc, "data": p.data.hex()}
                       for p in tags.getall("APIC")]
    for frame in tags.values():
        if getattr(frame, "desc", ""):
            continue  # described comments and user texts show under "keys" only
        if hasattr(frame, "text"):
            out["frames"][frame.FrameID] = [str(t) for t in frame.text]
            out["encodings"][frame.FrameID] = int(frame.encoding)
        else:
            out["frames"][frame.FrameID] = []
except ID3NoHeaderError:
    pass
data = open(path, "rb").read()
v1 = ParseID3v1(data[-128:], v2_version=3) if len(data) >= 128 else None
out["v1"] = {k: (v.genres[0] if k == "TCON" else str(v)) for k, v in v1.items()} if v1 else None
print(json.dumps(out))
)";

// Writes tags with mutagen: argv[2] is "v1" (version 1.1 only), "v23" or "v24".
const char* const KWriteTags = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TDRC, TCON, COMM, APIC, delete
path, mode = sys.argv[1], sys.argv[2]
tags = ID3()
tags.add(TIT2(encoding=3, text="Old Title \u0395\u03bb"))
tags.add(TPE1(encoding=3, text="Old Artist"))
tags.add(TALB(encoding=3, text="Old Album"))
tags.add(TRCK(encoding=3, text="7/12"))
tags.add(TDRC(encoding=3, text="1999"))
tags.add(TCON(encoding=3, text="Rock"))
tags.add(COMM(encoding=3, lang="eng", desc="iTunNORM", text="not the comment"))
tags.add(COMM(encoding=3, lang="eng", desc="", text="The comment \u00fc"))
tags.add(APIC(encoding=3, mime="image/png", type=3, desc="cover", data=b"\x89PNG" * 50))
if mode == "v1":
    tags.save(path, v1=2, v2_version=3)
    delete(path, delete_v1=False, delete_v2=True)
    # mutagen leaves the comment out of version 1; put it where version 1.1 keeps it.
    data = bytearray(open(path, "rb").read())
    data[-128 + 97:-128 + 125] = "The comment \u00fc".encode("latin-1").ljust(28, b"\0")
    open(path, "wb").write(data)
else:
    tags.save(path, v1=0, v2_version=3 if mode == "v23" else 4)
)";

// Writes a tag full of frames that the program does not write itself, as other taggers leave
// them, and a frame no tagger knows ("XHVX"): argv[2] is "v23" or "v24", argv[3] the encoding
// of the texts that start with U+FEFF.
const char* const KWriteForeignTags = R"(
import struct, sys
from mutagen.id3 import ID3, TIT2, TPE1, TPE2, TXXX, COMM, APIC, PRIV
path, mode, enc = sys.argv[1], sys.argv[2], int(sys.argv[3])
tags = ID3()
tags.add(TIT2(encoding=1, text="Old Title"))
tags.add(TPE1(encoding=enc, text="\ufeffArtist"))
tags.add(TPE2(encoding=enc, text="\ufeffBand \u0395\u03bb"))
tags.add(TXXX(encoding=enc, desc="Catalogue \u00fc", text="HX-0042"))
tags.add(COMM(encoding=enc, lang="eng", desc="", text="The user\u2019s comment"))
tags.add(COMM(encoding=enc, lang="deu", desc="Notiz", text="Kept note \u0395\u03bb"))
tags.add(APIC(encoding=enc, mime="image/png", type=3, desc="Old cover \u00e9",
              data=b"\x89PNG\r\n\x1a\n" + b"old" * 40))
tags.add(APIC(encoding=0, mime="image/jpeg", type=4, desc="back", data=b"\xff\xd8\xff" + b"b" * 60))
tags.add(PRIV(owner="example.org", data=b"\x00\x01\x02\xff"))
v = 3 if mode == "v23" else 4
tags.save(path, v1=0, v2_version=v, padding=lambda info: 0)
data = bytearray(open(path, "rb").read())
def syncsafe(n):
    return bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
body = b"\x07unknown"
size = struct.pack(">I", len(body)) if v == 3 else syncsafe(len(body))
frame = b"XHVX" + size + b"\x00\x00" + body
old = data[6:10]
tagsize = (old[0] << 21) | (old[1] << 14) | (old[2] << 7) | old[3]
data[6:10] = syncsafe(tagsize + len(frame))
data[10:10] = frame
open(path, "wb").write(bytes(data))
)";

// Runs KReadTags on the file and parses its single JSON line. If Python fails or prints nothing,
// the result is an empty object, and every lookup below then yields empty values.
QJsonObject MutagenTags(const QString& strPath) {
    QString strOutput;
    MediaTools::RunPython(QLatin1String(KReadTags), {strPath}, &strOutput);
    return QJsonDocument::fromJson(strOutput.toUtf8()).object();
}

// Every frame as mutagen shows it, one a line, without the encodings they are stored in.
QString FrameTexts(const QString& strPath) {
    QString strOutput;
    // ascii() escapes every non-ASCII character, so the output compares exactly whatever the
    // console encoding; sorting makes the order of frames in the file irrelevant.
    MediaTools::RunPython(QStringLiteral("import sys\nfrom mutagen.id3 import ID3\n"
                                         "t = ID3(sys.argv[1], translate=False)\n"
                                         "print(ascii(sorted(f.pprint() for f in t.values())))"),
                          {strPath}, &strOutput);
    return strOutput;
}

// Returns the frame's first text, or an empty string when the frame is missing or has no text,
// since frames without text come as an empty array.
QString Frame(const QJsonObject& tags, const char* id) {
    const QJsonArray texts = tags[QStringLiteral("frames")][QLatin1String(id)].toArray();
    return texts.isEmpty() ? QString() : texts[0].toString();
}

// Looks up a version 1 field by mutagen's frame name; it is empty when the file has no version 1
// tag and "v1" is null.
QString V1(const QJsonObject& tags, const char* id) {
    return tags[QStringLiteral("v1")][QLatin1String(id)].toString();
}

// Only frames without a description appear under "frames", so described comments and user texts
// are missing from this list.
QStringList FrameIds(const QJsonObject& tags) {
    QStringList ids = tags[QStringLiteral("frames")].toObject().keys();
    ids.sort();
    return ids;
}

// True only when the file opened, was truncated and took every byte.
bool WriteBytes(const QString& strPath, const QByteArray& bytes) {
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// What the download pipeline does once a song is converted.
void WriteSongTags(const QString& strPath, const QString& strTitle, const QString& strArtist,
                   const QString& strAlbum) {
    TID3v1 v1;
    // The read's result is not checked, since an untagged song is the usual input; when a tag
    // exists, its year, comment, track and genre are carried into the save.
    v1.ReadFromFile(strPath);
    v1.SetTitle(strTitle);
    v1.SetArtist(strArtist);
    v1.SetAlbum(strAlbum);
    // QVERIFY in this void helper records the failure but returns from the helper only; the
    // calling test goes on.
    QVERIFY(v1.SaveToFile(strPath));
    // Version 2 is saved after version 1, and the file ends up with both, the version 1 tag last.
    TID3v2 v2;
    v2.ReadFromFile(strPath);
    v2.SetTitle(strTitle);
    v2.SetArtist(strArtist);
    v2.SetAlbum(strAlbum);
    QVERIFY(v2.SaveToFile(strPath));
}

}  // namespace

class TestID3Tags : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void genreListMatchesTheStandard();
    void untaggedSongGetsBothTags();
    void textsRoundTripThroughMutagen_data();
    void textsRoundTripThroughMutagen();
    void tagsWrittenByMutagenAreReadAndReplaced_data();
    void tagsWrittenByMutagenAreReadAndReplaced();
    void framesOfOthersSurviveRewrite_data();
    void framesOfOthersSurviveRewrite();
    void describedCommentsStayExactly_data();
    void describedCommentsStayExactly();
    void frontCoverIsAcceptedByItsBytes();
    void genreTexts_data();
    void genreTexts();
    void savingTwiceLeavesOneTagOfEach();
    void removingTags();
    void unreadableAndOddFiles();
    void versionTwoSizeIntoVersionOneTagCutsNothing();
    void failedRewriteLeavesSongIntact();
    void rewriteLeavesTheUsersFilesAlone_data();
    void rewriteLeavesTheUsersFilesAlone();
    void rewriteKeepsModeAndFollowsLinks();

private:
    // A fresh copy of the untagged song.
    QString NewSong(const QString& strName = QStringLiteral("song.mp3")) {
        // The counter gives each call its own folder, so a name can repeat and a folder listing
        // sees only this song and what the test adds.
        const QString strPath = FDir.filePath(QString::number(++FCount) + u'/' + strName);
        QDir().mkpath(QFileInfo(strPath).path());
        QFile::copy(FSong, strPath);
        return strPath;
    }

    // QTemporaryDir removes the folder and everything under it when the test object goes away.
    QTemporaryDir FDir;
    QString FSong;
    // The untagged bytes, for checking that the audio survives every tag change unchanged.
    QByteArray FSongBytes;
    int FCount = 0;
};

void TestID3Tags::initTestCase() {
    QVERIFY(FDir.isValid());
    FSong = FDir.filePath(QStringLiteral("untagged.mp3"));
    // One second at 128 kbit/s is about 16000 bytes, hence the check for more than 10000.
    // "-id3v2_version 0" keeps ffmpeg from writing a version 2 tag, which the "ID3" check
    // confirms.
    QVERIFY(MediaTools::MakeTone(
        FSong, 1, QString::fromLatin1("-c:a libmp3lame -b:a 128k -id3v2_version 0").split(u' ')));
    FSongBytes = ReadAll(FSong);
    QVERIFY(FSongBytes.size() > 10000);
    QVERIFY(!FSongBytes.startsWith("ID3"));
}

void TestID3Tags::genreListMatchesTheStandard() {
    QString strNames;
    // mutagen's first 148 genre names, one per line, are the reference list.
    QVERIFY(MediaTools::RunPython(
        QStringLiteral("from mutagen._constants import GENRES\nprint('\\n'.join(GENRES[:148]))"),
        {}, &strNames));
    const QStringList expected = strNames.trimmed().split(u'\n');
    // ID3Genres::KCount must be 148, and the names must match index by index.
    QCOMPARE(expected.size(), ID3Genres::KCount);
    for (int i = 0; i < ID3Genres::KCount; ++i) {
        QCOMPARE(ID3Genres::Name(i), expected[i]);
    }
    // Indexes outside 0..147, 255 and −1 included, give no name.
    QCOMPARE(ID3Genres::Name(148), QString());
    QCOMPARE(ID3Genres::Name(255), QString());
    QCOMPARE(ID3Genres::Name(-1), QString());
}

void TestID3Tags::untaggedSongGetsBothTags() {
    const QString strPath = NewSong();
    WriteSongTags(strPath, QStringLiteral("Title"), QStringLiteral("Artist"),
                  QStringLiteral("Album"));

    const QByteArray bytes = ReadAll(strPath);
    // Header 3.0, no flags, then exactly three frames of 11 bytes plus their text.
    const int iTagSize = 3 * 11 + 5 + 6 + 5;
    // 49 is below 128, so of the four 7-bit size bytes only the last is non-zero.
    QCOMPARE(bytes.left(10), QByteArray("ID3\x03\x00\x00\x00\x00\x00", 9) + char(iTagSize));
    QCOMPARE(bytes.mid(10, 4), QByteArray("TIT2"));
    // The song grows by the 10-byte header, the 49-byte body and the 128-byte version 1 tag, with
    // no padding.
    QCOMPARE(bytes.size(), FSongBytes.size() + 10 + iTagSize + 128);
    // The audio follows the tag immediately and unchanged.
    QCOMPARE(bytes.mid(10 + iTagSize, FSongBytes.size()), FSongBytes);
    const QByteArray v1 = bytes.right(128);
    QVERIFY(v1.startsWith("TAG"));
    QCOMPARE(v1.mid(93, 34), QByteArray(34, '\0'));  // year, comment, track
    // With no genre set, the genre byte is 255; our reader then gives GenreID 255 and an empty
    // Genre().
    QCOMPARE(static_cast<quint8>(v1[127]), quint8(255));

    const QJsonObject tags = MutagenTags(strPath);
    QCOMPARE(tags[QStringLiteral("version")].toArray(), QJsonArray({2, 3, 0}));
    QCOMPARE(FrameIds(tags), QStringList({"TALB", "TIT2", "TPE1"}));
    QCOMPARE(Frame(tags, "TIT2"), QStringLiteral("Title"));
    QCOMPARE(Frame(tags, "TPE1"), QStringLiteral("Artist"));
    QCOMPARE(Frame(tags, "TALB"), QStringLiteral("Album"));
    QCOMPARE(V1(tags, "TIT2"), QStringLiteral("Title"));
    QCOMPARE(V1(tags, "TPE1"), QStringLiteral("Artist"));
    QCOMPARE(V1(tags, "TALB"), QStringLiteral("Album"));

    // And our own reading agrees.
    TID3v1 tag1;
    QVERIFY(tag1.ReadFromFile(strPath));
    QVERIFY(tag1.Exists());
    QCOMPARE(tag1.VersionID(), quint8(1));
    QCOMPARE(tag1.GenreID(), quint8(255));
    QCOMPARE(tag1.Genre(), QString());
    TID3v2 tag2;
    QVERIFY(tag2.ReadFromFile(strPath));
    QVERIFY(tag2.Exists());
    QCOMPARE(tag2.VersionID(), quint8(3));
    // Size() counts the 10-byte header plus the body: 59.
    QCOMPARE(tag2.Size(), 10 + iTagSize);
    QCOMPARE(tag2.Title(), QStringLiteral("Title"));
}

// encoding is the text encoding byte of the version 2 title frame: 0 when the text fits
// ISO-8859-1, 1 (UTF-16) otherwise. Version 1 holds ISO-8859-1 only, so each other character
// becomes '?', and its texts are cut to 30 characters.
void TestID3Tags::textsRoundTripThroughMutagen_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("v2Title");
    QTest::addColumn<int>("encoding");     // of the version 2 title frame
    QTest::addColumn<QString>("v1Title");  // what version 1 can hold
    QTest::addColumn<QString>("v1Artist");

    QTest::newRow("ASCII") << "Song"
                           << "Band"
                           << "Song" << 0 << "Song"
                           << "Band";
    QTest::newRow("ISO-8859-1 accents")
        << QStringLiteral("Caf\u00e9 No\u00ebl") << QStringLiteral("Bj\u00f6rk")
        << QStringLiteral("Caf\u00e9 No\u00ebl") << 0 << QStringLiteral("Caf\u00e9 No\u00ebl")
        << QStringLiteral("Bj\u00f6rk");
    QTest::newRow("Greek and Japanese")
        << QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1") << QStringLiteral("\u65e5\u672c")
        << QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1") << 1 << "??????"
        << "??";
    // The note is one character outside the 16-bit plane (two UTF-16 units), yet it becomes a
    // single '?' in version 1.
    QTest::newRow("beyond the 16-bit plane")
        << QStringLiteral("Hi \U0001F3B5!") << QStringLiteral("x\u00e9")
        << QStringLiteral("Hi \U0001F3B5!") << 1 << "Hi ?!" << QStringLiteral("x\u00e9");
    QTest::newRow("40 characters: cut to 30 in version 1 only")
        << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD") << "Band"
        << QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD") << 0
        << "0123456789abcdefghijklmnopqrst"
        << "Band";
    // Trailing blanks and controls are dropped from both tags.
    QTest::newRow("trailing blanks and controls go")
        << QStringLiteral("Song \t\n\x01  ") << "Band   "
        << "Song" << 0 << "Song"
        << "Band";
}

void TestID3Tags::textsRoundTripThroughMutagen() {
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, v2Title);
    QFETCH(int, encoding);
    QFETCH(QString, v1Title);
    QFETCH(QString, v1Artist);

    const QString strPath = NewSong();
    WriteSongTags(strPath, title, artist, QStringLiteral("Album"));
    const QJsonObject tags = MutagenTags(strPath);
    QCOMPARE(Frame(tags, "TIT2"), v2Title);
    // The artist is compared with the trimmed input, which covers the row with trailing blanks.
    QCOMPARE(Frame(tags, "TPE1"), artist.trimmed());
    QCOMPARE(tags[QStringLiteral("encodings")][QStringLiteral("TIT2")].toInt(), encoding);
    QCOMPARE(V1(tags, "TIT2"), v1Title);
    QCOMPARE(V1(tags, "TPE1"), v1Artist);

    TID3v2 tag2;
    QVERIFY(tag2.ReadFromFile(strPath));
    QCOMPARE(tag2.Title(), v2Title);
    TID3v1 tag1;
    QVERIFY(tag1.ReadFromFile(strPath));
    QCOMPARE(tag1.Title(), v1Title);
}

// mode picks what KWriteTags writes: a version 1.1 tag alone, or a version 2.3 or 2.4 tag alone.
void TestID3Tags::tagsWrittenByMutagenAreReadAndReplaced_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("version 1.1") << "v1";
    QTest::newRow("version 2.3") << "v23";
    QTest::newRow("version 2.4") << "v24";
}

void TestID3Tags::tagsWrittenByMutagenAreReadAndReplaced() {
    QFETCH(QString, mode);
    const QString strPath = NewSong();
    // KWriteTags leaves another tagger's fields, a described COMM frame and a picture among them.
    QVERIFY(MediaTools::RunPython(QLatin1String(KWriteTags), {strPath, mode}));
    const bool bV1 = mode == QStringLiteral("v1");

    if (bV1) {
        TID3v1 tag;
        QVERIFY(tag.ReadFromFile(strPath));
        QVERIFY(tag.Exists());
        // mutagen's tag carries a track number, and our reader reports it as VersionID 2, where
        // the pipeline's own tag without a track gave 1.
        QCOMPARE(tag.VersionID(), quint8(2));
        QCOMPARE(tag.Title(), QStringLiteral("Old Title ??"));
        QCOMPARE(tag.Artist(), QStringLiteral("Old Artist"));
        QCOMPARE(tag.Album(), QStringLiteral("Old Album"));
        QCOMPARE(tag.Year(), QStringLiteral("1999"));
        QCOMPARE(tag.Comment(), QStringLiteral("The comment \u00fc"));
        QCOMPARE(tag.Track(), quint8(7));
        // "Rock" is stored as genre index 17.
        QCOMPARE(tag.GenreID(), quint8(17));
        QCOMPARE(tag.Genre(), QStringLiteral("Rock"));
    } else {
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(strPath));
        QVERIFY(tag.Exists());
        QCOMPARE(tag.VersionID(), quint8(mode == QStringLiteral("v23") ? 3 : 4));
        QVERIFY(tag.Size() > 10);
        QCOMPARE(tag.Title(), QStringLiteral("Old Title \u0395\u03bb"));
        QCOMPARE(tag.Artist(), QStringLiteral("Old Artist"));
        QCOMPARE(tag.Album(), QStringLiteral("Old Album"));
        QCOMPARE(tag.Year(), QStringLiteral("1999"));
        QCOMPARE(tag.Genre(), QStringLiteral("Rock"));
        QCOMPARE(tag.Comment(), QStringLiteral("The comment \u00fc"));
        QCOMPARE(tag.Track(), quint8(7));
    }

    // The pipeline's rewrite replaces the three texts and must keep everything else of the old
    // tag.
    WriteSongTags(strPath, QStringLiteral("New Title"), QStringLiteral("New Artist"),
                  QStringLiteral("New Album"));
    const QJsonObject tags = MutagenTags(strPath);
    const QByteArray bytes = ReadAll(strPath);
    if (bV1) {
        const QByteArray v1 = bytes.right(128);
        // Byte 125 stays zero and byte 126 keeps track 7, so the version 1.1 layout survives the
        // rewrite.
        QCOMPARE(v1[125], '\0');
        QCOMPARE(v1[126], '\7');
        // The 13-character comment, with ü as one ISO-8859-1 byte, is padded with 15 zeros to the
        // 28-byte field.
        QCOMPARE(v1.mid(97, 28), QByteArray("The comment \xfc") + QByteArray(15, '\0'));
        QCOMPARE(V1(tags, "TIT2"), QStringLiteral("New Title"));
        QCOMPARE(V1(tags, "TRCK"), QStringLiteral("7"));
        QCOMPARE(V1(tags, "TYER"), QStringLiteral("1999"));
        QCOMPARE(V1(tags, "TCON"), QStringLiteral("Rock"));
        // The song had no version 2 tag: the new one holds the three texts only.
        QCOMPARE(FrameIds(tags), QStringList({"TALB", "TIT2", "TPE1"}));
    } else {
        // The old tag is gone; the new one is 2.3 with the kept fields, in front of the audio.
        QCOMPARE(tags[QStringLiteral("version")].toArray(), QJsonArray({2, 3, 0}));
        // Whether the old tag was 2.3 or 2.4, the year ends up in TYER, and the track reads "7"
        // from the old "7/12".
        QCOMPARE(FrameIds(tags),
                 QStringList({"COMM", "TALB", "TCON", "TIT2", "TPE1", "TRCK", "TYER"}));
        // The described comment and the picture of the other tagger are still there.
        QVERIFY(
            tags[QStringLiteral("keys")].toArray().contains(QStringLiteral("COMM:iTunNORM:eng")));
        // A single picture: the old tag's APIC.
        QCOMPARE(tags[QStringLiteral("pictures")].toArray().size(), 1);
        QCOMPARE(Frame(tags, "TIT2"), QStringLiteral("New Title"));
        QCOMPARE(Frame(tags, "TPE1"), QStringLiteral("New Artist"));
        QCOMPARE(Frame(tags, "TRCK"), QStringLiteral("7"));
        QCOMPARE(Frame(tags, "TYER"), QStringLiteral("1999"));
        QCOMPARE(Frame(tags, "TCON"), QStringLiteral("Rock"));
        QCOMPARE(Frame(tags, "COMM"), QStringLiteral("The comment \u00fc"));
        TID3v2 tag;
        QVERIFY(tag.ReadFromFile(strPath));
        // Size() of the rewritten tag is exactly where the unchanged audio starts.
        QCOMPARE(bytes.mid(tag.Size(), FSongBytes.size()), FSongBytes);
    }
}

// Another tagger's frames come back unchanged in content after our rewrite, from either version,
// and a text that starts with U+FEFF keeps it, in every encoding.
void TestID3Tags::framesOfOthersSurviveRewrite_data() {
    // encoding is what KWriteForeignTags uses for the texts that start with U+FEFF: 1 in 2.3, and
    // 2 or 3 in 2.4.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("encoding");
    QTest::newRow("2.3, UTF-16") << "v23" << 1;
    QTest::newRow("2.4, UTF-16 big-endian") << "v24" << 2;
    QTest::newRow("2.4, UTF-8") << "v24" << 3;
}

void TestID3Tags::framesOfOthersSurviveRewrite() {
    QFETCH(QString, mode);
    QFETCH(int, encoding);
    const QString strPath = NewSong();
    // After mutagen saves, the script inserts the unknown "XHVX" frame right after the header and
    // grows the tag size to match.
    QVERIFY(MediaTools::RunPython(QLatin1String(KWriteForeignTags),
                                  {strPath, mode, QString::number(encoding)}));
    const QJsonObject before = MutagenTags(strPath);
    QCOMPARE(Frame(before, "TPE1"), QStringLiteral("\uFEFFArtist"));
    // mutagen's listing of every frame before the rewrite, to compare with afterwards.
    QString strBefore = FrameTexts(strPath);

    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    QCOMPARE(tag.Artist(), QStringLiteral("\uFEFFArtist"));
    QCOMPARE(tag.Comment(), QStringLiteral("The user\u2019s comment"));
    // Only the title changes, and it is over 30 characters, which version 2 keeps whole.
    tag.SetTitle(QStringLiteral("A title well beyond the thirty characters of version 1"));
    QVERIFY(tag.SaveToFile(strPath));

    const QJsonObject after = MutagenTags(strPath);
    // Even a 2.4 tag is written back as 2.3.
    QCOMPARE(after[QStringLiteral("version")].toArray(), QJsonArray({2, 3, 0}));
    QCOMPARE(Frame(after, "TIT2"),
             QStringLiteral("A title well beyond the thirty characters of version 1"));
    QCOMPARE(Frame(after, "TPE1"), QStringLiteral("\uFEFFArtist"));
    QCOMPARE(Frame(after, "TPE2"), QStringLiteral("\uFEFFBand \u0395\u03bb"));
    // Every frame is there once, the user's comment included; nothing was added.
    QCOMPARE(after[QStringLiteral("keys")], before[QStringLiteral("keys")]);
    QCOMPARE(after[QStringLiteral("pictures")], before[QStringLiteral("pictures")]);
    QCOMPARE(after[QStringLiteral("pictures")].toArray().size(), 2);
    // The frame no tagger knows is carried byte for byte.
    QVERIFY(tag.ReadFromFile(strPath));
    // Unknown frames are kept as raw content in OtherFrames and are written back as they were.
    const auto& frames = tag.OtherFrames();
    const auto unknown = std::find_if(frames.begin(), frames.end(),
                                      [](const TID3v2::TFrame& f) { return f.Id == "XHVX"; });
    QVERIFY(unknown != frames.end());
    QCOMPARE(unknown->Content, QByteArray("\x07unknown"));
    QCOMPARE(tag.Artist(), QStringLiteral("\uFEFFArtist"));

    // And mutagen reads every kept frame as it read it before.
    QCOMPARE(FrameTexts(strPath).remove(QStringLiteral("A title well beyond the thirty characters "
                                                       "of version 1")),
             strBefore.remove(QStringLiteral("Old Title")));
}

// Comments under a description are other taggers' (players keep loudness and ratings there, some
// with no text at all): a rewrite keeps each as it was, language and description included, and
// the user's comment is only the one without a description.
void TestID3Tags::describedCommentsStayExactly_data() {
    // comments is Python source for a list, pasted into the script below, and userComment is what
    // Comment() must return.
    QTest::addColumn<QString>("comments");  // Python: a list of mutagen's COMM frames
    // With a described comment without text, put in by hand: mutagen neither writes nor reads
    // one, so it is looked for by its bytes.
    QTest::addColumn<bool>("emptyDescribed");
    QTest::addColumn<QString>("userComment");
    // Only the empty described frame, so there is no user comment.
    QTest::newRow("only an empty described one") << "[]" << true << "";
    QTest::newRow("only described ones, another language")
        << R"([COMM(encoding=1, lang="deu", desc="Bewertung", text="5 \u2605"),
              COMM(encoding=0, lang="eng", desc="iTunNORM", text=" 0000021C")])"
        << false << "";
    QTest::newRow("described ones around the user's")
        << R"([COMM(encoding=0, lang="eng", desc="", text="Mine"),
              COMM(encoding=1, lang="fra", desc="Note", text="\u00e0 garder")])"
        << true << "Mine";
}

void TestID3Tags::describedCommentsStayExactly() {
    QFETCH(QString, comments);
    QFETCH(bool, emptyDescribed);
    QFETCH(QString, userComment);
    // A described comment without text, given as raw frame bytes; mutagen cannot write it, so it
    // is spliced into the file after saving.
    const QByteArray emptyFrame("COMM\x00\x00\x00\x0d\x00\x00\x00engiTunPGAP\x00", 23);
    const QString strPath = NewSong();
    // The script saves a 2.3 tag with no padding, so the tag body holds frames only.
    QVERIFY(MediaTools::RunPython(
        QStringLiteral("import sys\nfrom mutagen.id3 import ID3, TIT2, COMM\n"
                       "tags = ID3()\ntags.add(TIT2(encoding=0, text='Old Title'))\n"
                       "for frame in %1:\n    tags.add(frame)\n"
                       "tags.save(sys.argv[1], v1=0, v2_version=3, padding=lambda info: 0)\n")
            .arg(comments),
        {strPath}));
    if (emptyDescribed) {
        QByteArray bytes = ReadAll(strPath);
        // The tag size in bytes 6..9 holds 7 bits per byte. It is read, grown by the frame's 23
        // bytes and written back the same way, and the frame then goes right after the 10-byte
        // header.
        const int iSize = ((bytes[6] & 0x7F) << 21) | ((bytes[7] & 0x7F) << 14) |
                          ((bytes[8] & 0x7F) << 7) | (bytes[9] & 0x7F);
        const int iNewSize = iSize + int(emptyFrame.size());
        bytes[6] = char((iNewSize >> 21) & 0x7F);
        bytes[7] = char((iNewSize >> 14) & 0x7F);
        bytes[8] = char((iNewSize >> 7) & 0x7F);
        bytes[9] = char(iNewSize & 0x7F);
        bytes.insert(10, emptyFrame);
        QVERIFY(WriteBytes(strPath, bytes));
    }
    // Taken after the extra frame is in place, so it is the listing that the rewrite must
    // reproduce.
    const QString strBefore = FrameTexts(strPath);

    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    // Comment() gives only the comment without a description, and is empty when there is none.
    QCOMPARE(tag.Comment(), userComment);
    tag.SetTitle(QStringLiteral("New Title"));
    QVERIFY(tag.SaveToFile(strPath));
    // With the title swapped back, mutagen's listing must be exactly the earlier one: languages,
    // descriptions and texts all kept.
    QCOMPARE(FrameTexts(strPath).replace(QStringLiteral("New Title"), QStringLiteral("Old Title")),
             strBefore);
    // The empty described frame, which mutagen cannot show, is checked by its bytes.
    QCOMPARE(ReadAll(strPath).contains(emptyFrame), emptyDescribed);
}

void TestID3Tags::frontCoverIsAcceptedByItsBytes() {
    const QString strPng = FDir.filePath(QStringLiteral("cover.png"));
    const QString strJpeg = FDir.filePath(QStringLiteral("cover.jpg"));
    // ffmpeg writes a single 24 × 24 still image; the file extension picks PNG here and JPEG
    // below.
    QVERIFY(MediaTools::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("color=c=teal:s=24x24"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), strPng}));
    QVERIFY(MediaTools::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("color=c=red:s=24x24"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), strJpeg}));
    const QByteArray png = ReadAll(strPng);
    const QByteArray jpeg = ReadAll(strJpeg);

    TID3v2 tag;
    // A GIF, HTML, nothing at all and a bare PNG signature without the rest are all refused.
    for (const QByteArray& bad :
         {QByteArray("GIF89a\x01\x00\x01\x00"), QByteArray("<html>not a picture</html>"),
          QByteArray(), QByteArray("\x89PNG")}) {
        QVERIFY(!tag.SetFrontCover(bad));
    }
    QCOMPARE(TID3v2::PictureMime(jpeg), QStringLiteral("image/jpeg"));
    QVERIFY(tag.SetFrontCover(jpeg));
    QVERIFY(tag.SetFrontCover(png));
    // A refused picture leaves the PNG accepted just before as the cover.
    QVERIFY(!tag.SetFrontCover("BM not a bitmap we take"));  // the accepted one stays

    // Into a song that has another tagger's front and back covers: ours replaces the front one.
    const QString strPath = NewSong();
    // This song has another tagger's PNG front cover (type 3) and JPEG back cover (type 4).
    QVERIFY(MediaTools::RunPython(QLatin1String(KWriteForeignTags), {strPath, "v23", "1"}));
    QVERIFY(tag.ReadFromFile(strPath));
    // Reading replaces the tag's contents, so the cover is set after the read; the front cover is
    // replaced and the back cover must stay.
    QVERIFY(tag.SetFrontCover(png));
    QVERIFY(tag.SaveToFile(strPath));
    const QJsonArray pictures = MutagenTags(strPath)[QStringLiteral("pictures")].toArray();
    QCOMPARE(pictures.size(), 2);
    QJsonObject front;
    for (const QJsonValue& picture : pictures) {
        if (picture[QStringLiteral("type")].toInt() == 3) {
            front = picture.toObject();
        } else {
            QCOMPARE(picture[QStringLiteral("type")].toInt(), 4);
        }
    }
    QCOMPARE(front[QStringLiteral("mime")].toString(), QStringLiteral("image/png"));
    // The stored front cover is the PNG byte for byte, with the MIME type taken from its bytes.
    QCOMPARE(QByteArray::fromHex(front[QStringLiteral("data")].toString().toLatin1()), png);
}

// A genre text may start with a bracketed index into the genre list. Alone, the index gives the
// list's name; followed by text, the text wins. "((" stands for a literal '(', and an index
// outside the list gives nothing.
void TestID3Tags::genreTexts_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("name") << "Synthpop"
                          << "Synthpop";
    QTest::newRow("number only") << "(17)"
                                 << "Rock";
    QTest::newRow("number and name") << "(17)Rock & Roll"
                                     << "Rock & Roll";
    QTest::newRow("brackets inside a name") << "Rock (Classic)"
                                            << "Rock (Classic)";
    QTest::newRow("escaped bracket") << "((Bracketed)"
                                     << "(Bracketed)";
    QTest::newRow("number outside the list") << "(200)"
                                             << "";
    QTest::newRow("escaped reference") << "((17)Rock"
                                       << "(17)Rock";
}

void TestID3Tags::genreTexts() {
    QFETCH(QString, written);
    const QString strPath = NewSong();
    TID3v2 tag;
    // No ReadFromFile first, so the tag holds this genre only.
    tag.SetGenre(written);
    QVERIFY(tag.SaveToFile(strPath));
    QVERIFY(tag.ReadFromFile(strPath));
    // QTEST compares with the row's "read" column.
    QTEST(tag.Genre(), "read");
    // Rewriting the tag as read, as the pipeline does with its new title, keeps the genre.
    tag.SetTitle(QStringLiteral("New"));
    QVERIFY(tag.SaveToFile(strPath));
    QVERIFY(tag.ReadFromFile(strPath));
    QTEST(tag.Genre(), "read");
}

void TestID3Tags::savingTwiceLeavesOneTagOfEach() {
    const QString strPath = NewSong();
    WriteSongTags(strPath, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    const QByteArray first = ReadAll(strPath);
    WriteSongTags(strPath, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
    // A second identical run gives the same bytes, because it replaces both tags instead of adding
    // more.
    QCOMPARE(ReadAll(strPath), first);
    QCOMPARE(first.count("TAG"), 1);
    QCOMPARE(first.count("ID3"), 1);
}

void TestID3Tags::removingTags() {
    const QString strPath = NewSong();
    TID3v1 v1;
    TID3v2 v2;
    QVERIFY(v1.RemoveFromFile(strPath));   // nothing to remove
    QVERIFY(!v2.RemoveFromFile(strPath));  // no version 2 tag
    QCOMPARE(ReadAll(strPath), FSongBytes);
    // The empty artist writes no TPE1 frame.
    WriteSongTags(strPath, QStringLiteral("A"), QStringLiteral(""), QStringLiteral("C"));
    QVERIFY(v2.ReadFromFile(strPath));
    // "A" and "C" each take 10 header bytes, 1 encoding byte and 1 character: 10 + 2 × 12 = 34.
    QCOMPARE(v2.Size(), 10 + 2 * 12);  // an empty artist writes no frame
    QVERIFY(v1.RemoveFromFile(strPath));
    QVERIFY(v2.RemoveFromFile(strPath));
    // Removing both tags gives back the original bytes exactly.
    QCOMPARE(ReadAll(strPath), FSongBytes);
}

void TestID3Tags::unreadableAndOddFiles() {
    const QString strMissing = FDir.filePath(QStringLiteral("missing.mp3"));
    TID3v1 v1;
    TID3v2 v2;
    // A missing file fails every read and save, and no save creates it.
    QVERIFY(!v1.ReadFromFile(strMissing));
    QVERIFY(!v2.ReadFromFile(strMissing));
    QVERIFY(!v1.SaveToFile(strMissing));
    QVERIFY(!v2.SaveToFile(strMissing));
    QVERIFY(!QFile::exists(strMissing));

    // Too short for a version 1 tag: nothing is written.
    const QString strShort = FDir.filePath(QStringLiteral("short.mp3"));
    QVERIFY(WriteBytes(strShort, QByteArray(100, 'x')));
    // 100 bytes is shorter than the 128 of a version 1 tag.
    QVERIFY(!v1.ReadFromFile(strShort));
    QVERIFY(!v1.SaveToFile(strShort));
    QCOMPARE(ReadAll(strShort), QByteArray(100, 'x'));
    // Four bytes are fewer than the 10-byte version 2 header.
    QVERIFY(WriteBytes(strShort, QByteArray("ID3\x03", 4)));
    QVERIFY(!v2.ReadFromFile(strShort));

    // A version 2 tag claiming more than the file holds: no frames read, nothing skipped.
    const QString strLying = NewSong();
    // The header's size claims more than the file holds; after it comes a well-formed 14-byte TIT2
    // frame that must not be read.
    QByteArray lying(
        "ID3\x03\x00\x00\x7f\x7f\x7f\x7f"
        "TIT2\x00\x00\x00\x04\x00\x00\x00Old",
        24);
    QVERIFY(WriteBytes(strLying, lying + FSongBytes));
    QVERIFY(v2.ReadFromFile(strLying));
    QVERIFY(v2.Exists());
    // An untrusted size reads as 0: the tag exists but nothing is taken from it.
    QCOMPARE(v2.Size(), 0);
    QCOMPARE(v2.Title(), QString());
    v2.SetTitle(QStringLiteral("New"));
    QVERIFY(v2.SaveToFile(strLying));
    const QByteArray bytes = ReadAll(strLying);
    // The new tag is the 10-byte header plus the 14-byte "New" frame (10 + 1 + 3). Every old byte
    // follows it, the lying header included.
    QCOMPARE(bytes.mid(10 + 14), lying + FSongBytes);
}

// A version 2 size that reaches into the version 1 tag at the end is no size to trust either: the
// rewrite keeps every byte after the header, audio and version 1 tag whole.
void TestID3Tags::versionTwoSizeIntoVersionOneTagCutsNothing() {
    const QString strPath = NewSong();
    WriteSongTags(strPath, QStringLiteral("Kept"), QStringLiteral("Kept"), QStringLiteral("Kept"));
    TID3v2 remover;
    // Removing version 2 leaves the audio followed by the version 1 tag.
    QVERIFY(remover.RemoveFromFile(strPath));
    const QByteArray song = ReadAll(strPath);
    QCOMPARE(song.right(128).left(3), QByteArray("TAG"));
    // The frames, then a size that ends 64 bytes into the version 1 tag.
    const QByteArray frames("TIT2\x00\x00\x00\x04\x00\x00\x00Old", 14);
    // The body covers the frames and the song minus its last 64 bytes, so it ends 64 bytes into
    // the 128-byte version 1 tag.
    const qint64 iBody = frames.size() + song.size() - 64;
    QByteArray header("ID3\x03\x00\x00", 6);
    // A syncsafe size: 7 bits per byte, highest bits first.
    for (const int shift : {21, 14, 7, 0}) {
        header += char((iBody >> shift) & 0x7F);
    }
    const QByteArray old = header + frames + song;
    QVERIFY(WriteBytes(strPath, old));

    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    // Such a size is distrusted like the oversized one, so Size() is 0.
    QCOMPARE(tag.Size(), 0);
    tag.SetTitle(QStringLiteral("New"));
    QVERIFY(tag.SaveToFile(strPath));
    const QByteArray after = ReadAll(strPath);
    // The whole old file, its header and version 1 tag included, follows the new tag.
    QVERIFY(after.endsWith(old));
    TID3v1 v1;
    QVERIFY(v1.ReadFromFile(strPath));
    QCOMPARE(v1.Title(), QStringLiteral("Kept"));
}

void TestID3Tags::failedRewriteLeavesSongIntact() {
    const QString strPath = NewSong();
    WriteSongTags(strPath, QStringLiteral("Kept"), QStringLiteral("Kept"), QStringLiteral("Kept"));
    const QByteArray before = ReadAll(strPath);

    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    tag.SetTitle(QStringLiteral("Changed"));
    bool bSaved = false;
    {
        // The limit is scoped to this block, so the rereads below run without it.
        TFileSizeLimit limit(before.size() / 2);  // the disk fills up while copying
        bSaved = tag.SaveToFile(strPath);
    }
    QVERIFY(!bSaved);
    // The failed save left the original bytes in place.
    QCOMPARE(ReadAll(strPath), before);
    QCOMPARE(QDir(QFileInfo(strPath).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("song.mp3")});  // no temporary left behind
    QVERIFY(tag.ReadFromFile(strPath));
    QCOMPARE(tag.Title(), QStringLiteral("Kept"));
}

// Whatever the user keeps beside the song, under any name, is not the rewrite's to touch.
void TestID3Tags::rewriteLeavesTheUsersFilesAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file named as the song plus ~") << "file";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("a link of that name") << "link";
}

void TestID3Tags::rewriteLeavesTheUsersFilesAlone() {
    QFETCH(QString, kind);
    const QString strPath = NewSong();
    // "song.mp3~", which exists before the rewrite as a file, a folder or a link to another file.
    const QString strOwn = strPath + u'~';
    const QString strElsewhere = FDir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(WriteBytes(strElsewhere, "untouched"));
    if (kind == QStringLiteral("file")) {
        QVERIFY(WriteBytes(strOwn, "the user's own"));
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(strOwn));
    } else {
        // A link to strElsewhere, whose content must also stay untouched.
        QVERIFY(QFile::link(strElsewhere, strOwn));
    }

    WriteSongTags(strPath, QStringLiteral("Changed"), QStringLiteral("A"), QStringLiteral("B"));
    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    QCOMPARE(tag.Title(), QStringLiteral("Changed"));
    QCOMPARE(ReadAll(strElsewhere), QByteArray("untouched"));
    if (kind == QStringLiteral("file")) {
        QCOMPARE(ReadAll(strOwn), QByteArray("the user's own"));
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QFileInfo(strOwn).isDir());
    } else {
        QVERIFY(QFileInfo(strOwn).isSymLink());
    }
    // Afterwards the folder holds only the song and the user's entry, hidden and system entries
    // included.
    QCOMPARE(QDir(QFileInfo(strPath).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("song.mp3"), QStringLiteral("song.mp3~")}));
}

void TestID3Tags::rewriteKeepsModeAndFollowsLinks() {
    const QString strPath = NewSong();
    // Mode 0640 is set so the check at the end can see that the rewrite kept it.
    QVERIFY(::chmod(QFile::encodeName(strPath).constData(), 0640) == 0);
    const QString strLink = QFileInfo(strPath).path() + QStringLiteral("/link.mp3");
    QVERIFY(QFile::link(strPath, strLink));

    // The tags are written through the link.
    WriteSongTags(strLink, QStringLiteral("Via link"), QStringLiteral("A"), QStringLiteral("B"));
    // The link is still a link, so the rewrite changed the target's content and did not replace
    // the link.
    QVERIFY(QFileInfo(strLink).isSymLink());
    TID3v2 tag;
    QVERIFY(tag.ReadFromFile(strPath));
    QCOMPARE(tag.Title(), QStringLiteral("Via link"));
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(strPath).constData(), &info) == 0);
    // The target keeps mode 0640 after the rewrite.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
}

QTEST_GUILESS_MAIN(TestID3Tags)
#include "tst_ID3Tags.moc"
