/*
 * Derives a song's plain-text title, artist and album from its stored HTML text through
 * TServiceText::PlainText, and builds the request a click on the song makes.
 */
#include "search/SearchSong.h"

#include "search/ServiceText.h"

QString TSearchSong::PlainTitle() const {
    return TServiceText::PlainText(Title);
}

QString TSearchSong::PlainArtist() const {
    return TServiceText::PlainText(Artist);
}

QString TSearchSong::PlainAlbum() const {
    return TServiceText::PlainText(Album);
}

TUrlInfo TSearchSong::Request(EURLACTION action, const QString& aKeyword, int iPage,
                              int iPId) const {
    TUrlInfo info;
    info.Action = action;
    info.Id = Id;
    info.SC_Key = aKeyword;
    // The request carries the plain forms, while Popularity and Picture go as stored.
    info.Title = PlainTitle();
    info.Long = Long;
    info.Page = iPage;
    info.Popularity = Popularity;
    info.Artist = PlainArtist();
    info.Album = PlainAlbum();
    info.Picture = Picture;
    info.PId = iPId;
    return info;
}
