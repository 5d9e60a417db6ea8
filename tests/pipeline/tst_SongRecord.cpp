#include <QFile>
#include <QTest>

#include "TestFramework.h"
#include "TestSupport.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/SongRecord.h"

namespace {

// A queue as the program wrote it before songs had a record of their own: a finished song whose
// texts hold commas, quotes, "=" and characters beyond Latin-1; a failed task; songs cut off
// while they were being made, with their hidden folders.
const QString kSavedQueue =
    QStringLiteral(HALVEX_SOURCE_DIR "/tests/data/pipeline/downloadlist.sav");

}  // namespace

class TestSongRecord : public QObject {
    Q_OBJECT
private slots:
    // Every task read and written back through the record, each field set to what it read, is
    // the same file, byte for byte.
    void savedQueueComesBackByteForByte() {
        TTestFramework framework;
        TDownloadCore core;
        TDownloadList* list = core.Downloader()->DownloadList();
        QVERIFY(list->LoadFromFile(kSavedQueue));
        QCOMPARE(list->ItemCount(), 5);
        for (int i = 0; i < list->ItemCount(); ++i) {
            TSongRecord song = TSongRecord::Of(list->Items(i));
            song.SetSavePath(song.SavePath());
            song.SetTempPath(song.TempPath());
            song.SetComplete(song.IsComplete());
            song.SetPartPath(song.PartPath());
            song.SetFailure(song.Failure());
            song.WriteTo(list->Items(i));
        }
        const QString copy = framework.Sandbox.Root() + "copy.sav";
        QVERIFY(list->SaveToFile(copy));
        // The task list reads a failed task back as waiting (state 1), as it always has; every
        // other byte is the same.
        QByteArray expected = ReadAll(kSavedQueue);
        QCOMPARE(expected.count("State=7\r\n"), 1);
        expected.replace("State=7\r\n", "State=1\r\n");
        QCOMPARE(ReadAll(copy), expected);
    }

    void savedQueueReadsAsTyped() {
        TTestFramework framework;
        TDownloadCore core;
        TDownloadList* list = core.Downloader()->DownloadList();
        QVERIFY(list->LoadFromFile(kSavedQueue));
        const TSongRecord first = TSongRecord::Of(list->Items(0));
        QCOMPARE(first.Title(), QStringLiteral("Night, \"quoted\" — ünïcode"));
        QCOMPARE(first.Artist(), QStringLiteral("Some=One"));
        QCOMPARE(first.Album(), QStringLiteral("Album, with comma"));
        QCOMPARE(first.Long(), 38);
        QCOMPARE(first.Bitrate(), 64);
        QCOMPARE(first.ConvertType(), QStringLiteral("mp3"));
        QVERIFY(first.Picture().endsWith("/picture/y7TgKV4VaBN.png"));
        QVERIFY(first.IsComplete());
        QVERIFY(first.PartPath().isEmpty());
        const TSongRecord failed = TSongRecord::Of(list->Items(1));
        QCOMPARE(failed.Title(), QStringLiteral("Gone"));
        QCOMPARE(failed.Long(), 0);
        QVERIFY(!failed.IsComplete());
        QVERIFY(failed.Picture().isEmpty());
        const TSongRecord cutOff = TSongRecord::Of(list->Items(2));
        QVERIFY(!cutOff.IsComplete());
        QVERIFY(cutOff.PartPath().endsWith(".part"));
        QCOMPARE(cutOff.Bitrate(), 320);
    }

    // Numbers that are missing or not numbers read as their defaults; a song saved before its
    // completion was recorded counts as complete; an empty value removes its line.
    void defaultsAndRemovedLines_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("complete");
        QTest::newRow("nothing") << QStringList() << 0 << 128 << true;
        QTest::newRow("not numbers")
            << QStringList{"Long=long", "Bitrate=fast"} << 0 << 128 << true;
        QTest::newRow("numbers") << QStringList{"Long=245", "Bitrate=320", "Complete=1"} << 245
                                 << 320 << true;
        QTest::newRow("under way") << QStringList{"Complete=0"} << 0 << 128 << false;
    }
    void defaultsAndRemovedLines() {
        QFETCH(QStringList, lines);
        QFETCH(int, length);
        QFETCH(int, bitrate);
        QFETCH(bool, complete);
        TSongRecord song(lines);
        QCOMPARE(song.Long(), length);
        QCOMPARE(song.Bitrate(), bitrate);
        QCOMPARE(song.IsComplete(), complete);
        song.SetPartPath(QStringLiteral("/music/.halvex-1.part"));
        song.SetPartPath(QString());
        QCOMPARE(song.Lines(), lines);
    }
};

QTEST_GUILESS_MAIN(TestSongRecord)
#include "tst_SongRecord.moc"
