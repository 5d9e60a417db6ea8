/*
 * Checks three rule sets of the download list with data-driven Qt tests. TMagnetDocking decides
 * whether a moved list window snaps to an edge of the main window, and where a docked list goes
 * when the main window moves or resizes. TDownloadListActions derives which menu actions are
 * enabled from the row count, the selection, the row's state and the unfinished count.
 * TProgressText builds the status cell and status line texts. Each test builds its own
 * TTestFramework before it touches GlobalSettings(), and each docking test calls Load() before it
 * asks the docking anything.
 */
#include <QTest>

#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "pipeline/DownloadListActions.h"
#include "pipeline/MagnetDocking.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/ProgressText.h"

using S = EDownloadState;

namespace {

// The main window in every docking case: 600 × 500 at (100, 100).
const QRect kMain(100, 100, 600, 500);
// Size of the list window itself; with kMain it fixes the snapped positions, e.g. docked on the
// left the list sits at x 100 − 400 = −300.
const QSize kOwn(400, 300);

}  // namespace

class TestDownloadListRules : public QObject {
    Q_OBJECT
private slots:
    void movedListSnapsToTheNearestEdge_data();
    void movedListSnapsToTheNearestEdge();
    void dockedListFollowsTheMainWindow_data();
    void dockedListFollowsTheMainWindow();
    void freeListIsReevaluatedInsteadOfDragged();
    void actionsFollowTheSelectedRow_data();
    void actionsFollowTheSelectedRow();
    void statusCellWhileDownloading_data();
    void statusCellWhileDownloading();
    void statusLineAddsTheTotalSpeed();
};

// flag is the edge the list docks to (0 above, 1 right, 2 below, 3 left, −1 free), and pos is its
// offset along that edge from the main window's left or top. A snap needs a gap under 10 px and
// spans that meet on the other axis, where touching counts.
void TestDownloadListRules::movedListSnapsToTheNearestEdge_data() {
    QTest::addColumn<QPoint>("moved");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QPoint>("snapped");
    // Main: x 100..700, y 100..600. The list is 400 × 300.
    QTest::newRow("6 px right of the right edge")
        << QPoint(706, 150) << 1 << 50 << QPoint(700, 150);
    // 691 is 9 px inside the right edge at 700, still close enough to snap; pos = 120 − 100 = 20.
    QTest::newRow("9 px left of the right edge") << QPoint(691, 120) << 1 << 20 << QPoint(700, 120);
    QTest::newRow("right edge, spans touch at the bottom")
        << QPoint(705, 600) << 1 << 500 << QPoint(700, 600);
    QTest::newRow("right edge, above the top")
        << QPoint(705, -150) << 1 << -250 << QPoint(700, -150);
    // Docking on the left puts the list's right edge on 100, so x = 100 − 400 = −300; pos = 130 −
    // 100 = 30.
    QTest::newRow("left of the left edge") << QPoint(-305, 130) << 3 << 30 << QPoint(-300, 130);
    // The list bottom −192 + 300 = 108 is 8 px below the main top at 100, so y becomes 100 − 300 =
    // −200 and pos = 200 − 100 = 100.
    QTest::newRow("above the top edge") << QPoint(200, -192) << 0 << 100 << QPoint(200, -200);
    // The list top at 609 is 9 px below the main bottom at 600; pos = 160 − 100 = 60.
    QTest::newRow("below the bottom edge") << QPoint(160, 609) << 2 << 60 << QPoint(160, 600);
    // x −250..150 still overlaps the main window's 100..700, so the list docks below with a
    // negative pos of −250 − 100 = −350.
    QTest::newRow("below, hanging out on the left")
        << QPoint(-250, 595) << 2 << -350 << QPoint(-250, 600);
    // The sides are tested before the top and bottom edges.
    QTest::newRow("right edge wins over the bottom edge")
        << QPoint(695, 595) << 1 << 495 << QPoint(700, 595);
    // A gap of exactly 10 is not below the limit, so the list stays free and keeps its position.
    QTest::newRow("exactly 10 px away") << QPoint(710, 150) << -1 << 0 << QPoint(710, 150);
    // x 706..1106 and y 606..906 share no span with the main window, so no edge qualifies even
    // though both gaps are 6 px.
    QTest::newRow("near the corner, no shared span")
        << QPoint(706, 606) << -1 << 0 << QPoint(706, 606);
    QTest::newRow("far away") << QPoint(1500, 900) << -1 << 0 << QPoint(1500, 900);
    // Inside the main window the list is 500 px from either side edge and 400 px from the top and
    // bottom edges, so it stays free.
    QTest::newRow("inside the main window") << QPoint(200, 200) << -1 << 0 << QPoint(200, 200);
}

void TestDownloadListRules::movedListSnapsToTheNearestEdge() {
    QFETCH(QPoint, moved);
    QFETCH(int, flag);
    QFETCH(int, pos);
    QFETCH(QPoint, snapped);
    TTestFramework framework;
    TKrSettings* settings = GlobalSettings();
    // A remembered docking that a free list must not overwrite.
    settings->SetSettingInteger(PipelineKeys::MagnetFlag, 2);
    settings->SetSettingInteger(PipelineKeys::MagnetPos, 77);
    TMagnetDocking docking;
    // Load() reads the remembered 2 and 77 into the docking object.
    docking.Load();

    // UpdateSetting returns the position the list should take: the snapped one, or the moved
    // position unchanged when the list is free.
    QCOMPARE(docking.UpdateSetting(QRect(moved, kOwn), kMain), snapped);
    QCOMPARE(docking.MagnetFlag(), flag);
    // A free list reports flag −1 while the stored flag stays the earlier 2; a snapped list stores
    // its new flag.
    QCOMPARE(settings->GetSettingInteger(PipelineKeys::MagnetFlag), flag < 0 ? 2 : flag);
    if (flag >= 0) {
        QCOMPARE(docking.MagnetPos(), pos);
        QCOMPARE(settings->GetSettingInteger(PipelineKeys::MagnetPos), pos);
        // Once snapped, the main window's next move keeps it exactly there.
        QCOMPARE(docking.UpdatePos(kMain, kOwn), std::optional<QPoint>(snapped));
    } else {
        // A free list leaves the remembered pos 77 alone, and UpdatePos then gives nothing to move
        // even though a docking is still stored.
        QCOMPARE(settings->GetSettingInteger(PipelineKeys::MagnetPos), 77);
        QCOMPARE(docking.UpdatePos(kMain, kOwn), std::nullopt);
    }
}

void TestDownloadListRules::dockedListFollowsTheMainWindow_data() {
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QPoint>("expected");
    // Below with pos 20: x = 150 + 20 = 170, and y = 150 + 500 = 650, the main window's bottom.
    QTest::newRow("below, main moved by 50")
        << 2 << 20 << QRect(150, 150, 600, 500) << QPoint(170, 650);
    // Only the height changed, so only y follows: 100 + 700 = 800.
    QTest::newRow("below, main grew") << 2 << 20 << QRect(100, 100, 600, 700) << QPoint(120, 800);
    // Right with pos −30: x = 0 + 600 = 600, y = 40 − 30 = 10.
    QTest::newRow("right") << 1 << -30 << QRect(0, 40, 600, 500) << QPoint(600, 10);
    // Above, the list's own height is subtracted: y = 400 − 300 = 100.
    QTest::newRow("above") << 0 << 15 << QRect(300, 400, 600, 500) << QPoint(315, 100);
    // Left: x = 500 − 400 = 100, y = 0 + 5.
    QTest::newRow("left") << 3 << 5 << QRect(500, 0, 600, 500) << QPoint(100, 5);
}

void TestDownloadListRules::dockedListFollowsTheMainWindow() {
    QFETCH(int, flag);
    QFETCH(int, pos);
    QFETCH(QRect, main);
    QFETCH(QPoint, expected);
    TTestFramework framework;
    GlobalSettings()->SetSettingInteger(PipelineKeys::MagnetFlag, flag);
    GlobalSettings()->SetSettingInteger(PipelineKeys::MagnetPos, pos);
    TMagnetDocking docking;
    docking.Load();
    QCOMPARE(docking.UpdatePos(main, kOwn), std::optional<QPoint>(expected));
}

void TestDownloadListRules::freeListIsReevaluatedInsteadOfDragged() {
    TTestFramework framework;
    TMagnetDocking docking;
    docking.Load();
    QCOMPARE(docking.MagnetFlag(), 0);  // nothing stored reads as "above"
    // The far list is free, so the main window's next move does not drag it.
    docking.UpdateSetting(QRect(QPoint(1500, 900), kOwn), kMain);
    QCOMPARE(docking.UpdatePos(QRect(150, 100, 600, 500), kOwn), std::nullopt);
    // The main window moved next to the free list: the list snaps to it.
    const QRect movedMain(1000, 1195, 600, 500);
    // The list bottom 900 + 300 = 1200 is 5 px below the new main top at 1195, and x 1500..1900
    // overlaps 1000..1600. The list therefore snaps above at y 1195 − 300 = 895 with pos 1500 −
    // 1000 = 500.
    QCOMPARE(docking.UpdateSetting(QRect(QPoint(1500, 900), kOwn), movedMain), QPoint(1500, 895));
    QCOMPARE(docking.MagnetFlag(), int(TMagnetDocking::KAbove));
    QCOMPARE(docking.MagnetPos(), 500);
}

void TestDownloadListRules::actionsFollowTheSelectedRow_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<EDownloadState>("state");
    QTest::addColumn<int>("unfinished");
    QTest::addColumn<QString>("enabled");  // O open, F folder, R restart, X remove, U up, D down,
                                           // C clear completed, A remove all
    QTest::newRow("empty list") << 0 << -1 << S::KNone << 0 << "";
    // With no selection only the list-wide actions apply: C needs a finished row (rows −
    // unfinished = 1), and A needs any row.
    QTest::newRow("no selection, one finished of two") << 2 << -1 << S::KNone << 1 << "CA";
    QTest::newRow("no selection, nothing finished") << 3 << -1 << S::KNone << 3 << "A";
    // The last row gets no D; C stays on because the first row is finished.
    QTest::newRow("failed second row after a finished one")
        << 2 << 1 << S::KFailed << 1 << "FRXUCA";
    QTest::newRow("finished first row") << 2 << 0 << S::KFinished << 1 << "OFXDCA";
    QTest::newRow("single ready row") << 1 << 0 << S::KReady << 1 << "FXA";
    QTest::newRow("downloading middle row") << 3 << 1 << S::KDownloading << 3 << "FXUDA";
    QTest::newRow("connecting last row") << 3 << 2 << S::KBeforeConnecting << 2 << "FXUCA";
    QTest::newRow("aborting row") << 2 << 0 << S::KAbort << 2 << "FXDA";
    // A selection of 5 in 2 rows acts as no selection; with nothing unfinished, C and A are on.
    QTest::newRow("selection beyond the rows") << 2 << 5 << S::KFinished << 0 << "CA";
}

void TestDownloadListRules::actionsFollowTheSelectedRow() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(EDownloadState, state);
    QFETCH(int, unfinished);
    QFETCH(QString, enabled);
    TDownloadListActions expected;
    expected.OpenFile = enabled.contains(u'O');
    expected.OpenContainingFolder = enabled.contains(u'F');
    expected.Restart = enabled.contains(u'R');
    expected.RemoveTask = enabled.contains(u'X');
    expected.MoveUp = enabled.contains(u'U');
    expected.MoveDown = enabled.contains(u'D');
    expected.ClearFinishedTask = enabled.contains(u'C');
    expected.ClearAll = enabled.contains(u'A');
    // Of() is computed from the four inputs alone, and the whole struct is compared at once.
    QVERIFY(TDownloadListActions::Of(rows, selected, state, unfinished) == expected);
}

void TestDownloadListRules::statusCellWhileDownloading_data() {
    // The percent is readed × 100 / total rounded down (470 → 47%, 5 of 1000 → 0%). Speed uses
    // decimal units, with one decimal at MB/s and whole KB/s below that. Time left is m:ss or
    // h:mm:ss. A part with no value (speed 0, left −1) is dropped.
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("readed");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("text");
    QTest::newRow("all known") << qint64(1000) << qint64(470) << 3.2e6 << 12
                               << "47% · 3.2 MB/s · 0:12";
    // 849600 B/s is 849.6 KB/s, shown rounded to 850; 725 s is 12 min 5 s.
    QTest::newRow("below 1 MB/s") << qint64(1000) << qint64(5) << 849600.0 << 725
                                  << "0% · 850 KB/s · 12:05";
    // 1500 B/s is 1.5 KB/s, which rounds to 2; 3723 s is 1 h 2 min 3 s.
    QTest::newRow("hours left") << qint64(100) << qint64(1) << 1500.0 << 3723
                                << "1% · 2 KB/s · 1:02:03";
    // These sizes exceed 32 bits and are carried as qint64: 50e9 / 80e9 = 62.5%, shown as 62.
    QTest::newRow("beyond 2 GiB") << qint64(80000000000) << qint64(50000000000) << 12.34e6 << 0
                                  << "62% · 12.3 MB/s · 0:00";
    QTest::newRow("speed not measured yet")
        << qint64(80000000) << qint64(50000000) << 0.0 << -1 << "62%";
    QTest::newRow("time left not known")
        << qint64(10) << qint64(10) << 2e6 << -1 << "100% · 2.0 MB/s";
    // When readed is above total, the percent is capped at 100.
    QTest::newRow("more read than announced") << qint64(10) << qint64(15) << 0.0 << -1 << "100%";
    // A total of 0 yields an empty text, whatever the speed and time left.
    QTest::newRow("size not known: cell unchanged") << qint64(0) << qint64(500) << 1e6 << 3 << "";
}

void TestDownloadListRules::statusCellWhileDownloading() {
    QFETCH(qint64, total);
    QFETCH(qint64, readed);
    QFETCH(double, speed);
    QFETCH(int, left);
    QFETCH(QString, text);
    TTestFramework framework;
    QCOMPARE(TProgressText::StatusCell({total, readed, speed, left}), text);
}

void TestDownloadListRules::statusLineAddsTheTotalSpeed() {
    TTestFramework framework;
    // A speed above zero is appended after " · ", with 4.26e6 rounded to 4.3 MB/s; a speed of 0
    // returns the line as given.
    QCOMPARE(TProgressText::StatusLine("2 tasks are running.", 4.26e6),
             "2 tasks are running. · 4.3 MB/s");
    QCOMPARE(TProgressText::StatusLine("No task.", 0), "No task.");
}

QTEST_GUILESS_MAIN(TestDownloadListRules)
#include "tst_DownloadListRules.moc"
