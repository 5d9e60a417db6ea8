#include "cli/TerminalText.h"

#include <QList>

namespace {

// C0 controls below 0x20, DEL and the C1 range 0x80 to 0x9F; ESC (0x1B) is one of them.
bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Characters a terminal draws as nothing but that change how the text around them reads:
// direction controls ("\u202E" turns "3pm.exe" into "exe.mp3"), the line and paragraph
// separators and the other format characters. The zero-width joiner and non-joiner stay: emoji
// sequences and several scripts need them and they reorder nothing.
bool IsHiddenFormat(char32_t c) {
    // The two joiners are Other_Format too, so they have to be let through before the category
    // test.
    if (c == 0x200C || c == 0x200D) {
        return false;
    }
    switch (QChar::category(c)) {
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

// The wide and fullwidth ranges of Unicode's East Asian Width property, as terminals draw them.
bool IsWide(char32_t c) {
    struct TRange {
        char32_t First;
        char32_t Last;
    };
    // The ranges are ascending and do not overlap; the lookup below relies on that to stop early.
    static constexpr TRange kWide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
        {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
        {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
        {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
        {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
        {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
        {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
        {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
        {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
        {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
        {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
        {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
        {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
        {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
        {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
        {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
        {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
        {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    // Because the table is sorted, the first range that starts above c means no later one holds
    // it: for 0x2000 the loop passes {0x1100, 0x115F} and stops at {0x231A, 0x231B} with false.
    for (const TRange& range : kWide) {
        if (c < range.First) {
            return false;
        }
        if (c <= range.Last) {
            return true;
        }
    }
    return false;
}

// Nonspacing and enclosing marks sit on the character before them, and format characters such as
// the joiners take no column.
bool IsZeroWidth(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return c >= 0x1160 && c <= 0x11FF;  // Hangul vowels and finals join the syllable
    }
}

}  // namespace

namespace TerminalText {

QString Visible(const QString& strText) {
    QString result;
    result.reserve(strText.size());
    for (const char32_t c : strText.toUcs4()) {
        if (IsControl(c)) {
            // Controls are at most 0x9F, so two hex digits always suffice: 0x07 gives "\x07", 0x1B
            // gives "\x1B".
            result += QStringLiteral("\\x") +
                      QString::number(uint(c), 16).toUpper().rightJustified(2, u'0');
        } else if (IsHiddenFormat(c)) {
            // At least four digits; a code point above 0xFFFF gets five or six.
            result += QStringLiteral("\\u") +
                      QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        } else {
            // fromUcs4 turns a code point beyond 0xFFFF back into its surrogate pair.
            result += QString::fromUcs4(&c, 1);
        }
    }
    return result;
}

int DisplayWidth(const QString& strText) {
    int iWidth = 0;
    for (const char32_t c : strText.toUcs4()) {
        // Zero width is tested before width: "日本a" takes 2 + 2 + 1 = 5 columns.
        iWidth += IsZeroWidth(c) ? 0 : IsWide(c) ? 2 : 1;
    }
    return iWidth;
}

QString PadToWidth(const QString& strText, int iColumns) {
    // Text already wider than iColumns comes back unchanged, never cut; text 5 columns wide padded
    // to 8 gets three spaces.
    return strText + QString(qMax(iColumns - DisplayWidth(strText), 0), u' ');
}

}  // namespace TerminalText
