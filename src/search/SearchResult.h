#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "framework/NameValueList.h"
#include "search/SearchSong.h"

// A page of search results as records: read once from the list the parser fills, then shared by
// the result page, the player's playlist and the command-line program.
struct TSearchResult {
    QString SearchKey;  // the words searched for, as the user typed them
    QString AnswerURL;  // the address the answer came from; pictures are resolved against it
    int Page = 0;       // the page asked for; 0 when the list named none
    // Songs by their number: "ID" + n up to the first number without one.
    QList<TSearchSong> Songs;
    // The service's page links as it named them ("PAGE" + k).
    QStringList Pages;

    bool IsEmpty() const { return Songs.isEmpty(); }
    qsizetype Count() const { return Songs.size(); }

    // Walks the list once: names without regard to case, the first line of a name wins, and only
    // plain decimal numbers count ("ID012" is not "ID12"), as the list's own look-up would read
    // it. Thousands of songs cost no more per song than a few.
    static TSearchResult Read(const TNameValueList& list);

    bool operator==(const TSearchResult&) const = default;
};
