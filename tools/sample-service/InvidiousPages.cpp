/*
 * Renders sample songs as an Invidious instance would: HTML search, popular and audio watch pages,
 * and the JSON answers of its search, popular and video interfaces. HTML pages wrap a body in
 * Document, and items are filled from one fixed template per song; search pages put page
 * navigation above and below them. JSON answers are concatenated by hand, each free text passing
 * through JsonString, with thumbnails from Thumbnails and a channel id that ChannelId derives from
 * the artist. Apart from the constant tables of streams and thumbnail qualities, no state is kept
 * between calls.
 */
#include "InvidiousPages.h"

#include <QCryptographicHash>

#include <cmath>

#include "HtmlEscape.h"
#include "framework/KrUtils.h"

namespace {

// Wraps a head and a body into a UTF-8 HTML document with charset and viewport meta tags; neither
// part is escaped here, so callers escape any text they put into the title.
QByteArray Document(const QString& strHead, const QString& strBody) {
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, "
                           "initial-scale=1.0\">\n") +
            strHead + QStringLiteral("\n</head>\n<body>\n") + strBody +
            QStringLiteral("</body>\n</html>\n"))
        .toUtf8();
}

// A channel identifier of the song's artist, stable across runs.
QString ChannelId(const TSampleSong& song) {
    // Builds 'UC' plus the first 22 of the 40 lowercase hex digits of the artist's SHA-1, 24
    // characters in all, so all songs of one artist share one channel.
    return QStringLiteral("UC") +
           QString::fromLatin1(
               QCryptographicHash::hash(song.Artist.toUtf8(), QCryptographicHash::Sha1)
                   .toHex()
                   .left(22));
}

// One video item as the current release's item component renders it (thumbnails shown, nothing
// watched, no playlist forms).
QString VideoItem(const TSampleSong& song) {
    // Escaped once here and reused at each of the six places where the template names {ID}.
    const QString strId = HtmlEscape(song.Id);
    QString strItem = QStringLiteral(
        "<div class=\"pure-u-1 pure-u-md-1-4\">\n"
        "    <div class=\"h-box\">\n"
        "        \n"
        "\n"
        "            <div class=\"thumbnail\">\n"
        "                    <a tabindex=\"-1\" href=\"/watch?v={ID}\">\n"
        "                        <img loading=\"lazy\" class=\"thumbnail\" "
        "src=\"/vi/{ID}/mqdefault.jpg\" alt=\"\" />\n"
        "\n"
        "                        \n"
        "                    </a>\n"
        "\n"
        "                <div class=\"top-left-overlay\">\n"
        "                </div>\n"
        "\n"
        "                <div class=\"bottom-right-overlay\">\n"
        "                        <p class=\"length\">{LENGTH}</p>\n"
        "                </div>\n"
        "            </div>\n"
        "\n"
        "            <div class=\"video-card-row\">\n"
        "                <a href=\"/watch?v={ID}\"><p dir=\"auto\">{TITLE}</p></a>\n"
        "            </div>\n"
        "\n"
        "            <div class=\"video-card-row flexible\">\n"
        "                <div class=\"flex-left\">\n"
        "                    \n"
        "                        <a href=\"/channel/{UCID}\">\n"
        "                            <p class=\"channel-name\" dir=\"auto\">{AUTHOR}</p>\n"
        "                        </a>\n"
        "                    \n"
        "                </div>\n"
        "\n"
        "                <div class=\"flex-right flexible\">\n"
        "    <div class=\"icon-buttons\">\n"
        "        <a title=\"Watch on YouTube\" rel=\"noreferrer noopener\" "
        "href=\"https://www.youtube.com/watch?v={ID}\">\n"
        "            <i class=\"icon ion-logo-youtube\"></i>\n"
        "        </a>\n"
        "        <a title=\"Audio mode\" href=\"/watch?v={ID}&listen=1\">\n"
        "            <i class=\"icon ion-md-headset\"></i>\n"
        "        </a>\n"
        "\n"
        "        \n"
        "            <a title=\"Switch Invidious Instance\" "
        "href=\"/redirect?referer=%2Fwatch%3Fv%3D{ID}\">\n"
        "                <i class=\"icon ion-md-jet\"></i>\n"
        "            </a>\n"
        "        \n"
        "\n"
        "    </div>\n"
        "</div>\n"
        "\n"
        "            </div>\n"
        "\n"
        "            <div class=\"video-card-row flexible\">\n"
        "                <div class=\"flex-left\">\n"
        "                    \n"
        "                        <p class=\"video-data\" dir=\"auto\">Shared 2 weeks ago</p>\n"
        "                    \n"
        "                </div>\n"
        "\n"
        "                {VIEWS}\n"
        "            </div>\n"
        "        \n"
        "    </div>\n"
        "</div>\n");
    // An unpublished count shows no views line, as for an item without one.
    strItem.replace(QLatin1String("{VIEWS}"),
                    song.Views < 0 ? QString()
                                   : QStringLiteral("<div class=\"flex-right\">\n"
                                                    "                    <p class=\"video-data\" "
                                                    "dir=\"auto\">") +
                                         TInvidiousPages::ShortCount(song.Views) +
                                         QStringLiteral(" views</p>\n"
                                                        "                </div>\n"
                                                        "                "));
    // Length as 'm:ss' or 'h:mm:ss', e.g. 245 seconds gives '4:05'.
    strItem.replace(QLatin1String("{LENGTH}"), TInvidiousPages::Length(song.Seconds));
    strItem.replace(QLatin1String("{UCID}"), ChannelId(song));
    strItem.replace(QLatin1String("{AUTHOR}"), HtmlEscape(song.Artist));
    strItem.replace(QLatin1String("{TITLE}"), HtmlEscape(song.Title));
    strItem.replace(QLatin1String("{ID}"), strId);
    return strItem;
}

// Concatenates the items in list order; each pointer must be non-null, and an empty list gives an
// empty string.
QString Items(const QList<const TSampleSong*>& songs) {
    QString strItems;
    for (const TSampleSong* song : songs) {
        strItems += VideoItem(*song);
    }
    return strItems;
}

// The page navigation above and below the items: "Previous page" from page 2 on, "Next page"
// when the page is full.
QString Navigation(const QString& strQuery, const TListingPage& listing) {
    // Filled by a multi-argument arg call, which substitutes %1 and %2 in a single pass, so a
    // form-encoded query such as 'a%2Fb' keeps its own '%2' rather than taking the page number.
    const QString strLink = QStringLiteral(
        "<a href=\"/search?q=%1&type=all&page=%2\" class=\"pure-button pure-button-secondary\">");
    QString strNav = QStringLiteral(
        "<div class=\"h-box\">\n<div class=\"page-nav-container flexible\">\n"
        "<div class=\"page-prev-container flex-left\">");
    if (listing.Page > 1) {
        strNav += strLink.arg(strQuery, QString::number(listing.Page - 1)) +
                  QStringLiteral(
                      "<i class=\"icon ion-ios-arrow-back\"></i>&nbsp;&nbsp;Previous "
                      "page</a>");
    }
    strNav += QStringLiteral("</div>\n<div class=\"page-next-container flex-right\">");
    // A full page of 20 offers 'Next page' even when no further song exists, and a shorter page
    // offers none: page 3 with 20 songs links pages 2 and 4, with 7 songs only page 2.
    if (listing.Songs.size() >= TInvidiousPages::KResultsPerPage) {
        strNav += strLink.arg(strQuery, QString::number(listing.Page + 1)) +
                  QStringLiteral(
                      "Next page&nbsp;&nbsp;<i class=\"icon ion-ios-arrow-forward\">"
                      "</i></a>");
    }
    strNav += QStringLiteral("</div>\n</div>\n</div>\n\n");
    return strNav;
}

}  // namespace

QString TInvidiousPages::Length(int iSeconds) {
    // Seconds are always two digits; minutes are padded only in the hour form: 754 gives '12:34',
    // 3725 gives '1:02:05'.
    const QString strSeconds = QStringLiteral("%1").arg(iSeconds % 60, 2, 10, QLatin1Char('0'));
    if (iSeconds < 3600) {
        return QString::number(iSeconds / 60) + u':' + strSeconds;
    }
    return QString::number(iSeconds / 3600) + u':' +
           QStringLiteral("%1").arg(iSeconds / 60 % 60, 2, 10, QLatin1Char('0')) + u':' +
           strSeconds;
}

QString TInvidiousPages::ShortCount(qint64 iCount) {
    static const char KSuffixes[] = {'K', 'M', 'B', 'T'};
    // Below 1000, negative counts included, the plain number is returned.
    if (iCount < 1000) {
        return QString::number(iCount);
    }
    int iSuffix = -1;
    double value = double(iCount);
    // Divides by 1000 per suffix and stops at 'T': 12345 gives 12.345 with 'K', 1999999 gives
    // 1.999999 with 'M'. Above that the value stays over 1000, so 5000 trillion reads '5000T'.
    while (value >= 1000 && iSuffix < 3) {
        value /= 1000;
        ++iSuffix;
    }
    // One decimal, cut rather than rounded, and none when it is 0.
    QString strValue = QString::number(std::floor(value * 10) / 10, 'f', 1);
    if (strValue.endsWith(QLatin1String(".0"))) {
        strValue.chop(2);
    }
    // iSuffix is at least 0 here because the count was 1000 or more: 12.345 becomes '12.3K',
    // 1.999999 becomes '1.9M' and 987.0 becomes '987K'.
    return strValue + QLatin1Char(KSuffixes[iSuffix]);
}

const QList<TInvidiousPages::TStream>& TInvidiousPages::Streams() {
    // Built on first use and shared by all calls; the watch page lists the streams in this order.
    static const QList<TStream> KStreams{
        {140, "audio/mp4; codecs=\"mp4a.40.2\"", 130685, EAudioFormat::KMp4Aac},
        {251, "audio/webm; codecs=\"opus\"", 135398, EAudioFormat::KWebmOpus},
    };
    return KStreams;
}

QByteArray TInvidiousPages::SearchPage(const QString& strQuery, const TListingPage& listing) {
    // The query as the instance puts it back into its links: form-encoded.
    const QString strEncoded = KrUtils::FormEncode(strQuery);
    // A query over 30 characters is cut to its first 30 plus '...' for the title only; the links
    // keep the whole query.
    const QString strTitle =
        strQuery.size() > 30 ? strQuery.first(30) + QLatin1String("...") : strQuery;
    QString strBody = QStringLiteral("\n<!-- Search redirection and filtering UI -->\n<hr/>\n\n\n");
    // An empty page, including one past the last result, shows the instance's no-results text and
    // no navigation.
    if (listing.Songs.isEmpty()) {
        strBody += QStringLiteral(
            "<div class=\"h-box no-results-error\">\n    <div>\n"
            "        Sorry, your search did not return any results.<br/><br/>\n"
            "        Try changing the filters or the query.<br/><br/>\n"
            "        <a href=\"/redirect?referer=%2Fsearch\">Try another Invidious "
            "instance</a><br/><br/>\n    </div>\n</div>\n");
    } else {
        // The same navigation, built from the form-encoded query, is rendered both above and below
        // the items.
        strBody += Navigation(strEncoded, listing) + QStringLiteral("\n<div class=\"pure-g\">\n") +
                   Items(listing.Songs) + QStringLiteral("</div>\n\n") +
                   Navigation(strEncoded, listing) +
                   QStringLiteral("<script src=\"/js/watched_indicator.js\"></script>\n");
    }
    // Only the title text is escaped; the stylesheet link is fixed.
    return Document(QStringLiteral("<link rel=\"stylesheet\" href=\"/css/search.css?v=a1b2c3d\">\n"
                                   "<title>") +
                        HtmlEscape(strTitle) + QStringLiteral(" - Invidious</title>"),
                    strBody);
}

// The popular feed has no navigation: all given songs are listed as one page under a fixed feed
// menu.
QByteArray TInvidiousPages::PopularPage(const QList<const TSampleSong*>& songs) {
    const QString strBody =
        QStringLiteral(
            "<nav class=\"feed-menu\" aria-label=\"Feed menu\">\n    \n    \n        \n    \n    \n"
            "        <a href=\"/feed/popular\" class=\"feed-menu-item pure-menu-heading\" "
            "aria-current=\"page\">\n"
            "            Popular\n        </a>\n    \n"
            "        <a href=\"/feed/trending\" class=\"feed-menu-item pure-menu-heading\" >\n"
            "            Trending\n        </a>\n    \n</nav>\n\n<div class=\"pure-g\">\n") +
        Items(songs) +
        QStringLiteral("</div>\n\n<script src=\"/js/watched_indicator.js\"></script>\n");
    return Document(QStringLiteral("<meta name=\"description\" content=\"An alternative front-end "
                                   "to YouTube\">\n<title>\n    \n        Popular - Invidious\n"
                                   "    \n</title>"),
                    strBody);
}

QByteArray TInvidiousPages::WatchPage(const TSampleSong& song, bool bLocal) {
    const QString strId = HtmlEscape(song.Id);
    QString strSources;
    // Only the first stream in Streams gets selected="true"; the flag drops after the first pass.
    bool bSelected = true;
    for (const TStream& stream : Streams()) {
        // The media type is escaped, as the instance does, so its quotes come as "&quot;".
        strSources += QStringLiteral(
                          "            \n"
                          "                <source src=\"/latest_version?id=%1&itag=%2%3\" "
                          "type='%4' label=\"%5k\" selected=\"%6\">\n"
                          "                \n")
                          .arg(strId, QString::number(stream.Itag),
                               bLocal ? QStringLiteral("&local=true") : QString(),
                               HtmlEscape(QString::fromLatin1(stream.MimeType)),
                               QString::number(stream.Bitrate),
                               bSelected ? QStringLiteral("true") : QStringLiteral("false"));
        bSelected = false;
    }
    // The poster points at the video's maxres thumbnail; arg fills only %1, since the '100%;' in
    // the style holds no placeholder.
    const QString strBody =
        QStringLiteral(
            "<div id=\"player-container\" class=\"h-box\">\n"
            "<video style=\"outline:none;width:100%;background-color:#000\" playsinline "
            "poster=\"/vi/%1/maxres.jpg\"\n"
            "    id=\"player\" class=\"on-video_player video-js player-style-invidious\"\n"
            "    preload=\"auto\"\n    \n    \n    controls>\n    \n        \n")
            .arg(strId) +
        strSources +
        QStringLiteral("            \n        \n\n        \n\n        \n    \n</video>\n</div>\n");
    return Document(
        QStringLiteral("<title>") + HtmlEscape(song.Title) + QStringLiteral(" - Invidious</title>"),
        strBody);
}

namespace {

// Thumbnail qualities of an item: name, address word, width and height.
QString Thumbnails(const QString& strId, const QString& strHost) {
    static const struct {
        const char* Name;
        const char* Word;
        int Width;
        int Height;
    } KThumbnails[] = {{"maxres", "maxres", 1280, 720},
                       {"maxresdefault", "maxresdefault", 1280, 720},
                       {"sddefault", "sddefault", 640, 480},
                       {"high", "hqdefault", 480, 360},
                       {"medium", "mqdefault", 320, 180},
                       {"default", "default", 120, 90},
                       {"start", "1", 120, 90},
                       {"middle", "2", 120, 90},
                       {"end", "3", 120, 90}};
    QStringList items;
    for (const auto& thumbnail : KThumbnails) {
        items.append(QStringLiteral("{\"quality\":\"%1\",\"url\":%2,\"width\":%3,\"height\":%4}")
                         .arg(QLatin1String(thumbnail.Name),
                              TInvidiousPages::JsonString(strHost + QStringLiteral("/vi/") + strId +
                                                          u'/' + QLatin1String(thumbnail.Word) +
                                                          QStringLiteral(".jpg")),
                              QString::number(thumbnail.Width), QString::number(thumbnail.Height)));
    }
    return u'[' + items.join(u',') + u']';
}

// Every song was shared two weeks before a fixed day, so answers are the same in every run.
constexpr qint64 kPublished = 1733011200;

QString SearchItem(const TSampleSong& song, const QString& strHost) {
    const QString strUcid = ChannelId(song);
    // A negative count reads as 0 in the JSON, so 'viewCount' is never negative.
    const qint64 iViews = qMax<qint64>(song.Views, 0);
    QStringList authorThumbnails;
    // Six square channel pictures, each size used three times through the one %2: size 48 gives
    // '=s48-c-k' with width and height 48.
    for (const int quality : {32, 48, 76, 100, 176, 512}) {
        authorThumbnails.append(
            QStringLiteral("{\"url\":\"https://yt3.ggpht.example/%1=s%2-c-k\",\"width\":%2,"
                           "\"height\":%2}")
                .arg(strUcid, QString::number(quality)));
    }
    // Empty when the song has no album, which JsonString writes as "".
    const QString strDescription =
        song.Album.isEmpty() ? QString() : QStringLiteral("From the album ") + song.Album;
    // Fields follow the instance's order. 'viewCountText' takes the short count and uses the
    // singular only for exactly 1, e.g. 0 gives '0 views' and 12345 gives '12.3K views'.
    return QStringLiteral("{\"type\":\"video\",\"title\":") +
           TInvidiousPages::JsonString(song.Title) + QStringLiteral(",\"videoId\":") +
           TInvidiousPages::JsonString(song.Id) + QStringLiteral(",\"author\":") +
           TInvidiousPages::JsonString(song.Artist) + QStringLiteral(",\"authorId\":\"") + strUcid +
           QStringLiteral("\",\"authorUrl\":\"/channel/") + strUcid +
           QStringLiteral("\",\"authorVerified\":false,\"authorThumbnails\":[") +
           authorThumbnails.join(u',') + QStringLiteral("],\"videoThumbnails\":") +
           Thumbnails(song.Id, strHost) + QStringLiteral(",\"description\":") +
           TInvidiousPages::JsonString(strDescription) + QStringLiteral(",\"descriptionHtml\":") +
           TInvidiousPages::JsonString(HtmlEscape(strDescription)) +
           QStringLiteral(",\"viewCount\":") + QString::number(iViews) +
           QStringLiteral(",\"viewCountText\":") +
           TInvidiousPages::JsonString(
               TInvidiousPages::ShortCount(iViews) +
               (iViews == 1 ? QStringLiteral(" view") : QStringLiteral(" views"))) +
           QStringLiteral(",\"published\":") + QString::number(kPublished) +
           QStringLiteral(",\"publishedText\":\"2 weeks ago\",\"lengthSeconds\":") +
           QString::number(song.Seconds) +
           QStringLiteral(
               ",\"liveNow\":false,\"premium\":false,\"isUpcoming\":false,\"isNew\":false,"
               "\"is4k\":false,\"is8k\":false,\"isVr180\":false,\"isVr360\":false,"
               "\"is3d\":false,\"hasCaptions\":false}");
}

// The popular feed's item: the shortVideo type, with fewer fields than a search item, no
// description or author pictures, and the same clamped view count.
QString PopularItem(const TSampleSong& song, const QString& strHost) {
    const QString strUcid = ChannelId(song);
    return QStringLiteral("{\"type\":\"shortVideo\",\"title\":") +
           TInvidiousPages::JsonString(song.Title) + QStringLiteral(",\"videoId\":") +
           TInvidiousPages::JsonString(song.Id) + QStringLiteral(",\"videoThumbnails\":") +
           Thumbnails(song.Id, strHost) + QStringLiteral(",\"lengthSeconds\":") +
           QString::number(song.Seconds) + QStringLiteral(",\"author\":") +
           TInvidiousPages::JsonString(song.Artist) + QStringLiteral(",\"authorId\":\"") + strUcid +
           QStringLiteral("\",\"authorUrl\":\"/channel/") + strUcid +
           QStringLiteral("\",\"published\":") + QString::number(kPublished) +
           QStringLiteral(",\"publishedText\":\"2 weeks ago\",\"viewCount\":") +
           QString::number(qMax<qint64>(song.Views, 0)) + u'}';
}

}  // namespace

QString TInvidiousPages::JsonString(const QString& strText) {
    QString result = QStringLiteral("\"");
    for (const QChar c : strText) {
        switch (c.unicode()) {
            case u'"':
                result += QStringLiteral("\\\"");
                break;
            case u'\\':
                result += QStringLiteral("\\\\");
                break;
            case u'\n':
                result += QStringLiteral("\\n");
                break;
            case u'\r':
                result += QStringLiteral("\\r");
                break;
            case u'\t':
                result += QStringLiteral("\\t");
                break;
            default:
                if (c.unicode() < 0x20) {
                    result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    result += c;
                }
        }
    }
    return result + u'"';
}

// Lists only the current page's songs as one JSON array; an empty page gives '[]'.
QByteArray TInvidiousPages::SearchJson(const TListingPage& listing, const QString& strHost) {
    QStringList items;
    for (const TSampleSong* song : listing.Songs) {
        items.append(SearchItem(*song, strHost));
    }
    return (u'[' + items.join(u',') + u']').toUtf8();
}

// All given songs as popular items in one array, '[]' when there are none.
QByteArray TInvidiousPages::PopularJson(const QList<const TSampleSong*>& songs,
                                        const QString& strHost) {
    QStringList items;
    for (const TSampleSong* song : songs) {
        items.append(PopularItem(*song, strHost));
    }
    return (u'[' + items.join(u',') + u']').toUtf8();
}

// Unlike the list items, the video object names a genre and a DASH manifest address under strHost.
// It leaves storyboards, keywords, author thumbnails and all stream and caption lists empty, and
// fixes the other counts at 0 or '1K'.
QByteArray TInvidiousPages::VideoJson(const TSampleSong& song, const QString& strHost) {
    const QString strUcid = ChannelId(song);
    const QString strDescription =
        song.Album.isEmpty() ? QString() : QStringLiteral("From the album ") + song.Album;
    return (QStringLiteral("{\"type\":\"video\",\"title\":") + JsonString(song.Title) +
            QStringLiteral(",\"videoId\":") + JsonString(song.Id) +
            QStringLiteral(",\"videoThumbnails\":") + Thumbnails(song.Id, strHost) +
            QStringLiteral(",\"storyboards\":[],\"description\":") + JsonString(strDescription) +
            QStringLiteral(",\"descriptionHtml\":") + JsonString(HtmlEscape(strDescription)) +
            QStringLiteral(",\"published\":") + QString::number(kPublished) +
            QStringLiteral(",\"publishedText\":\"2 weeks ago\",\"keywords\":[],\"viewCount\":") +
            QString::number(qMax<qint64>(song.Views, 0)) +
            QStringLiteral(",\"likeCount\":0,\"dislikeCount\":0,\"paid\":false,\"premium\":false,"
                           "\"isFamilyFriendly\":true,\"allowedRegions\":[],\"genre\":") +
            JsonString(song.Genre) + QStringLiteral(",\"genreUrl\":null,\"author\":") +
            JsonString(song.Artist) + QStringLiteral(",\"authorId\":\"") + strUcid +
            QStringLiteral("\",\"authorUrl\":\"/channel/") + strUcid +
            QStringLiteral("\",\"authorVerified\":false,\"authorThumbnails\":[],"
                           "\"subCountText\":\"1K\",\"lengthSeconds\":") +
            QString::number(song.Seconds) +
            QStringLiteral(",\"allowRatings\":true,\"rating\":0,\"isListed\":true,"
                           "\"liveNow\":false,\"isPostLiveDvr\":false,\"isUpcoming\":false,"
                           "\"dashUrl\":") +
            JsonString(strHost + QStringLiteral("/api/manifest/dash/id/") + song.Id) +
            QStringLiteral(",\"adaptiveFormats\":[],\"formatStreams\":[],\"captions\":[],"
                           "\"recommendedVideos\":[]}"))
        .toUtf8();
}

// The page holds only a title, a heading and one audio element. The stream address is escaped like
// the title before it goes into the src attribute, and preload="none" keeps the browser from
// fetching it before play.
QByteArray TInvidiousPages::OriginWatchPage(const TSampleSong& song, const QString& strStream) {
    return Document(QStringLiteral("<title>") + HtmlEscape(song.Title) + QStringLiteral("</title>"),
                    QStringLiteral("<h1>") + HtmlEscape(song.Title) +
                        QStringLiteral("</h1>\n<audio controls preload=\"none\" src=\"") +
                        HtmlEscape(strStream) + QStringLiteral("\"></audio>\n"));
}
