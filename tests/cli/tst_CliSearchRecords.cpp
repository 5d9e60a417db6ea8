#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include "CliFixture.h"
#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"

namespace {

const int kWaitMs = 60000;

}  // namespace

// The command-line program and the window's search read one answer of the sample service into
// the same songs: the same identifiers, titles, artists, lengths and popularity, in the same order.
class TestCliSearchRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cliAndViewReadTheSameSongs_data();
    void cliAndViewReadTheSameSongs();

private:
    TCliFixture FFixture;
    // The window's side, with the service settings the program reads and the shipped pages.
    std::unique_ptr<TSearchFixture> FSearch;
};

void TestCliSearchRecords::initTestCase() {
    QVERIFY(FFixture.Start());
    FSearch = std::make_unique<TSearchFixture>(
        TSearchFixture::KShippedTemplates,
        QString::fromUtf8(
            ReadAll(FFixture.Sandbox().ProgramFolder() + QStringLiteral("const.dat"))));
}

void TestCliSearchRecords::cliAndViewReadTheSameSongs_data() {
    QTest::addColumn<QString>("keyword");
    QTest::newRow("many songs") << "night";
    QTest::newRow("markup characters") << "love gravity";
    QTest::newRow("beyond ASCII") << QString::fromUtf8("東京");
}

void TestCliSearchRecords::cliAndViewReadTheSameSongs() {
    QFETCH(QString, keyword);
    const TCliFixture::TResult result = FFixture.Cli({"search", keyword, "--json"});
    QCOMPARE(result.ExitCode, 0);
    const QJsonArray cliSongs = QJsonDocument::fromJson(result.Out.toUtf8()).array();
    QVERIFY2(!cliSongs.isEmpty(), qPrintable(result.Out + result.Err));

    TRecordingHtmlView main;
    TRecordingHtmlView home;
    TRecordingHtmlView category;
    TRecordingSearchBox box;
    TRecordingPlayer player;
    TCurrentInfo info;
    TSearchFrame frame(&box);
    TCenterView view(info, TCenterView::TViews{&main, &home, &category}, &frame, &player);
    view.StartSearch(keyword, 1);
    QTRY_COMPARE_WITH_TIMEOUT(main.Loaded.size(), 1, kWaitMs);

    const TSearchResult& songs = view.SearchResult();
    QCOMPARE(songs.Count(), cliSongs.size());
    for (qsizetype i = 0; i < songs.Count(); ++i) {
        const TSearchSong& song = songs.Songs[i];
        const QJsonObject cli = cliSongs[i].toObject();
        QCOMPARE(cli[QStringLiteral("id")].toString(), song.Id);
        QCOMPARE(cli[QStringLiteral("title")].toString(), song.PlainTitle());
        QCOMPARE(cli[QStringLiteral("artist")].toString(), song.PlainArtist());
        QCOMPARE(cli[QStringLiteral("duration")].toInt(), song.Long);
        QCOMPARE(cli[QStringLiteral("popularity")].toDouble(), song.Popularity.toDouble());
        // And the page shows the song under the number the program's pick uses.
        QVERIFY(main.Loaded[0].contains(QStringLiteral("id=\"song-%1\"").arg(i)) ||
                !song.IsShown());
    }
}

QTEST_GUILESS_MAIN(TestCliSearchRecords)
#include "tst_CliSearchRecords.moc"
