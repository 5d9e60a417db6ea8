#pragma once

#include <QString>

struct TSearchResult;

// Renders a page of search results into the result page (template "Tpl.ResultFile"). The songs
// hold the service's fields as it sent them; every one reaches the page as text (a title keeps
// only the service's emphasis of the searched words), and the program folder as a file address.
class TResultPage {
public:
    // Renders the songs and page links for the current page number (with a fresh script nonce
    // for the page's security policy). False when the template cannot be read. A page with a
    // caption (the hot songs) shows it as its heading instead of the searched words.
    bool MakeResultHtml(const TSearchResult& result, int iCurrentPage,
                        const QString& strProgramFolder, QString& strHtml,
                        const QString& strCaption = QString());

    // The searched words as the heading shows them: a long keyword cut with an ellipsis.
    static QString HeadingKeyword(const QString& aKeyword);

    // The title as it travels in a link's TITLE: its plain text form-encoded, then every "%" as
    // "%25", so the link handler's two decodings give back exactly what the page shows.
    static QString GetTitleURL(const QString& aTitle);
    // The title as the page shows it, as plain text: references decoded once, emphasis dropped.
    static QString PlainTitle(const QString& aTitle);
    // "m:ss" (markup around it tolerated) as seconds in decimal; a single number is seconds;
    // empty for an empty text.
    static QString GetRuntimeLong(const QString& aRuntime);
    // The duration text that GetRuntimeLong reads: the text inside markup wrapped around it.
    static QString RuntimeText(const QString& aRuntime);
};
