/*
 * Tests TCenterView from end to end. A TRig wires it to recording HTML views, a search box, a
 * player and a TSearchFrame, and points the fixture's const.dat at a TLoopbackHttpServer that
 * serves answer.html and category.html, so searches and category clicks make real HTTP requests.
 * The assertions read what the server received (Targets), what each recording view navigated to,
 * loaded or ran as script, the search state in TCurrentInfo, the keyword history and the dialogs
 * the fixture recorded (Messages). Link commands go through BeforeNavigate with a navigation kind
 * and a main-frame flag, and Click stands for a user's click. Fetches end asynchronously, so
 * results are awaited with QTRY_ macros, and short qWait pauses show that nothing more arrives.
 */
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "LoopbackHttpServer.h"
#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "framework/KrSettings.h"
#include "net/NetSettingKeys.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/KeywordHistory.h"
#include "search/SearchFrame.h"

namespace {

const int kWaitMs = 120000;  // bounds only a wait for an event that never comes

// A center view wired to recording views, box and player, searching a loopback server that
// answers with the fixture pages.
struct TRig {
    // The order of steps matters. The server's pages are set and its base URL is put into the
    // const.dat text before the fixture is built from that text. The frame needs the box, and the
    // view needs the info, the three views, the frame and the player, so those two are built last.
    // strConstEdit is a whole "key=value" line that replaces the line of that key; for example
    // "SearchKeyURL=" empties the search address. An empty edit changes nothing.
    explicit TRig(const QString& strConstEdit = QString()) {
        Server.SetPage(QStringLiteral("/search"), ReadAll(Data(QStringLiteral("answer.html"))));
        Server.SetPage(QStringLiteral("/category"), ReadAll(Data(QStringLiteral("category.html"))));
        QString strConst = TSearchFixture::TestData(QStringLiteral("const.dat"))
                               .replace(QStringLiteral("http://127.0.0.1:9"), Server.BaseURL());
        if (!strConstEdit.isEmpty()) {
            const QString strKey = strConstEdit.first(strConstEdit.indexOf(u'='));
            strConst.replace(QRegularExpression(
                                 u'^' + QRegularExpression::escape(strKey) + QStringLiteral("=.*$"),
                                 QRegularExpression::MultilineOption),
                             strConstEdit);
        }
        Fixture = std::make_unique<TSearchFixture>(TSearchFixture::KFixtureTemplates, strConst);
        Frame = std::make_unique<TSearchFrame>(&Box);
        View = std::make_unique<TCenterView>(Info, TCenterView::TViews{&Main, &Home, &Category},
                                             Frame.get(), &Player);
        // Searches started through the frame reach the view as StartSearch calls.
        QObject::connect(Frame.get(), &TSearchFrame::OnSearch, View.get(),
                         &TCenterView::StartSearch);
        // As the window shows the view's messages.
        QObject::connect(View.get(), &TCenterView::OnMessage, View.get(),
                         [](const QString& strKey, const QStringList& args, KrDlg::EDlgType type) {
                             // Passes the key, its arguments and the dialog type to the engine,
                             // whose dialogs the fixture records in Framework.Dialog.Shown, the
                             // list Messages() reads. messagesAreSignals cuts this connection to
                             // show that nothing else displays the messages.
                             GlobalEngine()->ShowMessageEx(strKey, args, 0, type, KrDlg::KOk);
                         });
    }

    // The directory comes from a string-literal macro joined to the literal by compile-time
    // concatenation.
    static QString Data(const QString& strName) {
        return QStringLiteral(HALVEX_TEST_DATA_DIR "/search/") + strName;
    }
    // Gives the target (path and query) of each request the loopback server received, decoded from
    // UTF-8.
    QStringList Targets() const {
        QStringList targets;
        for (const auto& request : Server.Requests()) {
            targets.append(QString::fromUtf8(request.Target));
        }
        return targets;
    }
    // Gives the text of each dialog shown so far, in the order the fixture recorded them.
    QStringList Messages() const {
        QStringList texts;
        for (const auto& shown : Fixture->Framework.Dialog.Shown) {
            texts.append(shown.Text);
        }
        return texts;
    }

    // Declared first, so the server exists before the constructor body reads its base URL, and it
    // is destroyed after everything that may still talk to it.
    TLoopbackHttpServer Server;
    std::unique_ptr<TSearchFixture> Fixture;
    TRecordingHtmlView Main;
    TRecordingHtmlView Home;
    TRecordingHtmlView Category;
    TRecordingSearchBox Box;
    TRecordingPlayer Player;
    TCurrentInfo Info;
    // The frame and the view are built in the constructor body because they need the fixture.
    // Members are destroyed in reverse order, so the view goes before the objects it refers to.
    std::unique_ptr<TSearchFrame> Frame;
    std::unique_ptr<TCenterView> View;
};

// A link the user clicked in a page's main frame.
bool Click(TRig& rig, const QString& strURL) {
    // Only a link click in the main frame lets a qwz: command act (see commandsOnlyFromClicks).
    // The result is true when the view cancelled the navigation.
    return rig.View->BeforeNavigate(strURL, ENavigationKind::KLinkClicked, true);
}

}  // namespace

class TestCenterView : public QObject {
    Q_OBJECT
private slots:
    void requestAddress_data();
    void requestAddress();
    void answerBecomesResultPage();
    void refusedKeywords_data();
    void refusedKeywords();
    void missingServiceAddress();
    void brokenPatternStillShowsPage();
    void newSearchDropsAnswerOfOldOne();
    void failedFetchesDoNotHang();
    void oversizedAnswersAreNamed();
    void serviceInformation();
    void commandLinks_data();
    void commandLinks();
    void linksCarryArtistAlbumAndPicture_data();
    void linksCarryArtistAlbumAndPicture();
    void commandsOnlyFromClicks_data();
    void commandsOnlyFromClicks();
    void playLink();
    void downloadLink();
    void flipPageAndSearchLinks();
    void categories();
    void advancedSearch_data();
    void advancedSearch();
    void hotSongsPage();
    void hotSongsFailures_data();
    void hotSongsFailures();
    void welcomePage();
    void messagesAreSignals();
    void downloadEndMarksTheSong();
};

// The target is the keyword form-encoded as UTF-8 bytes, with spaces as '+' and '&' as %26, and a
// page below 1 is asked for as page 1, so 0 and -4 both give page=1.
void TestCenterView::requestAddress_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("target");
    QTest::newRow("form encoding") << "a b&c" << 2 << "/search?q=a+b%26c&page=2";
    QTest::newRow("UTF-8 bytes") << "Grüße 東京" << 1
                                 << "/search?q=Gr%C3%BC%C3%9Fe+%E6%9D%B1%E4%BA%AC&page=1";
    QTest::newRow("page 0 asks for 1") << "x" << 0 << "/search?q=x&page=1";
    QTest::newRow("negative page asks for 1") << "x" << -4 << "/search?q=x&page=1";
}

// The request clamps the page, but the search state keeps the page exactly as given. A started
// search sets PID to -1, while it is 0 before any search. The box and the history both receive the
// keyword.
void TestCenterView::requestAddress() {
    QFETCH(QString, keyword);
    QFETCH(int, page);
    QFETCH(QString, target);
    TRig rig;
    rig.View->StartSearch(keyword, page);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Targets(), QStringList{target}, kWaitMs);
    QCOMPARE(rig.Info.Page, page);  // the state keeps the page given
    QCOMPARE(rig.Info.PID, -1);
    QCOMPARE(rig.Info.Keyword, keyword);
    QCOMPARE(rig.Box.FText, keyword);
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{keyword});
}

// Two page changes are counted: the switch to the category page, then the switch back to the
// result page that StartSearch makes. The main view goes to loading.html at once and gets the
// answer HTML once the fetch ends. AnswerURL carries no page parameter, although the request used
// page=2.
void TestCenterView::answerBecomesResultPage() {
    TRig rig;
    QSignalSpy pageChanged(rig.View.get(), &TCenterView::OnPageChanged);
    rig.View->SetActivePage(TCenterView::KCategoryPage);
    rig.View->StartSearch(QStringLiteral("song"), 2);
    QCOMPARE(rig.View->ActivePage(), TCenterView::KResultPage);
    QCOMPARE(pageChanged.count(), 2);
    QCOMPARE(rig.Main.Navigated.size(), 1);
    QVERIFY(rig.Main.Navigated[0].endsWith(QStringLiteral("/res/loading.html")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Main.Loaded.size(), 1, kWaitMs);

    const TSearchResult& result = rig.View->SearchResult();
    QCOMPARE(result.AnswerURL, rig.Server.URL(QStringLiteral("/search?q=song")));
    QCOMPARE(result.Page, 2);
    QCOMPARE(result.SearchKey, QStringLiteral("song"));
    QCOMPARE(result.Count(), 3);
    QCOMPARE(result.Songs[0].Id, QStringLiteral("aaa111"));
    // The title is stored escaped as in the answer, and PlainTitle undoes one level of escaping,
    // turning "&amp;quot;" into "&quot;" and "&quot;" into '"'.
    QCOMPARE(result.Songs[0].PlainTitle(), QStringLiteral("First &quot;Song\""));
    // The fixture template: the first entry is shown, the second lacks a duration, the fourth
    // has no identifier, so the fifth is not reached.
    const QString html = rig.Main.Loaded[0];
    QVERIFY(html.startsWith(QStringLiteral("key=song ")));
    QVERIFY(html.contains(
        QStringLiteral("song 0|aaa111|First &amp;quot;Song&quot;|First+%2526quot%253BSong%2522|")));
    QVERIFY(html.contains(QStringLiteral("song 2|ccc333|")));
    QVERIFY(!html.contains(QStringLiteral("eee555")));
    QVERIFY(html.contains(QStringLiteral("page 2||\r\n")));
    QCOMPARE(rig.Messages(), QStringList{});

    // The same search again is not recorded twice.
    rig.View->StartSearch(QStringLiteral("song"), 1);
    // A keyword already in the history is not added again, whatever page is asked for.
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{"song"});
}

// The box's hint text "Title/Artist/Album" counts as no keyword at all.
void TestCenterView::refusedKeywords_data() {
    QTest::addColumn<QString>("keyword");
    QTest::newRow("empty") << "";
    QTest::newRow("the hint") << "Title/Artist/Album";
}

// The refusal happens before anything starts: no navigation, no history entry, and PID stays 0
// rather than the -1 that a started search sets.
void TestCenterView::refusedKeywords() {
    QFETCH(QString, keyword);
    TRig rig;
    rig.View->StartSearch(keyword, 1);
    QCOMPARE(rig.Messages(), QStringList{"Please enter the keyword."});
    QCOMPARE(rig.Main.Navigated, QStringList{});
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{});
    QCOMPARE(rig.Info.PID, 0);
}

// With an empty search address the view warns and stops: the service information stays empty, the
// main view does not move and the box text is not set.
void TestCenterView::missingServiceAddress() {
    TRig rig(QStringLiteral("SearchKeyURL="));
    rig.View->StartSearch(QStringLiteral("x"), 1);
    QCOMPARE(rig.Messages(),
             QStringList{"Please wait a moment while the search information is loaded."});
    QCOMPARE(rig.Fixture->Framework.Dialog.Shown[0].DlgType, int(KrDlg::KWarning));
    QVERIFY(rig.Info.MDInfo.IsEmpty());
    QCOMPARE(rig.Main.Navigated, QStringList{});
    QCOMPARE(rig.Box.FText, QString());
    QTest::qWait(200);  // a request would have been sent at once
    QCOMPARE(rig.Targets(), QStringList{});
}

// "(?<" is not a valid pattern. The answer is still parsed and loaded, but only one song is kept,
// it is not marked as shown, and one error dialog names the broken setting.
void TestCenterView::brokenPatternStillShowsPage() {
    TRig rig(QStringLiteral("Pattern.duration=(?<"));
    rig.View->StartSearch(QStringLiteral("song"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Main.Loaded.size(), 1, kWaitMs);
    QCOMPARE(rig.View->SearchResult().Count(), 1);
    QCOMPARE(rig.View->SearchResult().Songs[0].Title, QStringLiteral("First &amp;quot;Song&quot;"));
    QVERIFY(!rig.View->SearchResult().Songs[0].IsShown());
    QCOMPARE(rig.Messages().size(), 1);
    QVERIFY2(rig.Messages()[0].contains(QStringLiteral("Pattern.duration")),
             qPrintable(rig.Messages()[0]));
    QCOMPARE(rig.Fixture->Framework.Dialog.Shown[0].DlgType, int(KrDlg::KError));
}

// The slow route holds its answer until ReleaseStalls. The test waits until that request reaches
// the server, so the first fetch is really in flight when the second search drops it. After the
// release the old answer has 300 ms to arrive, yet only the fast answer is loaded and the state
// keeps the fast keyword.
void TestCenterView::newSearchDropsAnswerOfOldOne() {
    TRig rig;
    TLoopbackHttpServer::TRoute stalled;
    stalled.Body = ReadAll(TRig::Data(QStringLiteral("answer.html")));
    stalled.Fault = TLoopbackHttpServer::EFault::KStall;
    rig.Server.SetRoute(QStringLiteral("/search?q=slow&page=1"), stalled);
    rig.Server.SetPage(QStringLiteral("/search?q=fast&page=1"),
                       QByteArrayLiteral("<div class=\"song\"><a href=\"/watch?v=fast1\">Fast</a>"
                                         "<span class=\"len\">1:00</span></div>"));
    rig.View->StartSearch(QStringLiteral("slow"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Targets().size(), 1, kWaitMs);
    rig.View->StartSearch(QStringLiteral("fast"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Main.Loaded.size(), 1, kWaitMs);
    rig.Server.ReleaseStalls();
    QTest::qWait(300);  // the old answer would arrive now
    QCOMPARE(rig.Main.Loaded.size(), 1);
    QVERIFY(rig.Main.Loaded[0].contains(QStringLiteral("|fast1|Fast|")));
    QCOMPARE(rig.Info.Keyword, QStringLiteral("fast"));
}

void TestCenterView::failedFetchesDoNotHang() {
    // Port 1 on the loopback address has no listener: the connection is refused.
    TRig rig(QStringLiteral("SearchKeyURL=http://127.0.0.1:1/search?q="));
    rig.View->StartSearch(QStringLiteral("gone"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Messages().size(), 1, kWaitMs);
    QCOMPARE(rig.Messages()[0], QStringLiteral("The music service could not be reached. Please "
                                               "check the connection and try again."));
    // After the failure the main view is sent back to the welcome page rather than left on the
    // loading page, and no answer HTML is loaded.
    QVERIFY(rig.Main.Navigated.last().contains(QStringLiteral("/res/welcome.html?")));
    QCOMPARE(rig.Main.Loaded, QStringList{});

    // The category route resets the connection after 0 bytes of body. The second failure gives a
    // second message, and the category view shows the categories page (entries start "0:Pop@")
    // instead of a keyword page.
    TLoopbackHttpServer::TRoute reset;
    reset.Body = QByteArrayLiteral("<li><i>never</i><u>seen</u></li>");
    reset.Fault = TLoopbackHttpServer::EFault::KReset;
    reset.CutAfter = 0;
    rig.Server.SetRoute(QStringLiteral("/category"), reset);
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Categories&CATEGORYID=0")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Messages().size(), 2, kWaitMs);
    QCOMPARE(rig.Category.Loaded.size(), 1);
    QVERIFY(rig.Category.Loaded[0].startsWith(QStringLiteral("0:Pop@")));
}

// A search or category answer over the size limit is not read to its end, and the message says
// so instead of blaming the connection.
void TestCenterView::oversizedAnswersAreNamed() {
    TRig rig;
    GlobalSettings()->SetSettingInteger(NetSettingKeys::MaxTextMiB, 1);
    TLoopbackHttpServer::TRoute endless;
    // 2^50 bytes with no Content-Length header, so the 1 MiB limit must be hit while the body is
    // being read, not from a header. The message quotes the limit taken from the setting.
    endless.GeneratedSize = qint64(1) << 50;
    endless.Fault = TLoopbackHttpServer::EFault::KNoContentLength;
    rig.Server.SetRoute(QStringLiteral("/search"), endless);
    rig.Server.SetRoute(QStringLiteral("/category"), endless);
    const QString strExpected =
        QStringLiteral("The music service's answer is larger than 1 MiB and was not read.");
    rig.View->StartSearch(QStringLiteral("endless"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.Messages().size(), 1, kWaitMs);
    QCOMPARE(rig.Messages()[0], strExpected);
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Categories&CATEGORYID=0")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Messages().size(), 2, kWaitMs);
    QCOMPARE(rig.Messages()[1], strExpected);
}

// GetMDInfo succeeds twice in a row and the second call adds no duplicate lines. The two addresses
// come from const.dat with the loopback server's base URL put in.
void TestCenterView::serviceInformation() {
    TRig rig;
    QCOMPARE(rig.Info.PID, 0);  // zeroed until the first search
    QVERIFY(rig.Info.GetMDInfo());
    QVERIFY(rig.Info.GetMDInfo());
    QCOMPARE(rig.Info.MDInfo.Lines(),
             (QStringList{"SearchKeyURL=" + rig.Server.URL(QStringLiteral("/search?q=")),
                          "DownloadURL=" + rig.Server.URL(QStringLiteral("/watch?v="))}));
    QCOMPARE(rig.Messages(), QStringList{});
}

// An action of -1 marks a scheme other than qwz, where the info must stay untouched. An unknown or
// missing ACTION sets UA_NONE and lets the navigation go ahead. TITLE is decoded twice:
// "1%252B1+%2526+%25C3%25A9" becomes "1%2B1 %26 %C3%A9" and then "1+1 & é". A title encoded only
// once loses its '+' to the second pass, and "100%" survives because the second pass keeps a stray
// percent sign. Character references stay as text, the last repeated parameter wins, and
// parameters after a '?' are read too.
void TestCenterView::commandLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("title");
    QTest::newRow("other scheme goes ahead")
        << "https://example.org/?ACTION=Play" << false << -1 << "";
    QTest::newRow("unknown action goes ahead")
        << "qwz:ACTION=Dance&ID=a" << false << int(UA_NONE) << "";
    QTest::newRow("no action goes ahead") << "qwz:ID=a" << false << int(UA_NONE) << "";
    QTest::newRow("title encoded twice comes back")
        << "qwz:ACTION=Download&TITLE=1%252B1+%2526+%25C3%25A9" << true << int(UA_DOWNLOAD)
        << "1+1 & é";
    QTest::newRow("title encoded once loses its plus")
        << "qwz:ACTION=Download&TITLE=1%2B1+%26" << true << int(UA_DOWNLOAD) << "1 1 &";
    QTest::newRow("stray percent after one decoding is kept")
        << "qwz:ACTION=Download&TITLE=100%25+sure" << true << int(UA_DOWNLOAD) << "100% sure";
    QTest::newRow("a title is text, references included")
        << "qwz:ACTION=Download&TITLE=%2526amp%253B+%253Cb%253E" << true << int(UA_DOWNLOAD)
        << "&amp; <b>";
    QTest::newRow("last of a repeated parameter wins")
        << "qwz:ACTION=Play&ACTION=Download&TITLE=a&TITLE=b" << true << int(UA_DOWNLOAD) << "b";
    QTest::newRow("parameters after a question mark")
        << "qwz:whatever?ACTION=Download&TITLE=t" << true << int(UA_DOWNLOAD) << "t";
}

void TestCenterView::commandLinks() {
    QFETCH(QString, link);
    QFETCH(bool, cancelled);
    QFETCH(int, action);
    QFETCH(QString, title);
    TRig rig;
    // UA_SEARCH is set beforehand, so the rows for another scheme can show that BeforeNavigate
    // left the info alone. Every other row overwrites the action, with UA_NONE if need be.
    rig.Info.URLInfo.Action = UA_SEARCH;  // a marker: -1 rows leave it alone
    QCOMPARE(Click(rig, link), cancelled);
    if (action < 0) {
        QCOMPARE(rig.Info.URLInfo.Action, UA_SEARCH);
        return;
    }
    QCOMPARE(int(rig.Info.URLInfo.Action), action);
    QCOMPARE(rig.Info.URLInfo.Title, title);
}

// ARTIST and ALBUM are decoded twice, as TITLE is: "Hazel+%2526+The+Pines" becomes "Hazel %26 The
// Pines" and then "Hazel & The Pines". A PICTURE is kept only in the http row; the javascript:,
// file: and relative addresses all leave it empty.
void TestCenterView::linksCarryArtistAlbumAndPicture_data() {
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("picture");
    QTest::newRow("none") << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("texts encoded twice, as titles")
        << "&ARTIST=Hazel+%2526+The+Pines&ALBUM=Porch+%252B+Songs"
        << "Hazel & The Pines"
        << "Porch + Songs"
        << "";
    QTest::newRow("http picture") << "&PICTURE=http%3A%2F%2Fsvc.test%2Fp%2Fa.png"
                                  << ""
                                  << ""
                                  << "http://svc.test/p/a.png";
    QTest::newRow("script address is no picture") << "&PICTURE=javascript%3Aalert(1)"
                                                  << ""
                                                  << ""
                                                  << "";
    QTest::newRow("local file is no picture") << "&PICTURE=file%3A%2F%2F%2Fetc%2Fpasswd"
                                              << ""
                                              << ""
                                              << "";
    QTest::newRow("relative address is no picture") << "&PICTURE=%2Fp%2Fa.png"
                                                    << ""
                                                    << ""
                                                    << "";
}

void TestCenterView::linksCarryArtistAlbumAndPicture() {
    QFETCH(QString, params);
    QFETCH(QString, artist);
    QFETCH(QString, album);
    QFETCH(QString, picture);
    // A fresh rig for each action, so the info from the play link cannot carry over into the
    // download check.
    for (const QString& action : {QStringLiteral("Play"), QStringLiteral("Download")}) {
        TRig rig;
        QVERIFY(Click(rig, "qwz:ACTION=" + action + "&ID=x&TITLE=t" + params));
        QCOMPARE(rig.Info.URLInfo.Artist, artist);
        QCOMPARE(rig.Info.URLInfo.Album, album);
        QCOMPARE(rig.Info.URLInfo.Picture, picture);
    }
}

// Every navigation kind other than a main-frame link click, plus a link click inside a frame other
// than the main one.
void TestCenterView::commandsOnlyFromClicks_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("mainFrame");
    QTest::newRow("refresh or redirect") << int(ENavigationKind::KRedirect) << true;
    QTest::newRow("script or other") << int(ENavigationKind::KOther) << true;
    QTest::newRow("form") << int(ENavigationKind::KFormSubmitted) << true;
    QTest::newRow("typed") << int(ENavigationKind::KTyped) << true;
    QTest::newRow("reload") << int(ENavigationKind::KReload) << true;
    QTest::newRow("back or forward") << int(ENavigationKind::KBackForward) << true;
    QTest::newRow("click in a frame") << int(ENavigationKind::KLinkClicked) << false;
}

void TestCenterView::commandsOnlyFromClicks() {
    QFETCH(int, kind);
    QFETCH(bool, mainFrame);
    TRig rig;
    QSignalSpy downloads(rig.View.get(), &TCenterView::OnDownload);
    const auto navigate = [&](const char* url) {
        return rig.View->BeforeNavigate(QString::fromLatin1(url), ENavigationKind(kind), mainFrame);
    };
    // Cancelled, so that the engine does not open the address itself, and otherwise ignored.
    for (const char* url :
         {"qwz:ACTION=Download&ID=x&TITLE=t", "QWZ:action=play&id=x", "qwz:ACTION=Search&KEYWORD=k",
          "qwz:ACTION=Categories&CATEGORYID=0", "qwz:ACTION=Category", "qwz:ACTION=Dance"}) {
        QVERIFY2(navigate(url), url);
    }
    // Not one of the six commands acted, including the upper-case scheme and the unknown action:
    // no download, no play, no search state, nothing in the category view, and the result page
    // stays active.
    QCOMPARE(downloads.count(), 0);
    QCOMPARE(rig.Player.Played.size(), 0);
    QCOMPARE(rig.Info.URLInfo.Action, UA_NONE);
    QCOMPARE(rig.Info.Keyword, QString());
    QCOMPARE(rig.Category.Navigated, QStringList{});
    QCOMPARE(rig.Category.Loaded, QStringList{});
    QCOMPARE(rig.View->ActivePage(), TCenterView::KResultPage);
    // Ordinary addresses load, however they were reached.
    QVERIFY(!navigate("http://127.0.0.1:1/page"));
}

void TestCenterView::playLink() {
    TRig rig;
    rig.Info.Keyword = QStringLiteral("kw");
    rig.Info.PID = 7;
    // The scheme and the parameter names are matched regardless of case. The title "A%252B%2526B"
    // decodes to "A%2B%26B" and then to "A+&B". The current keyword becomes SC_Key, the link's pid
    // 3 replaces PID 7, and the non-numeric page=x leaves the info equal to the expected one.
    QVERIFY(Click(
        rig, QStringLiteral("QWZ:action=play&id=AbC&title=A%252B%2526B&long=187&pid=3&page=x")));
    TUrlInfo expected;
    expected.Action = UA_PLAY;
    expected.Id = QStringLiteral("AbC");
    expected.SC_Key = QStringLiteral("kw");
    expected.Title = QStringLiteral("A+&B");
    expected.Long = 187;
    expected.PId = 3;
    QCOMPARE(rig.Info.URLInfo, expected);
    QCOMPARE(rig.Info.PID, 3);
    // The player is stopped, given the title and told to wait before the song is played, and the
    // main page runs ShowIcon with the song's pid to mark it.
    QCOMPARE(rig.Player.Callbacks, (QStringList{"Stop,", "Title,A+&B", "Wait,"}));
    QCOMPARE(rig.Player.Played, QList<TUrlInfo>{expected});
    QCOMPARE(rig.Main.Scripts, QStringList{"ShowIcon(3);"});

    // Played from the hot songs page, the mark goes to that page.
    rig.View->SetActivePage(TCenterView::KHomePage);
    // A play link without PID gives pid 0, and the script goes to the home view while the main
    // view still holds only its first script.
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Play&ID=z")));
    QCOMPARE(rig.Info.PID, 0);
    QCOMPARE(rig.Home.Scripts, QStringList{"ShowIcon(0);"});
    QCOMPARE(rig.Main.Scripts.size(), 1);
}

void TestCenterView::downloadLink() {
    TRig rig;
    rig.Info.PID = 5;
    rig.Info.Keyword = QStringLiteral("kw");
    QSignalSpy spy(rig.View.get(), &TCenterView::OnDownload);
    // A download link is handed on through OnDownload with its id, pid, length and the current
    // keyword; the player is not touched.
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Download&ID=x1&TITLE=T&LONG=60&PID=2")));
    QCOMPARE(spy.count(), 1);
    const TUrlInfo info = spy[0][0].value<TUrlInfo>();
    QCOMPARE(info.Action, UA_DOWNLOAD);
    QCOMPARE(info.Id, QStringLiteral("x1"));
    QCOMPARE(info.PId, 2);
    QCOMPARE(info.Long, 60);
    QCOMPARE(info.SC_Key, QStringLiteral("kw"));
    QCOMPARE(rig.Info.PID, 5);  // only a play link moves the previewed song
    QCOMPARE(rig.Player.Played.size(), 0);
}

void TestCenterView::flipPageAndSearchLinks() {
    TRig rig;
    // The keyword carries the "Advanced Search:" prefix that AdvSearch writes.
    rig.View->StartSearch(QStringLiteral("Advanced Search:a b "), 1);
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=FlipPage&PAGE=3")));
    QCOMPARE(rig.Info.Page, 3);
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Search&KEYWORD=Gr%C3%BC%C3%9Fe+%26+co")));
    QCOMPARE(rig.Info.Keyword, QStringLiteral("Grüße & co"));
    QCOMPARE(rig.Box.FText, QStringLiteral("Grüße & co"));
    QCOMPARE(rig.Info.Page, 1);
    // The newest keyword comes first. The page flip recorded the keyword without its "Advanced
    // Search:" prefix, between the first search and the search link, whose KEYWORD is decoded only
    // once, unlike TITLE.
    QCOMPARE(TKeywordHistory::Keywords(),
             (QStringList{"Grüße & co", "a b ", "Advanced Search:a b "}));
    // A search link without keyword is refused like an empty box.
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Search")));
    QCOMPARE(rig.Messages(), QStringList{"Please enter the keyword."});
    // Each search drops the one before it, so only the last request is sure to reach the server.
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.Targets().contains(QStringLiteral("/search?q=Gr%C3%BC%C3%9Fe+%26+co&page=1")), kWaitMs);
}

void TestCenterView::categories() {
    TRig rig;
    // A category link before the categories page was ever shown still finds its address.
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Categories&CATEGORYID=2&CATEGORYPAGE=2")));
    QCOMPARE(rig.Category.Navigated.size(), 1);
    QVERIFY(rig.Category.Navigated[0].endsWith(QStringLiteral("/res/loading.html")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Category.Loaded.size(), 1, kWaitMs);
    QCOMPARE(rig.Targets(), QStringList{"/category?c=hiphop&p=2"});
    QCOMPARE(rig.View->CategoryID(), 2);
    QCOMPARE(rig.View->CategoryPage(), 2);
    // The title uses the category's stored name "Hip+Hop" as it stands, and "pg <b>2</b>" marks
    // page 2 as the current one.
    QVERIFY(rig.Category.Loaded[0].startsWith(QStringLiteral("title=Hip+Hop: top songs\r\n")));
    QVERIFY(rig.Category.Loaded[0].contains(QStringLiteral("kw Solo+Song|Solo Song")));
    QVERIFY(rig.Category.Loaded[0].contains(QStringLiteral("pg <b>2</b>")));

    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Category")));
    QCOMPARE(rig.View->ActivePage(), TCenterView::KCategoryPage);
    // The categories page is rendered at once without a fetch, so no wait is needed for the second
    // load.
    QCOMPARE(rig.Category.Loaded.size(), 2);
    QVERIFY(rig.Category.Loaded[1].startsWith(QStringLiteral("0:Pop@")));

    // Another page of a category shows that page's answer only; no page given means page 1.
    rig.Server.SetPage(QStringLiteral("/category?c=pop&p=1"),
                       QByteArrayLiteral("<li><i>Only</i><u>One</u></li>"));
    // A route for p=1 alone takes the place of the general category answer, which shows that a
    // click with no CATEGORYPAGE asks for page 1.
    QVERIFY(Click(rig, QStringLiteral("qwz:ACTION=Categories&CATEGORYID=0")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Category.Loaded.size(), 3, kWaitMs);
    QCOMPARE(rig.View->CategoryPage(), 1);
    QVERIFY(rig.Category.Loaded[2].contains(QStringLiteral("kw Only+-+One|Only - One\r\n")));
    QVERIFY(!rig.Category.Loaded[2].contains(QStringLiteral("Solo")));
    QCOMPARE(rig.Messages(), QStringList{});
}

// The three fields go to AdvSearch in this order, and the edition index 1 adds the edition text
// while 0 adds nothing. Each non-empty part is followed by a space after the "Advanced Search:"
// prefix, so "A", "T" and "live edition" give "Advanced Search:A T live edition ". The request
// leaves the prefix out: q=A+T+live+edition+. With no part at all, an information dialog is shown
// instead.
void TestCenterView::advancedSearch_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("target");
    const QString editionText = QStringLiteral("live edition");
    QTest::newRow("artist, title, edition")
        << QStringList{"A", "T", ""} << 1 << "Advanced Search:A T live edition "
        << "/search?q=A+T+live+edition+&page=1";
    QTest::newRow("album only") << QStringList{"", "", "Al"} << 0 << "Advanced Search:Al "
                                << "/search?q=Al+&page=1";
    QTest::newRow("nothing but all editions") << QStringList{"", "", ""} << 0 << ""
                                              << "";
}

void TestCenterView::advancedSearch() {
    QFETCH(QStringList, fields);
    QFETCH(int, edition);
    QFETCH(QString, history);
    QFETCH(QString, target);
    TRig rig;
    rig.View->AdvSearch(fields[0], fields[1], fields[2], edition, QStringLiteral("live edition"));
    if (history.isEmpty()) {
        QCOMPARE(
            rig.Messages(),
            QStringList{"Please enter one of Artist, Title, Album or Edition sections at least."});
        QCOMPARE(rig.Fixture->Framework.Dialog.Shown[0].DlgType, int(KrDlg::KInformation));
        QCOMPARE(TKeywordHistory::Keywords(), QStringList{});
        return;
    }
    QCOMPARE(rig.Box.FText, history);
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{history});
    QTRY_COMPARE_WITH_TIMEOUT(rig.Targets(), QStringList{target}, kWaitMs);
}

// The service's hot list, read as a search answer, becomes a result page of the program's own.
void TestCenterView::hotSongsPage() {
    TRig rig;
    rig.Server.SetPage(QStringLiteral("/hot"), ReadAll(TRig::Data(QStringLiteral("answer.html"))));
    rig.Info.Keyword = QStringLiteral("earlier search");
    rig.View->ShowHotSongs();
    // The home view shows the list while the main view loads nothing. The request goes to the /hot
    // address set on the server.
    QCOMPARE(rig.View->ActivePage(), TCenterView::KHomePage);
    QCOMPARE(rig.Home.Navigated.size(), 1);
    QVERIFY(rig.Home.Navigated[0].endsWith(QStringLiteral("/res/loading.html")));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Home.Loaded.size(), 1, kWaitMs);
    QCOMPARE(rig.Targets(), QStringList{"/hot"});

    const QString html = rig.Home.Loaded[0];
    QVERIFY2(html.startsWith(QStringLiteral("caption=Hot Songs app=")), qPrintable(html));
    QVERIFY(html.contains(
        QStringLiteral("song 0|aaa111|First &amp;quot;Song&quot;|First+%2526quot%253BSong%2522|")));
    QVERIFY(html.contains(QStringLiteral("song 2|ccc333|")));
    // Page links would flip through a keyword search, not through the hot list.
    QVERIFY2(!html.contains(QStringLiteral("page ")), qPrintable(html));
    // A hot list has no page list, so the page shows no "page " lines.
    QCOMPARE(rig.View->HotSongsResult().Pages, QStringList{});
    QCOMPARE(rig.View->HotSongsResult().Count(), 3);
    QCOMPARE(rig.Main.Loaded, QStringList{});
    QCOMPARE(rig.Messages(), QStringList{});
    // The search state is left alone.
    QCOMPARE(rig.Info.Keyword, QStringLiteral("earlier search"));
    QVERIFY(rig.View->SearchResult().IsEmpty());
}

// Three ways to fail: a refused port, a reset after 0 bytes of body, and an empty address. Each
// gives the same warning.
void TestCenterView::hotSongsFailures_data() {
    QTest::addColumn<QString>("constEdit");
    QTest::addColumn<bool>("reset");
    // Port 1 on the loopback address has no listener: the connection is refused.
    QTest::newRow("refused") << "URL.HomeURL=http://127.0.0.1:1/hot" << false;
    QTest::newRow("connection reset") << "" << true;
    QTest::newRow("no address") << "URL.HomeURL=" << false;
}

void TestCenterView::hotSongsFailures() {
    QFETCH(QString, constEdit);
    QFETCH(bool, reset);
    TRig rig(constEdit);
    if (reset) {
        TLoopbackHttpServer::TRoute route;
        route.Body = ReadAll(TRig::Data(QStringLiteral("answer.html")));
        route.Fault = TLoopbackHttpServer::EFault::KReset;
        route.CutAfter = 0;
        rig.Server.SetRoute(QStringLiteral("/hot"), route);
    }
    rig.View->ShowHotSongs();
    QTRY_COMPARE_WITH_TIMEOUT(rig.Messages().size(), 1, kWaitMs);
    QCOMPARE(rig.Messages()[0], QStringLiteral("The music service could not be reached. Please "
                                               "check the connection and try again."));
    QCOMPARE(rig.Fixture->Framework.Dialog.Shown[0].DlgType, int(KrDlg::KWarning));
    // Back to the start page rather than a loading page for good.
    QCOMPARE(rig.View->ActivePage(), TCenterView::KResultPage);
    // The main view is sent to the welcome page and the home view loads nothing.
    QVERIFY(rig.Main.Navigated.last().contains(QStringLiteral("/res/welcome.html?")));
    QCOMPARE(rig.Home.Loaded, QStringList{});
    // After 200 ms there is still only one message, so no second report follows the first.
    QTest::qWait(200);
    QCOMPARE(rig.Messages().size(), 1);
}

void TestCenterView::welcomePage() {
    TRig rig;
    QSignalSpy pageChanged(rig.View.get(), &TCenterView::OnPageChanged);
    rig.View->SetActivePage(TCenterView::KHomePage);
    rig.View->ShowWelcome();
    QCOMPARE(rig.View->ActivePage(), TCenterView::KResultPage);
    // Two changes: to the home page, then back to the result page that ShowWelcome makes.
    QCOMPARE(pageChanged.count(), 2);
    const QString strWelcome =
        QUrl::fromLocalFile(rig.Fixture->ProgramFolder() + QStringLiteral("res/welcome.html"))
            .toString(QUrl::FullyEncoded);
    // The shipped service's information page, and a line that says where songs come from.
    const auto expected = [&strWelcome](const QString& strInfo, const QString& strService) {
        // The expected address is the welcome file, then '?' and the information address, then '?'
        // and a five-digit number that does not start with 0, then '#' and the percent-encoded
        // service text.
        return QRegularExpression(
            u'^' + QRegularExpression::escape(strWelcome + u'?' + strInfo + u'?') +
            QStringLiteral("[1-9]\\d{4}") +
            QRegularExpression::escape(u'#' +
                                       QString::fromLatin1(QUrl::toPercentEncoding(strService))) +
            u'$');
    };
    QVERIFY2(expected(rig.Server.URL(QStringLiteral("/info")),
                      QStringLiteral("Songs come from the sample catalogue on this computer, which "
                                     "works without a network. To search real music, choose a "
                                     "service on the Service page of Options."))
                 .match(rig.Main.Navigated.last())
                 .hasMatch(),
             qPrintable(rig.Main.Navigated.last()));

    // An instance's front page refuses to be framed: no frame, the instance named instead.
    QVERIFY(GlobalSettings()->SetSettingStrings(
        {{QStringLiteral("Service.Profile"), QStringLiteral("invidious")},
         {QStringLiteral("Service.Instance"), QStringLiteral("https://inv.example")}}));
    rig.View->ShowWelcome();
    QVERIFY2(expected(QString(), QStringLiteral("Songs come from the Invidious instance "
                                                "https://inv.example. The Service page of "
                                                "Options changes it."))
                 .match(rig.Main.Navigated.last())
                 .hasMatch(),
             qPrintable(rig.Main.Navigated.last()));
}

// The view tells what went wrong through its signal only; the window shows it.
void TestCenterView::messagesAreSignals() {
    TRig rig;
    // Removes the rig's connection to the dialogs, so only the spy receives messages and the
    // recorded dialogs stay empty. Each signal carries the message key, its arguments and the
    // dialog type, in that order.
    QObject::disconnect(rig.View.get(), &TCenterView::OnMessage, nullptr, nullptr);
    QSignalSpy messages(rig.View.get(), &TCenterView::OnMessage);
    rig.View->StartSearch(QString(), 1);
    rig.View->AdvSearch(QString(), QString(), QString(), 0, QString());
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0][0].toString(), QStringLiteral("MsgBox.NoEnterKeyword"));
    QCOMPARE(messages[0][2].value<KrDlg::EDlgType>(), KrDlg::KInformation);
    QCOMPARE(messages[1][0].toString(), QStringLiteral("MsgBox.NoEnterAdvKeywords"));

    TRig broken(QStringLiteral("Pattern.duration=(?<"));
    QObject::disconnect(broken.View.get(), &TCenterView::OnMessage, nullptr, nullptr);
    QSignalSpy pattern(broken.View.get(), &TCenterView::OnMessage);
    broken.View->StartSearch(QStringLiteral("song"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(pattern.size(), 1, kWaitMs);
    QCOMPARE(pattern[0][2].value<KrDlg::EDlgType>(), KrDlg::KError);
    // For a broken pattern the first argument starts with the setting's name.
    QVERIFY(pattern[0][1].toStringList().value(0).startsWith(QStringLiteral("Pattern.duration")));
    QCOMPARE(rig.Messages(), QStringList{});
    QCOMPARE(broken.Messages(), QStringList{});
}

// Both pages of songs hear how a download ended; the identifier reaches the script as text.
void TestCenterView::downloadEndMarksTheSong() {
    TRig rig;
    // The identifier sits inside a double-quoted script string, so its '"' and '\' arrive
    // percent-encoded as %22 and %5C while the "'" stays as it is. Each call reaches the main view
    // and the home view alike.
    rig.View->SongDownloadEnded(3, QStringLiteral("x\"y'z\\"), true);
    rig.View->SongDownloadEnded(0, QStringLiteral("abc"), false);
    const QStringList expected{"ShowArrived(3, \"x%22y'z%5C\", true);",
                               "ShowArrived(0, \"abc\", false);"};
    QCOMPARE(rig.Main.Scripts, expected);
    QCOMPARE(rig.Home.Scripts, expected);
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestCenterView)
#include "tst_CenterView.moc"
