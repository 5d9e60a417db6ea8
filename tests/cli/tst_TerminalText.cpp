#include <QTest>

#include "cli/TerminalText.h"

class TestTerminalText : public QObject {
    Q_OBJECT
private slots:
    void controlCharactersBecomeVisible_data();
    void controlCharactersBecomeVisible();
    void widthCountsColumns_data();
    void widthCountsColumns();
};

void TestTerminalText::controlCharactersBecomeVisible_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Grüße, 東京 🎵"
                           << "Grüße, 東京 🎵";
    // Only the escape character is rewritten; the rest of each sequence stays as plain text, which
    // a terminal no longer acts on.
    QTest::newRow("colour and clear screen") << "a\x1b[31mb\x1b[2J"
                                             << "a\\x1B[31mb\\x1B[2J";
    QTest::newRow("title and bell") << "\x1b]0;owned\x07"
                                    << "\\x1B]0;owned\\x07";
    QTest::newRow("line breaks and tab") << "a\r\nb\tc"
                                         << "a\\x0D\\x0Ab\\x09c";
    QTest::newRow("delete and C1 introducer")
        << QString::fromUtf16(u"x\u007f\u009b2J") << "x\\x7F\\x9B2J";
    QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
    // Invisible, yet they reorder what follows: "Song \u202E3pm.exe" reads "Song exe.mp3".
    QTest::newRow("right-to-left override")
        << QString::fromUtf16(u"Song \u202E3pm.exe") << "Song \\u202E3pm.exe";
    QTest::newRow("embeddings, isolates and marks")
        << QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C")
        << "\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C";
    QTest::newRow("line separator, byte-order mark, soft hyphen")
        << QString::fromUtf16(u"a\u2028b\uFEFFc\u00ADd") << "a\\u2028b\\uFEFFc\\u00ADd";
    // Zero-width joiners inside an emoji sequence and the non-joiner inside an Arabic-script word
    // are kept, unlike the marks in the rows above.
    QTest::newRow("joiners of emoji and scripts stay")
        << QString::fromUtf16(u"\U0001F469\u200D\U0001F3A4 \u0645\u200C\u06CC")
        << QString::fromUtf16(u"\U0001F469\u200D\U0001F3A4 \u0645\u200C\u06CC");
}

void TestTerminalText::controlCharactersBecomeVisible() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TerminalText::Visible(text), shown);
}

void TestTerminalText::widthCountsColumns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("ASCII") << "Night" << 5;
    QTest::newRow("CJK") << "東京 Night" << 10;
    QTest::newRow("Hangul") << "밤" << 2;
    QTest::newRow("fullwidth") << "ＡＢ" << 4;
    // The emoji is one code point stored as two UTF-16 units and takes two columns; the
    // exclamation mark takes one.
    QTest::newRow("emoji outside the BMP") << "🎵!" << 3;
    QTest::newRow("combining accent") << QString::fromUtf16(u"e\u0301") << 1;
    QTest::newRow("zero-width joiner") << QString::fromUtf16(u"a\u200db") << 2;
}

void TestTerminalText::widthCountsColumns() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(TerminalText::DisplayWidth(text), width);
    // Every row is narrower than 12, so padding adds columns up to 12: "東京 Night" has 2+2+1+5 = 10
    // columns and needs 2 more.
    QCOMPARE(TerminalText::DisplayWidth(TerminalText::PadToWidth(text, 12)), qMax(width, 12));
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_TerminalText.moc"
