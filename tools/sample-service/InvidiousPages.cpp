#include "InvidiousPages.h"

#include <QCryptographicHash>

#include <cmath>

#include "HtmlEscape.h"
#include "framework/KrUtils.h"

namespace {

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
    return QStringLiteral("UC") +
           QString::fromLatin1(
               QCryptographicHash::hash(song.Artist.toUtf8(), QCryptographicHash::Sha1)
                   .toHex()
                   .left(22));
}

// One video item, line for line as the instance's item component renders it.
QString VideoItem(const TSampleSong& song) {
    const QString strId = HtmlEscape(song.Id);
    QString strItem = QStringLiteral(
        "<div class=\"pure-u-1 pure-u-md-1-4\">\n"
        "    <div class=\"h-box\">\n"
        "        \n"
        "        \n"
        "            \n"
        "                <a style=\"width:100%\" href=\"/watch?v={ID}\">\n"
        "                    <div class=\"thumbnail\">\n"
        "                        <img class=\"thumbnail\" src=\"/vi/{ID}/mqdefault.jpg\"/>\n"
        "                        \n"
        "\n"
        "                        \n"
        "                            <p class=\"length\">{LENGTH}</p>\n"
        "                        \n"
        "                    </div>\n"
        "                </a>\n"
        "            \n"
        "            <p><a href=\"/watch?v={ID}\">{TITLE}</a></p>\n"
        "            <div style=\"display: flex\">\n"
        "                <b style=\"flex: 1;\">\n"
        "                    <a style=\"width:100%\" href=\"/channel/{UCID}\">{AUTHOR}</a>\n"
        "                </b>\n"
        "                <div class=\"icon-buttons\">\n"
        "                    <a title=\"Watch on YouTube\" "
        "href=\"https://www.youtube.com/watch?v={ID}\">\n"
        "                        <i class=\"icon ion-logo-youtube\"></i>\n"
        "                    </a>\n"
        "                    <a title=\"Audio mode\" href=\"/watch?v={ID}&amp;listen=1\">\n"
        "                        <i class=\"icon ion-md-headset\"></i>\n"
        "                    </a>\n"
        "                    <a title=\"Switch Invidious Instance\" "
        "href=\"/redirect?referer=watch?v={ID}\">\n"
        "                        <i class=\"icon ion-md-jet\"></i>\n"
        "                    </a>\n"
        "                </div>\n"
        "            </div>\n"
        "\n"
        "            <h5 class=\"pure-g\">\n"
        "                \n"
        "                    <div class=\"pure-u-2-3\">Shared 2 weeks ago</div>\n"
        "                \n"
        "\n"
        "                <div class=\"pure-u-1-3\" style=\"text-align:right\">\n"
        "                    {VIEWS}\n"
        "                </div>\n"
        "            </h5>\n"
        "        \n"
        "    </div>\n"
        "</div>\n");
    // An unpublished count shows no views line text, as for an item without one.
    strItem.replace(QLatin1String("{VIEWS}"),
                    song.Views < 0
                        ? QString()
                        : TInvidiousPages::ShortCount(song.Views) + QLatin1String(" views"));
    strItem.replace(QLatin1String("{LENGTH}"), TInvidiousPages::Length(song.Seconds));
    strItem.replace(QLatin1String("{UCID}"), ChannelId(song));
    strItem.replace(QLatin1String("{AUTHOR}"), HtmlEscape(song.Artist));
    strItem.replace(QLatin1String("{TITLE}"), HtmlEscape(song.Title));
    strItem.replace(QLatin1String("{ID}"), strId);
    return strItem;
}

QString Items(const QList<const TSampleSong*>& songs) {
    QString strItems;
    for (const TSampleSong* song : songs) {
        strItems += VideoItem(*song);
    }
    return strItems;
}

// The navigation above and below the items: "Previous page" from page 2 on, "Next page" when
// the page is full.
QString Navigation(const QString& strClass, const QString& strQuery, const TListingPage& listing) {
    const QString strLink = QStringLiteral(
        "            <a href=\"/search?q=%1&page=%2\">\n"
        "                %3\n"
        "            </a>\n"
        "        \n");
    QString strNav = QStringLiteral(
                         "<div class=\"%1\">\n"
                         "    <div class=\"pure-u-1 pure-u-lg-1-5\">\n"
                         "        \n")
                         .arg(strClass);
    if (listing.Page > 1) {
        strNav += strLink.arg(strQuery, QString::number(listing.Page - 1),
                              QStringLiteral("Previous page"));
    }
    strNav += QStringLiteral(
        "    </div>\n"
        "    <div class=\"pure-u-1 pure-u-lg-3-5\"></div>\n"
        "    <div class=\"pure-u-1 pure-u-lg-1-5\" style=\"text-align:right\">\n"
        "        \n");
    if (listing.Songs.size() >= TInvidiousPages::KResultsPerPage) {
        strNav +=
            strLink.arg(strQuery, QString::number(listing.Page + 1), QStringLiteral("Next page"));
    }
    strNav += QStringLiteral("    </div>\n</div>\n");
    return strNav;
}

}  // namespace

QString TInvidiousPages::Length(int iSeconds) {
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
    if (iCount < 1000) {
        return QString::number(iCount);
    }
    int iSuffix = -1;
    double value = double(iCount);
    while (value >= 1000 && iSuffix < 3) {
        value /= 1000;
        ++iSuffix;
    }
    // One decimal, cut rather than rounded, and none when it is 0.
    QString strValue = QString::number(std::floor(value * 10) / 10, 'f', 1);
    if (strValue.endsWith(QLatin1String(".0"))) {
        strValue.chop(2);
    }
    return strValue + QLatin1Char(KSuffixes[iSuffix]);
}

const QList<TInvidiousPages::TStream>& TInvidiousPages::Streams() {
    static const QList<TStream> KStreams{
        {140, "audio/mp4; codecs=\"mp4a.40.2\"", 130685, EAudioFormat::KMp4Aac},
        {251, "audio/webm; codecs=\"opus\"", 135398, EAudioFormat::KWebmOpus},
    };
    return KStreams;
}

QByteArray TInvidiousPages::SearchPage(const QString& strQuery, const TListingPage& listing) {
    // The query as the instance puts it back into its links: form-encoded.
    const QString strEncoded = KrUtils::FormEncode(strQuery);
    const QString strTitle =
        strQuery.size() > 30 ? strQuery.first(30) + QLatin1String("...") : strQuery;
    QString strBody =
        QStringLiteral("\n\n\n\n\n\n\n\n<!-- Search redirection and filtering UI -->\n");
    if (listing.Songs.isEmpty()) {
        strBody += QStringLiteral(
            "\n    <h3 style=\"text-align: center\">\n"
            "        <a href=\"/redirect?referer=/search\">Broken? Try another Invidious "
            "Instance!</a>\n"
            "    </h3>\n\n\n\n\n    <hr style=\"margin: 0;\"/>\n\n\n");
    } else {
        strBody += QStringLiteral("\n\n\n\n\n\n    <hr/>\n\n\n");
    }
    strBody += Navigation(QStringLiteral("pure-g h-box v-box"), strEncoded, listing) +
               QStringLiteral("\n<div class=\"pure-g\">\n") + Items(listing.Songs) +
               QStringLiteral("</div>\n\n") +
               Navigation(QStringLiteral("pure-g h-box"), strEncoded, listing);
    return Document(QStringLiteral("<link rel=\"stylesheet\" href=\"/css/search.css?v=a1b2c3d\">\n"
                                   "<title>") +
                        HtmlEscape(strTitle) + QStringLiteral(" - Invidious</title>"),
                    strBody);
}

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
