/*
 * Tests TResultParser, which applies regular expressions from the fixture's const.dat to a service
 * answer page. It appends numbered ID, TITLE, DURATION, POPULARITY and PAGE lines to a
 * TNameValueList, and ARTIST, ALBUM and PICTURE lines when patterns for them exist. The tests
 * cover a full answer, an answer with no entries, patterns that do not compile at each stage,
 * optional fields, and the static helpers for picture addresses and view-count scores. Random
 * scores for entries without a count are masked before comparing, so the expected lists stay
 * fixed.
 */
#include <QtTest>

#include "SearchFixture.h"
#include "search/ResultParser.h"

class TestResultParser : public QObject {
    Q_OBJECT
private slots:
    void answerBecomesResultList();
    void noEntryMatchGivesNoSongs();
    void brokenPatternKeepsWhatWasParsed_data();
    void brokenPatternKeepsWhatWasParsed();
    void optionalArtistAlbumAndPicture();
    void pictureAddress_data();
    void pictureAddress();
    void popularityScore_data();
    void popularityScore();
    void unknownPopularityIsFourPointDigit();
};

void TestResultParser::answerBecomesResultList() {
    TSearchFixture fixture;
    TNameValueList list(QStringList{QStringLiteral("SearchKey=x")});
    TResultParser parser;
    // ParseAnswer appends to the list, so the SearchKey line placed beforehand stays first.
    QVERIFY(parser.ParseAnswer(TSearchFixture::TestData(QStringLiteral("answer.html")), list));
    // Entries without a view count get a random score from 4.0 to 4.8.
    QStringList lines = list.Lines();
    for (QString& line : lines) {
        // Each random 4.x score becomes 4.?, so every other line can be compared exactly.
        line.replace(QRegularExpression(QStringLiteral("^(POPULARITY\\d+=4\\.)[0-8]$")),
                     QStringLiteral("\\1?"));
    }
    // The entry without an identifier yields nothing but uses number 3; entry 4 follows.
    const QStringList expected{"SearchKey=x",
                               "ID0=aaa111",
                               "TITLE0=First &amp;quot;Song&quot;",
                               "DURATION0=3:07",
                               "POPULARITY0=60",
                               "ID1=bbb222",
                               "TITLE1=Second <b>Song</b>",
                               "ID2=ccc333",
                               "TITLE2=Third &#39;n&#39; Last",
                               "DURATION2=<span>1:02:03</span>",
                               "POPULARITY2=4.?",
                               "ID4=eee555",
                               "TITLE4=Fifth",
                               "DURATION4=0:10",
                               "POPULARITY4=4.?",
                               "PAGE0=1",
                               "PAGE1=2",
                               "PAGE2=3"};
    // Values stay as they appear in the answer, references and tags included: the title keeps
    // &amp;quot; and the <b> tags.
    QCOMPARE(lines, expected);
}

void TestResultParser::noEntryMatchGivesNoSongs() {
    TSearchFixture fixture;
    TNameValueList list;
    TResultParser parser;
    // An answer the entry pattern never matches still counts as success and adds nothing.
    QVERIFY(parser.ParseAnswer(QStringLiteral("<html>nothing found</html>"), list));
    QVERIFY(list.IsEmpty());
}

void TestResultParser::brokenPatternKeepsWhatWasParsed_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");
    // Each row swaps one pattern in const.dat for one that does not compile, or for an empty entry
    // pattern. The names column lists the lines that must remain afterwards.
    QTest::newRow("entry pattern, nothing parsed") << "Pattern.entry"
                                                   << "(unclosed" << QStringList{};
    QTest::newRow("empty entry pattern") << "Pattern.entry"
                                         << "" << QStringList{};
    // The title pattern fails only after the first identifier is stored, so ID0 is the one line
    // kept.
    QTest::newRow("title pattern: first identifier only") << "Pattern.title"
                                                          << "[z-a]" << QStringList{"ID0"};
    // The pages pattern fails only after every entry has been parsed, so all song lines survive
    // and no PAGE line is added.
    QTest::newRow("pages pattern: every song, no page")
        << "Pattern.pages"
        << "(?<" << QStringList{"ID0",    "TITLE0", "DURATION0", "POPULARITY0", "ID1",
                                "TITLE1", "ID2",    "TITLE2",    "DURATION2",   "POPULARITY2",
                                "ID4",    "TITLE4", "DURATION4", "POPULARITY4"};
}

void TestResultParser::brokenPatternKeepsWhatWasParsed() {
    QFETCH(QString, key);
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    QString strConst = TSearchFixture::TestData(QStringLiteral("const.dat"));
    // The anchored multiline expression replaces only the value on the line of the key under test.
    // Every other pattern from const.dat stays as it was.
    strConst.replace(
        QRegularExpression(u'^' + QRegularExpression::escape(key) + QStringLiteral("=.*$"),
                           QRegularExpression::MultilineOption),
        key + u'=' + pattern);
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates, strConst);
    TNameValueList list;
    TResultParser parser;
    QVERIFY(!parser.ParseAnswer(TSearchFixture::TestData(QStringLiteral("answer.html")), list));
    // Failure returns false and ErrorText begins with the broken key; the text is printed if the
    // check fails.
    QVERIFY2(parser.ErrorText().startsWith(key), qPrintable(parser.ErrorText()));
    QStringList parsed;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        parsed.append(list.Name(i));
    }
    QCOMPARE(parsed, names);
}

// Where the service's patterns name them, each song gets its artist, album and picture address;
// an entry without them just has none, and a pattern that does not compile is reported.
void TestResultParser::optionalArtistAlbumAndPicture() {
    // The artist, album and picture patterns are appended to the stock constants.
    const QString strConst = TSearchFixture::TestData(QStringLiteral("const.dat")) +
                             QStringLiteral(
                                 "\nPattern.artist=<i class=\"by\">([^<]*)<\n"
                                 "Pattern.album=<i class=\"on\">([^<]*)<\n"
                                 "Pattern.picture=<img src=\"([^\"]*)\"\n");
    const QString strAnswer = QStringLiteral(
        "<div class=\"song\"><img src=\"/p/a.png?s=1&amp;t=2\"><a href=\"/watch?v=aaa111\">A</a>"
        "<i class=\"by\">Nova &amp; Lane</i><i class=\"on\">First</i>"
        "<span class=\"len\">1:00</span></div>\n"
        "<div class=\"song\"><a href=\"/watch?v=bbb222\">B</a><i class=\"by\">  </i></div>\n"
        "<div class=\"song\"><img src=\"x\"><i class=\"by\">Nobody</i></div>\n");
    {
        TSearchFixture fixture(TSearchFixture::KFixtureTemplates, strConst);
        TNameValueList list;
        TResultParser parser;
        QVERIFY(parser.ParseAnswer(strAnswer, list));
        QStringList lines = list.Lines();
        // PICTURE is stored as written in the answer, still relative and with &amp;. Resolving it
        // is left to the reading of the result list.
        lines.replaceInStrings(QRegularExpression(QStringLiteral("^(POPULARITY\\d+=4\\.)[0-8]$")),
                               QStringLiteral("\\1?"));
        // The fields come with the identifier, also when the entry ends early; a blank artist
        // is none, and an entry without an identifier has no fields at all.
        QCOMPARE(lines, (QStringList{"ID0=aaa111", "ARTIST0=Nova &amp; Lane", "ALBUM0=First",
                                     "PICTURE0=/p/a.png?s=1&amp;t=2", "TITLE0=A", "DURATION0=1:00",
                                     "POPULARITY0=4.?", "ID1=bbb222", "TITLE1=B"}));
    }
    // Dropping the closing parenthesis of the artist pattern leaves it uncompilable, so parsing
    // fails and the error names Pattern.artist.
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates,
                           QString(strConst).replace(QStringLiteral("([^<]*)<\nPattern.album"),
                                                     QStringLiteral("([^<]*<\nPattern.album")));
    TNameValueList list;
    TResultParser parser;
    QVERIFY(!parser.ParseAnswer(strAnswer, list));
    QVERIFY2(parser.ErrorText().startsWith(QStringLiteral("Pattern.artist")),
             qPrintable(parser.ErrorText()));
}

void TestResultParser::pictureAddress_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("address");
    // A rooted path takes the scheme, host and port of the answer address. The address's query is
    // not carried over.
    QTest::newRow("beside the answer") << "/vi/ab/mq.jpg"
                                       << "http://svc.test:8080/vi/ab/mq.jpg";
    QTest::newRow("character references") << "/p?a=1&amp;b=2"
                                          << "http://svc.test:8080/p?a=1&b=2";
    QTest::newRow("another host") << "https://img.test/a.png"
                                  << "https://img.test/a.png";
    // A scheme-relative address gets http here, which is also the scheme of the base.
    QTest::newRow("no scheme") << "//img.test/a.png"
                               << "http://img.test/a.png";
    // Every scheme other than http and https, and empty input, gives an empty string.
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("local file") << "file:///etc/passwd"
                                << "";
    QTest::newRow("data") << "data:image/png;base64,AAAA"
                          << "";
    QTest::newRow("other scheme") << "ftp://img.test/a.png"
                                  << "";
    QTest::newRow("nothing") << ""
                             << "";
}

void TestResultParser::pictureAddress() {
    QFETCH(QString, picture);
    QFETCH(QString, address);
    const QString base = QStringLiteral("http://svc.test:8080/results?search_query=x");
    // With no base, only rows that already start with http come back unchanged. Rooted and
    // scheme-relative rows give empty.
    QCOMPARE(TResultParser::PictureAddress(picture, base), address);
    // Without an address to go by, only absolute ones are taken.
    if (picture.startsWith(QStringLiteral("http"))) {
        QCOMPARE(TResultParser::PictureAddress(picture, QString()), address);
    } else {
        QCOMPARE(TResultParser::PictureAddress(picture, QString()), QString());
    }
}

void TestResultParser::popularityScore_data() {
    QTest::addColumn<QString>("views");
    QTest::addColumn<QString>("score");
    // Digit grouping by commas or spaces is ignored: 1,234,567 scores 60.
    QTest::newRow("grouped with commas") << "1,234,567"
                                         << "60";
    QTest::newRow("grouped with spaces") << "1 234 567"
                                         << "60";
    // Counts of 12 or less, zero, non-numbers and empty input all give the floor score 10. Larger
    // counts score higher, for example 1000 gives 29.
    QTest::newRow("12 is the floor") << "12"
                                     << "10";
    QTest::newRow("13") << "13"
                        << "11";
    QTest::newRow("1000") << "1000"
                          << "29";
    QTest::newRow("largest 32-bit count") << "2,147,483,647"
                                          << "92";
    // Written out, one past the 32-bit limit reads as 0 and scores 10. The short form 3.5B, also
    // beyond 32 bits, scores 95.
    QTest::newRow("above 32 bits reads as 0") << "2147483648"
                                              << "10";
    QTest::newRow("zero") << "0"
                          << "10";
    QTest::newRow("not a number") << "many"
                                  << "10";
    QTest::newRow("empty") << ""
                           << "10";
    // Short forms stand for the count they abbreviate: 1.2M is 1,200,000.
    QTest::newRow("1.2M") << "1.2M"
                          << "60";
    QTest::newRow("987K") << "987K"
                          << "59";
    QTest::newRow("lower-case suffix") << "987k"
                                       << "59";
    QTest::newRow("12.3K") << "12.3K"
                           << "40";
    QTest::newRow("short form beyond 32 bits") << "3.5B"
                                               << "95";
    // Malformed short forms all give the floor 10: no digits, two points, an exponent or a minus
    // sign.
    QTest::newRow("short form without digits") << "K"
                                               << "10";
    QTest::newRow("two points") << "1.2.3M"
                                << "10";
    QTest::newRow("exponent is no count") << "1e9K"
                                          << "10";
    QTest::newRow("negative short form") << "-5K"
                                         << "10";
}

void TestResultParser::popularityScore() {
    QFETCH(QString, views);
    QFETCH(QString, score);
    QCOMPARE(TResultParser::PopularityScore(views), score);
}

void TestResultParser::unknownPopularityIsFourPointDigit() {
    QSet<QString> seen;
    // 300 draws must each be "4." plus one digit from 0 to 8, and at least two different values
    // must appear, so a constant result fails.
    for (int i = 0; i < 300; ++i) {
        const QString strScore = TResultParser::UnknownPopularity();
        QVERIFY2(QRegularExpression(QStringLiteral("^4\\.[0-8]$")).match(strScore).hasMatch(),
                 qPrintable(strScore));
        seen.insert(strScore);
    }
    QVERIFY(seen.size() > 1);
}

QTEST_GUILESS_MAIN(TestResultParser)
#include "tst_ResultParser.moc"
