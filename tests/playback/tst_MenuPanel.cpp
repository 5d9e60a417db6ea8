/*
 * Tests that the menu panel turns page commands into center-view pages or its own signals, and
 * that it reports the shown page to a movie host. TMenuRig builds a search fixture, recording
 * views, a search box, a player and a center view over them, with the panel on top. Each test
 * builds a fresh rig. buttons runs one command per data row and expects at most one outcome.
 * pageOnViewIsMarked checks the currentmenu values sent, and missingMovieFile checks how page file
 * paths are formed.
 */
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "playback/MenuPanel.h"
#include "playback/MovieFile.h"
#include "playback/MovieHost.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"

namespace {

// A menu panel over a center view whose pages and partners record what they are asked.
struct TMenuRig {
    // Declared first: members are built in declaration order, so the fixture exists before the
    // views and panel, and it outlives them.
    TSearchFixture Fixture;
    TRecordingHtmlView Main, Home, Category;
    TRecordingSearchBox Box;
    TRecordingPlayer Player;
    TCurrentInfo Info;
    // Box, Info and the views are declared above, so they are already built when Frame, View and
    // Panel take their addresses.
    TSearchFrame Frame{&Box};
    // The rows show that page 1 navigates Home and page 2 loads Category.
    TCenterView View{Info, {&Main, &Home, &Category}, &Frame, &Player};
    TMenuPanel Panel{&View};
};

}  // namespace

class TestMenuPanel : public QObject {
    Q_OBJECT
private slots:
    void buttons_data();
    void buttons();
    void pageOnViewIsMarked();
    void missingMovieFile();
};

void TestMenuPanel::buttons_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    // "search" and "options" stand for the panel's signals, "page N" for the view's page change,
    // and empty for no outcome.
    QTest::addColumn<QString>("outcome");
    QTest::newRow("search") << "MENU"
                            << "MP3SEARCH"
                            << "search";
    QTest::newRow("hot songs") << "MENU"
                               << "HOTSONGS"
                               << "page 1";
    QTest::newRow("categories") << "MENU"
                                << "CATEGORIES"
                                << "page 2";
    QTest::newRow("advanced search") << "MENU"
                                     << "ADVANCESEARCH"
                                     << "page 3";
    QTest::newRow("options") << "MENU"
                             << "OPTIONS"
                             << "options";
    // Letter case is ignored in both the command and its argument.
    QTest::newRow("any letter case") << "menu"
                                     << "hotSongs"
                                     << "page 1";
    QTest::newRow("unknown button") << "MENU"
                                    << "PLAYER"
                                    << "";
    QTest::newRow("unknown command") << "PLAY"
                                     << "HOTSONGS"
                                     << "";
    // A trailing space makes the button unknown, because the argument is compared whole.
    QTest::newRow("argument with more text") << "MENU"
                                             << "HOTSONGS "
                                             << "";
}

void TestMenuPanel::buttons() {
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(QString, outcome);
    TMenuRig rig;
    TCenterView& view = rig.View;
    TMenuPanel& panel = rig.Panel;
    QStringList outcomes;
    connect(&view, &TCenterView::OnPageChanged, this,
            [&outcomes](int iPage) { outcomes.append(QStringLiteral("page %1").arg(iPage)); });
    connect(&panel, &TMenuPanel::OnShowSearch, this,
            [&outcomes] { outcomes.append(QStringLiteral("search")); });
    connect(&panel, &TMenuPanel::OnOptions, this,
            [&outcomes] { outcomes.append(QStringLiteral("options")); });

    panel.FSCommand(command, args);  // carried out at once
    QCOMPARE(outcomes, outcome.isEmpty() ? QStringList() : QStringList{outcome});
    // Page 3 navigates and loads neither recorded view.
    QCOMPARE(rig.Home.Navigated.size(), outcome == QLatin1String("page 1") ? 1 : 0);
    QCOMPARE(rig.Category.Loaded.size(), outcome == QLatin1String("page 2") ? 1 : 0);
}

namespace {

// Records each SetVariable call as "name=value", keeping the order in which the panel told the
// host.
class TRecordingMovieHost : public IMovieHost {
public:
    void SetVariable(const QString& aVar, const QString& aValue) override {
        Values.append(aVar + u'=' + aValue);
    }
    QStringList Values;
};

}  // namespace

void TestMenuPanel::pageOnViewIsMarked() {
    TMenuRig rig;
    TCenterView& view = rig.View;
    TMenuPanel& panel = rig.Panel;
    // Pages reached without the strip: no page to tell yet.
    view.ShowCategory();
    TRecordingMovieHost host;
    panel.SetMovieHost(&host);
    // Setting the host reports the page already showing.
    QCOMPARE(host.Values, QStringList{"currentmenu=CATEGORIES"});

    // Every other way to a page: links, the View menu, a search.
    view.ShowHotSongs();
    view.ShowAdvSearch();
    view.ShowResult();
    // A strip button is reported as well, even for a page shown before.
    panel.FSCommand(QStringLiteral("MENU"), QStringLiteral("CATEGORIES"));
    // ShowResult is reported as MP3SEARCH.
    QCOMPARE(host.Values, (QStringList{"currentmenu=CATEGORIES", "currentmenu=HOTSONGS",
                                       "currentmenu=ADVANCESEARCH", "currentmenu=MP3SEARCH",
                                       "currentmenu=CATEGORIES"}));
}

void TestMenuPanel::missingMovieFile() {
    TSearchFixture fixture;
    const QString strMissing = MovieFile::Path(QStringLiteral("nothing.html"));
    // The path is formed as the program folder plus "res/" plus the name, whether or not the file
    // exists.
    QCOMPARE(strMissing, fixture.ProgramFolder() + QStringLiteral("res/nothing.html"));
    QVERIFY(!MovieFile::Exists(strMissing));
    // The program's own folder holds the page templates.
    QVERIFY(MovieFile::Exists(MovieFile::Path(QStringLiteral("result_en.html"))));
    // Telling the user is the window's job.
    QCOMPARE(fixture.Framework.Dialog.Shown.size(), 0);
}

QTEST_GUILESS_MAIN(TestMenuPanel)
#include "tst_MenuPanel.moc"
