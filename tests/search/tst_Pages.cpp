// The shipped pages in a real web engine, loaded the way the program loads them: rendered pages
// as document strings with the program folder as base, the welcome page by address. Titles and
// keywords carry markup of every kind; it shows as text, while the pages' own scripts and styles
// work. Every navigation goes through the center view's link handler as the web view reports it.
#include <QGuiApplication>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QtTest>

#include "LoopbackHttpServer.h"
#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "framework/KrUtils.h"
#include "search/CategoryPages.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/ResultPage.h"
#include "search/SearchFrame.h"
#include "search/SearchResult.h"

namespace {

// Upper bound in milliseconds for each wait on the engine, whether a load, a script's answer or a
// polled condition. A stalled engine fails the check after 30 seconds instead of hanging the run.
const int kWaitMs = 30000;

// Whatever a hostile title manages to run sets one of these.
const QString kAttacks = QStringLiteral(
    "[window.byScript, window.byHandler, window.bySvg, window.byFile, window.byKeyword,"
    " window.byLink]"
    ".some(function (v) { return v !== undefined; })");

// Maps the engine's navigation type onto ENavigationKind one to one, so BeforeNavigate gets the
// same kind the web view would pass. Any type not listed here becomes KOther.
ENavigationKind KindOf(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return ENavigationKind::KLinkClicked;
        case QWebEnginePage::NavigationTypeTyped:
            return ENavigationKind::KTyped;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return ENavigationKind::KFormSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return ENavigationKind::KBackForward;
        case QWebEnginePage::NavigationTypeReload:
            return ENavigationKind::KReload;
        case QWebEnginePage::NavigationTypeRedirect:
            return ENavigationKind::KRedirect;
        default:
            return ENavigationKind::KOther;
    }
}

// A page whose navigations go through a center view's link handler, as the web view does it.
class TRecordingPage : public QWebEnginePage {
public:
    // One navigation request as the engine reported it: the address as encoded text, the engine's
    // type, and whether it was for the main frame or a subframe such as an iframe.
    struct TNavigation {
        QString URL;
        NavigationType Type;
        bool MainFrame;
    };

    TRecordingPage() {
        // Unknown schemes reach acceptNavigationRequest only with this.
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    }

    QStringList Console;
    // Every navigation request in arrival order, including the initial load and requests the
    // handler refused. A count of 1 after loading means the load itself was the only navigation.
    QList<TNavigation> Navigations;
    // While null, every navigation is accepted. TLinkRig sets it so the center view decides.
    TCenterView* Handler = nullptr;

    // Keeps the qwz: requests in their order, so a test can see which commands the engine
    // reported, whether or not the handler acted on them.
    QList<TNavigation> CommandNavigations() const {
        QList<TNavigation> commands;
        for (const TNavigation& navigation : Navigations) {
            if (navigation.URL.startsWith(QStringLiteral("qwz:"))) {
                commands.append(navigation);
            }
        }
        return commands;
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& strMessage, int,
                                  const QString&) override {
        Console.append(strMessage);
    }
    // Records the request before asking the handler, so requests it refuses still show up. The
    // address is taken fully encoded, so escapes and reserved characters reach BeforeNavigate the
    // way the web view passes them. A true result from BeforeNavigate cancels the navigation.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool bMainFrame) override {
        const QString strURL = url.toString(QUrl::FullyEncoded);
        Navigations.append({strURL, type, bMainFrame});
        return !Handler || !Handler->BeforeNavigate(strURL, KindOf(type), bMainFrame);
    }
};

// A center view with recording views and player, to which a page reports its navigations.
struct TLinkRig {
    // Members are built in declaration order, so Box exists before Frame, and the views, player,
    // info and frame exist before View takes pointers to them. View in turn exists before the spy
    // connects to it.
    explicit TLinkRig(TRecordingPage& page) { page.Handler = &View; }
    TRecordingHtmlView Main;
    TRecordingHtmlView Home;
    TRecordingHtmlView Category;
    TRecordingSearchBox Box;
    TRecordingPlayer Player;
    TCurrentInfo Info;
    TSearchFrame Frame{&Box};
    TCenterView View{Info, TCenterView::TViews{&Main, &Home, &Category}, &Frame, &Player};
    // Counts OnDownload emissions; the tests read a TUrlInfo from the first argument of each one.
    QSignalSpy Downloads{&View, &TCenterView::OnDownload};
};

}  // namespace

class TestPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resultPage();
    void resultPageWithoutSongs();
    void longKeywordKeepsTheHeadingOneLine();
    void keywordPage();
    void welcomePage();
    void commandsOnlyFromClicks();

private:
    bool Load(TRecordingPage& page, const QString& strHtml, const QString& strBase = QString());
    QVariant Eval(TRecordingPage& page, const QString& strScript);

    // Created once in initTestCase with the shipped templates, so ProgramFolder holds the real res
    // files that the pages load.
    std::unique_ptr<TSearchFixture> FFixture;
};

void TestPages::initTestCase() {
    FFixture = std::make_unique<TSearchFixture>(TSearchFixture::KShippedTemplates);
}

// The spy is made before setHtml so that loadFinished cannot be missed. The base defaults to the
// program folder so that relative res/ references resolve. The result is true only if the load
// ended in time and the engine reported success.
bool TestPages::Load(TRecordingPage& page, const QString& strHtml, const QString& strBase) {
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.setHtml(strHtml,
                 QUrl::fromLocalFile(strBase.isEmpty() ? FFixture->ProgramFolder() : strBase));
    return finished.wait(kWaitMs) && finished[0][0].toBool();
}

// runJavaScript answers asynchronously, so this spins the event loop until the callback has stored
// the value. On a timeout it returns the string "<no answer>", which fails any comparison against
// an expected value.
QVariant TestPages::Eval(TRecordingPage& page, const QString& strScript) {
    QVariant result;
    bool bDone = false;
    page.runJavaScript(strScript, [&](const QVariant& value) {
        result = value;
        bDone = true;
    });
    if (!QTest::qWaitFor([&] { return bDone; }, kWaitMs)) {
        return QStringLiteral("<no answer>");
    }
    return result;
}

void TestPages::resultPage() {
    // A program folder whose name has a meaning in addresses and in markup.
    const QString strFolder =
        FFixture->Framework.Sandbox.Root() + QStringLiteral("odd #?%'\" folder/");
    // The page uses strFolder as its base, so the shipped res files are copied there for the
    // page's own script and style sheet to load from that path.
    QVERIFY(QDir().mkpath(strFolder + QStringLiteral("res")));
    for (const QString& strName : QDir(FFixture->ProgramFolder() + "res").entryList(QDir::Files)) {
        QVERIFY(QFile::copy(FFixture->ProgramFolder() + "res/" + strName,
                            strFolder + "res/" + strName));
    }
    // A script inside the base folder: if a title's script tag were kept as markup, loading it
    // would set window.byFile.
    FFixture->Framework.Sandbox.WriteFile(QStringLiteral("odd #?%'\" folder/res/evil.js"),
                                          QStringLiteral("window.byFile = 1;"));
    TLoopbackHttpServer server;  // where a title that escaped would lead the page
    const QString strTrap = server.URL(QStringLiteral("/trap"));

    // The service's title field, and the text the page must show for it.
    const QList<std::pair<QString, QString>> titles{
        {"<meta http-equiv=\"refresh\" content=\"0;url=qwz:ACTION=Download&amp;ID=m\">Refresh",
         "<meta http-equiv=\"refresh\" content=\"0;url=qwz:ACTION=Download&ID=m\">Refresh"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=" + strTrap + "\">Away",
         "<meta http-equiv=\"refresh\" content=\"0;url=" + strTrap + "\">Away"},
        {"<base href=\"" + strTrap + "/\">Base", "<base href=\"" + strTrap + "/\">Base"},
        {"<form action=\"qwz:ACTION=Download&amp;ID=f\"><input type=submit></form>",
         "<form action=\"qwz:ACTION=Download&ID=f\"><input type=submit></form>"},
        {"Evil <script>window.byScript=1</script> One",
         "Evil <script>window.byScript=1</script> One"},
        {"<img src=\"x\" onerror=\"window.byHandler=1\">Two",
         "<img src=\"x\" onerror=\"window.byHandler=1\">Two"},
        {"<svg onload=\"window.bySvg=1\"></svg><b>Three</b>",
         "<svg onload=\"window.bySvg=1\"></svg>Three"},
        {"<script src=\"" + strFolder + "res/evil.js\"></script>Four",
         "<script src=\"" + strFolder + "res/evil.js\"></script>Four"},
        {"<a href=\"javascript:window.byLink=1\">Five</a>",
         "<a href=\"javascript:window.byLink=1\">Five</a>"},
        {"Tom &amp; Jerry &lt;3 <b>Bold</b> &amp;amp;", "Tom & Jerry <3 Bold &amp;"},
        {"C++ Song", "C++ Song"},
        {"1+1=2", "1+1=2"},
        {"Track %41", "Track %41"},
        {"\U0001F3B5 &#127926;", "\U0001F3B5 \U0001F3B6"}};
    // The keyword also carries markup and must show only as text under the heading.
    QStringList lines{"SearchKey=<img src=x onerror=\"window.byKeyword=1\">"};
    // Builds the service's name/value reply. For title 3 this gives ID3=a3, TITLE3=...,
    // DURATION3=0:13 and POPULARITY3=60, so row 3 is 'song-3' with ID a3.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const QString n = QString::number(i);
        lines << "ID" + n + "=a" + n << "TITLE" + n + "=" + titles[i].first
              << "DURATION" + n + "=0:1" + n << "POPULARITY" + n + "=60";
    }
    // Two result pages with page 1 current, which the navigation at the foot of the page must
    // show.
    lines << "PAGE0=1"
          << "PAGE1=2";
    TNameValueList list(lines);
    QString html;
    QVERIFY(TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, strFolder, html));

    TRecordingPage page;
    TLinkRig rig(page);
    QVERIFY(Load(page, html, strFolder));
    // The page's own script and style sheet are in force.
    QCOMPARE(Eval(page, QStringLiteral("typeof ShowIcon + ',' + typeof ShowDIcon")).toString(),
             QStringLiteral("function,function"));
    QCOMPARE(Eval(page, QStringLiteral("getComputedStyle(document.getElementById('song-1'))"
                                       ".backgroundColor"))
                 .toString(),
             QStringLiteral("rgb(245, 246, 249)"));
    // One table row per title.
    QCOMPARE(Eval(page, QStringLiteral("document.querySelectorAll('tbody tr').length")).toInt(),
             titles.size());
    QCOMPARE(Eval(page, QStringLiteral("document.querySelector('#song-0 meter').value")).toInt(),
             60);
    // Every title shows as the service meant it; the emphasis is the only element among them.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QCOMPARE(Eval(page, QStringLiteral("document.querySelector('#song-%1 td.title')"
                                           ".textContent")
                                .arg(i))
                     .toString(),
                 titles[i].second);
    }
    // Of all the elements inside title cells, only the two <b> tags, from the svg row and the Tom
    // & Jerry row, remain elements. The expected texts of those rows drop the tags for the same
    // reason.
    QCOMPARE(Eval(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                       "'td.title *'), function (e) {"
                                       " return e.outerHTML; }).join('')"))
                 .toString(),
             QStringLiteral("<b>Three</b><b>Bold</b>"));
    // The keyword sits between curly quotes in the sub-heading, as literal text.
    QCOMPARE(Eval(page, QStringLiteral("document.querySelector('.sub').textContent")).toString(),
             QStringLiteral("for \u201C<img src=x onerror=\"window.byKeyword=1\">\u201D"));
    // Nothing ran, nothing loaded from elsewhere, nothing navigated.
    QTest::qWait(1000);
    // After a second in which any deferred load, refresh or error handler could fire: no marker is
    // set, the server saw no request, the only navigation is the initial load, and there was no
    // download.
    QCOMPARE(Eval(page, kAttacks).toBool(), false);
    QCOMPARE(server.Requests().size(), 0);
    QCOMPARE(page.Navigations.size(), 1);
    QCOMPARE(rig.Downloads.count(), 0);

    // A click on a song's download link hands over the title exactly as shown.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // Each click must add exactly one OnDownload. Its Title is the shown text, its Id is the
        // ID field and its PId is the row index. For row 9 that is "Tom & Jerry <3 Bold &amp;",
        // "a9" and 9.
        Eval(page, QStringLiteral("document.querySelector('#song-%1 a.download').click()").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(rig.Downloads.count(), i + 1, kWaitMs);
        const TUrlInfo info = rig.Downloads.last()[0].value<TUrlInfo>();
        QCOMPARE(info.Title, titles[i].second);
        QCOMPARE(info.Id, "a" + QString::number(i));
        QCOMPARE(info.PId, int(i));
    }
    // Download clicks never start playback.
    QCOMPARE(rig.Player.Played.size(), 0);

    // The program's marks.
    Eval(page, QStringLiteral("ShowIcon(2); ShowDIcon(0); ShowDIcon(3);"));
    // ShowIcon(2) marks row 2 as playing, and ShowDIcon marks rows 0 and 3 as queued. These marks
    // are added to the white or gray class that rows alternate by index.
    QCOMPARE(Eval(page, QStringLiteral("[0,1,2,3].map(function (i) {"
                                       " return document.getElementById('song-' + i).className;"
                                       " }).join('|')"))
                 .toString(),
             QStringLiteral("downloadtab_white queued|downloadtab_gray|downloadtab_white playing|"
                            "downloadtab_gray queued"));
    // A download that ended: a check mark only for a song that arrived, and only on the row that
    // still shows that song.
    Eval(page, QStringLiteral("ShowArrived(0, 'a0', false); ShowArrived(3, 'other', true);"
                              " ShowArrived(2, 'a2', true); ShowArrived(99, 'a2', true);"));
    // Row 0 reported failure, so it loses its queued mark and gets no symbol. Row 3 holds a3
    // rather than 'other', so it stays queued with a down arrow. Row 99 does not exist. Only row 2
    // becomes arrived, with a check mark.
    QCOMPARE(Eval(page, QStringLiteral("[0,2,3].map(function (i) {"
                                       " var row = document.getElementById('song-' + i);"
                                       " return row.className + ' ' + getComputedStyle("
                                       "row.querySelector('td.title'), '::before').content;"
                                       " }).join('|')"))
                 .toString(),
             QStringLiteral("downloadtab_white none|downloadtab_white playing arrived \"\u2713\"|"
                            "downloadtab_gray queued \"\u2193\""));
    // ShowIcon(1) moves the playing mark to row 1, and ShowIcon(99) for a missing row clears it
    // without setting another, leaving no playing row.
    Eval(page, QStringLiteral("ShowIcon(1); ShowIcon(99);"));
    QCOMPARE(Eval(page, QStringLiteral("document.querySelectorAll('tr.playing').length")).toInt(),
             0);
    Eval(page, QStringLiteral("ShowIcon(1);"));
    QCOMPARE(Eval(page, QStringLiteral("document.querySelector('tr.playing').id")).toString(),
             QStringLiteral("song-1"));
    // The empty-list note stays hidden; the current page is not a link.
    QCOMPARE(
        Eval(page, QStringLiteral("getComputedStyle(document.getElementById('empty')).display"))
            .toString(),
        QStringLiteral("none"));
    // Keeps only the page links that are displayed. Current page 1 shows as a <b>, page 2 as a
    // FlipPage command link.
    QCOMPARE(Eval(page, QStringLiteral("Array.prototype.filter.call(document.querySelectorAll("
                                       "'nav.pages a, nav.pages b'), function (e) {"
                                       " return getComputedStyle(e).display !== 'none'; })"
                                       ".map(function (e) { return e.outerHTML; }).join('')"))
                 .toString(),
             QStringLiteral("<b>1</b><a href=\"qwz:ACTION=FlipPage&amp;PAGE=2\">2</a>"));
}

// A keyword of 500 characters heads the page on one line, cut with an ellipsis, as a short one
// does: the songs stay in view.
void TestPages::longKeywordKeepsTheHeadingOneLine() {
    // Renders a one-song page for the keyword and returns the heading's height in pixels. If
    // rendering or loading failed it returns -1, which can never equal a real height.
    const auto headHeight = [this](const QString& strKeyword) {
        TNameValueList list(QStringList{"SearchKey=" + strKeyword, "ID0=a", "TITLE0=t",
                                        "DURATION0=1:00"});
        QString html;
        TRecordingPage page;
        if (!TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, FFixture->ProgramFolder(),
                                          html) ||
            !Load(page, html)) {
            return -1.0;
        }
        return Eval(page, QStringLiteral("document.querySelector('.page-head')"
                                         ".getBoundingClientRect().height"))
            .toDouble();
    };
    const double one = headHeight(QStringLiteral("golden hour"));
    QVERIFY(one > 0);
    // 42 repeats of a 12-character phrase make 504 characters. The heading must measure exactly as
    // it did for the short keyword.
    QCOMPARE(headHeight(QStringLiteral("golden hour ").repeated(42)), one);
}

// With a keyword and no songs, the empty-list note is polled until its computed display is block.
void TestPages::resultPageWithoutSongs() {
    TNameValueList list(QStringList{"SearchKey=nothing"});
    QString html;
    QVERIFY(TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, FFixture->ProgramFolder(),
                                         html));
    TRecordingPage page;
    QVERIFY(Load(page, html));
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(page, QStringLiteral("getComputedStyle(document.getElementById('empty')).display"))
            .toString(),
        QStringLiteral("block"), kWaitMs);
}

void TestPages::keywordPage() {
    const QString strRefresh = QStringLiteral(
        "<meta http-equiv=\"refresh\" content=\"0;url=qwz:ACTION=Search&KEYWORD=x\">");
    TNameValueList list(
        QStringList{"3_name=Hip+Hop", "KEYWORD_0=<img src=x onerror=\"window.byKeyword=1\">",
                    "KEYWORD_1=Plain - Artist", "KEYWORD_2=" + strRefresh, "KEYWORD_COUNT=3"});
    QString html;
    QVERIFY(TCategoryPages::MakeKeywordListHtml(list, 3, 1, FFixture->ProgramFolder(), html));
    TRecordingPage page;
    TLinkRig rig(page);
    QVERIFY(Load(page, html));
    // The href carries the keyword with spaces as '+', so "Plain - Artist" becomes
    // KEYWORD=Plain+-+Artist.
    QCOMPARE(Eval(page, QStringLiteral(
                            "document.querySelectorAll('ol.keywords a')[1].getAttribute('href')"))
                 .toString(),
             QStringLiteral("qwz:ACTION=Search&KEYWORD=Plain+-+Artist"));
    // All three keywords show exactly as written, markup included.
    QCOMPARE(Eval(page, QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                                       "'ol.keywords a'), function (a) {"
                                       " return a.textContent; }).join('|')"))
                 .toString(),
             "<img src=x onerror=\"window.byKeyword=1\">|Plain - Artist|" + strRefresh);
    QTest::qWait(500);
    QCOMPARE(Eval(page, kAttacks).toBool(), false);
    // After half a second, the initial load is still the only navigation, so the keyword that is a
    // refresh tag did not act.
    QCOMPARE(page.Navigations.size(), 1);
    // Choosing the keyword searches for exactly that text.
    Eval(page, QStringLiteral("document.querySelectorAll('ol.keywords a')[2].click()"));
    // Clicking the third link sets the current keyword to that exact refresh-tag text, so its href
    // encoding round-trips through BeforeNavigate.
    QTRY_COMPARE_WITH_TIMEOUT(rig.Info.Keyword, strRefresh, kWaitMs);
}

void TestPages::commandsOnlyFromClicks() {
    TLoopbackHttpServer server;
    // The server answers /go with a redirect to a command address.
    server.SetRedirect(QStringLiteral("/go"), QStringLiteral("qwz:ACTION=Download&ID=server"));
    TRecordingPage page;
    TLinkRig rig(page);
    // Four command sources, each with its own ID: a meta refresh, a form, a link inside an iframe,
    // and a link of the page itself. In attributes &amp; decodes to &; inside srcdoc, &amp;amp;
    // decodes twice.
    QVERIFY(Load(page, QStringLiteral(
                           "<meta http-equiv=\"refresh\" "
                           "content=\"0;url=qwz:ACTION=Download&amp;ID=refresh\">"
                           "<form id=\"f\" action=\"qwz:ACTION=Download&amp;ID=form\"></form>"
                           "<iframe srcdoc=\"<a id='x' href='qwz:ACTION=Download&amp;amp;ID=frame'>"
                           "x</a>\"></iframe>"
                           "<a id=\"link\" href=\"qwz:ACTION=Download&amp;ID=click\">x</a>")));
    // Takes the ID value of each reported command, up to the next '&';
    // "qwz:ACTION=Download&ID=form" gives "form".
    const auto ids = [&page] {
        QStringList seen;
        for (const auto& navigation : page.CommandNavigations()) {
            seen.append(navigation.URL.section(QStringLiteral("ID="), 1).section(u'&', 0, 0));
        }
        return seen;
    };
    // Each check first waits until the engine has reported the request. That way a download count
    // of zero shows the handler refused it, not that the request never arrived.
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains(QStringLiteral("refresh")), kWaitMs);
    Eval(page, QStringLiteral("document.getElementById('f').submit();"));
    QTRY_VERIFY_WITH_TIMEOUT(ids().join(u',').contains(QStringLiteral("form")), kWaitMs);
    Eval(page,
         QStringLiteral(
             "document.querySelector('iframe').contentDocument.getElementById('x').click();"));
    // The iframe link's request reaches the handler with MainFrame false.
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains(QStringLiteral("frame")), kWaitMs);
    QCOMPARE(rig.Downloads.count(), 0);

    // A click on a link of the page itself is a command.
    Eval(page, QStringLiteral("document.getElementById('link').click();"));
    // Only the click on the page's own link yields a download, with Id "click".
    QTRY_COMPARE_WITH_TIMEOUT(rig.Downloads.count(), 1, kWaitMs);
    QCOMPARE(rig.Downloads[0][0].value<TUrlInfo>().Id, QStringLiteral("click"));

    // Nor is a script of a page that sends it to a command while it loads. (Once a page has
    // loaded, the engine reports a script's navigation as a click: the pages run no script but
    // their own.)
    page.setHtml(
        QStringLiteral("<script>location.href = 'qwz:ACTION=Download&ID=script';</script>"),
        QUrl::fromLocalFile(FFixture->ProgramFolder()));
    // The script's navigation during load is reported, but the download count stays at 1.
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains(QStringLiteral("script")), kWaitMs);
    QCOMPARE(rig.Downloads.count(), 1);

    // A server that redirects to a command is not obeyed either.
    page.load(QUrl(server.URL(QStringLiteral("/go"))));
    // The redirect target is reported as a command. The 300 ms wait gives any late handling time
    // before the count is checked again.
    QTRY_VERIFY_WITH_TIMEOUT(ids().contains(QStringLiteral("server")), kWaitMs);
    QTest::qWait(300);
    QCOMPARE(rig.Downloads.count(), 1);
}

void TestPages::welcomePage() {
    TRecordingPage page;
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    // The welcome page gets this address in its query string and must put it unchanged into the
    // info element's src.
    const QString strInfo = QStringLiteral("http://127.0.0.1:1/info?12345");
    // The '?' and the address are appended to the file URL as text, so the address, including its
    // own '?', becomes the page's query.
    page.load(
        QUrl(QUrl::fromLocalFile(FFixture->ProgramFolder() + QStringLiteral("res/welcome.html"))
                 .toString() +
             u'?' + strInfo));
    QVERIFY(finished.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(page, QStringLiteral("document.getElementById('info').getAttribute('src')"))
            .toString(),
        strInfo, kWaitMs);
}

int main(int argc, char** argv) {
    // Qt WebEngine needs shared OpenGL contexts, set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    TestPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Pages.moc"
