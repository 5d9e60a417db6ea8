/*
 * Checks TPatternMatcher through its public calls: SetPattern accepts a pattern or reports why
 * through ErrorText, SetSubject takes the text, and Next is called repeatedly while Group reads
 * each match's captures. Two option sets are compared. In one, quantifiers are lazy and the dot
 * crosses lines. In the other, they are greedy and stop at any line break. Other cases cover
 * rejected patterns, ReplaceAll, and a search limit that, once hit, stays hit until a new pattern
 * is set.
 */
#include <QtTest>

#include "net/PatternMatcher.h"

class TestPatternMatcher : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void badPatterns_data();
    void badPatterns();
    void replaceAll();
    void runawaySearchIsGivenUp_data();
    void runawaySearchIsGivenUp();
};

void TestPatternMatcher::matches_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("groups");
    // KEntryOptions reverses greediness: a plain .* stops at the first </li>, a trailing ? makes
    // it greedy, and the dot also takes the newline in the first row.
    const int entry = TPatternMatcher::KEntryOptions;
    const int field = TPatternMatcher::KFieldOptions;
    QTest::newRow("entries: lazy, across lines")
        << entry << "<li>(.*)</li>"
        << "<li>a\nb</li><li>c</li>" << QStringList{"a\nb", "c"};
    QTest::newRow("entries: trailing ? makes greedy")
        << entry << "<li>(.*?)</li>"
        << "<li>a</li><li>c</li>" << QStringList{"a</li><li>c"};
    QTest::newRow("fields: greedy, one line")
        << field << "<b>(.*)</b>"
        << "<b>x</b><b>y</b>\n<b>z</b>" << QStringList{"x</b><b>y", "z"};
    // \r\n, a lone \r and U+2028 each end a line for the dot, so (.+) yields four separate fields.
    QTest::newRow("any line break ends a line")
        << field << "(.+)" << QStringLiteral("one\r\ntwo\rthree\u2028four")
        << QStringList{"one", "two", "three", "four"};
    // Each of é, Ü and 東 is captured whole, so the dot takes one character, not one byte of its
    // UTF-8 form.
    QTest::newRow("UTF-8: a dot is one character") << field << "(.)b"
                                                   << "ébÜb東b" << QStringList{"é", "Ü", "東"};
    // x* matches empty at offsets 0, 1 and 2 of "ab"; the search steps one character past each
    // empty match, giving three matches rather than looping at 0.
    QTest::newRow("empty matches move on") << field << "(x*)"
                                           << "ab" << QStringList{"", "", ""};
    // (a)|(b) matches through its second branch, so group 1 took no part and Group(1) gives an
    // empty string.
    QTest::newRow("group that took no part is empty") << field << "(a)|(b)"
                                                      << "b" << QStringList{""};
}

void TestPatternMatcher::matches() {
    QFETCH(int, options);
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(QStringList, groups);
    TPatternMatcher matcher{TPatternMatcher::EOptions(options)};
    QVERIFY2(matcher.SetPattern(pattern), qPrintable(matcher.ErrorText()));
    matcher.SetSubject(subject);
    QStringList found;
    // The cap of 10 ends the loop if Next kept returning true, so a matcher that never stops fails
    // the comparison instead of hanging.
    while (matcher.Next() && found.size() < 10) {
        found.append(matcher.Group(1));
    }
    QCOMPARE(found, groups);
}

void TestPatternMatcher::badPatterns_data() {
    QTest::addColumn<QString>("pattern");
    QTest::newRow("empty") << "";
    QTest::newRow("unclosed group") << "(a";
    QTest::newRow("reversed range") << "[z-a]";
}

void TestPatternMatcher::badPatterns() {
    QFETCH(QString, pattern);
    TPatternMatcher matcher(TPatternMatcher::KEntryOptions);
    QVERIFY(!matcher.SetPattern(pattern));
    QVERIFY(!matcher.ErrorText().isEmpty());
    // After a rejected pattern the matcher still takes a subject, but Next finds nothing and Group
    // returns a null string.
    matcher.SetSubject(QStringLiteral("anything"));
    QVERIFY(!matcher.Next());
    QCOMPARE(matcher.Group(1), QString());
}

void TestPatternMatcher::replaceAll() {
    TPatternMatcher matcher(TPatternMatcher::KFieldOptions);
    QVERIFY(matcher.SetPattern(QStringLiteral("<(\\S*?)[^>]*>")));
    // Every tag, with or without attributes, is replaced by the empty string while the non-ASCII
    // text between tags is kept; a subject with no match comes back unchanged.
    QCOMPARE(
        matcher.ReplaceAll(QStringLiteral("<b class=\"x\">Grüße</b> & <i>東京</i>"), QString()),
        QStringLiteral("Grüße & 東京"));
    QCOMPARE(matcher.ReplaceAll(QStringLiteral("no tags"), QString()), QStringLiteral("no tags"));
}

void TestPatternMatcher::runawaySearchIsGivenUp_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    // Each alternative split of the letters is tried before the "!" fails them all.
    QTest::newRow("nested repeats") << "^(\\w+\\s?)+$" << QString(40, u'a') + u'!';
    // One backtracking level per letter.
    QTest::newRow("deep repetition of a group") << "^(?:(a)|b)*$" << QString(1000000, u'a');
}

void TestPatternMatcher::runawaySearchIsGivenUp() {
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    TPatternMatcher matcher(TPatternMatcher::KFieldOptions);
    QVERIFY(matcher.SetPattern(pattern));
    matcher.SetSubject(subject);
    // Both subjects fail only after very many backtracking steps, so Next returning false with
    // LimitHit set shows the search stopped at its limit rather than finishing.
    QVERIFY(!matcher.Next());
    QVERIFY(matcher.LimitHit());
    // Given up for good: the next page costs nothing, even one it would match.
    matcher.SetSubject(QStringLiteral("a"));
    QVERIFY(!matcher.Next());
    // A new pattern starts afresh.
    QVERIFY(matcher.SetPattern(QStringLiteral("(a)")));
    QVERIFY(!matcher.LimitHit());
    matcher.SetSubject(QStringLiteral("a"));
    QVERIFY(matcher.Next());
    QCOMPARE(matcher.Group(1), QStringLiteral("a"));
}

QTEST_GUILESS_MAIN(TestPatternMatcher)
#include "tst_PatternMatcher.moc"
