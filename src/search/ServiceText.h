#pragma once

#include <QString>
#include <QStringView>

// A text field of the service's pages (a title, a duration, a chart keyword) is a piece of HTML:
// "<", "&" and friends come as character references, and the searched words may be wrapped in
// "<b>...</b>". These routines turn such a piece into what the user is meant to see, decoding
// every reference exactly once. Any tag other than the bare emphasis is taken for text.
class TServiceText {
public:
    // The text as the page shows it: references decoded, the emphasis tags dropped.
    static QString PlainText(QStringView fragment);
    // The same text as markup for an element's content: everything escaped but the emphasis,
    // which stays as bare, balanced <b> elements.
    static QString SafeHtml(QStringView fragment);
    // Decimal and hexadecimal references and the named ones amp, lt, gt, quot, apos and nbsp;
    // anything else that starts with "&" stays as it stands.
    static QString DecodeReferences(QStringView text);

    // The content of a JSON string (what stands between its quotes) as text: every JSON escape,
    // "\uXXXX" included, with a surrogate pair as one character. A lone surrogate or NUL becomes
    // U+FFFD; any other control character, escaped or not, a single space ("Bell\u0007 and" is
    // "Bell and"). False when the content is no JSON string (an unknown escape, a bare quote or
    // control character below U+0020, a short "\u").
    static bool DecodeJsonString(QStringView content, QString& strText);
};
