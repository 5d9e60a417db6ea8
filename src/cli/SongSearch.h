#pragma once

#include <QList>
#include <QString>

#include "search/UrlInfo.h"

// One keyword search against the service, waited for: the songs of one result page. Or the one
// song of a known video, as the service's information request describes it.
class TSongSearch {
public:
    struct TSong {
        QString Id;
        QString Title;
        QString Duration;  // as the service shows it
        int Long = 0;      // seconds
        QString Popularity;
        QString Artist;   // as the service shows it, where it names one
        QString Album;    // the same
        QString Picture;  // the picture's http(s) address; empty for none
    };

    // False when the service could not be asked or did not answer.
    bool Run(const QString& strKeyword, int iPage);
    // The song of video strId, with the title and length that the service's information request
    // returns; without them when it does not answer. There is always that one song.
    void LookUp(const QString& strId);
    const QList<TSong>& Songs() const { return FSongs; }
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
    QList<TSong> FSongs;
    QString FParseError;
    bool FAnswerTooLarge = false;
};
