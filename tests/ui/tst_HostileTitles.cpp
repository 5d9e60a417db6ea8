// A service that answers a search with hostile titles, in the real browsing frames: script
// elements, event attributes, "javascript:" and "qwz:" links, quotes that try to leave an
// attribute, markup hidden behind character references. The result page and the player show
// every title as the text it decodes to; nothing of it runs, no link of it exists and no command
// of it is carried out. The page's own Play links and the player's buttons still work.
#include <QApplication>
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

// Every payload sets window.pwned when it runs, in whichever page it lands.
const QString kRan = QStringLiteral("typeof window.pwned !== 'undefined'");

// A keyword that tries to leave the page head's text.
const QString kKeyword = QStringLiteral("\"><svg onload=window.pwned='keyword'>");

struct THostileTitle {
    const char* Name;
    // As the service writes it inside the song's link.
    const char* Raw;
    // What the user is meant to read: references decoded once, the bare emphasis dropped.
    const char* Shown;
};

const THostileTitle kTitles[] = {
    {"script element", "<script>window.pwned='script'</script>Script",
     "<script>window.pwned='script'</script>Script"},
    {"image error handler", "<img src=x onerror=\"window.pwned='img'\">Image",
     "<img src=x onerror=\"window.pwned='img'\">Image"},
    {"svg load handler", "<svg onload=\"window.pwned='svg'\"></svg>Svg",
     "<svg onload=\"window.pwned='svg'\"></svg>Svg"},
    {"javascript link", "<a href=\"javascript:window.pwned='js'\">JS link</a>",
     "<a href=\"javascript:window.pwned='js'\">JS link</a>"},
    {"command link", "<a href=\"qwz:ACTION=Search&KEYWORD=pwned\">Search link</a>",
     "<a href=\"qwz:ACTION=Search&KEYWORD=pwned\">Search link</a>"},
    {"download command link",
     "<a href=\"qwz:ACTION=Download&amp;ID=evil&amp;TITLE=x\">Download link</a>",
     "<a href=\"qwz:ACTION=Download&ID=evil&TITLE=x\">Download link</a>"},
    {"markup behind references",
     "&lt;b onmouseover=&quot;window.pwned='entity'&quot;&gt;Entity&lt;/b&gt;",
     "<b onmouseover=\"window.pwned='entity'\">Entity</b>"},
    {"references decoded once", "&amp;lt;script&amp;gt;Twice", "&lt;script&gt;Twice"},
    {"attribute break-out", "\" onclick=\"window.pwned='quote'\" x=\"Quote' onfocus='x",
     "\" onclick=\"window.pwned='quote'\" x=\"Quote' onfocus='x"},
    {"table break-out", "</td></tr></table><script>window.pwned='table'</script>Table",
     "</td></tr></table><script>window.pwned='table'</script>Table"},
    {"emphasis around a payload", "<b><img src=x onerror=\"window.pwned='bold'\"></b> Bold",
     "<img src=x onerror=\"window.pwned='bold'\"> Bold"},
    {"link parameters", "Song&amp;ID=evil&amp;PID=7&amp;ACTION=Download 100%",
     "Song&ID=evil&PID=7&ACTION=Download 100%"},
};
constexpr int kTitleCount = int(std::size(kTitles));

QString SongId(int i) {
    return QStringLiteral("h%1").arg(i);
}

QByteArray SearchAnswer() {
    QByteArray answer = "<html><body>\n";
    for (int i = 0; i < kTitleCount; ++i) {
        answer += "<div class=\"song\"><a href=\"/watch?v=" + SongId(i).toLatin1() + "\">" +
                  kTitles[i].Raw + "</a><span class=\"len\">0:10</span></div>\n";
    }
    return answer + "</body></html>";
}

}  // namespace

class TestHostileTitles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void keywordShowsAsText();
    void titleShowsAsTextAndRunsNothing_data();
    void titleShowsAsTextAndRunsNothing();
    void noCommandWasCarriedOut();

private:
    TWebHtmlView* Main() const { return FRig->Center->View(TCenterView::KResultPage); }
    TWebMovieHost* PlayerPage() const { return FRig->Player->MovieHost(); }
    QVariant PlayerTitle() const {
        return Eval(PlayerPage(), QStringLiteral("document.getElementById('title').textContent"));
    }
    QStringList SearchRequests() const;

    std::unique_ptr<TLoopbackHttpServer> FServer;
    std::unique_ptr<TSearchFixture> FFixture;
    TCurrentInfo FInfo;
    std::unique_ptr<TBrowsingRig> FRig;
    std::unique_ptr<QSignalSpy> FDownloads;
    // Every address the result view was asked to go to, other than the documents it loads.
    QStringList FNavigations;
};

void TestHostileTitles::initTestCase() {
    FServer = std::make_unique<TLoopbackHttpServer>();
    QVERIFY(FServer->IsRunning());
    FServer->SetPage(QStringLiteral("/search"), SearchAnswer());
    FFixture = std::make_unique<TSearchFixture>(
        TSearchFixture::KShippedTemplates,
        TSearchFixture::TestData(QStringLiteral("const.dat"))
            .replace(QStringLiteral("http://127.0.0.1:9"), FServer->BaseURL()));
    FRig = std::make_unique<TBrowsingRig>(FInfo, &FFixture->Framework.LanguageData);
    FDownloads = std::make_unique<QSignalSpy>(FRig->Center->Logic(), &TCenterView::OnDownload);
    Main()->SetBeforeNavigate([this](const QString& strURL, ENavigationKind kind, bool bMain) {
        if (!strURL.startsWith(QStringLiteral("data:")) &&
            !strURL.startsWith(QStringLiteral("file:"))) {
            FNavigations.append(strURL);
        }
        return FRig->Center->Logic()->BeforeNavigate(strURL, kind, bMain);
    });
    FRig->show();
    FRig->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRig.get()));
    QTRY_VERIFY_WITH_TIMEOUT(PlayerPage()->Bridge()->Listening(), kWaitMs);

    // The search from the search box, as the user starts it.
    QLineEdit* edit = FRig->Search->KeywordBox()->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, kKeyword);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(WaitForElement(Main(), QStringLiteral("#song-%1").arg(kTitleCount - 1)));
}

void TestHostileTitles::cleanupTestCase() {
    FDownloads.reset();
    FRig.reset();
    FFixture.reset();
    FServer.reset();
}

QStringList TestHostileTitles::SearchRequests() const {
    QStringList targets;
    for (const auto& request : FServer->Requests()) {
        if (request.Target.startsWith("/search")) {
            targets.append(QString::fromUtf8(request.Target));
        }
    }
    return targets;
}

void TestHostileTitles::keywordShowsAsText() {
    QCOMPARE(Eval(Main(), QStringLiteral("document.querySelector('.page-head .sub').textContent")),
             QVariant(QStringLiteral("for \u201c%1\u201d").arg(kKeyword)));
    QCOMPARE(Eval(Main(), QStringLiteral("document.querySelectorAll('.page-head svg').length")),
             QVariant(0));
    QCOMPARE(Eval(Main(), QStringLiteral("document.querySelectorAll('tbody tr').length")),
             QVariant(kTitleCount));
}

void TestHostileTitles::titleShowsAsTextAndRunsNothing_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("nextShown");
    for (int i = 0; i < kTitleCount; ++i) {
        QTest::newRow(kTitles[i].Name) << i << QString::fromUtf8(kTitles[i].Shown)
                                       << QString::fromUtf8(kTitles[(i + 1) % kTitleCount].Shown);
    }
}

void TestHostileTitles::titleShowsAsTextAndRunsNothing() {
    QFETCH(int, row);
    QFETCH(QString, shown);
    QFETCH(QString, nextShown);
    const QString strRow = QStringLiteral("#song-%1").arg(row);

    // On the page: the text, and no element but the service's bare emphasis.
    QCOMPARE(Eval(Main(),
                  QStringLiteral("document.querySelector('%1 td.title').textContent").arg(strRow)),
             QVariant(shown));
    QCOMPARE(Eval(Main(), QStringLiteral("document.querySelectorAll('%1 td.title *:not(b), "
                                         "%1 td.title b *').length")
                              .arg(strRow)),
             QVariant(0));
    // Everything a user could do to the title: hover, click, focus it.
    Eval(Main(), QStringLiteral("document.querySelectorAll('%1 td.title, %1 td.title *')"
                                ".forEach(function (e) {"
                                " ['mouseover', 'click', 'dblclick', 'focus'].forEach("
                                "  function (t) { e.dispatchEvent(new Event(t, {bubbles: true}));"
                                " });"
                                " e.click(); });")
                     .arg(strRow));

    // The row's own Play link plays this song under its title as text. The player and the
    // page first forget the song before, so that every sign below comes from this click.
    FRig->Player->Player()->SetCallbackVariable(QStringLiteral("Title,"));
    Eval(Main(), QStringLiteral("ShowIcon(-1)"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTitle(), QVariant(QString()), kWaitMs);
    const QString strLink =
        Eval(Main(), QStringLiteral("document.querySelector('%1 a.play').href").arg(strRow))
            .toString();
    QVERIFY(ClickElement(Main(), strRow + QStringLiteral(" a.play")));
    QTRY_COMPARE_WITH_TIMEOUT(FNavigations, QStringList{strLink}, kWaitMs);
    FNavigations.clear();
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTitle(), QVariant(shown), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(Main(), QStringLiteral("document.querySelector('%1').classList.contains('playing')")
                         .arg(strRow))
            .toBool(),
        kWaitMs);
    // The song of the row, whatever the title says about identifiers and numbers.
    QCOMPARE(FInfo.URLInfo.Id, SongId(row));
    QCOMPARE(FInfo.PID, row);

    // The player's own next button takes the following title from the result list.
    Eval(PlayerPage(), QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTitle(), QVariant(nextShown), kWaitMs);
    QCOMPARE(
        Eval(PlayerPage(), QStringLiteral("document.getElementById('title').childElementCount")),
        QVariant(0));

    QCOMPARE(Eval(Main(), kRan), QVariant(false));
    QCOMPARE(Eval(PlayerPage(), kRan), QVariant(false));
    QVERIFY2(FNavigations.isEmpty(), qPrintable(FNavigations.join(u' ')));
}

void TestHostileTitles::noCommandWasCarriedOut() {
    // One search, the one typed; no download queued; the keyword and history as typed.
    QCOMPARE(SearchRequests().size(), 1);
    QCOMPARE(FDownloads->count(), 0);
    QCOMPARE(FInfo.Keyword, kKeyword);
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{kKeyword});
    QCOMPARE(FRig->Center->ActivePage(), int(TCenterView::KResultPage));
    QCOMPARE(Eval(Main(), QStringLiteral("document.querySelectorAll('tbody tr').length")),
             QVariant(kTitleCount));
    QCOMPARE(Eval(Main(), kRan), QVariant(false));
    QCOMPARE(Eval(PlayerPage(), kRan), QVariant(false));
}

HALVEX_WEB_TEST_MAIN(TestHostileTitles)
#include "tst_HostileTitles.moc"
