#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "CliFixture.h"
#include "framework/KrIniFile.h"
#include "framework/KrUtils.h"

using TResult = TCliFixture::TResult;

namespace {

// The rows of a search table: number, title and length, and the popularity apart.
struct TRows {
    QStringList Songs;
    QList<int> Popularity;
};

TRows Rows(const QString& strTable) {
    TRows rows;
    static const QRegularExpression KRow(
        QStringLiteral("^(\\d+)\\s+(.*?)\\s+(\\d\\d:\\d\\d)\\s+(\\d+)\\s*$"),
        QRegularExpression::MultilineOption);
    for (auto it = KRow.globalMatch(strTable); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        rows.Songs.append(match.captured(1) + u'|' + match.captured(2) + u'|' + match.captured(3));
        rows.Popularity.append(match.captured(4).toInt());
    }
    return rows;
}

}  // namespace

// The command-line program pointed at an Invidious instance with one command: the sample service
// in the instance's layout, as a real process.
class TestCliInvidious : public QObject {
    Q_OBJECT
private:
    TCliFixture FInstance;
    QString FInstanceURL;
    // An instance that refuses to pass streams through; its /origin/watch stands for the original
    // service's watch page.
    QProcess FRefusing;
    QString FRefusingURL;

    // Uses the instance at strInstanceURL with an external resolver and a watch address on the
    // same instance, so that nothing reaches past this machine.
    void UseInstance(const QString& strInstanceURL, const QString& strProgram = "yt-dlp",
                     const QString& strWatchPath = "origin/watch?v=%s") const;

    TResult Cli(const QStringList& args) const { return FInstance.Cli(args); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchReadsTheCatalogue();
    void getEndsInATaggedMp3();
    void getByIdAsksTheInstanceForTheTitle();
    void getTagsTheChannelTheWholeTitleAndTheCover_data();
    void getTagsTheChannelTheWholeTitleAndTheCover();
    void refusedStreamsComeThroughTheExternalResolver();
    void externalResolverFailuresAreTold_data();
    void externalResolverFailuresAreTold();
    void sampleRestoresTheShippedService();
    void usageErrors_data();
    void usageErrors();
    void refusesWhileTheDesktopProgramRuns();
};

void TestCliInvidious::initTestCase() {
    QVERIFY(FInstance.Start({"--layout", "invidious"}));
    const QString profiles = FInstance.Sandbox().ProgramFolder() + "profiles/";
    QVERIFY(QDir().mkpath(profiles));
    QVERIFY(
        QFile::copy(HALVEX_SOURCE_DIR "/data/profiles/invidious.dat", profiles + "invidious.dat"));
    FInstanceURL = FInstance.ServiceURL(QString());

    const TResult before = Cli({"service"});
    QCOMPARE(before.ExitCode, 0);
    QVERIFY2(before.Out.startsWith("Service: sample"), qPrintable(before.Out));
    const TResult use = Cli({"service", "use", "invidious", FInstanceURL});
    QVERIFY2(use.ExitCode == 0, qPrintable(use.Out + use.Err));
    // The first line names the service; the stream resolver's lines follow.
    QCOMPARE(use.Out.trimmed().section(u'\n', 0, 0),
             "Service: invidious at " + FInstanceURL.chopped(1));

    UseInstance(FInstanceURL);

    FRefusing.start(HALVEX_PROGRAM_DIR "/halvex-sample-service",
                    {"--port", "0", "--layout", "invidious", "--refuse-streams"});
    QVERIFY(FRefusing.waitForStarted());
    static const QRegularExpression KListening("listening on (http://127.0.0.1:\\d+/)");
    QTRY_VERIFY_WITH_TIMEOUT(KListening.match(QString::fromUtf8(FRefusing.peek(4096))).hasMatch(),
                             20000);
    FRefusingURL = KListening.match(QString::fromUtf8(FRefusing.peek(4096))).captured(1);
}

void TestCliInvidious::cleanupTestCase() {
    FRefusing.kill();
    FRefusing.waitForFinished();
}

void TestCliInvidious::UseInstance(const QString& strInstanceURL, const QString& strProgram,
                                   const QString& strWatchPath) const {
    QCOMPARE(Cli({"service", "use", "invidious", strInstanceURL}).ExitCode, 0);
    const QString strSettings = FInstance.Sandbox().UserDataHome() + "Halvex/setting.dat";
    TKrIniFile settings;
    QVERIFY(settings.LoadFromFile(strSettings));
    settings.WriteString("setting", "ExternalWatchURL", strInstanceURL + strWatchPath);
    settings.WriteString("setting", "ExternalResolver", strProgram);
    QVERIFY(settings.SaveToFile(strSettings));
}

// Every song's title, length and popularity (from "1.2M views" and the like) as the catalogue
// holds them, read from the instance's search page.
void TestCliInvidious::searchReadsTheCatalogue() {
    const TResult result = Cli({"search", "night"});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Err));
    const TRows rows = Rows(result.Out);
    QCOMPARE(rows.Songs, (QStringList{"1|東京 Night Drive|00:36", "2|Electric Night|00:38",
                                      "3|Nocturne No. 2|00:28", "4|Étude in Blue|00:20",
                                      "5|Night in Lisbon|00:34", "6|Sonatina 'Spring'|00:23"}));
    QCOMPARE(rows.Popularity, (QList<int>{66, 57, 53, 49, 48, 46}));
}

void TestCliInvidious::getEndsInATaggedMp3() {
    const QString music = FInstance.Music();
    const TResult result = Cli({"get", "--search", "electric night", "--pick", "1", "--to", music,
                                "--artist", "Northbound", "--album", "Midnight Sessions"});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    const QString mp3 = music + "Northbound-Electric Night.mp3";
    QVERIFY2(result.Out.contains("Saved: " + mp3), qPrintable(result.Out));
    QProcess probe;
    // The audio stream; the cover picture shows as a stream of its own.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                            "stream=codec_name", "-of", "csv=p=0", mp3});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("mp3"));
    QCOMPARE(TCliFixture::Tags({mp3}).trimmed(),
             QStringLiteral("Electric Night|Northbound|Midnight Sessions"));
}

// The video's object of the JSON interface names title and length.
void TestCliInvidious::getByIdAsksTheInstanceForTheTitle() {
    const QString music = FInstance.Music() + "byid/";
    const TResult result = Cli({"get", "--id", TCliFixture::SongId(11), "--to", music});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    QVERIFY2(result.Out.contains("Saved: " + music + "Electric Night.mp3"), qPrintable(result.Out));
    const QStringList rows = Cli({"list"}).Out.split(u'\n');
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& line) {
        return line.contains(music + "Electric Night.mp3");
    });
    QVERIFY(row != rows.end());
    QVERIFY2(row->contains("00:38"), qPrintable(*row));
}

// With no tag options: the channel as the artist, the whole title in version 2 (its first 30
// characters in version 1), and the video's medium picture as the front cover. A video named
// "Artist - Title (Official Video)" gives its artist and title, without the note.
void TestCliInvidious::getTagsTheChannelTheWholeTitleAndTheCover_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("song");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::newRow("title longer than 30 characters")
        << "caravan" << 42 << "Oud Collective"
        << "Desert Caravan (Extended Dune Mix, Part Two)";
    QTest::newRow("artist and title in the name") << "marisol" << 48 << "Marisol Vega"
                                                  << "Harbour Lights";
}

void TestCliInvidious::getTagsTheChannelTheWholeTitleAndTheCover() {
    QFETCH(QString, keyword);
    QFETCH(int, song);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    const QString music = FInstance.Music() + "cover-" + QString::number(song) + "/";
    const TResult result = Cli({"get", "--search", keyword, "--pick", "1", "--to", music});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    QVERIFY2(result.Out.contains("Title: " + title + "\n"), qPrintable(result.Out));
    QVERIFY2(result.Out.contains("Artist: " + artist + "\n"), qPrintable(result.Out));
    QVERIFY(result.Out.contains("/vi/" + TCliFixture::SongId(song) + "/mqdefault.jpg"));
    const QString mp3 = music + artist + "-" + title + ".mp3";
    QVERIFY2(result.Out.contains("Saved: " + mp3), qPrintable(result.Out));
    const QString picture = music + "cover-out";
    QProcess tags;
    tags.start("/usr/bin/python3",
               {"-c",
                "import sys, mutagen.id3 as m\n"
                "t = m.ID3(sys.argv[1], load_v1=False)\n"
                "pics = t.getall('APIC')\n"
                "open(sys.argv[2], 'wb').write(pics[0].data)\n"
                "v1 = m.ParseID3v1(open(sys.argv[1], 'rb').read()[-128:])\n"
                "print(t['TIT2'], t['TPE1'], len(pics), int(pics[0].type), pics[0].mime,\n"
                "      v1['TIT2'], v1['TPE1'], sep='|')",
                mp3, picture});
    QVERIFY(tags.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(tags.readAllStandardOutput()).trimmed(),
             title + u'|' + artist + "|1|3|image/jpeg|" + title.left(30).trimmed() + u'|' + artist);
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                            "csv=p=0", picture});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
             QStringLiteral("mjpeg,320,180"));
}

// The instance answers the stream with 403; yt-dlp reads the original watch page (an HTML5 audio
// element) and names the stream, which ends in the same tagged MP3.
void TestCliInvidious::refusedStreamsComeThroughTheExternalResolver() {
    UseInstance(FRefusingURL);
    const QString music = FInstance.Music() + "refused/";
    const TResult result = Cli({"get", "--search", "electric night", "--pick", "1", "--to", music,
                                "--artist", "Northbound", "--album", "Midnight Sessions"});
    QVERIFY2(result.ExitCode == 0, qPrintable(result.Out + result.Err));
    const QString mp3 = music + "Northbound-Electric Night.mp3";
    QVERIFY2(result.Out.contains("Saved: " + mp3), qPrintable(result.Out));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                            "stream=codec_name:format=duration", "-of", "csv=p=0", mp3});
    QVERIFY(probe.waitForFinished(30000));
    const QStringList probed =
        QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(probed.value(0), QStringLiteral("mp3"));
    // The whole song (38 s), not a part of it.
    QVERIFY2(probed.value(1).toDouble() > 37, qPrintable(probed.join(u' ')));
    QCOMPARE(TCliFixture::Tags({mp3}).trimmed(),
             QStringLiteral("Electric Night|Northbound|Midnight Sessions"));
}

// A missing program names the package to install; the program's own error reaches the user.
void TestCliInvidious::externalResolverFailuresAreTold_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("watchPath");
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("told");
    // A failed song stays queued, so each case takes another.
    QTest::newRow("not installed")
        << "halvex-no-such-resolver"
        << "origin/watch?v=%s"
        << "Nocturne No. 2"
        << QStringList{"\"halvex-no-such-resolver\" is not installed", "package yt-dlp"};
    QTest::newRow("its error output")
        << "yt-dlp"
        << "nowhere?v=%s"
        << "Night in Lisbon" << QStringList{"\"yt-dlp\" found no stream", "404"};
}

void TestCliInvidious::externalResolverFailuresAreTold() {
    QFETCH(QString, program);
    QFETCH(QString, watchPath);
    QFETCH(QString, song);
    QFETCH(QStringList, told);
    UseInstance(FRefusingURL, program, watchPath);
    const TResult result =
        Cli({"get", "--search", song.toLower(), "--pick", "1", "--to", FInstance.Music()});
    QCOMPARE(result.ExitCode, 1);
    for (const QString& strWords : told) {
        QVERIFY2(result.Err.contains(strWords), qPrintable(result.Err));
    }
    QVERIFY2(result.Err.contains(song), qPrintable(result.Err));
    UseInstance(FInstanceURL);
}

void TestCliInvidious::sampleRestoresTheShippedService() {
    const TResult use = Cli({"service", "use", "sample"});
    QVERIFY2(use.ExitCode == 0, qPrintable(use.Err));
    QVERIFY(use.Out.startsWith("Service: sample"));
    TKrIniFile settings;
    settings.LoadFromFile(FInstance.Sandbox().UserDataHome() + "Halvex/setting.dat");
    QVERIFY(!settings.ValueExists("setting", "SearchKeyURL"));
    // const.dat's addresses again, which an instance does not answer.
    QCOMPARE(Cli({"search", "night"}).ExitCode, 1);
    UseInstance(FInstanceURL);
    QCOMPARE(Cli({"search", "night"}).ExitCode, 0);
}

void TestCliInvidious::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("use without a profile") << QStringList{"service", "use"} << "service use";
    QTest::newRow("unknown word") << QStringList{"service", "choose"} << "service use";
    QTest::newRow("unknown profile")
        << QStringList{"service", "use", "nosuch", "https://inv.example"} << "no service profile";
    QTest::newRow("no instance address")
        << QStringList{"service", "use", "invidious"} << "service use";
    QTest::newRow("not a web address")
        << QStringList{"service", "use", "invidious", "inv.example"} << "not the address";
    QTest::newRow("line break in the address")
        << QStringList{"service", "use", "invidious", "https://a\nSearchKeyURL=http://b"}
        << "not the address";
    QTest::newRow("sample takes no address")
        << QStringList{"service", "use", "sample", "https://inv.example"} << "service use";
}

void TestCliInvidious::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    const TResult result = Cli(args);
    QCOMPARE(result.ExitCode, 2);
    QVERIFY2(result.Err.contains(reason), qPrintable(result.Err));
    QCOMPARE(result.Err.count(u'\n'), 1);
    // Nothing changed.
    QVERIFY(Cli({"service"}).Out.startsWith("Service: invidious at " + FInstanceURL.chopped(1)));
}

// The desktop program keeps the settings in memory and would write the old service back.
void TestCliInvidious::refusesWhileTheDesktopProgramRuns() {
    TKrIniFile constDat;
    constDat.LoadFromFile(FInstance.Sandbox().ProgramFolder() + "const.dat");
    QVERIFY(KrUtils::CreateInstanceLock("Global\\" + constDat.ReadString("setting", "App.GUID")));
    const TResult result = Cli({"service", "use", "sample"});
    QCOMPARE(result.ExitCode, 1);
    QVERIFY(result.Err.contains("close it first"));
    QCOMPARE(Cli({"service"}).ExitCode, 0);  // showing is fine
}

QTEST_GUILESS_MAIN(TestCliInvidious)
#include "tst_CliInvidious.moc"
