#pragma once

#include <QString>

#include "framework/NameValueList.h"

// Renders the search result list into the result page (template "Tpl.ResultFile"). The list
// holds the service's fields as it sent them; every one reaches the page as text (a title keeps
// only the service's emphasis of the searched words), and the program folder as a file address.
class TResultPage {
public:
    // Renders the list's songs and page links for the current page number (with a fresh script
    // nonce for the page's security policy) and appends
    // "VCOUNT=" + the number of entries walked. False when the template cannot be read; the list
    // is then unchanged. A page with a caption (the hot songs) shows it as its heading instead
    // of the searched words.
    bool MakeResultHtml(TNameValueList& list, int iCurrentPage, const QString& strProgramFolder,
                        QString& strHtml, const QString& strCaption = QString());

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
