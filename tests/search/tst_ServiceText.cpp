/*
 * Runs table-driven checks of TServiceText. Each forms row gives a fragment, the HTML SafeHtml
 * must produce and the text PlainText must produce. Each jsonStrings row gives the inside of a
 * JSON string and what DecodeJsonString must write. The output string is preset before decoding,
 * so a failed decode must return false and leave it untouched.
 */
#include <QtTest>

#include "search/ServiceText.h"

// A service field as the page shows it (markup) and as the dialog, the file name and the tags
// get it (plain text). Every reference is decoded exactly once; only bare <b> survives as markup.
class TestServiceText : public QObject {
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void jsonStrings_data();
    void jsonStrings();
};

void TestServiceText::forms_data() {
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("plain");
    QTest::newRow("ampersand") << "Tom &amp; Jerry"
                               << "Tom &amp; Jerry"
                               << "Tom & Jerry";
    // An & that does not start a known reference, and &amp without its semicolon, count as a
    // literal &. SafeHtml writes it as &amp; and PlainText leaves it alone.
    QTest::newRow("a bare ampersand is one") << "R&B &x; &amp"
                                             << "R&amp;B &amp;x; &amp;amp"
                                             << "R&B &x; &amp";
    // &amp;lt; decodes to &lt; and stops there. Plain text shows "&lt;", and SafeHtml escapes that
    // ampersand again.
    QTest::newRow("decoded once only") << "&amp;lt;b&amp;gt; &amp;quot;"
                                       << "&amp;lt;b&amp;gt; &amp;quot;"
                                       << "&lt;b&gt; &quot;";
    QTest::newRow("escaped tags stay text") << "&lt;b&gt;x&lt;/b&gt; &lt;3"
                                            << "&lt;b&gt;x&lt;/b&gt; &lt;3"
                                            << "<b>x</b> <3";
    // Emphasis tags match in either letter case and come out lower case.
    QTest::newRow("emphasis kept") << "a <b>bold</B> <B>word</b>"
                                   << "a <b>bold</b> <b>word</b>"
                                   << "a bold word";
    // A stray </b> is dropped, a second <b> while one is open is dropped, and an unclosed one is
    // closed at the end.
    QTest::newRow("emphasis balanced") << "</b>x<b><b>y"
                                       << "x<b>y</b>"
                                       << "xy";
    // With attributes, the opening tag is escaped as text. Its </b> then has no open tag and
    // vanishes in both forms.
    QTest::newRow("emphasis with attributes is text") << "<b onclick=\"f()\">x</b>"
                                                      << "&lt;b onclick=&quot;f()&quot;&gt;x"
                                                      << "<b onclick=\"f()\">x";
    // The refresh tag comes out as escaped text in SafeHtml and unchanged in plain text.
    QTest::newRow("refresh to a command")
        << "<meta http-equiv=\"refresh\" content=\"0;url=qwz:ACTION=Download&ID=x\">"
        << "&lt;meta http-equiv=&quot;refresh&quot; "
           "content=&quot;0;url=qwz:ACTION=Download&amp;ID=x&quot;&gt;"
        << "<meta http-equiv=\"refresh\" content=\"0;url=qwz:ACTION=Download&ID=x\">";
    QTest::newRow("script") << "<script>alert(1)</script>"
                            << "&lt;script&gt;alert(1)&lt;/script&gt;"
                            << "<script>alert(1)</script>";
    // Decimal and hex references decode, with x in either case. &#39; and &apos; both render as
    // &#39;, and &nbsp; becomes U+00A0.
    QTest::newRow("numeric references") << "&#60;&#x3C;&#X3c;&#39;&#128512;&nbsp;&apos;"
                                        << "&lt;&lt;&lt;&#39;\U0001F600\u00A0&#39;"
                                        << "<<<'\U0001F600\u00A0'";
    // References to zero, a surrogate, empty digits, a negative number, a number past U+10FFFF or
    // too many digits name no character. They stay literal text.
    QTest::newRow("no character, no reference")
        << "&#0;&#xD800;&#;&#x;&#-1;&#1114112;&#12345678901;"
        << "&amp;#0;&amp;#xD800;&amp;#;&amp;#x;&amp;#-1;&amp;#1114112;&amp;#12345678901;"
        << "&#0;&#xD800;&#;&#x;&#-1;&#1114112;&#12345678901;";
    // Quotes are escaped only in the HTML form, and the emoji passes through unchanged.
    QTest::newRow("emoji and quotes as they stand") << "\U0001F3B5 \"a\" 'b'"
                                                    << "\U0001F3B5 &quot;a&quot; &#39;b&#39;"
                                                    << "\U0001F3B5 \"a\" 'b'";
}

void TestServiceText::forms() {
    QFETCH(QString, fragment);
    QFETCH(QString, html);
    QFETCH(QString, plain);
    QCOMPARE(TServiceText::SafeHtml(fragment), html);
    QCOMPARE(TServiceText::PlainText(fragment), plain);
}

// The content of a JSON string; "!" in the text column marks content that is not JSON.
void TestServiceText::jsonStrings_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Night Drive"
                           << "Night Drive";
    // \/ decodes to /, and a bare / is accepted as it stands.
    QTest::newRow("quote, backslash, slash") << R"(say \"hi\" \\ a\/b / c)"
                                             << R"(say "hi" \ a/b / c)";
    QTest::newRow("markup stays text") << "<b>&amp;</b>"
                                       << "<b>&amp;</b>";
    // Control characters would reach titles, file names and tags: each stands as one space.
    QTest::newRow("control escapes") << R"(a\tb\nc\rd\be\ff)"
                                     << "a b c d e f";
    QTest::newRow("bell and start of heading beside spaces") << R"(Bell\u0007 and\u0001 tab\there)"
                                                             << "Bell and tab here";
    QTest::newRow("controls at either end and in a row") << R"(\n\tIntro\r\n\u001b[2J\t)"
                                                         << "Intro [2J";
    // DEL (U+007F) and the C1 controls U+0085 and U+009B count as controls whether escaped or raw.
    QTest::newRow("DEL and C1, escaped and raw")
        << QString::fromUtf16(u"a\\u007fb\u0085c\\u009Bd") << "a b c d";
    // The title's own double space and trailing space stay, and the tab merges into the trailing
    // space.
    QTest::newRow("spaces of the title itself stay") << R"(two  spaces\t )"
                                                     << "two  spaces ";
    QTest::newRow("BMP escapes, either case") << R"(Caf\u00e9 \u6771\u4EAC)"
                                              << "Caf\u00e9 \u6771\u4eac";
    // A high escape followed by a low escape combines into one character beyond the BMP.
    QTest::newRow("surrogate pair") << R"(\ud83c\udfb5!)"
                                    << "\U0001F3B5!";
    QTest::newRow("raw non-ASCII") << "Zo\u00eb \U0001F3B5"
                                   << "Zo\u00eb \U0001F3B5";
    QTest::newRow("lone high surrogate") << R"(a\ud83cb)"
                                         << "a\uFFFDb";
    QTest::newRow("high surrogate then plain escape") << R"(\ud83c\u0041)"
                                                      << "\uFFFDA";
    QTest::newRow("lone low surrogate") << R"(\udfb5)"
                                        << "\uFFFD";
    QTest::newRow("NUL") << R"(a\u0000b)"
                         << "a\uFFFDb";
    QTest::newRow("high surrogate at the end") << R"(a\ud83c)"
                                               << "a\uFFFD";
    QTest::newRow("unknown escape") << R"(a\x41)"
                                    << "!";
    QTest::newRow("short \\u") << R"(a\u12)"
                               << "!";
    QTest::newRow("bad hex") << R"(\u12g4)"
                             << "!";
    QTest::newRow("trailing backslash") << R"(a\)"
                                        << "!";
    QTest::newRow("bare quote") << R"(a"b)"
                                << "!";
    QTest::newRow("raw line break") << "a\nb"
                                    << "!";
}

void TestServiceText::jsonStrings() {
    QFETCH(QString, content);
    QFETCH(QString, text);
    // The preset value shows whether a failed decode wrote to the output.
    QString strDecoded = QStringLiteral("unchanged");
    const bool bOk = TServiceText::DecodeJsonString(content, strDecoded);
    if (text == u"!") {
        QVERIFY(!bOk);
        QCOMPARE(strDecoded, QStringLiteral("unchanged"));
    } else {
        QVERIFY(bOk);
        QCOMPARE(strDecoded, text);
    }
}

QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_ServiceText.moc"
