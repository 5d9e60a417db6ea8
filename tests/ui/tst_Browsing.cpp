// Browsing in real windows against the sample catalogue service: the search box, the result
// pages, the preview player, hot songs, categories, the advanced search and the menu strip.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "SampleServiceProcess.h"
#include "SearchFixture.h"
#include "WebTestUtils.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/KeywordHistory.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmSearchFrame.h"

namespace {

const int kWaitMs = 120000;  // bounds only a wait for an event that never comes

// The same titles script as ResultTitles, evaluated in the page's own world.
const QString kTitles = QStringLiteral(
    "Array.from(document.querySelectorAll('td.title')).map(function (c) { return c.textContent; "
    "})");

}  // namespace

// One service process, fixture and rig serve the whole class, and the test functions run in
// declaration order on shared state: historyAndClear expects "sessions" to be left in the keyword
// history by searchBoxAndPages.
class TestBrowsing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchBoxAndPages();
    void historyAndClear();
    void playLinkPlaysAndNextFollows();
    void hotSongsAndCategories();
    void advancedSearch();
    void inputFiltering();
    void pageControl();

private:
    // The result, home and category pages are separate web views of the center frame, chosen by
    // page constant.
    TWebHtmlView* Main() const { return FRig->Center->View(TCenterView::KResultPage); }
    TWebHtmlView* Home() const { return FRig->Center->View(TCenterView::KHomePage); }
    TWebHtmlView* Category() const { return FRig->Center->View(TCenterView::KCategoryPage); }
    TCenterView* Logic() const { return FRig->Center->Logic(); }
    void TypeAndEnter(QWidget* edit, const QString& strText);
    // Waits for a result page of the keyword on the given page number.
    bool WaitForResults(const QString& strKeyword, int iPage);

    std::unique_ptr<TSampleServiceProcess> FService;
    std::unique_ptr<TSearchFixture> FFixture;
    // Handed to the rig by reference, so it is declared before FRig and outlives it; the tests
    // read the current page, keyword and playing index from it.
    TCurrentInfo FInfo;
    std::unique_ptr<TBrowsingRig> FRig;
};

void TestBrowsing::initTestCase() {
    // Started first, because the fixture needs its ConstDat, whose addresses point at this
    // process.
    FService = std::make_unique<TSampleServiceProcess>();
    QVERIFY(!FService->BaseURL().isEmpty());
    FFixture =
        std::make_unique<TSearchFixture>(TSearchFixture::KShippedTemplates, FService->ConstDat());
    // The rig reads the fixture's language data, so cleanupTestCase drops the rig before the
    // fixture.
    FRig = std::make_unique<TBrowsingRig>(FInfo, &FFixture->Framework.LanguageData);
    FRig->show();
    FRig->activateWindow();
    // Waiting for activation lets later focus and key events reach their widgets.
    QVERIFY(QTest::qWaitForWindowActive(FRig.get()));
    Logic()->ShowWelcome();
    // The first search then starts from a fully loaded welcome page in the result view.
    QVERIFY(WaitForElement(Main(), QStringLiteral("main.welcome")));
}

void TestBrowsing::cleanupTestCase() {
    FRig.reset();
    FFixture.reset();
    FService.reset();
}

void TestBrowsing::TypeAndEnter(QWidget* edit, const QString& strText) {
    // Focus first, as a click would give it: the search box clears its hint on focus.
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    // Selecting the old text makes the typed keyword replace it instead of being appended; only a
    // QLineEdit needs this.
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
    }
    QTest::keyClicks(edit, strText);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Both parts must hold in the same poll: FInfo.Page is the page number, and the heading's sub line
// holds the keyword in curly quotes. For "sessions" on page 2 that needs Page == 2 and “sessions”
// in the text. While the page is loading, the script yields false, whose string "false" never
// matches. On time-out the start of the page text and the state are logged.
bool TestBrowsing::WaitForResults(const QString& strKeyword, int iPage) {
    const QString strScript = QStringLiteral(
        "document.readyState === 'complete' && !!document.querySelector('table.songs') && "
        "document.querySelector('.page-head .sub').textContent");
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        if (FInfo.Page == iPage &&
            Eval(Main(), strScript).toString().contains(u'\u201c' + strKeyword + u'\u201d')) {
            return true;
        }
        QTest::qWait(50);
    }
    qWarning() << "page shows"
               << Eval(Main(), QStringLiteral("document.body.innerText.slice(0, 200)"))
               << "state page" << FInfo.Page << "keyword" << FInfo.Keyword;
    return false;
}

void TestBrowsing::searchBoxAndPages() {
    QLineEdit* edit = FRig->Search->KeywordBox()->lineEdit();
    TypeAndEnter(edit, QStringLiteral("sessions"));
    QVERIFY(WaitForResults(QStringLiteral("sessions"), 1));
    const QStringList titles = Eval(Main(), kTitles).toStringList();
    // The service is expected to return 20 songs per page, and the page must list each in the
    // result list's order with its plain title.
    QCOMPARE(titles.size(), 20);
    // The page shows the service's songs as the result list holds them.
    const TSearchResult& result = Logic()->SearchResult();
    QCOMPARE(result.Count(), 20);
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(titles[i], result.Songs[i].PlainTitle());
    }

    // A page link flips to the next page of the same keyword.
    QVERIFY(ClickElement(Main(), QStringLiteral("nav.pages a[href$=\"PAGE=2\"]")));
    QVERIFY(WaitForResults(QStringLiteral("sessions"), 2));
    // WaitForResults checks only the heading and the page number, so the new titles are waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(Eval(Main(), kTitles).toStringList() != titles, kWaitMs);
    // The current page number is the one non-empty b element in the page bar.
    QCOMPARE(Eval(Main(),
                  QStringLiteral("document.querySelector('nav.pages b:not(:empty)').textContent")),
             QVariant(QStringLiteral("2")));
}

void TestBrowsing::historyAndClear() {
    QComboBox* box = FRig->Search->KeywordBox();
    TypeAndEnter(box->lineEdit(), QStringLiteral("night"));
    QVERIFY(WaitForResults(QStringLiteral("night"), 1));
    TypeAndEnter(box->lineEdit(), QStringLiteral("paper hearts"));
    QVERIFY(WaitForResults(QStringLiteral("paper hearts"), 1));
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items.append(box->itemText(i));
    }
    // Newest first; only the first three entries are checked.
    QCOMPARE(items.mid(0, 3), (QStringList{"paper hearts", "night", "sessions"}));

    // Dropped down, the list ends in the clear item; picking it empties list, box and history.
    box->showPopup();
    QCOMPARE(box->itemText(box->count() - 1), QStringLiteral("- Clear -"));
    QAbstractItemView* popup = box->view();
    const QModelIndex clear = popup->model()->index(box->count() - 1, 0);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(clear).center());
    // The list is emptied after the click is handled, so its count is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(box->count(), 0, kWaitMs);
    QCOMPARE(box->currentText(), QString());
    // Clearing reaches the stored history too, not only the combo box.
    QVERIFY(TKeywordHistory::Keywords().isEmpty());
}

void TestBrowsing::playLinkPlaysAndNextFollows() {
    TypeAndEnter(FRig->Search->KeywordBox()->lineEdit(), QStringLiteral("sessions"));
    QVERIFY(WaitForResults(QStringLiteral("sessions"), 1));
    const QStringList titles = Eval(Main(), kTitles).toStringList();
    TWebMovieHost* player = FRig->Player->MovieHost();
    const auto playerTitle = [player] {
        return Eval(player, QStringLiteral("document.getElementById('title').textContent"));
    };
    // Playing means not paused and past 0.3 s, so the audio has really advanced rather than only
    // been started.
    const auto playing = [player] {
        return Eval(player, QStringLiteral("var a = document.getElementById('audio');"
                                           "!a.paused && a.currentTime > 0.3"))
            .toBool();
    };

    // The play link of the first row; the player must then show that row's title.
    QVERIFY(ClickElement(Main(), QStringLiteral("#song-0 a.play")));
    QTRY_COMPARE_WITH_TIMEOUT(playerTitle(), QVariant(titles[0]), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(playing(), kWaitMs);
    // The link was carried out, not followed: the page is still there and marks the song.
    QVERIFY(Eval(Main(),
                 QStringLiteral("document.querySelector('#song-0').classList.contains('playing')"))
                .toBool());
    // PID follows the position of the playing song in the list: 0 here, 1 after next.
    QCOMPARE(FInfo.PID, 0);

    // The player's next button is clicked from a script inside its own page.
    Eval(player, QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(playerTitle(), QVariant(titles[1]), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(playing(), kWaitMs);
    QCOMPARE(FInfo.PID, 1);
    // The playing mark moves to the second row.
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(Main(),
             QStringLiteral("document.querySelector('#song-1').classList.contains('playing')"))
            .toBool(),
        kWaitMs);
    // Stopped so the audio does not run on into the later tests.
    FRig->Player->Player()->Stop();
}

void TestBrowsing::hotSongsAndCategories() {
    Logic()->ShowHotSongs();
    // The page switch is checked at once; the hot list itself loads later, so the tenth row is
    // waited for.
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KHomePage));
    // The program's own result page, headed "Hot Songs", lists the service's hot list.
    QVERIFY(WaitForElement(Home(), QStringLiteral("#song-9")));
    QCOMPARE(Eval(Home(), QStringLiteral("document.querySelector('.page-head h1').textContent")),
             QVariant(QStringLiteral("Hot Songs")));
    const QStringList titles = ResultTitles(Home());
    QCOMPARE(titles.size(), 10);
    const TSearchResult& hot = Logic()->HotSongsResult();
    for (int i = 0; i < titles.size(); ++i) {
        QCOMPARE(titles[i], hot.Songs[i].PlainTitle());
    }
    // A hot list has no page links.
    QCOMPARE(Eval(Home(), QStringLiteral("document.querySelectorAll('nav.pages a').length")),
             QVariant(0));

    Logic()->ShowCategory();
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KCategoryPage));
    QVERIFY(WaitForElement(Category(), QStringLiteral("a.tile")));
    // A category tile leads to that category's keyword list; its first keyword is then searched.
    QVERIFY(ClickElement(Category(), QStringLiteral("a.tile")));
    QVERIFY(WaitForElement(Category(), QStringLiteral("ol.keywords a")));
    const QString strKeyword =
        Eval(Category(), QStringLiteral("document.querySelector('ol.keywords a').textContent"))
            .toString();
    QVERIFY(!strKeyword.isEmpty());
    // No text can be selected on the categories page.
    QCOMPARE(Eval(Category(), QStringLiteral("document.execCommand('selectAll');"
                                             "String(window.getSelection())")),
             QVariant(QString()));
    QVERIFY(ClickElement(Category(), QStringLiteral("ol.keywords a")));
    // Picking a keyword switches to the result view and puts the keyword in the search box.
    QTRY_COMPARE_WITH_TIMEOUT(FRig->Center->ActivePage(), int(TCenterView::KResultPage), kWaitMs);
    QVERIFY(WaitForResults(strKeyword, 1));
    QCOMPARE(FRig->Search->Text(), strKeyword);
}

void TestBrowsing::advancedSearch() {
    FRig->Center->Logic()->ShowAdvSearch();
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KAdvPage));
    auto* edition = FRig->Center->findChild<QComboBox*>(QStringLiteral("cbbEdition"));
    auto* button = FRig->Center->findChild<QPushButton*>(QStringLiteral("btnAdvSearch"));
    // Seven editions, the second being "live edition", which is used below.
    QCOMPARE(edition->count(), 7);
    QCOMPARE(edition->itemText(1), QStringLiteral("live edition"));
    QCOMPARE(button->text(), QStringLiteral("Search MP3 Now!"));

    // Nothing entered: the refusal, and no search.
    auto& shown = FFixture->Framework.Dialog.Shown;
    // The refusal is read from the fixture dialog's Shown list, cleared first so only this click's
    // messages count.
    shown.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(
        shown[0].Text,
        QStringLiteral("Please enter one of Artist, Title, Album or Edition sections at least."));
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KAdvPage));

    // Enter in any edit searches for the parts, each followed by a space.
    FRig->Center->findChild<QLineEdit*>(QStringLiteral("edtArtist"))
        ->setText(QStringLiteral("Lena"));
    // Index 1 is "live edition", as checked above.
    edition->setCurrentIndex(1);
    auto* album = FRig->Center->findChild<QLineEdit*>(QStringLiteral("edtAlbum"));
    album->setFocus();
    QTest::keyClick(album, Qt::Key_Return);
    // Checked without waiting: Enter switches the page before keyClick returns.
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KResultPage));
    // The artist and the edition are each followed by a space: "Lena " + "live edition " gives
    // "Lena live edition ". The search box and the history carry the "Advanced Search:" prefix;
    // the current keyword does not.
    QCOMPARE(FRig->Search->Text(), QStringLiteral("Advanced Search:Lena live edition "));
    QCOMPARE(FInfo.Keyword, QStringLiteral("Lena live edition "));
    QCOMPARE(TKeywordHistory::Keywords().value(0),
             QStringLiteral("Advanced Search:Lena live edition "));
}

void TestBrowsing::inputFiltering() {
    Logic()->ShowCategory();
    QVERIFY(WaitForElement(Category(), QStringLiteral("a.tile")));
    // The listener records keydown in the capture phase, in the page's own world, where the later
    // read through Eval also runs.
    Eval(Category(), QStringLiteral("window.keys = []; document.addEventListener('keydown', "
                                    "function (e) { window.keys.push(e.key); }, true);"));
    QWidget* target = Category()->focusProxy();
    QVERIFY(target);
    // Keys sent to the focus proxy reach the page as typed keys.
    target->setFocus();
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_F5, Qt::Key_Shift, Qt::Key_A}) {
        QTest::keyClick(target, key);
    }
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    // Of the keys only "a" and the Control key itself reach the page.
    QTRY_COMPARE_WITH_TIMEOUT(Eval(Category(), QStringLiteral("window.keys.join(',')")),
                              QVariant(QStringLiteral("a,Control")), kWaitMs);
    // Control+N must also open no window: no visible top-level web view may appear.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(
                 windows.begin(), windows.end(),
                 [](QWidget* w) { return w->isVisible() && qobject_cast<QWebEngineView*>(w); }),
             0);
    // Each of the three web views has its context menu turned off.
    for (int page :
         {TCenterView::KResultPage, TCenterView::KHomePage, TCenterView::KCategoryPage}) {
        QCOMPARE(FRig->Center->View(page)->contextMenuPolicy(), Qt::NoContextMenu);
    }
}

void TestBrowsing::pageControl() {
    auto* pages = FRig->Center->findChild<QTabWidget*>(QStringLiteral("pcMain"));
    // The tab bar is hidden, so the pages are switched by code.
    QVERIFY(!pages->tabBar()->isVisible());
    FRig->Center->SetActivePage(TCenterView::KHomePage);
    // The spy starts after the switch to Home, so only the switch to Category counts; setting the
    // same page again emits nothing.
    QSignalSpy changed(FRig->Center, &TfrmCenterView::OnPageChanged);
    FRig->Center->SetActivePage(TCenterView::KCategoryPage);
    FRig->Center->SetActivePage(TCenterView::KCategoryPage);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tsCategory"));
}

HALVEX_WEB_TEST_MAIN(TestBrowsing)
#include "tst_Browsing.moc"
