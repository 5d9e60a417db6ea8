#pragma once

#include <QString>

// The artist and title a song's name suggests. Videos are mostly named "Artist - Title", often
// with a note such as "(Official Video)" behind; the note says nothing about the song and is
// left out, while notes that tell one recording from another ("Live", "Remix", "feat. ...")
// stay part of the title.
class TTitleProposal {
public:
    // A name "A - T" (hyphen, en dash or em dash with blanks around it) gives artist A and title
    // T; any other name gives itself as the title and strArtist (the service's artist, if it
    // named one) as the artist.
    static TTitleProposal Of(const QString& strName, const QString& strArtist = QString());
    // The title without the notes at its end that only describe the video.
    static QString WithoutNoise(const QString& strTitle);

    QString Artist;
    QString Title;
};
