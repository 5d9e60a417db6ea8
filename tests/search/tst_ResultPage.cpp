/*
 * Checks how a name-value list from the search service becomes a TSearchResult and how TResultPage
 * renders that result through the result template in the fixture's program folder. The rendered
 * page has a key line, then one bar-separated line per shown song and per page link, all ending in
 * CRLF. Page tests build a TSearchFixture, read the list with TSearchResult::Read, and compare the
 * rendered body line by line. Data-driven rows check the static helpers HeadingKeyword,
 * GetTitleURL and GetRuntimeLong on their own.
 */
#include <QtTest>

#include "SearchFixture.h"
#include "search/ResultPage.h"
#include "search/SearchResult.h"

namespace {

// The song and page lines of the fixture template, without the header line.
QStringList BodyLines(const QString& strHtml) {
    // Splitting on CRLF and dropping the first piece removes the key line. Removing empty pieces
    // drops blank template lines and the empty piece after the final CRLF, so only song and page
    // lines remain.
    QStringList lines = strHtml.split(QStringLiteral("\r\n"));
    lines.removeFirst();
    lines.removeAll(QString());
    return lines;
}

}  // namespace

class TestResultPage : public QObject {
    Q_OBJECT
private slots:
    void songsAndPageLinks();
    void listWithoutSongs();
    void serviceFieldsAreText();
    void namesAsTheListLooksThemUp();
    void missingTemplateFails();
    void songRecords();
    void headingKeyword_data();
    void headingKeyword();
    void titleURL_data();
    void titleURL();
    void runtimeLong_data();
    void runtimeLong();
};

void TestResultPage::songsAndPageLinks() {
    TSearchFixture fixture;
    const QString app = fixture.ProgramFolder();
    // Songs 0 to 3 exist and number 4 has no ID, so ID5 is never reached. POPULARITY2 shows how a
    // decimal score appears on the page: 4.5 is rendered as 45.
    TNameValueList list(QStringList{"SearchKeyURL=http://x/?q=a",
                                    "Page=2",
                                    "SearchKey=Grüße <i>x</i>",
                                    "ID0=aaa",
                                    "TITLE0=One <b>Bold</b>",
                                    "DURATION0=3:07",
                                    "POPULARITY0=60",
                                    "ID1=bbb",
                                    "TITLE1=No Duration",
                                    "POPULARITY1=20",
                                    "ID2=ccc",
                                    "TITLE2=A & B",
                                    "DURATION2=<span>1:02:03</span>",
                                    "POPULARITY2=4.5",
                                    "ID3=ddd",
                                    "TITLE3=Four",
                                    "DURATION3=0:10",
                                    "POPULARITY3=10",
                                    "ID5=fff",
                                    "TITLE5=Unreached",
                                    "DURATION5=1:00",
                                    "PAGE0=1",
                                    "PAGE1=2",
                                    "PAGE2=3"});
    QString html;
    // The 2 is the current page. The PAGE1 value "2" therefore renders as "page 2||" with no link
    // fields, while pages 1 and 3 get both a text field and a link field.
    QVERIFY(TResultPage().MakeResultHtml(TSearchResult::Read(list), 2, app, html));
    const QString url = "file://" + app;
    QVERIFY(html.startsWith(QStringLiteral("key=Grüße &lt;i&gt;x&lt;/i&gt; app=") + url +
                            QStringLiteral("\r\n")));
    // Entry 1 lacks a duration: left out, number kept, shading goes on over the shown songs.
    QCOMPARE(
        BodyLines(html),
        (QStringList{"song 0|aaa|One <b>Bold</b>|One+Bold|3:07|187|60|downloadtab_white|" + url,
                     "song 2|ccc|A &amp; B|A+%2526+B|1:02:03|3723|45|downloadtab_gray|" + url,
                     "song 3|ddd|Four|Four|0:10|10|10|downloadtab_white|" + url, "page |1|1",
                     "page 2||", "page |3|3"}));
    // The walk ends at the first number without an identifier.
    QCOMPARE(TSearchResult::Read(list).Count(), 4);
}

// A list holding only a key still renders successfully: the page has its key line but no song or
// page lines.
void TestResultPage::listWithoutSongs() {
    TSearchFixture fixture;
    TNameValueList list(QStringList{"SearchKey=none"});
    QString html;
    QVERIFY(
        TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, fixture.ProgramFolder(), html));
    QCOMPARE(BodyLines(html), QStringList{});
}

void TestResultPage::serviceFieldsAreText() {
    // Identifiers and page numbers go into link parameters, durations and page numbers into text,
    // and the program folder into addresses: none of them can end an attribute or add markup.
    TSearchFixture fixture;
    // Traced through the result: the identifier is percent-encoded to a%22%26b%3Dc. The title
    // keeps <b> as markup, but its URL form is just x. "1:00 &amp;" stays as text yet still yields
    // 60 seconds. The missing popularity leaves an empty field. The page value is escaped for the
    // text field and percent-encoded for the link field.
    TNameValueList list(QStringList{"SearchKey=\"'&", "ID0=a\"&b=c", "TITLE0=<b>x</b>",
                                    "DURATION0=1:00 &amp;", "PAGE0=<p>&amp;9\"", "PAGE1=1"});
    QString html;
    QVERIFY(
        TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, fixture.ProgramFolder(), html));
    QCOMPARE(
        BodyLines(html),
        (QStringList{"song 0|a%22%26b%3Dc|<b>x</b>|x|1:00 &amp;|60||downloadtab_white|file://" +
                         fixture.ProgramFolder(),
                     "page |&lt;p&gt;&amp;9&quot;|%3Cp%3E%26amp%3B9%22", "page 1||"}));
    // In the key line, the quote, apostrophe and ampersand come out as &quot;, &#39; and &amp;.
    QVERIFY(html.startsWith(QStringLiteral("key=&quot;&#39;&amp; ")));
}

void TestResultPage::namesAsTheListLooksThemUp() {
    TSearchFixture fixture;
    const QString app = fixture.ProgramFolder();
    // Any letter case; the first line of a name wins; "ID01" is not "ID1", so song 1 is missing
    // and the walk ends there.
    TNameValueList list(QStringList{"searchkey=k", "SEARCHKEY=other", "id0=a", "Title0=first",
                                    "TITLE0=second", "duration0=1:00", "ID01=b", "TITLE1=t",
                                    "DURATION1=1:00", "ID2=c", "TITLE2=t", "DURATION2=1:00",
                                    "page0=1", "PAGE00=9"});
    QString html;
    // Reading once lets Count and Pages be checked on the same result the page was built from.
    const TSearchResult result = TSearchResult::Read(list);
    QVERIFY(TResultPage().MakeResultHtml(result, 1, app, html));
    QVERIFY(html.startsWith(QStringLiteral("key=k ")));
    // Title0 comes before TITLE0, so "first" wins. No POPULARITY0 leaves that field empty. PAGE00
    // is its own name and adds no page, and the lone page 1 is the current page.
    QCOMPARE(
        BodyLines(html),
        (QStringList{"song 0|a|first|first|1:00|60||downloadtab_white|file://" + app, "page 1||"}));
    QCOMPARE(result.Count(), 1);
    QCOMPARE(result.Pages, QStringList{"1"});
}

void TestResultPage::missingTemplateFails() {
    TSearchFixture fixture;
    // The removal is itself verified, so the test cannot pass when the template was never there.
    // Without it, MakeResultHtml must return false even for a valid song.
    QVERIFY(QFile::remove(fixture.ProgramFolder() + QStringLiteral("res/result_en.html")));
    TNameValueList list(QStringList{"ID0=a", "TITLE0=t", "DURATION0=1:00"});
    QString html;
    QVERIFY(
        !TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, fixture.ProgramFolder(), html));
}

void TestResultPage::songRecords() {
    // One read gives every field of a song, in the forms the page, the player and the
    // command-line program use; pictures are taken relative to the answer, and only as http(s).
    TNameValueList list(QStringList{
        "SearchKeyURL=http://svc.example/find?q=k", "Page=3", "SearchKey=k", "ID0=a1",
        "TITLE0=Caf&#233; <b>Noir</b>", "DURATION0=<span>1:02:03</span>", "POPULARITY0=4.5",
        "ARTIST0=Tom &amp; Jerry", "ALBUM0=&lt;Live&gt;", "PICTURE0=/img/a1.jpg?x=1&amp;y=2",
        "ID1=b2", "TITLE1=Second", "DURATION1=0:09", "PICTURE1=javascript:alert(1)", "ID2=c3",
        "PICTURE2=file:///etc/passwd", "PAGE0=2", "PAGE1=3"});
    // The result is read without a fixture, because no template is needed.
    const TSearchResult result = TSearchResult::Read(list);
    QCOMPARE(result.AnswerURL, QStringLiteral("http://svc.example/find?q=k"));
    QCOMPARE(result.Page, 3);
    QCOMPARE(result.SearchKey, QStringLiteral("k"));
    QCOMPARE(result.Pages, (QStringList{"2", "3"}));
    QCOMPARE(result.Count(), 3);
    const TSearchSong& first = result.Songs[0];
    // The span is ignored and 1:02:03 gives 3600 + 2*60 + 3 = 3723 seconds.
    QCOMPARE(first.Long, 3723);
    // The record keeps popularity as the string from the list, not the 45 the page shows.
    QCOMPARE(first.Popularity, QStringLiteral("4.5"));
    // The rooted path takes the scheme and host of SearchKeyURL, and the &amp; in its query is
    // decoded to &.
    QCOMPARE(first.Picture, QStringLiteral("http://svc.example/img/a1.jpg?x=1&y=2"));
    const TUrlInfo request = first.Request(UA_DOWNLOAD, result.SearchKey, result.Page, 0);
    // The request carries plain text: &#233; becomes é, the <b> tags are dropped, and &amp; and
    // &lt;/&gt; become the characters they stand for.
    QCOMPARE(request.Title, QStringLiteral("Café Noir"));
    QCOMPARE(request.Artist, QStringLiteral("Tom & Jerry"));
    QCOMPARE(request.Album, QStringLiteral("<Live>"));
    QCOMPARE(request.Picture, first.Picture);
    QCOMPARE(request.Long, 3723);
    QCOMPARE(request.SC_Key, QStringLiteral("k"));
    QCOMPARE(request.Page, 3);
    QCOMPARE(request.Action, UA_DOWNLOAD);
    // Song 1 has a title and a duration, so it is shown, but its javascript: picture becomes
    // empty. Song 2 has only an ID and a file: picture, so it is counted yet not shown, and its
    // picture is empty too.
    QCOMPARE(result.Songs[1].Picture, QString());
    QVERIFY(result.Songs[1].IsShown());
    QCOMPARE(result.Songs[2].Picture, QString());
    QVERIFY(!result.Songs[2].IsShown());
}

void TestResultPage::headingKeyword_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("heading");
    // Keywords of up to 100 characters stay whole. A longer one is cut to 100 and gets an ellipsis
    // (U+2026), so 500 w's become 100 w's plus the ellipsis.
    const QString hundred = QString(100, u'k');
    QTest::newRow("short") << "golden hour"
                           << "golden hour";
    QTest::newRow("exactly the limit") << hundred << hundred;
    // In the next row the emoji takes two UTF-16 units at positions 100 and 101. Cutting at 100
    // units would split the pair, so only the 99 letters before it are kept.
    QTest::newRow("500 characters") << QString(500, u'w') << QString(100, u'w') + QChar(0x2026);
    // A character beyond the first 65,536 is not cut in half.
    QTest::newRow("no half character")
        << QString(99, u'a') + QStringLiteral("🎵xyz") << QString(99, u'a') + QChar(0x2026);
}

void TestResultPage::headingKeyword() {
    QFETCH(QString, keyword);
    QFETCH(QString, heading);
    // After checking the helper alone, the test checks that the rendered key line begins with the
    // same shortened heading followed by a space.
    QCOMPARE(TResultPage::HeadingKeyword(keyword), heading);
    TSearchFixture fixture;
    TNameValueList list(QStringList{"SearchKey=" + keyword});
    QString html;
    QVERIFY(
        TResultPage().MakeResultHtml(TSearchResult::Read(list), 1, fixture.ProgramFolder(), html));
    QVERIFY(html.startsWith(QStringLiteral("key=") + heading + u' '));
}

void TestResultPage::titleURL_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("encoded");
    // Emphasis tags are stripped and references are decoded once. The text is then percent-encoded
    // with spaces as + and each % encoded again, so & becomes %26 and then %2526.
    QTest::newRow("emphasis removed") << "a <b>bold</b> word"
                                      << "a+bold+word";
    QTest::newRow("references decoded once, other tags are text") << "&lt;i&gt;&amp;amp;"
                                                                  << "%253Ci%253E%2526amp%253B";
    QTest::newRow("space and ampersand") << "Tom & Jerry"
                                         << "Tom+%2526+Jerry";
    // A literal + must end up as %252B. Left as +, it would turn into a space after two decodings.
    QTest::newRow("plus sign survives two decodings") << "1+1"
                                                      << "1%252B1";
    QTest::newRow("UTF-8 bytes") << "é"
                                 << "%25C3%25A9";
    // These characters pass through both encodings unchanged, and the apostrophe is not escaped.
    QTest::newRow("safe characters") << "it's(*)-.@_$!"
                                     << "it's(*)-.@_$!";
}

void TestResultPage::titleURL() {
    QFETCH(QString, title);
    QFETCH(QString, encoded);
    QCOMPARE(TResultPage().GetTitleURL(title), encoded);
}

void TestResultPage::runtimeLong_data() {
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("seconds");
    // Fields are read right to left as seconds, minutes and hours: 3:07 gives 3*60 + 7 = 187.
    QTest::newRow("minutes and seconds") << "3:07"
                                         << "187";
    QTest::newRow("hours") << "1:02:03"
                           << "3723";
    QTest::newRow("hours in a span") << "<span>10:00:00</span>"
                                     << "36000";
    // Four fields and non-numeric fields give 0, but empty input gives an empty string.
    QTest::newRow("more than three fields are 0") << "1:02:03:04"
                                                  << "0";
    QTest::newRow("inside a span") << "<span class=\"t\">4:20</span>"
                                   << "260";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("single number is seconds") << "45"
                                              << "45";
    QTest::newRow("garbage fields are 0") << "x:y"
                                          << "0";
    // 2147483647 minutes * 60 = 128849018820 seconds, which lies beyond the 32-bit range.
    QTest::newRow("huge minutes do not overflow") << "2147483647:00"
                                                  << "128849018820";
}

void TestResultPage::runtimeLong() {
    QFETCH(QString, runtime);
    QFETCH(QString, seconds);
    // The result is compared as a string, which is what lets the empty case differ from "0".
    QCOMPARE(TResultPage::GetRuntimeLong(runtime), seconds);
}

QTEST_GUILESS_MAIN(TestResultPage)
#include "tst_ResultPage.moc"
