#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "CliFixture.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "framework/KrIniFile.h"
#include "framework/KrUtils.h"

using TResult = TCliFixture::TResult;

// The command-line program against the sample catalogue service, both as real processes.
class TestCliEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void searchPrintsTheResultTable();
    void searchAlignsWideCharacters();
    void searchJson_data();
    void searchJson();
    void listJson();
    void getDownloadsConvertsAndTags();
    // Looks beside the songs that the tests before it queued.
    void queueHolderRemovesWhatAKilledRunLeft();
    void getByIdAsksTheServiceForTheTitle();
    void getTagsWhatTheServiceKnowsWithACover();
    void titlesReachTheTerminalAsVisibleText();
    void usageErrors_data();
    void usageErrors();
    void everyHelpNamesItsCommand();
    void fullDiskKeepsTheSettingsAndFails();
    void untaggableSongFails();
    void refusesWhileTheDesktopProgramHoldsTheQueue();

private:
    TResult Cli(const QStringList& args, int iTimeoutMs = 120000) {
        return FFixture.Cli(args, iTimeoutMs);
    }

    TCliFixture FFixture;
    const TTestSandbox& FSandbox = FFixture.Sandbox();
};

void TestCliEndToEnd::initTestCase() {
    QVERIFY(FFixture.Start());
}

void TestCliEndToEnd::searchPrintsTheResultTable() {
    const TResult result = Cli({"search", "night"});
    QCOMPARE(result.ExitCode, 0);
    QVERIFY2(result.Out.contains("Electric Night"), qPrintable(result.Out));
    QVERIFY(result.Out.contains("00:38"));
    QVERIFY(result.Out.startsWith("No."));
    const TResult none = Cli({"search", "zzzznothing"});
    QCOMPARE(none.ExitCode, 1);
    QCOMPARE(none.Err.count(u'\n'), 1);  // one line saying why
}

// The columns after the titles start at the same terminal column on every row, wide (East Asian)
// characters before them included.
void TestCliEndToEnd::searchAlignsWideCharacters() {
    const TResult result = Cli({"search", "night"});
    QCOMPARE(result.ExitCode, 0);
    QVERIFY2(result.Out.contains(u"東京 Night Drive"), qPrintable(result.Out));
    const auto columns = [](const QString& text) {
        int width = 0;
        for (const QChar c : text) {
            width += c.unicode() >= 0x2E80 && c.unicode() <= 0x9FFF ? 2 : 1;
        }
        return width;
    };
    QSet<int> lengthColumns;
    for (const QString& line : result.Out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(QRegularExpression("  \\d\\d:\\d\\d  "));
        if (at >= 0) {
            lengthColumns.insert(columns(line.left(at)));
        }
    }
    QCOMPARE(lengthColumns.size(), 1);
}

// Parses a whole standard output as one JSON array; a null array when it is anything else.
static QJsonArray JsonArray(const TResult& result) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.Out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qWarning("Not a JSON array: %s", qPrintable(result.Out + result.Err));
        return {};
    }
    return document.array();
}

void TestCliEndToEnd::searchJson_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("title");  // of the first song; empty: no songs
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("artist");
    QTest::newRow("markup characters as plain text")
        << "love gravity"
        << "Love & Gravity" << 35 << QString::fromUtf8("Amélie Roche");
    QTest::newRow("quotes") << "real ones"
                            << "The \"Real\" Ones" << 27 << "Lyric Lab";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("東京")
                                  << QString::fromUtf8("東京 Night Drive") << 36 << "Yume Circuit";
    QTest::newRow("nothing found is an empty array") << "zzzznothing"
                                                     << "" << 0 << "";
}

// Every song as an object a script can read: numbers as numbers, titles as the page shows them.
void TestCliEndToEnd::searchJson() {
    QFETCH(QString, keyword);
    QFETCH(QString, title);
    QFETCH(int, duration);
    QFETCH(QString, artist);
    const TResult result = Cli({"search", keyword, "--json"});
    QCOMPARE(result.ExitCode, 0);
    QVERIFY(result.Err.isEmpty());
    const QJsonArray songs = JsonArray(result);
    if (title.isEmpty()) {
        QCOMPARE(result.Out.trimmed(), QStringLiteral("[\n]"));
        return;
    }
    QVERIFY(!songs.isEmpty());
    const QJsonObject first = songs.first().toObject();
    QCOMPARE(first.value("title").toString(), title);
    QCOMPARE(first.value("duration"), QJsonValue(duration));
    QVERIFY(!first.value("id").toString().isEmpty());
    QCOMPARE(first.value("artist").toString(), artist);
    for (const QJsonValue& song : songs) {
        QVERIFY2(song.toObject().value("popularity").isDouble(),
                 QJsonDocument(song.toObject()).toJson().constData());
        QCOMPARE(song.toObject().keys(),
                 (QStringList{"artist", "duration", "id", "popularity", "title"}));
    }
}

// The queue as scripts read it: a state word in every language, the target file, the progress;
// a title with control characters, C1 ones (CSI, NEL) among them, comes out escaped, never raw.
void TestCliEndToEnd::listJson() {
    const QString hostile = QString::fromUtf16(u"Evil\x1b]0;owned\x07 \u009b2J\u0085\u007f Song");
    FFixture.WriteQueue({{TCliFixture::SongId(1), "Waiting", FSandbox.Root() + "a.mp3", 1},
                         {TCliFixture::SongId(2), hostile, FSandbox.Root() + "b.mp3", 5}});
    const TResult result = Cli({"list", "--json"});
    QCOMPARE(result.ExitCode, 0);
    for (const char16_t control : {u'\x1b', u'\x07', u'\x7f', u'\u0085', u'\u009b'}) {
        QVERIFY2(!result.Out.contains(QChar(control)), qPrintable(result.Out));
    }
    QVERIFY2(result.Out.contains(QStringLiteral(R"(\u009b2J\u0085\u007f)")),
             qPrintable(result.Out));
    const QJsonArray tasks = JsonArray(result);
    QCOMPARE(tasks.size(), 2);
    const QList<QStringList> expected{{"Waiting", "ready", FSandbox.Root() + "a.mp3", "0"},
                                      {hostile, "finished", FSandbox.Root() + "b.mp3", "100"}};
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const QJsonObject task = tasks[i].toObject();
        QCOMPARE((QStringList{task.value("title").toString(), task.value("state").toString(),
                              task.value("file").toString(),
                              QString::number(task.value("percent").toInt(-1))}),
                 expected[i]);
    }
    FFixture.WriteQueue({});
    QCOMPARE(JsonArray(Cli({"list", "--json"})), QJsonArray());
}

void TestCliEndToEnd::getDownloadsConvertsAndTags() {
    const QString music = FSandbox.Root() + "music";
    const TResult result =
        Cli({"get", "--search", "electric night", "--pick", "1", "--bitrate", "128", "--to", music,
             "--artist", "Northbound", "--album", "Midnight Sessions"});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    const QRegularExpressionMatch saved =
        QRegularExpression("Saved: (.+\\.mp3)\\n?$").match(result.Out);
    QVERIFY2(saved.hasMatch(), qPrintable(result.Out));
    const QString mp3 = saved.captured(1);
    QCOMPARE(mp3, music + "/Northbound-Electric Night.mp3");
    QVERIFY(QFile::exists(mp3));

    QProcess probe;
    // The audio stream; the cover picture shows as a stream of its own.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                            "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", mp3});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QStringLiteral("mp3,44100,2"));
    QProcess tags;
    tags.start("/usr/bin/python3", {"-c",
                                    "import sys, mutagen.id3 as m\nt = m.ID3(sys.argv[1])\n"
                                    "print(t['TIT2'], t['TPE1'], t['TALB'], sep='|')",
                                    mp3});
    QVERIFY(tags.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(tags.readAllStandardOutput()).trimmed(),
             QStringLiteral("Electric Night|Northbound|Midnight Sessions"));

    // The saved queue holds the finished task, and the list shows it.
    TKrIniFile queue;
    QVERIFY(queue.LoadFromFile(FSandbox.UserDataHome() + "Halvex/downloadlist.sav"));
    bool bFinished = false;
    for (const QString& section : queue.Sections()) {
        bFinished |= queue.ReadString(section, "State") == "5" &&
                     queue.ReadString(section, "Comment").contains("Northbound-Electric Night.mp3");
    }
    QVERIFY2(bFinished, qPrintable(queue.ToString()));
    const TResult list = Cli({"list"});
    QCOMPARE(list.ExitCode, 0);
    QVERIFY(list.Out.contains("Finished"));
    QVERIFY(list.Out.contains(mp3));

    // The same song again goes to a new file, numbered in front.
    const TResult again = Cli({"get", "--search", "electric night", "--pick", "1", "--to", music,
                               "--artist", "Northbound"});
    QVERIFY2(again.ExitCode == 0, qPrintable(again.Out + again.Err));
    QVERIFY(again.Out.contains(music + "/(1)Northbound-Electric Night.mp3"));

    // Asked to skip a song that is there, it leaves the folder as it is.
    const QStringList before = QDir(music).entryList(QDir::Files);
    const TResult skipped = Cli({"get", "--search", "electric night", "--pick", "1", "--to", music,
                                 "--artist", "Northbound", "--if-exists", "skip"});
    QVERIFY2(skipped.ExitCode == 0, qPrintable(skipped.Out + skipped.Err));
    QVERIFY2(skipped.Out.contains("Already in the folder, not downloaded again: " + mp3),
             qPrintable(skipped.Out));
    QCOMPARE(QDir(music).entryList(QDir::Files), before);
}

// With only the video's identifier, title and length come from the service, as a click on the
// song's row has them.
void TestCliEndToEnd::getByIdAsksTheServiceForTheTitle() {
    const QString music = FSandbox.Root() + "byid/";
    const TResult result = Cli({"get", "--id", TCliFixture::SongId(11), "--to", music});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    // The service's artist and album come with the title.
    QVERIFY2(result.Out.contains("Saved: " + music + "Northbound-Electric Night.mp3"),
             qPrintable(result.Out));
    QCOMPARE(TCliFixture::Tags({music + "Northbound-Electric Night.mp3"}).trimmed(),
             QStringLiteral("Electric Night|Northbound|Midnight Sessions"));
    const QStringList rows = Cli({"list"}).Out.split(u'\n');
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& line) {
        return line.contains(music + "Northbound-Electric Night.mp3");
    });
    QVERIFY(row != rows.end());
    QVERIFY2(row->contains("00:38"), qPrintable(*row));
}

// With no tag options, a song lands tagged with what the service knows: artist, the whole title
// (beyond the 30 characters of version 1), album, and its picture as the front cover.
void TestCliEndToEnd::getTagsWhatTheServiceKnowsWithACover() {
    const QString music = FSandbox.Root() + "covers";
    const QString title = "Desert Caravan (Extended Dune Mix, Part Two)";
    const TResult result = Cli({"get", "--search", "caravan", "--pick", "1", "--to", music});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    QVERIFY2(result.Out.contains("Title: " + title + "\n"), qPrintable(result.Out));
    QVERIFY(result.Out.contains("Artist: Oud Collective\n"));
    QVERIFY(result.Out.contains("Album: Sand & Stars\n"));
    QVERIFY(result.Out.contains(
        "Cover picture: " + FFixture.ServiceURL("picture/" + TCliFixture::SongId(42) + ".png")));
    const QString mp3 = music + "/Oud Collective-" + title + ".mp3";
    QVERIFY2(result.Out.contains("Saved: " + mp3), qPrintable(result.Out));

    const QString picture = FSandbox.Root() + "cover-out";
    QProcess tags;
    tags.start(
        "/usr/bin/python3",
        {"-c",
         "import sys, mutagen.id3 as m\n"
         "t = m.ID3(sys.argv[1], load_v1=False)\n"
         "pics = t.getall('APIC')\n"
         "open(sys.argv[2], 'wb').write(pics[0].data)\n"
         "v1 = m.ParseID3v1(open(sys.argv[1], 'rb').read()[-128:])\n"
         "print(t['TIT2'], t['TPE1'], t['TALB'], len(pics), int(pics[0].type), pics[0].mime,\n"
         "      v1['TIT2'], v1['TPE1'], sep='|')",
         mp3, picture});
    QVERIFY(tags.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(tags.readAllStandardOutput()).trimmed(),
             title + "|Oud Collective|Sand & Stars|1|3|image/png|" + title.left(30).trimmed() +
                 "|Oud Collective");
    // ffprobe decodes the embedded picture as one.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                            "csv=p=0", picture});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QStringLiteral("png,240,240"));
}

// Control characters in a title from the service are shown, not obeyed by the terminal: in the
// progress lines and in the list.
void TestCliEndToEnd::titlesReachTheTerminalAsVisibleText() {
    const QString hostile = QString::fromUtf16(u"Evil\x1b]0;owned\x07\x1b[2J Song \u202E3pm.exe");
    const QString shown = "Evil\\x1B]0;owned\\x07\\x1B[2J Song \\u202E3pm.exe";
    FFixture.WriteQueue({{TCliFixture::SongId(47), hostile, FSandbox.Root() + "hostile.mp3"}});
    const TResult resume = Cli({"resume"});
    QVERIFY2(resume.ExitCode == 0, qPrintable(resume.Out + resume.Err));
    const TResult list = Cli({"list"});
    QCOMPARE(list.ExitCode, 0);
    for (const QString& out : {resume.Out, list.Out}) {
        QVERIFY2(out.contains(shown), qPrintable(out));
        QVERIFY(!out.contains(u'\x1b') && !out.contains(u'\x07') && !out.contains(u'\u202e'));
    }
}

void TestCliEndToEnd::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("unknown command") << QStringList{"fly"} << 2;
    QTest::newRow("get without a song") << QStringList{"get"} << 2;
    QTest::newRow("get with a bad bit rate")
        << QStringList{"get", "--id", "x", "--bitrate", "100"} << 2;
    QTest::newRow("pick beyond the page")
        << QStringList{"get", "--search", "night", "--pick", "99"} << 1;
    QTest::newRow("unknown option") << QStringList{"search", "--bogus", "x"} << 2;
    QTest::newRow("if-exists answer unknown")
        << QStringList{"get", "--id", "x", "--if-exists", "replace-all"} << 2;
    // As the download dialog refuses it: the name would be the hidden file ".mp3".
    QTest::newRow("title leaves no file name")
        << QStringList{"get", "--id", "x", "--title", "???"} << 2;
}

void TestCliEndToEnd::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const TResult result = Cli(args);
    QCOMPARE(result.ExitCode, exitCode);
    QVERIFY(!result.Err.isEmpty());
}

void TestCliEndToEnd::everyHelpNamesItsCommand() {
    for (const QString& command : QStringList{"search", "get", "list", "resume"}) {
        const TResult help = Cli({command, "--help"});
        QCOMPARE(help.ExitCode, 0);
        QVERIFY2(help.Out.startsWith("Usage: halvex-cli " + command + " [options]"),
                 qPrintable(help.Out));
        QVERIFY(help.Out.contains("--help"));
    }
}

// Temporaries of the settings, the queue file and a tag rewrite, as a kill leaves them.
void TestCliEndToEnd::queueHolderRemovesWhatAKilledRunLeft() {
    const QString user = FSandbox.UserDataHome() + "Halvex/";
    const QStringList leftovers{user + "setting.dat.Ab12Cd", user + "downloadlist.sav.Xy34Zw",
                                FSandbox.Root() + "music/.halvex-tag-Qr56St"};
    const QString own = FSandbox.WriteFile("music/Song.mp3~", "the user's own");
    for (const QString& path : leftovers) {
        QFile file(FSandbox.WriteFile(path.sliced(FSandbox.Root().size()), "x"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-120),
                                 QFileDevice::FileModificationTime));
    }
    QCOMPARE(Cli({"search", "night"}).ExitCode, 0);  // takes no lock, so leaves them
    for (const QString& path : leftovers) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    const TResult resume = Cli({"resume"});
    QVERIFY2(resume.ExitCode == 0, qPrintable(resume.Out + resume.Err));
    for (const QString& path : leftovers) {
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
    QCOMPARE(ReadAll(own), QByteArray("the user's own"));
}

// A file-size limit, inherited by the program, fails its writes past 2 KiB as a full disk would.
// Every run counts itself in setting.dat, which is larger than that here.
void TestCliEndToEnd::fullDiskKeepsTheSettingsAndFails() {
    const QString settingFile = FSandbox.UserDataHome() + "Halvex/setting.dat";
    TKrIniFile settings;
    QVERIFY(settings.LoadFromFile(settingFile));
    settings.WriteString("setting", "Profile.Notes", QString(3000, u'n'));
    QVERIFY(settings.SaveToFile(settingFile));
    const QByteArray before = ReadAll(settingFile);

    const TResult result = [&] {
        const TFileSizeLimit limit(2048);
        return Cli({"search", "night"});
    }();

    QVERIFY2(result.Out.contains("Electric Night"), qPrintable(result.Out + result.Err));
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(result.Err.contains("setting.dat") && result.Err.contains("File too large"),
             qPrintable(result.Err));
    QCOMPARE(ReadAll(settingFile), before);
    QCOMPARE(QDir(FSandbox.UserDataHome() + "Halvex/").entryList({"setting.dat*"}, QDir::Files),
             QStringList{"setting.dat"});
}

// A song whose tags cannot be written is a failure with its reason, not a finished song. The disk
// fills up just past the converted song: the song is the same at the same bit rate, so a first,
// whole run tells its size (the tagged file less its two tags).
void TestCliEndToEnd::untaggableSongFails() {
    const QString folder = FSandbox.Root() + "untagged/";
    const TResult whole = Cli({"get", "--id", TCliFixture::SongId(47), "--bitrate", "320",
                               "--title", "Sized", "--to", folder});
    QVERIFY2(whole.ExitCode == 0, qPrintable(whole.Out + whole.Err));
    const QByteArray tagged = ReadAll(folder + "Sized.mp3");
    QVERIFY(tagged.startsWith("ID3") && tagged.size() > 10 + 128);
    const auto byte = [&](int i) { return qint64(quint8(tagged[i])); };
    const qint64 tagSize = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9));
    const qint64 songSize = tagged.size() - tagSize - 128;

    const TResult result = [&] {
        const TFileSizeLimit limit(songSize + 64);  // the song fits, its version 1 tag does not
        return Cli({"get", "--id", TCliFixture::SongId(47), "--bitrate", "320", "--title",
                    "Unsized", "--to", folder});
    }();
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(result.Err.contains("Failed: the song's tags could not be written"),
             qPrintable(result.Err));
    QVERIFY(!QFile::exists(folder + "Unsized.mp3"));
}

void TestCliEndToEnd::refusesWhileTheDesktopProgramHoldsTheQueue() {
    TKrIniFile constDat;
    constDat.LoadFromFile(FSandbox.ProgramFolder() + "const.dat");
    QVERIFY(KrUtils::CreateInstanceLock("Global\\" + constDat.ReadString("setting", "App.GUID")));
    const TResult result = Cli({"resume"});
    QCOMPARE(result.ExitCode, 1);
    QVERIFY(result.Err.contains("close it first"));
    QCOMPARE(Cli({"list"}).ExitCode, 0);  // reading the queue is fine

    // A refused download leaves no trace: its folder is not made either.
    const QString strFolder = FSandbox.Root() + "not-made";
    const TResult get = Cli({"get", "--id", "abc", "--title", "Song", "--to", strFolder});
    QCOMPARE(get.ExitCode, 1);
    QVERIFY2(get.Err.contains("close it first"), qPrintable(get.Err));
    QVERIFY(!QFileInfo::exists(strFolder));
}

QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "tst_CliEndToEnd.moc"
