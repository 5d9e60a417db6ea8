/*
 * Checks the main window's laid-out state and its window-level behaviour: the sizes of its named
 * regions, what it shows at start-up, frames filling their panels, widths following the window,
 * the status strip, the top panel per centre page, the quick box's hint, always-on-top and
 * closing. Each slot reads the window through Main, Find, Action and TriggerAction from
 * TGuiTestBase and puts back what later slots rely on, such as the status text, the result page
 * and the quick box's hint. Data-driven slots pair a _data function adding rows with a slot that
 * fetches one row per run.
 */
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "GuiTestBase.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "search/CenterView.h"
#include "ui/KrMessageDlg.h"
#include "ui/frmMain.h"

// Qt Test runs the slots in declaration order; the last one exits the window, so a new slot that
// needs the window shown belongs above it.
class TestMainWindow : public TGuiTestBase {
    Q_OBJECT

private slots:
    // A width of 0 means only the height is compared, for regions whose width follows the window.
    void regionsHaveTheirSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("top panel") << "pnlNormal" << 0 << 128;
        QTest::newRow("menu panel") << "pnlMenu" << 470 << 30;
        QTest::newRow("status strip") << "pnlStatus1" << 0 << 19;
        QTest::newRow("player") << "pnlPlayerContainer" << 0 << 66;
        QTest::newRow("search panel") << "pnlMP3Search" << 0 << 86;
        QTest::newRow("search button") << "btnSearchButton" << 140 << 31;
        QTest::newRow("extension menu button") << "btnExtMenu" << 14 << 25;
        QTest::newRow("quick search button") << "btnSearch" << 25 << 25;
    }
    void regionsHaveTheirSizes() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        QWidget* region = Find<QWidget>(name);
        // A name with no matching widget fails here instead of crashing on the calls below.
        QVERIFY(region);
        QVERIFY(region->isVisible());
        QCOMPARE(region->height(), height);
        if (width != 0) {
            QCOMPARE(region->width(), width);
        }
    }

    // KWidth is both the minimum and the starting width, so the window cannot be made narrower
    // than its design width; the height only has to reach KMinHeight. The title is awaited with
    // QTRY, the other texts are compared at once.
    void windowStartsAsThePartSays() {
        QCOMPARE(Main()->minimumWidth(), TfrmMain::KWidth);
        QCOMPARE(Main()->width(), TfrmMain::KWidth);
        QVERIFY(Main()->height() >= TfrmMain::KMinHeight);
        QVERIFY(!Main()->menuBar()->isVisible());
        QVERIFY(!Find<QWidget>("btnSearchNow")->isVisible());
        QTRY_COMPARE(Main()->windowTitle(), QStringLiteral("Halvex 0.1.0.0"));
        QCOMPARE(Find<QLabel>("lblStatus")->text(), QStringLiteral("Ready"));
        QCOMPARE(Find<QLineEdit>("edtQuickKeyword")->text(), QStringLiteral("Quick Search"));
        QCOMPARE(Main()->Action("actExit")->text(), QStringLiteral("&Exit"));
        QVERIFY(Main()->Inited());
    }

    // Each region holds exactly its frame, filling it.
    void framesFillTheirContainers_data() {
        QTest::addColumn<QString>("container");
        // Each row is named after its container, so a failure names the panel.
        for (const char* name : {"pnlCenterView", "pnlPlayerContainer", "pnlSearch", "pnlMenu"}) {
            QTest::newRow(name) << name;
        }
    }
    void framesFillTheirContainers() {
        QFETCH(QString, container);
        QWidget* panel = Find<QWidget>(container);
        // The panel must have a layout with exactly one item and no margins, and that item's
        // widget must cover the panel's rect exactly; a margin or a second item would fail the
        // geometry comparison.
        QVERIFY(panel->layout());
        QCOMPARE(panel->layout()->count(), 1);
        QCOMPARE(panel->layout()->contentsMargins(), QMargins());
        QWidget* frame = panel->layout()->itemAt(0)->widget();
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(frame->geometry(), panel->rect());
    }

    // A wider window widens the pages and the player with it; back at its design width they
    // fit it again.
    void playerAndPagesStretchWithTheWindow() {
        // FlashPlayer and pnlCenterView must both reach the full window width, first at KWidth
        // plus 300 and then back at KWidth.
        QWidget* player = Find<QWidget>("FlashPlayer");
        QWidget* pages = Find<QWidget>("pnlCenterView");
        for (const int iWidth : {TfrmMain::KWidth + 300, TfrmMain::KWidth}) {
            Main()->resize(iWidth, Main()->height());
            // Resizing goes through the window system, so the new width is awaited; the player's
            // width is awaited too, and the pages are then compared at once.
            QTRY_COMPARE(Main()->width(), iWidth);
            QTRY_COMPARE(player->width(), iWidth);
            QCOMPARE(pages->width(), iWidth);
        }
    }

    // A status text and the one it replaced reach the strip, as plain text.
    void statusStripShowsTheStatusAndItsPrevious() {
        auto* label = Find<QLabel>("lblStatus");
        Main()->SetStatusText(QStringLiteral("2 tasks are running."));
        QCOMPARE(label->text(), QStringLiteral("2 tasks are running."));
        // Markup is kept as literal text because the label's format is plain; RestoreStatusText
        // brings back the text set before the last SetStatusText, here the task count.
        Main()->SetStatusText(QStringLiteral("<b>Buffering</b>"));
        QCOMPARE(label->text(), QStringLiteral("<b>Buffering</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        Main()->RestoreStatusText();
        QCOMPARE(label->text(), QStringLiteral("2 tasks are running."));
        // Leaves the strip with the Ready text it showed at start-up.
        Main()->SetStatusText(QStringLiteral("Ready"));
    }

    // Height 128 is the top panel with the search panel shown, 42 without it; the slot checks both
    // together.
    void centerPagesSwitchTheSearchPanel_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("height");
        QTest::newRow("hot songs") << int(TCenterView::KHomePage) << 42;
        QTest::newRow("categories") << int(TCenterView::KCategoryPage) << 42;
        QTest::newRow("advanced search") << int(TCenterView::KAdvPage) << 42;
        QTest::newRow("results") << int(TCenterView::KResultPage) << 128;
    }
    void centerPagesSwitchTheSearchPanel() {
        QFETCH(int, page);
        QFETCH(int, height);
        // The page-change handler is called directly, without switching the tab, and the result
        // page is restored afterwards so the next row and later slots start from it.
        Main()->CenterPageChanged(page);
        QCOMPARE(Find<QWidget>("pnlNormal")->height(), height);
        QCOMPARE(Find<QWidget>("pnlMP3Search")->isVisible(), height == 128);
        Main()->CenterPageChanged(TCenterView::KResultPage);
    }

    // Focus clears the hint text Quick Search and losing focus with the box empty puts it back,
    // while typed text survives the focus loss; the final setText restores the hint, since the box
    // still held night.
    void quickSearchBoxShowsItsHint() {
        auto* box = Find<QLineEdit>("edtQuickKeyword");
        box->setFocus();
        // Focus arrives through events, so it is awaited rather than checked at once.
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(box->text(), QString());
        Find<QWidget>("btnSearch")->setFocus();
        QTRY_COMPARE(box->text(), QStringLiteral("Quick Search"));
        box->setFocus();
        QTest::keyClicks(box, "night");
        Find<QWidget>("btnSearch")->setFocus();
        QTRY_COMPARE(box->text(), QStringLiteral("night"));
        box->setText(QStringLiteral("Quick Search"));
    }

    // The menu item, the roll-up caption command and the window's band agree.
    void alwaysOnTop() {
        // Triggering the action must turn always-on-top on in three places: the window's state,
        // the action's check and the window flag. The roll-up caption command must then turn all
        // three off again and set bCancel, with the window left visible.
        QAction* item = Main()->Action("actAlwaysOnTop");
        QVERIFY(TriggerAction("actAlwaysOnTop"));
        QVERIFY(Main()->AlwaysOnTop());
        QVERIFY(item->isChecked());
        QVERIFY(Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The system menu holds this same QAction, so its check is the same state as the menu
        // item's.
        QVERIFY(Main()->SystemMenu()->actions().contains(item));
        bool bCancel = false;
        Main()->SkinFrameCommand(EKrSkinCommand::KRollUp, bCancel);
        QVERIFY(bCancel);
        QVERIFY(!Main()->AlwaysOnTop());
        QVERIFY(!item->isChecked());
        QVERIFY(!Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Main()->isVisible());
    }

    // Without a tray the close button minimises: the window stays in reach.
    void closeButtonKeepsTheWindowInReach() {
        // After close the window is either still visible or minimised, and if it is not minimised
        // the tray icon must be hidden, so the window is never left reachable only through the
        // tray.
        Main()->close();
        QVERIFY(Main()->isVisible() || Main()->isMinimized());
        QVERIFY(Main()->isMinimized() || !Main()->TrayIcon()->isVisible());
        // actOpen must bring the window back, shown and not minimised.
        QVERIFY(TriggerAction("actOpen"));
        QTRY_VERIFY(Main()->isVisible() && !Main()->isMinimized());
    }

    // A failed task counts as running: the user is asked, Cancel keeps everything, OK stops the
    // tasks, saves the list and empties the temporary folder.
    void closeRequestAsksAboutRunningTasks() {
        // A task to a loopback address is appended and its first item forced into KFailed, so the
        // only task is a failed one.
        TMultiDownloader* md = Main()->Downloader();
        QVERIFY(md->Append(QStringLiteral("http://127.0.0.1:1/watch?v=x"),
                           Sandbox().Root() + QStringLiteral("tmp/x.mp3.mtd"), true,
                           ERedirectTheme::KYouTube, QString()));
        md->DownloadList()->Items(0)->RestoreState(EDownloadState::KFailed);
        // A file left in the temporary downloading folder; it must survive Cancel and be gone
        // after OK.
        const QString strTemp = Sandbox().WriteFile(
            QStringLiteral("user/Halvex/Downloading/left.mp3.mtd"), QStringLiteral("x"));
        // The saved list is removed first, so its presence after OK shows the exit wrote it.
        const QString strList = GlobalSettings()->UserDataPath() + "downloadlist.sav";
        QFile::remove(strList);
        QSignalSpy exits(Main(), &TfrmMain::OnExit);

        // With Cancel as the answer, the window stays shown, OnExit is not emitted and the
        // temporary file stays.
        TKrMessageDlg::SetNextAnswer(KrDlg::KResultCancel);
        QVERIFY(TriggerAction("actExit"));
        QCOMPARE(TKrMessageDlg::LastText(),
                 QStringLiteral("There are some tasks still running. Exit anyway?"));
        QVERIFY(Main()->isVisible());
        QCOMPARE(exits.count(), 0);
        QVERIFY(QFile::exists(strTemp));

        // With OK as the answer, OnExit is emitted once, the window is hidden, the list is saved
        // and the temporary file is removed.
        TKrMessageDlg::SetNextAnswer(KrDlg::KResultOk);
        QVERIFY(TriggerAction("actExit"));
        QCOMPARE(exits.count(), 1);
        QVERIFY(!Main()->isVisible());
        QVERIFY(QFile::exists(strList));
        QVERIFY(!QFile::exists(strTemp));
    }
};

// The macro supplies main for this class; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
HALVEX_GUI_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
