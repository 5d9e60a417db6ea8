#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "AudioEncoder.h"
#include "PageRenderer.h"
#include "SampleCatalogue.h"

// The catalogue in an Invidious instance's page layout: search page, popular page and the watch
// page in audio mode, with the markup of the instance's templates (items, page navigation,
// <source> elements), so that the Invidious profile is tried against a real process.
class TInvidiousPages {
public:
    // An instance offers a further page whenever a page is full.
    static constexpr int KResultsPerPage = 20;

    static QByteArray SearchPage(const QString& strQuery, const TListingPage& listing);
    static QByteArray PopularPage(const QList<const TSampleSong*>& songs);
    // bLocal: the stream addresses go through the instance ("&local=true").
    static QByteArray WatchPage(const TSampleSong& song, bool bLocal);

    // The JSON interface, field for field in the instance's order: /api/v1/search (video items)
    // and /api/v1/popular (its "shortVideo" items). strHost is the instance's own address, which
    // the thumbnails name.
    static QByteArray SearchJson(const TListingPage& listing, const QString& strHost);
    static QByteArray PopularJson(const QList<const TSampleSong*>& songs, const QString& strHost);
    // /api/v1/videos/ID: the video's object up to its stream lists (left empty).
    static QByteArray VideoJson(const TSampleSong& song, const QString& strHost);
    // A JSON string with its quotes, escaped as the instance escapes it.
    static QString JsonString(const QString& strText);

    // The original service's watch page as a plain HTML5 page: one <audio> element whose source
    // is strStream. What an external resolver reads when the instance refuses streams.
    static QByteArray OriginWatchPage(const TSampleSong& song, const QString& strStream);

    // "h:mm:ss" from an hour on, "m:ss" below.
    static QString Length(int iSeconds);
    // The short form of a view count: "999", "12.3K", "1.2M", "987K".
    static QString ShortCount(qint64 iCount);
    // The stream formats of the watch page: itag, media type and the format served.
    struct TStream {
        int Itag;
        const char* MimeType;
        int Bitrate;
        EAudioFormat Format;
    };
    static const QList<TStream>& Streams();
};
