// The search and category paths against the sample catalogue service running as a real process
// on a free port, fetched by the real page fetcher and rendered with the shipped pages.
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"

namespace {

// One timeout serves three waits: the service printing its address, each rendered page arriving,
// and the service exiting after terminate.
const int kWaitMs = 30000;
// The address the shipped const.dat names; init replaces every occurrence of it with FBase so the
// configuration reaches the service started on a free port.
const QString kShippedBase = QStringLiteral("http://127.0.0.1:47815");

}  // namespace

// The service process is started once for the whole run, while init builds a fresh fixture, frame
// and view for each test and cleanup tears them down.
class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void searchShowsSongs();
    void categoryShowsKeywords();

private:
    // Its standard output is read line by line until the address appears; its error channel is
    // forwarded to the test's own.
    QProcess FService;
    QString FBase;
    std::unique_ptr<TSearchFixture> FFixture;
    // Each recording view appends every page it is given to Loaded; FMain receives result pages
    // and FCategory category pages.
    TRecordingHtmlView FMain;
    TRecordingHtmlView FHome;
    TRecordingHtmlView FCategory;
    // FText receives the keyword of a followed Search link.
    TRecordingSearchBox FBox;
    // Played records each play request the view sends.
    TRecordingPlayer FPlayer;
    // FView keeps a reference to *FInfo and pointers to the frame, so these must outlive it;
    // cleanup resets them in that order.
    std::unique_ptr<TCurrentInfo> FInfo;
    std::unique_ptr<TSearchFrame> FFrame;
    std::unique_ptr<TCenterView> FView;
};

// Port 0 makes the service pick a free port. Lines printed before the address are skipped, and the
// test fails if output stops for kWaitMs before an address shows.
void TestEndToEnd::initTestCase() {
    FService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FService.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                   {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY2(FService.waitForStarted(), qPrintable(FService.errorString()));
    static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
    QRegularExpressionMatch match;
    while (!match.hasMatch()) {
        // A whole line may already be buffered; waiting for new data then could block until the
        // timeout, so the wait happens only when no line is ready.
        if (!FService.canReadLine()) {
            QVERIFY2(FService.waitForReadyRead(kWaitMs), "the service printed no address");
        }
        match = listening.match(QString::fromUtf8(FService.readLine()));
    }
    FBase = match.captured(1);
}

// const.dat is read again for each test, so every fixture starts from the shipped values with only
// the address changed.
void TestEndToEnd::init() {
    // The shipped configuration, pointed at the service under test.
    const QString strConst =
        QString::fromUtf8(ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat")))
            .replace(kShippedBase, FBase);
    FFixture = std::make_unique<TSearchFixture>(TSearchFixture::KShippedTemplates, strConst);
    FInfo = std::make_unique<TCurrentInfo>();
    FFrame = std::make_unique<TSearchFrame>(&FBox);
    FView = std::make_unique<TCenterView>(*FInfo, TCenterView::TViews{&FMain, &FHome, &FCategory},
                                          FFrame.get(), &FPlayer);
}

// Resets run in the reverse order of creation, so the view goes before the frame and info it
// refers to. Clearing FMain and FCategory lets each test count its pages from zero.
void TestEndToEnd::cleanup() {
    FView.reset();
    FFrame.reset();
    FInfo.reset();
    FFixture.reset();
    FMain = {};
    FCategory = {};
}

// terminate only asks the process to end; the wait confirms it did.
void TestEndToEnd::cleanupTestCase() {
    FService.terminate();
    QVERIFY(FService.waitForFinished(kWaitMs));
}

// The page arrives asynchronously, so the test polls until it is loaded. Each word of the keyword
// is shown in bold inside the title.
void TestEndToEnd::searchShowsSongs() {
    FView->StartSearch(QStringLiteral("paper hearts"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(FMain.Loaded.size(), 1, kWaitMs);
    const QString html = FMain.Loaded[0];
    QCOMPARE(FView->SearchResult().Count(), 1);
    QVERIFY(html.contains(QStringLiteral(
        "<td class=\"title\" data-artist=\"Lena Morrow\"><b>Paper</b> <b>Hearts</b></td>")));
    QVERIFY(html.contains(QStringLiteral("<td class=\"length\">0:27</td>")));
    QVERIFY(html.contains(QStringLiteral("value=\"60\"")));  // 1,234,567 views
    // The link as it appears in the HTML, with &amp; separators; group 1 captures the song id and
    // group 2 the picture address.
    const QRegularExpression play(QStringLiteral(
        "href=\"qwz:ACTION=Play&amp;ID=([A-Za-z0-9_-]+)&amp;TITLE=Paper\\+Hearts&"
        "amp;LONG=27&amp;PID=0&amp;ARTIST=Lena\\+Morrow&amp;ALBUM=Harbour\\+Sessions&"
        "amp;PICTURE=([^\"]+)\""));
    const QRegularExpressionMatch match = play.match(html);
    QVERIFY2(match.hasMatch(), qPrintable(html));

    // The play link as the page holds it becomes the request for that song.
    QVERIFY(FView->BeforeNavigate(match.captured(0).sliced(6).chopped(1).replace(
                                      QStringLiteral("&amp;"), QStringLiteral("&")),
                                  ENavigationKind::KLinkClicked, true));
    QCOMPARE(FPlayer.Played.size(), 1);
    QCOMPARE(FPlayer.Played[0].Id, match.captured(1));
    QCOMPARE(FPlayer.Played[0].Title, QStringLiteral("Paper Hearts"));
    QCOMPARE(FPlayer.Played[0].Long, 27);
    // The service's artist, album and picture travel with the request.
    QCOMPARE(FPlayer.Played[0].Artist, QStringLiteral("Lena Morrow"));
    QCOMPARE(FPlayer.Played[0].Album, QStringLiteral("Harbour Sessions"));
    // Only the prefix and suffix are checked because the service's port changes from run to run.
    QVERIFY2(FPlayer.Played[0].Picture.startsWith(QStringLiteral("http://127.0.0.1:")) &&
                 FPlayer.Played[0].Picture.endsWith("/picture/" + match.captured(1) + ".png"),
             qPrintable(FPlayer.Played[0].Picture));

    // A keyword with more songs than one page holds: twenty rows and page links.
    FView->StartSearch(QStringLiteral("sessions"), 1);
    // FMain is not cleared between the two searches, so the second page lands at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(FMain.Loaded.size(), 2, kWaitMs);
    QCOMPARE(FMain.Loaded[1].count(QStringLiteral("<tr id=\"song-")), 20);
    // The current page number is shown in bold, and the other pages are shown as FlipPage links.
    QVERIFY(FMain.Loaded[1].contains(QStringLiteral("<b>1</b>")));
    QVERIFY(
        FMain.Loaded[1].contains(QStringLiteral("href=\"qwz:ACTION=FlipPage&amp;PAGE=2\">2</a>")));
    QVERIFY(FMain.Loaded[1].contains(QStringLiteral("Night Drive")));
}

void TestEndToEnd::categoryShowsKeywords() {
    FView->ShowCategory();
    // The category page is checked without waiting, so ShowCategory renders it before returning.
    QCOMPARE(FCategory.Loaded.size(), 1);
    QVERIFY(FCategory.Loaded[0].contains(QStringLiteral(
        "href=\"qwz:ACTION=Categories&amp;CATEGORYID=0&amp;CATEGORYPAGE=1\">Pop</a>")));
    // Either escaping of the ampersand is accepted.
    QVERIFY(FCategory.Loaded[0].contains(QStringLiteral(">Jazz &amp; Blues</a>")) ||
            FCategory.Loaded[0].contains(QStringLiteral(">Jazz & Blues</a>")));

    QVERIFY(
        FView->BeforeNavigate(QStringLiteral("qwz:ACTION=Categories&CATEGORYID=0&CATEGORYPAGE=1"),
                              ENavigationKind::KLinkClicked, true));
    // Following a category link fetches from the service, so this second category page is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(FCategory.Loaded.size(), 2, kWaitMs);
    const QString html = FCategory.Loaded[1];
    QVERIFY(html.contains(QStringLiteral("<title>Pop: Top Songs</title>")));
    QVERIFY2(html.contains(QStringLiteral(
                 "<a href=\"qwz:ACTION=Search&amp;KEYWORD=Paper+Hearts+-+Lena+Morrow\">"
                 "Paper Hearts - Lena Morrow</a>")),
             qPrintable(html));
    // No template placeholder may remain in the rendered page.
    QVERIFY(!html.contains(QStringLiteral("__title__")));
    QVERIFY(html.contains(QStringLiteral("<b>1</b>")));

    // Choosing a keyword searches for it.
    QVERIFY(FView->BeforeNavigate(
        QStringLiteral("qwz:ACTION=Search&KEYWORD=Paper+Hearts+-+Lena+Morrow"),
        ENavigationKind::KLinkClicked, true));
    // The search box takes the keyword as soon as the link is followed, before any result arrives.
    QCOMPARE(FBox.FText, QStringLiteral("Paper Hearts - Lena Morrow"));
    // cleanup emptied FMain after the previous test, so this search's page is the first one.
    QTRY_COMPARE_WITH_TIMEOUT(FMain.Loaded.size(), 1, kWaitMs);
    QVERIFY(FMain.Loaded[0].contains(QStringLiteral("<b>Paper</b> <b>Hearts</b>")));
}

// No GUI application is built; QTRY macros spin the event loop that delivers the fetched pages.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_EndToEnd.moc"
