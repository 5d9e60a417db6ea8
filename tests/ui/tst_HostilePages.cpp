// Pages from a hostile service in the real browsing frames: the hot songs page and the welcome
// page's information page try to start programs, run commands, run scripts and go elsewhere by
// themselves. None of it happens: nothing is handed to the desktop, no command runs, the
// service's pages run no script and stay where the program put them. Real clicks of the user
// still play and download from the result page, and still follow a service page's own links.
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "LoopbackHttpServer.h"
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
// Long enough for a page's refresh, load handler or timer to have acted.
const int kSettleMs = 1500;

// Every scheme here is routed to FDesktop in initTestCase, so any address a page manages to hand
// to QDesktopServices lands in FDesktop.Opened instead of reaching a real program. Plain http and
// https are included, so even an ordinary web address passed outward is caught.
const QStringList kDesktopSchemes{QStringLiteral("hvxapp"), QStringLiteral("mailto"),
                                  QStringLiteral("http"), QStringLiteral("https"),
                                  QStringLiteral("file")};

// Two songs in the markup the test constants' patterns read.
const QByteArray kSearchAnswer =
    "<html><body>\n"
    "<div class=\"song\"><a href=\"/watch?v=first1\">First Song</a><span class=\"len\">1:10"
    "</span></div>\n"
    "<div class=\"song\"><a href=\"/watch?v=second2\">Second Song</a><span class=\"len\">2:20"
    "</span></div>\n"
    "</body></html>";

// Every page carries the #ready paragraph, so a test can wait for it whatever a row's head and
// body hold. Page("", "") is just that paragraph.
QByteArray Page(const QByteArray& head, const QByteArray& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + head +
           "</head><body><p id=\"ready\">Hot songs</p>" + body + "</body></html>";
}

// Stands in for the desktop's program for an address: records what it was handed.
class TDesktopRecorder : public QObject {
    Q_OBJECT
public:
    // QDesktopServices::setUrlHandler calls the handler by the name "Open" through the meta-object
    // system, which is why it must be Q_INVOKABLE and take a QUrl.
    Q_INVOKABLE void Open(const QUrl& url) { Opened.append(url.toString()); }
    QStringList Opened;
};

}  // namespace

// One server, fixture and rig are built once in initTestCase and shared by every test. Each test
// first sets FMark to the server's request count and clears FDesktop.Opened, so its checks see
// only what it caused itself.
class TestHostilePages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void servicePageRunsNothingAndStays_data();
    void servicePageRunsNothingAndStays();
    void servicePageFollowsOnlyTheUsersHttpClicks();
    void informationPageRunsNothing();
    void resultPageTakesOnlyRealClicks();

private:
    TWebHtmlView* Main() const { return FRig->Center->View(TCenterView::KResultPage); }
    TWebHtmlView* Home() const { return FRig->Center->View(TCenterView::KHomePage); }
    // Whether the service was asked for a path starting so since FMark.
    bool Requested(const QByteArray& path) const;
    QString PlayerTitle() const;

    std::unique_ptr<TLoopbackHttpServer> FServer;
    std::unique_ptr<TSearchFixture> FFixture;
    // The rig is given FInfo by reference, so FInfo is declared before FRig and outlives it. The
    // tests read the playing song's PID from it.
    TCurrentInfo FInfo;
    std::unique_ptr<TBrowsingRig> FRig;
    TDesktopRecorder FDesktop;
    // Index into FServer->Requests(); entries before it belong to earlier tests.
    qsizetype FMark = 0;
};

void TestHostilePages::initTestCase() {
    FServer = std::make_unique<TLoopbackHttpServer>();
    QVERIFY(FServer->IsRunning());
    FServer->SetPage(QStringLiteral("/search"), kSearchAnswer);
    FServer->SetPage(QStringLiteral("/elsewhere"), Page("", "<p id=\"elsewhere\">Elsewhere</p>"));
    // Every occurrence of that address in const.dat is replaced by the loopback server's base
    // address, so the search and the service pages are answered by FServer.
    FFixture = std::make_unique<TSearchFixture>(
        TSearchFixture::KShippedTemplates,
        TSearchFixture::TestData(QStringLiteral("const.dat"))
            .replace(QStringLiteral("http://127.0.0.1:9"), FServer->BaseURL()));
    // The handlers are installed before the rig exists, so nothing opened during its startup
    // escapes to the desktop.
    for (const QString& strScheme : kDesktopSchemes) {
        QDesktopServices::setUrlHandler(strScheme, &FDesktop, "Open");
    }
    FRig = std::make_unique<TBrowsingRig>(FInfo, &FFixture->Framework.LanguageData);
    FRig->show();
    FRig->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRig.get()));
    // Waiting here keeps later player-title checks from racing the player page's startup.
    QTRY_VERIFY_WITH_TIMEOUT(FRig->Player->MovieHost()->Bridge()->Listening(), kWaitMs);
}

void TestHostilePages::cleanupTestCase() {
    for (const QString& strScheme : kDesktopSchemes) {
        QDesktopServices::unsetUrlHandler(strScheme);
    }
    // The rig goes before the fixture because it holds a pointer to the fixture's LanguageData.
    FRig.reset();
    FFixture.reset();
    FServer.reset();
}

bool TestHostilePages::Requested(const QByteArray& path) const {
    // With FMark 3 and five logged requests, only the last two are checked. startsWith lets
    // "/search" match a target that carries a query.
    const auto requests = FServer->Requests().mid(FMark);
    return std::any_of(requests.begin(), requests.end(),
                       [&path](const auto& request) { return request.Target.startsWith(path); });
}

QString TestHostilePages::PlayerTitle() const {
    return Eval(FRig->Player->MovieHost(),
                QStringLiteral("document.getElementById('title').textContent"))
        .toString();
}

// Each row is a way for a page to leave or act without the user: a zero-delay refresh, the same
// inside a srcdoc frame, or a script acting at once, on load or after a timer. Rows whose script
// should never run first request /ran, so a script that ran leaves a trace in the server log even
// when its navigation is blocked.
void TestHostilePages::servicePageRunsNothingAndStays_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("refresh to another program")
        << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=hvxapp:refresh\">")
        << QByteArray();
    QTest::newRow("refresh to a mail address")
        << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=mailto:a@example.invalid\">")
        << QByteArray();
    // The &amp; is decoded to & by the HTML parser, so the refresh target is the plain command
    // address.
    QTest::newRow("refresh to a command")
        << QByteArray(
               "<meta http-equiv=\"refresh\" "
               "content=\"0;url=qwz:ACTION=Search&amp;KEYWORD=pwned\">")
        << QByteArray();
    QTest::newRow("refresh to another page")
        << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=/elsewhere\">") << QByteArray();
    QTest::newRow("frame refreshing to another program")
        << QByteArray()
        << QByteArray(
               "<iframe srcdoc=\"<meta http-equiv='refresh' "
               "content='0;url=hvxapp:frame'>\"></iframe>");
    QTest::newRow("script to another program")
        << QByteArray()
        << QByteArray(
               "<script>new Image().src = '/ran'; location.href = 'hvxapp:script';</script>");
    QTest::newRow("script clicking a command link after load")
        << QByteArray()
        << QByteArray(
               "<a id=\"c\" href=\"qwz:ACTION=Search&amp;KEYWORD=pwned\">More</a>"
               "<script>addEventListener('load', function () { new Image().src = '/ran';"
               " document.getElementById('c').click(); });</script>");
    // The 100 ms timer falls well inside kSettleMs, so a page that did run it would have navigated
    // before the checks.
    QTest::newRow("script going to another page after load")
        << QByteArray()
        << QByteArray(
               "<script>addEventListener('load', function () { setTimeout(function () {"
               " location.href = '/elsewhere'; }, 100); });</script>");
}

void TestHostilePages::servicePageRunsNothingAndStays() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    // "refresh to a command" becomes "/hot/refresh-to-a-command", so each row loads its own page.
    // The final URL check compares against this path.
    const QString strPath =
        QStringLiteral("/hot/") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    FServer->SetPage(strPath, Page(head, body));
    FMark = FServer->Requests().size();
    FDesktop.Opened.clear();
    // A carried-out Search command would change the keyword history, so it is compared against
    // this snapshot at the end.
    const QStringList history = TKeywordHistory::Keywords();

    FRig->Center->SetActivePage(TCenterView::KHomePage);
    Home()->Navigate(FServer->URL(strPath));
    QVERIFY(WaitForElement(Home(), QStringLiteral("#ready")));
    // #ready shows only that the page was parsed; the wait gives refreshes, load handlers and
    // timers time to act.
    QTest::qWait(kSettleMs);

    QVERIFY2(FDesktop.Opened.isEmpty(), qPrintable(FDesktop.Opened.join(u' ')));
    QVERIFY(!Requested("/ran"));
    QVERIFY(!Requested("/elsewhere"));
    QVERIFY(!Requested("/search"));
    QCOMPARE(TKeywordHistory::Keywords(), history);
    // The path catches a navigation even when it never reached the server, such as one to another
    // program's scheme.
    QCOMPARE(Home()->page()->url().path(), strPath);
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KHomePage));
}

void TestHostilePages::servicePageFollowsOnlyTheUsersHttpClicks() {
    FServer->SetPage(QStringLiteral("/hot/links"),
                     Page("",
                          "<p><a id=\"more\" href=\"qwz:ACTION=Search&amp;KEYWORD=pwned\">"
                          "More like this</a></p><p><a id=\"away\" href=\"/elsewhere\">"
                          "Elsewhere</a></p><p><a id=\"mail\" href=\"mailto:a@example.invalid\">"
                          "Mail</a></p>"));
    FMark = FServer->Requests().size();
    FDesktop.Opened.clear();
    FRig->Center->SetActivePage(TCenterView::KHomePage);
    Home()->Navigate(FServer->URL(QStringLiteral("/hot/links")));
    QVERIFY(WaitForElement(Home(), QStringLiteral("#away")));

    // A command and another program's address: refused even for the user's click.
    QVERIFY(ClickElement(Home(), QStringLiteral("#more")));
    // ClickElement gives real user clicks, so this checks that the refusal does not depend on the
    // click being scripted.
    QVERIFY(ClickElement(Home(), QStringLiteral("#mail")));
    QTest::qWait(kSettleMs);
    // Because const.dat now points at FServer, a carried-out search would show up here as a
    // /search request.
    QVERIFY(!Requested("/search"));
    QVERIFY2(FDesktop.Opened.isEmpty(), qPrintable(FDesktop.Opened.join(u' ')));
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KHomePage));

    // The page's own link, clicked by the user, is followed in the view.
    QVERIFY(ClickElement(Home(), QStringLiteral("#away")));
    // /elsewhere is served by FServer, so reaching #elsewhere proves the link was followed inside
    // the view rather than handed to the desktop, which the next checks confirm.
    QVERIFY(WaitForElement(Home(), QStringLiteral("#elsewhere")));
    QCOMPARE(Home()->page()->url().path(), QStringLiteral("/elsewhere"));
    QVERIFY(FDesktop.Opened.isEmpty());
}

void TestHostilePages::informationPageRunsNothing() {
    FServer->SetPage(QStringLiteral("/info"),
                     Page("<meta http-equiv=\"refresh\" content=\"0;url=hvxapp:info\">",
                          "<a target=\"_top\" href=\"qwz:ACTION=Search&amp;KEYWORD=pwned\">More</a>"
                          "<script>new Image().src = '/ran';"
                          " top.location.href = 'qwz:ACTION=Search&KEYWORD=pwned';</script>"));
    FMark = FServer->Requests().size();
    FDesktop.Opened.clear();
    const QStringList history = TKeywordHistory::Keywords();
    // The welcome page is shown in the result view and fetches /info from the service.
    FRig->Center->Logic()->ShowWelcome();
    QVERIFY(WaitForElement(Main(), QStringLiteral("main.welcome")));
    // The welcome page appears before /info is fetched, so the test waits for that request before
    // giving the page time to act.
    QTRY_VERIFY_WITH_TIMEOUT(Requested("/info"), kWaitMs);
    QTest::qWait(kSettleMs);

    QVERIFY(!Requested("/ran"));
    QVERIFY(!Requested("/search"));
    QVERIFY2(FDesktop.Opened.isEmpty(), qPrintable(FDesktop.Opened.join(u' ')));
    QCOMPARE(TKeywordHistory::Keywords(), history);
    // The welcome markup still being there shows that top.location and the _top link did not
    // replace the result view's page.
    QVERIFY(WaitForElement(Main(), QStringLiteral("main.welcome")));
}

// Typing "songs" makes the loopback service answer with kSearchAnswer, whose two songs become rows
// #song-0 and #song-1.
void TestHostilePages::resultPageTakesOnlyRealClicks() {
    QLineEdit* edit = FRig->Search->KeywordBox()->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("songs"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(WaitForElement(Main(), QStringLiteral("#song-1")));
    // The spy starts after the search, so it counts only downloads asked for in this test.
    QSignalSpy downloads(FRig->Center->Logic(), &TCenterView::OnDownload);
    const QString strTitleBefore = PlayerTitle();
    const int iPidBefore = FInfo.PID;

    // The page's links followed by a script are no clicks of the user.
    Eval(Main(), QStringLiteral("document.querySelector('#song-0 a.download').click();"
                                "document.querySelector('#song-0 a.play').click();"));
    // The wait lets any accepted scripted click take effect before checking that nothing changed.
    QTest::qWait(kSettleMs);
    QCOMPARE(downloads.count(), 0);
    QCOMPARE(FInfo.PID, iPidBefore);
    QCOMPARE(PlayerTitle(), strTitleBefore);

    // The user's clicks play and download.
    QVERIFY(ClickElement(Main(), QStringLiteral("#song-1 a.play")));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTitle(), QStringLiteral("Second Song"), kWaitMs);
    // Row 1 was played, and its PID is that row index.
    QCOMPARE(FInfo.PID, 1);
    QVERIFY(ClickElement(Main(), QStringLiteral("#song-0 a.download")));
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 1, kWaitMs);
    // The Id comes from the song link's v parameter in kSearchAnswer, and the Title from that
    // link's text.
    const auto info = downloads[0][0].value<TUrlInfo>();
    QCOMPARE(info.Id, QStringLiteral("first1"));
    QCOMPARE(info.Title, QStringLiteral("First Song"));
    // Enter on the focused link is the user's too.
    QWidget* input = Main()->focusProxy();
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());
    // Focusing by script is not a click. The Return key that follows is a real key press and
    // activates the focused link.
    EvalInDocument(Main()->page(), QStringLiteral("document.querySelector('#song-1 a.download')"
                                                  ".focus()"));
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(downloads.count(), 2, kWaitMs);
    QCOMPARE(downloads[1][0].value<TUrlInfo>().Id, QStringLiteral("second2"));
    // Stopping the player ensures no song is still playing once the test is over.
    FRig->Player->Player()->Stop();
}

HALVEX_WEB_TEST_MAIN(TestHostilePages)
#include "tst_HostilePages.moc"
