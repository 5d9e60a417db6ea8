#pragma once

#include <QString>

#include "search/UrlInfo.h"

// One song of a result list, as the service described it. Title, artist and album are HTML text
// as the list holds them (character references, the service's emphasis); the Plain forms are
// what the pages show and what a song request carries.
struct TSearchSong {
    QString Id;
    QString Title;
    QString Duration;    // as the service shows it ("3:07", possibly wrapped in markup)
    qint32 Long = 0;     // the duration in seconds
    QString Popularity;  // 10..100, or "4." and a digit when the service gave no view count
    QString Artist;
    QString Album;
    QString Picture;  // the picture's http(s) address, resolved; empty for none

    // An entry without a title or a duration keeps its number but is not shown.
    bool IsShown() const { return !Title.isEmpty() && !Duration.isEmpty(); }
    QString PlainTitle() const;
    QString PlainArtist() const;
    QString PlainAlbum() const;
    // The request a click on the song's link makes: iPId is its number in the list, aKeyword and
    // iPage the search it was found by.
    TUrlInfo Request(EURLACTION action, const QString& aKeyword, int iPage, int iPId) const;

    bool operator==(const TSearchSong&) const = default;
};
