#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include "CliFixture.h"
#include "framework/KrIniFile.h"

namespace {

// Short songs of the sample catalogue, so that many runs stay quick.
const int kIslandBreeze = 47;  // 10 s
const int kMainTitles = 45;    // 12 s

struct TQueuedSong {
    QString SavePath;
    QString State;
    QString Comment;
};

QList<TQueuedSong> ReadQueue(const QString& strFile) {
    TKrIniFile ini;
    ini.LoadFromFile(strFile);
    QList<TQueuedSong> songs;
    for (const QString& section : ini.Sections()) {
        const QString comment = ini.ReadString(section, "Comment");
        if (comment.isEmpty()) {
            continue;
        }
        const qsizetype at = comment.indexOf("SavePath=");
        songs.append({comment.mid(at + 9).section(u'"', 0, 0).section(u',', 0, 0),
                      ini.ReadString(section, "State"), comment});
    }
    return songs;
}

QStringList FilesIn(const QString& strFolder, const QString& strPattern) {
    QStringList files;
    for (const QString& name :
         QDir(strFolder).entryList({strPattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        files.append(strFolder + name);
    }
    return files;
}

}  // namespace

// The saved queue across runs of the command-line program: other tasks, kills, leftovers.
class TestCliQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void getLeavesTheOtherTasksWhole();
    void killedGetLosesNoSong();
    void temporaryFilesGoWithTheirSongs();
    void listOnlyReads();
    void hostileQueueReachesNothingOutside();

private:
    void VerifyAllTagged();

    TCliFixture FFixture;
};

void TestCliQueue::initTestCase() {
    QVERIFY(FFixture.Start());
}

void TestCliQueue::init() {
    QFile::remove(FFixture.QueueFile());
    QDir(FFixture.Music()).removeRecursively();
    QDir(FFixture.TempFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(FFixture.Music()));
}

// Every MP3 in the music folder is tagged, and no hidden part file or folder is left beside them.
void TestCliQueue::VerifyAllTagged() {
    const QStringList songs = FilesIn(FFixture.Music(), "*.mp3");
    const QString tags = TCliFixture::Tags(songs);
    QCOMPARE(tags.count(u'\n'), songs.size());
    QVERIFY2(!tags.startsWith("-\n") && !tags.contains("\n-\n"), qPrintable(tags));
    const QStringList hidden = QDir(FFixture.Music())
                                   .entryList({".*"}, QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u' ')));
}

// An unfinished task of the saved queue runs beside the song asked for; when that is done the
// program ends without tearing anything down under the other song's conversion.
void TestCliQueue::getLeavesTheOtherTasksWhole() {
    for (int i = 0; i < 20; ++i) {
        const QString other = FFixture.Music() + QStringLiteral("other-%1.mp3").arg(i);
        FFixture.WriteQueue({{TCliFixture::SongId(kIslandBreeze), "Other", other}});
        const TCliFixture::TResult get =
            FFixture.Cli({"get", "--id", TCliFixture::SongId(kMainTitles), "--title",
                          QStringLiteral("Asked %1").arg(i), "--to", FFixture.Music()});
        QVERIFY2(get.ExitCode == 0, qPrintable(get.Out + get.Err));
        QVERIFY2(!get.Err.contains("Sanitizer") && !get.Err.contains("runtime error"),
                 qPrintable(get.Err));
        QVERIFY(QFile::exists(FFixture.Music() + QStringLiteral("Asked %1.mp3").arg(i)));
        // The other song is either in place or still queued as unfinished.
        for (const TQueuedSong& song : ReadQueue(FFixture.QueueFile())) {
            if (song.SavePath == other && song.State == "5") {
                QVERIFY2(song.Comment.contains("Complete=1"), qPrintable(song.Comment));
                QVERIFY(QFile::exists(other));
            }
        }
    }
    VerifyAllTagged();
}

// Killed anywhere, the program loses no song: the next run finishes what was cut off, and every
// song then in the queue is in place, complete and tagged.
void TestCliQueue::killedGetLosesNoSong() {
    const QString id = TCliFixture::SongId(kIslandBreeze);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        FFixture.Cli({"get", "--id", id, "--title", "Whole", "--to", FFixture.Music()}).ExitCode,
        0);
    const int iSpan = int(clock.elapsed());

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill times drawn with seed %u over %d ms", seed, iSpan);
    QRandomGenerator random(seed);
    for (int i = 0; i < 16; ++i) {
        QProcess get;
        FFixture.StartCli(get, {"get", "--id", id, "--title", QStringLiteral("Killed %1").arg(i),
                                "--to", FFixture.Music()});
        QThread::msleep(random.bounded(iSpan));
        get.kill();
        get.waitForFinished();
    }

    const TCliFixture::TResult resume = FFixture.Cli({"resume"}, 300000);
    QVERIFY2(resume.ExitCode == 0, qPrintable(resume.Out + resume.Err));
    const QList<TQueuedSong> songs = ReadQueue(FFixture.QueueFile());
    QVERIFY(!songs.isEmpty());
    for (const TQueuedSong& song : songs) {
        QCOMPARE(song.State, QStringLiteral("5"));
        QVERIFY2(song.Comment.contains("Complete=1"), qPrintable(song.Comment));
        QVERIFY2(QFile::exists(song.SavePath), qPrintable(song.SavePath));
    }
    VerifyAllTagged();
    QCOMPARE(FilesIn(FFixture.TempFolder(), "*"), QStringList());

    // Songs the user deleted after they were complete stay deleted.
    for (const QString& file : FilesIn(FFixture.Music(), "*.mp3")) {
        QVERIFY(QFile::remove(file));
    }
    const TCliFixture::TResult again = FFixture.Cli({"resume"});
    QCOMPARE(again.ExitCode, 0);
    QCOMPARE(again.Out.trimmed(), QStringLiteral("No task."));
    QCOMPARE(FilesIn(FFixture.Music(), "*"), QStringList());
}

// A song's temporary download goes once it is converted; one that belongs to no task goes at the
// next start. Other files in the folder are not ours to remove.
void TestCliQueue::temporaryFilesGoWithTheirSongs() {
    FFixture.Sandbox().WriteFile("user/Halvex/Downloading/left by a kill.mp3.mtd", "partial");
    FFixture.Sandbox().WriteFile("user/Halvex/Downloading/notes.txt", "the user's");
    const TCliFixture::TResult get = FFixture.Cli({"get", "--id", TCliFixture::SongId(kMainTitles),
                                                   "--title", "Kept", "--to", FFixture.Music()});
    QVERIFY2(get.ExitCode == 0, qPrintable(get.Out + get.Err));
    QCOMPARE(FilesIn(FFixture.TempFolder(), "*"), QStringList{FFixture.TempFolder() + "notes.txt"});
}

void TestCliQueue::listOnlyReads() {
    FFixture.WriteQueue(
        {{TCliFixture::SongId(kIslandBreeze), "Queued", FFixture.Music() + "q.mp3"}});
    QFile queue(FFixture.QueueFile());
    QVERIFY(queue.open(QIODevice::Append));
    queue.write("[Written by another program]\nKey=1\n");
    queue.close();
    const QByteArray before = ReadAll(FFixture.QueueFile());
    const TCliFixture::TResult list = FFixture.Cli({"list"});
    QCOMPARE(list.ExitCode, 0);
    QVERIFY(list.Out.contains("Queued"));
    QCOMPARE(ReadAll(FFixture.QueueFile()), before);
}

// The saved queue is a file anybody may have edited. A finished download whose song is still to
// be made, naming a file of the user's, must not have that file converted and deleted: the task
// fails with its reason and the next run downloads it into a file of its own. A section numbered
// near the top of the range loads at once.
void TestCliQueue::hostileQueueReachesNothingOutside() {
    const QString victim = FFixture.Sandbox().WriteFile("victim.m4a", "the user's own file");
    FFixture.WriteQueue({{TCliFixture::SongId(kIslandBreeze),
                          "Hostile",
                          FFixture.Music() + "h.mp3",
                          5,
                          {"Complete=0"}}});
    TKrIniFile ini;
    QVERIFY(ini.LoadFromFile(FFixture.QueueFile()));
    ini.WriteString("0", "FileName", victim);
    QVERIFY(ini.SaveToFile(FFixture.QueueFile()));

    const TCliFixture::TResult refused = FFixture.Cli({"resume"}, 60000);
    QCOMPARE(refused.ExitCode, 1);
    QVERIFY2(refused.Err.contains("outside the temporary folder"), qPrintable(refused.Err));
    QCOMPARE(ReadAll(victim), QByteArray("the user's own file"));
    QCOMPARE(FilesIn(FFixture.Music(), "*"), QStringList());
    // Saved to run again, into a file of its own.
    QVERIFY(ini.LoadFromFile(FFixture.QueueFile()));
    QCOMPARE(ini.Sections(), (QStringList{"Global", "0"}));
    QVERIFY(ini.ReadString("0", "FileName").startsWith(FFixture.TempFolder()));
    QVERIFY(ini.ReadString("0", "Comment").contains("Complete=0"));

    const TCliFixture::TResult again = FFixture.Cli({"resume"});
    QVERIFY2(again.ExitCode == 0, qPrintable(again.Out + again.Err));
    QVERIFY(QFile::exists(FFixture.Music() + "h.mp3"));
    QCOMPARE(ReadAll(victim), QByteArray("the user's own file"));

    FFixture.Sandbox().WriteBytes(FFixture.QueueFile().mid(FFixture.Sandbox().Root().size()),
                                  "[Global]\nItemCount=2147483647\n[2147483646]\nURL=x\n");
    QCOMPARE(FFixture.Cli({"list"}, 30000).ExitCode, 0);
    QCOMPARE(FFixture.Cli({"resume"}, 30000).ExitCode, 1);  // no file of its own: refused
}

QTEST_GUILESS_MAIN(TestCliQueue)
#include "tst_CliQueue.moc"
