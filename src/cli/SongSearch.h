#pragma once

#include <QList>
#include <QString>

#include "search/SearchResult.h"
#include "search/UrlInfo.h"

// One keyword search against the service, waited for: the songs of one result page. Or the one
// song of a known video, as the service's information request describes it.
class TSongSearch {
public:
    // False when the service could not be asked or did not answer.
    bool Run(const QString& strKeyword, int iPage);
    // The service's addresses are not known yet: nothing could be asked.
    bool NoServiceInfo() const { return FNoServiceInfo; }
    // The song of video strId, with the title and length that the service's information request
    // returns; without them when it does not answer. There is always that one song.
    void LookUp(const QString& strId);
    const QList<TSearchSong>& Songs() const { return FResult.Songs; }
    // The parser's complaint when the answer could not be read completely.
    QString ParseError() const { return FParseError; }
    // The service answered with more than a text answer may hold.
    bool AnswerTooLarge() const { return FAnswerTooLarge; }
    // A download request for song iIndex (from 0) of the result, as a page link would make it.
    TUrlInfo Request(int iIndex) const;

private:
    // The service's answer to strURL, in UTF-8; false when there was none.
    bool Fetch(const QString& strURL, QString& strAnswer);

    QString FKeyword;
    int FPage = 1;
    TSearchResult FResult;
    QString FParseError;
    bool FAnswerTooLarge = false;
    bool FNoServiceInfo = false;
};
