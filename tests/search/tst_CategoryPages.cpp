/*
 * Tests the category pages: the list built from the fixture's settings, the categories page and
 * keyword pages rendered with the fixture templates, and a category answer parsed into KEYWORD_n
 * entries. Each test first creates a TSearchFixture, which supplies the program folder, the
 * templates and the const.dat settings that the static TCategoryPages calls read. ConstWith
 * changes one key of const.dat, so the same code can run against a broken pattern or a different
 * page count. Rendered HTML is split on CRLF and compared line by line with the lines the fixture
 * templates produce.
 */
#include <QtTest>

#include "SearchFixture.h"
#include "search/CategoryPages.h"

namespace {

// Returns the fixture's const.dat text with the whole line of strKey replaced by
// "strKey=strValue". The key is regex-escaped and anchored at a line start with MultilineOption,
// and '=' must follow it directly, so "c_pages" does not match a longer key. For example, key
// "c_pages" with value "3" turns the line "c_pages=..." into "c_pages=3". If no line matches, the
// text comes back unchanged.
QString ConstWith(const QString& strKey, const QString& strValue) {
    QString strConst = TSearchFixture::TestData(QStringLiteral("const.dat"));
    strConst.replace(
        QRegularExpression(u'^' + QRegularExpression::escape(strKey) + QStringLiteral("=.*$"),
                           QRegularExpression::MultilineOption),
        strKey + u'=' + strValue);
    return strConst;
}

}  // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestCategoryPages : public QObject {
    Q_OBJECT
private slots:
    void categoryList();
    void categoriesPage_data();
    void categoriesPage();
    void answerBecomesKeywords();
    void laterAnswerReplacesKeywords();
    void brokenPatternIsReported();
    void keywordPage_data();
    void keywordPage();
    void emptyKeywordPageSaysSo();
    void claimedCountsStopAtWhatAPageShows();
};

// The fixture's settings hold three categories. BuildCategoryList gives the count, then a name and
// url pair per index, and keeps names in their stored form ("More/Other", "Hip+Hop"); decoding
// happens only when a page is rendered.
void TestCategoryPages::categoryList() {
    TSearchFixture fixture;
    QCOMPARE(
        TCategoryPages::BuildCategoryList().Lines(),
        (QStringList{"categories_count=3", "0_name=Pop", "0_url=http://127.0.0.1:9/category?c=pop",
                     "1_name=More/Other", "1_url=http://127.0.0.1:9/category?c=other",
                     "2_name=Hip+Hop", "2_url=http://127.0.0.1:9/category?c=hiphop"}));
}

// Each row gives a name/value list and the expected entries as "index:shown name". '/' shows as "
// &amp; ", '+' as a space and %26 as "&amp;". "More & Other" is moved last, or appended with index
// 0 when the list lacks it. A name that fails percent decoding such as "100%" is kept as it
// stands, and a count that is not a number leaves only the appended entry.
void TestCategoryPages::categoriesPage_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("More & Other goes last, + decodes")
        << QStringList{"categories_count=3", "0_name=Pop", "1_name=More/Other", "2_name=Hip+Hop"}
        << QStringList{"0:Pop", "2:Hip Hop", "1:More &amp; Other"};
    QTest::newRow("More & Other always shown")
        << QStringList{"categories_count=2", "0_name=Rock/Pop", "1_name=R%26B"}
        << QStringList{"0:Rock &amp; Pop", "1:R&amp;B", "0:More &amp; Other"};
    QTest::newRow("undecodable name shown as it stands")
        << QStringList{"categories_count=1", "0_name=100%"}
        << QStringList{"0:100%", "0:More &amp; Other"};
    QTest::newRow("count not a number")
        << QStringList{"categories_count=x"} << QStringList{"0:More &amp; Other"};
}

void TestCategoryPages::categoriesPage() {
    QFETCH(QStringList, list);
    QFETCH(QStringList, shown);
    TSearchFixture fixture;
    QString html;
    QVERIFY(TCategoryPages::MakeCategoryHtml(TNameValueList(list), fixture.ProgramFolder(), html));
    QStringList expected;
    for (const QString& entry : shown) {
        expected.append(entry + QStringLiteral("@file://") + fixture.ProgramFolder());
    }
    QCOMPARE(html.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), expected);
}

// The parsed keywords are appended after the existing lines as KEYWORD_n and then KEYWORD_COUNT.
// Each keyword joins the <i> part and the <u> part with " - ", as the next test shows:
// "<li><i>Other</i><u>Page</u></li>" gives "Other - Page".
void TestCategoryPages::answerBecomesKeywords() {
    TSearchFixture fixture;
    TNameValueList list(QStringList{"categories_count=1", "0_name=Pop"});
    TCategoryPages pages;
    QVERIFY(
        pages.ParseCategoryAnswer(TSearchFixture::TestData(QStringLiteral("category.html")), list));
    // __title__, a missing artist group and an empty title are skipped without using a number.
    QCOMPARE(list.Lines(), (QStringList{"categories_count=1", "0_name=Pop",
                                        "KEYWORD_0=Alpha & Omega - The Band", "KEYWORD_1=Solo Song",
                                        "KEYWORD_2=Última canción - Grupo Ñ", "KEYWORD_COUNT=3"}));
}

// The second parse removes all three keywords of the first and leaves only its own, so no stale
// KEYWORD_1 or KEYWORD_2 remains and the count drops to 1. Lines that are not keywords stay in
// place.
void TestCategoryPages::laterAnswerReplacesKeywords() {
    TSearchFixture fixture;
    TNameValueList list(QStringList{"0_name=Pop"});
    TCategoryPages pages;
    QVERIFY(
        pages.ParseCategoryAnswer(TSearchFixture::TestData(QStringLiteral("category.html")), list));
    QVERIFY(pages.ParseCategoryAnswer(QStringLiteral("<li><i>Other</i><u>Page</u></li>"), list));
    QCOMPARE(list.Lines(),
             (QStringList{"0_name=Pop", "KEYWORD_0=Other - Page", "KEYWORD_COUNT=1"}));
}

// "(" is not a valid regular expression, so the parse fails, and the error text begins with the
// setting's key, which tells the user which line of the settings is broken.
void TestCategoryPages::brokenPatternIsReported() {
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates,
                           ConstWith(QStringLiteral("c_pattern_artist"), QStringLiteral("(")));
    TNameValueList list;
    TCategoryPages pages;
    QVERIFY(!pages.ParseCategoryAnswer(TSearchFixture::TestData(QStringLiteral("category.html")),
                                       list));
    QVERIFY(pages.ErrorText().startsWith(QStringLiteral("c_pattern_artist")));
}

// The c_pages setting gives the page count. With 1 page no links are written. With 3 pages and
// page 2 shown, page 2 is bold and every other page links back through a qwz: Categories command
// that carries CATEGORYID and CATEGORYPAGE.
void TestCategoryPages::keywordPage_data() {
    QTest::addColumn<QString>("pages");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("one page: no links") << "1" << 1 << QStringList{};
    QTest::newRow("three pages, second shown")
        << "3" << 2
        << QStringList{"pg <a href=\"qwz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=1\">1</a>",
                       "pg <b>2</b>",
                       "pg <a href=\"qwz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=3\">3</a>"};
}

// The title uses 1_name as stored ("Rock/Pop"), unlike the categories page. Each keyword line is
// "kw encoded|shown": the encoded part is UTF-8 form encoding, where a space becomes '+', '&'
// becomes %26 and 'Ü' becomes %C3%9C; the shown part is HTML-escaped. Page links follow the
// keywords.
void TestCategoryPages::keywordPage() {
    QFETCH(QString, pages);
    QFETCH(int, page);
    QFETCH(QStringList, links);
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates,
                           ConstWith(QStringLiteral("c_pages"), pages));
    const TNameValueList list(QStringList{"1_name=Rock/Pop", "KEYWORD_0=Tom & Jerry - Ünd",
                                          "KEYWORD_1=Solo", "KEYWORD_COUNT=2"});
    QString html;
    QVERIFY(TCategoryPages::MakeKeywordListHtml(list, 1, page, fixture.ProgramFolder(), html));
    const QStringList expected =
        QStringList{"title=Rock/Pop: top songs",
                    "kw Tom+%26+Jerry+-+%C3%9Cnd|Tom &amp; Jerry - Ünd", "kw Solo|Solo"} +
        links;
    QCOMPARE(html.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), expected);
}

// A category the service lists nothing for tells the user so instead of showing a blank page,
// and links no page after it (of three), which would be empty too.
void TestCategoryPages::emptyKeywordPageSaysSo() {
    TSearchFixture fixture;
    const TNameValueList list(QStringList{"1_name=Pop", "KEYWORD_COUNT=0"});
    const QString strEmpty = QStringLiteral(
        "empty This category has no songs at the moment. Please try another one, or search for a "
        "song.");
    QString html;
    // On page 1 no earlier page exists and later pages are not linked, so only the title and the
    // empty notice remain.
    QVERIFY(TCategoryPages::MakeKeywordListHtml(list, 1, 1, fixture.ProgramFolder(), html));
    QCOMPARE(html.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
             (QStringList{"title=Pop: top songs", strEmpty}));
    QVERIFY(TCategoryPages::MakeKeywordListHtml(list, 1, 2, fixture.ProgramFolder(), html));
    QCOMPARE(html.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
             (QStringList{"title=Pop: top songs", strEmpty,
                          "pg <a href=\"qwz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=1\">1</a>",
                          "pg <b>2</b>"}));
}

// A settings file that claims a million categories and pages (an update answer can no longer
// store that): each visit of the pages goes through no more than a page shows.
void TestCategoryPages::claimedCountsStopAtWhatAPageShows() {
    // Both the category count and c_pages claim a million; the second key is replaced inline with
    // the same anchored pattern that ConstWith uses.
    QString strConst = ConstWith(QStringLiteral("categories_count"), QStringLiteral("1000000"));
    strConst.replace(
        QRegularExpression(QStringLiteral("^c_pages=.*$"), QRegularExpression::MultilineOption),
        QStringLiteral("c_pages=1000000"));
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates, strConst);
    const TNameValueList list = TCategoryPages::BuildCategoryList();
    // The built list caps the claimed count at 100 categories.
    QCOMPARE(list.Value(QStringLiteral("categories_count")), QStringLiteral("100"));
    QCOMPARE(list.Value(QStringLiteral("0_name")), QStringLiteral("Pop"));
    QString html;
    QVERIFY(TCategoryPages::MakeCategoryHtml(list, fixture.ProgramFolder(), html));
    // The fixture's "More/Other" among them, which comes last.
    QCOMPARE(html.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 100);
    QVERIFY(TCategoryPages::MakeKeywordListHtml(
        TNameValueList(QStringList{"KEYWORD_0=k", "KEYWORD_COUNT=1"}), 0, 1,
        fixture.ProgramFolder(), html));
    // With page 1 shown in bold, 49 links to other pages means the page links stop at page 50,
    // even though c_pages claims a million.
    QCOMPARE(html.count(QStringLiteral("CATEGORYPAGE=")), 50 - 1);
}

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestCategoryPages)
#include "tst_CategoryPages.moc"
