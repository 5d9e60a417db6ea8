/*
 * Wires the HTTP routes of the sample service onto a server, in one of two layouts picked from the
 * options, plus an identity route that both layouts share. Each handler decodes the query with
 * QueryParams, looks a song or genre up in the catalogue, hands the result to a page builder
 * (TPageRenderer or TInvidiousPages) and answers through one of the Send helpers, which set
 * status, body and content type. Audio goes through SendMedia, which leaves the status unset so
 * the server can serve byte ranges itself, and pictures go through SendPicture. Streams need a
 * token from FToken in the sample layout, while the other layout can refuse them through an
 * option.
 */
#include "SampleRoutes.h"

#include "CoverArt.h"

#include <httplib.h>

#include <algorithm>

#include "InvidiousPages.h"
#include "PageRenderer.h"
#include "framework/KrUtils.h"
#include "framework/NameValueList.h"
#include "framework/SampleService.h"

namespace {

// Content types shared by the handlers; the JSON one carries no charset parameter.
const char kHtml[] = "text/html; charset=utf-8";
const char kText[] = "text/plain; charset=utf-8";
const char kJson[] = "application/json";

// Query parameters of the raw request target, form-decoded as the clients encode them ("+" is a
// space, "%XX" a UTF-8 byte). A parameter that does not decode is left out.
TNameValueList QueryParams(const httplib::Request& req) {
    TNameValueList params;
    const QString strTarget = QString::fromUtf8(req.target);
    const qsizetype question = strTarget.indexOf(u'?');
    if (question < 0) {
        return params;
    }
    // Empty pieces from "&&" or a trailing "&" are skipped. A piece needs a non-empty name before
    // its first "=", so "=x" and a bare "page" are dropped and "a=b=c" gives a = "b=c". When a
    // name repeats, the first value that decodes wins: "?q=a+b&q=c" gives q = "a b".
    for (const QString& strPiece : strTarget.sliced(question + 1).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = strPiece.indexOf(u'=');
        QString strValue;
        if (eq > 0 && KrUtils::FormDecode(strPiece.sliced(eq + 1), strValue) &&
            !params.Contains(strPiece.first(eq))) {
            params.SetValue(strPiece.first(eq), strValue);
        }
    }
    return params;
}

// A missing or unreadable page number becomes 1; Paginate then turns anything below 1 into 1, so
// "page=0" or "page=-3" also show the first page.
int PageParam(const TNameValueList& params, const QString& strName) {
    return KrUtils::StrToIntDefault(params.Value(strName), 1);
}

// Declared ahead because SendMedia, defined before it, answers through it.
void Send(httplib::Response& res, int iStatus, const QByteArray& body, const char* contentType);

// Whether every range of the request's Range header selects a byte of a body of iSize bytes
// ("a-" and "a-b" need a < size, the suffix "-k" needs k > 0); the library serves no other.
bool RangeSatisfiable(const httplib::Request& req, qint64 iSize) {
    // Checks each parsed range against the body size. For a 1000-byte body "bytes=0-" and
    // "bytes=999-" pass and "bytes=1000-" fails; the suffix "-500" passes and "-0" fails. Only the
    // start of an "a-b" range is compared with the size.
    return std::all_of(req.ranges.begin(), req.ranges.end(), [iSize](const auto& range) {
        return range.first < 0 ? range.second > 0 && iSize > 0 : range.first < iSize;
    });
}

// A media file; the status stays unset so that the server answers a Range request with 206 and
// the requested part.
void SendMedia(const httplib::Request& req, httplib::Response& res, const QByteArray& bytes,
               EAudioFormat format) {
    // An empty encoder result counts as a failure and gets a 500 rather than an empty 200.
    if (bytes.isEmpty()) {
        Send(res, 500, QByteArrayLiteral("The stream could not be made.\n"), kText);
        return;
    }
    // Set before the range check so the 416 answer also advertises range support.
    res.set_header("Accept-Ranges", "bytes");
    // Only a request that carries ranges is checked, and a single bad range refuses the whole
    // request with 416 and no body.
    if (!req.ranges.empty() && !RangeSatisfiable(req, bytes.size())) {
        // The library would name a range here; the standard answer names only the size.
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(bytes.size()));
        return;
    }
    res.set_content(bytes.constData(), size_t(bytes.size()),
                    TAudioEncoder::MimeType(format).constData());
}

void Send(httplib::Response& res, int iStatus, const QByteArray& body, const char* contentType) {
    res.status = iStatus;
    res.set_content(body.constData(), size_t(body.size()), contentType);
}

void SendHtml(httplib::Response& res, const QByteArray& body) {
    Send(res, 200, body, kHtml);
}

void SendNotFound(httplib::Response& res, const QString& strWhat) {
    Send(res, 404, TPageRenderer::NotFoundPage(strWhat), kHtml);
}

void SendPicture(httplib::Response& res, const TSampleCatalogue& catalogue, const std::string& id,
                 CoverArt::EFormat format) {
    // The identifier comes from the route's pattern, so it has already been limited to letters,
    // digits, "-" and "_".
    const TSampleSong* song = catalogue.FindById(QString::fromStdString(id));
    if (song == nullptr) {
        SendNotFound(res, QStringLiteral("No such picture."));
        return;
    }
    // PNG pictures are square at 240 by 240, JPEG ones are 16:9 at 320 by 180.
    const bool bPng = format == CoverArt::EFormat::KPng;
    const QByteArray picture = bPng ? CoverArt::Picture(*song, format, 240, 240)
                                    : CoverArt::Picture(*song, format, 320, 180);
    if (picture.isEmpty()) {
        Send(res, 500, QByteArrayLiteral("The picture could not be made.\n"), kText);
        return;
    }
    Send(res, 200, picture, bPng ? "image/png" : "image/jpeg");
}

}  // namespace

void TSampleRoutes::Register(httplib::Server& server) {
    // Tells the programs that start the service on demand that the port is held by it.
    server.Get(TSampleService::KIdentityPath.data(), [](const httplib::Request&,
                                                        httplib::Response& res) {
        Send(res, 200,
             QByteArray(TSampleService::KIdentity.data(), TSampleService::KIdentity.size()) + '\n',
             kText);
    });
    // Only one layout is registered, so routes that share a path in both layouts, such as
    // "/watch", are never both on one server.
    if (FOptions.Layout == TServiceOptions::ELayout::KInvidious) {
        RegisterInvidious(server);
    } else {
        RegisterSample(server);
    }
}

void TSampleRoutes::RegisterInvidious(httplib::Server& server) {
    // The page size here is the layout's own, not TPageRenderer's.
    server.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
        const TNameValueList params = QueryParams(req);
        const QString strQuery = params.Value(QStringLiteral("q"));
        const TListingPage listing = TPageRenderer::Paginate(
            FCatalogue.Search(strQuery), PageParam(params, QStringLiteral("page")),
            TInvidiousPages::KResultsPerPage);
        SendHtml(res, TInvidiousPages::SearchPage(strQuery, listing));
    });

    server.Get("/feed/popular", [this](const httplib::Request&, httplib::Response& res) {
        SendHtml(res, TInvidiousPages::PopularPage(FCatalogue.HotSongs(10)));
    });

    // Absolute addresses in the JSON answers always name the loopback address with the configured
    // port, whatever Host the client sent; the sample layout builds them from the request instead.
    const QString strHost = QStringLiteral("http://127.0.0.1:") + QString::number(FOptions.Port);
    server.Get("/api/v1/search",
               [this, strHost](const httplib::Request& req, httplib::Response& res) {
                   const TNameValueList params = QueryParams(req);
                   // Only videos are asked for; other types would list channels and playlists.
                   const TListingPage listing = TPageRenderer::Paginate(
                       FCatalogue.Search(params.Value(QStringLiteral("q"))),
                       PageParam(params, QStringLiteral("page")), TInvidiousPages::KResultsPerPage);
                   Send(res, 200, TInvidiousPages::SearchJson(listing, strHost), kJson);
               });

    server.Get("/api/v1/popular", [this, strHost](const httplib::Request&, httplib::Response& res) {
        Send(res, 200, TInvidiousPages::PopularJson(FCatalogue.HotSongs(10), strHost), kJson);
    });

    // An unknown identifier still answers with a JSON body, with status 404.
    server.Get(R"(/api/v1/videos/([A-Za-z0-9_-]+))", [this, strHost](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const TSampleSong* song = FCatalogue.FindById(QString::fromStdString(req.matches[1].str()));
        if (song == nullptr) {
            Send(res, 404, QByteArrayLiteral("{\"error\":\"This video is unavailable\"}"), kJson);
            return;
        }
        Send(res, 200, TInvidiousPages::VideoJson(*song, strHost), kJson);
    });

    // The original service, for the external resolver.
    server.Get("/origin/watch", [this](const httplib::Request& req, httplib::Response& res) {
        // The page points at the audio route below through a relative address built from the same
        // identifier.
        const TSampleSong* song = FCatalogue.FindById(QueryParams(req).Value(QStringLiteral("v")));
        if (song == nullptr) {
            SendNotFound(res, QStringLiteral("This video does not exist."));
            return;
        }
        SendHtml(res,
                 TInvidiousPages::OriginWatchPage(
                     *song, QStringLiteral("/origin/audio/") + song->Id + QStringLiteral(".m4a")));
    });
    server.Get(R"(/origin/audio/([A-Za-z0-9_-]+)\.m4a)", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
        const TSampleSong* song = FCatalogue.FindById(QString::fromStdString(req.matches[1].str()));
        if (song == nullptr) {
            SendNotFound(res, QStringLiteral("No such stream."));
            return;
        }
        // This route always serves AAC in MP4, whatever the request asks for.
        SendMedia(req, res, FAudio.Get(*song, EAudioFormat::KMp4Aac), EAudioFormat::KMp4Aac);
    });

    server.Get("/watch", [this](const httplib::Request& req, httplib::Response& res) {
        const TNameValueList params = QueryParams(req);
        const TSampleSong* song = FCatalogue.FindById(params.Value(QStringLiteral("v")));
        if (song == nullptr) {
            SendNotFound(res, QStringLiteral("This video does not exist."));
            return;
        }
        // Only the exact value "true" of "local" selects the local form of the page; any other
        // value, or none, gives the plain one.
        SendHtml(res, TInvidiousPages::WatchPage(*song,
                                                 params.Value(QStringLiteral("local")) == u"true"));
    });

    server.Get(R"(/vi/([A-Za-z0-9_-]+)/mqdefault\.jpg)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   SendPicture(res, FCatalogue, req.matches[1], CoverArt::EFormat::KJpeg);
               });

    server.Get("/latest_version", [this](const httplib::Request& req, httplib::Response& res) {
        // The refuse option is checked first, so even an unknown song gets 403 while it is set.
        if (FOptions.RefuseStreams) {
            Send(res, 403, QByteArrayLiteral("Administrator has disabled this endpoint.\n"), kText);
            return;
        }
        const TNameValueList params = QueryParams(req);
        const TSampleSong* song = FCatalogue.FindById(params.Value(QStringLiteral("id")));
        // A missing or unreadable itag becomes 0. The first stream of Streams() with a matching
        // itag is served in that stream's format; an unknown song or an itag no stream has runs
        // through the loop and ends in 404.
        const int iItag = KrUtils::StrToIntDefault(params.Value(QStringLiteral("itag")), 0);
        for (const TInvidiousPages::TStream& stream : TInvidiousPages::Streams()) {
            if (song != nullptr && stream.Itag == iItag) {
                SendMedia(req, res, FAudio.Get(*song, stream.Format), stream.Format);
                return;
            }
        }
        SendNotFound(res, QStringLiteral("No such stream."));
    });
}

void TSampleRoutes::RegisterSample(httplib::Server& server) {
    // Absolute addresses in answers follow the name the client used for the service, as long as
    // it looks like a host name; anything else falls back to the loopback address.
    const auto base = [this](const httplib::Request& req) -> QString {
        const QString strHost = QString::fromUtf8(req.get_header_value("Host"));
        const bool bHostName =
            !strHost.isEmpty() && std::all_of(strHost.cbegin(), strHost.cend(), [](QChar c) {
                return (c.isLetterOrNumber() && c.unicode() < 128) ||
                       QStringView(u".-[]:").contains(c);
            });
        return QStringLiteral("http://") +
               (bHostName ? strHost
                          : QStringLiteral("127.0.0.1:") + QString::number(FOptions.Port));
    };

    server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        SendHtml(res, TPageRenderer::HomePage(FCatalogue));
    });

    server.Get("/results", [this](const httplib::Request& req, httplib::Response& res) {
        const TNameValueList params = QueryParams(req);
        const QString strKeyword = params.Value(QStringLiteral("search_query"));
        // Search pages hold KResultsPerPage songs each, chosen by the "page" parameter.
        const TListingPage listing = TPageRenderer::Paginate(
            FCatalogue.Search(strKeyword), PageParam(params, QStringLiteral("page")),
            TPageRenderer::KResultsPerPage);
        SendHtml(res, TPageRenderer::SearchPage(strKeyword, listing));
    });

    server.Get("/charts", [this](const httplib::Request& req, httplib::Response& res) {
        const TNameValueList params = QueryParams(req);
        // A missing or unknown genre answers 404 before any listing is built.
        const TSampleGenre* genre = FCatalogue.FindGenre(params.Value(QStringLiteral("genre")));
        if (genre == nullptr) {
            SendNotFound(res, QStringLiteral("There is no such chart."));
            return;
        }
        // Charts page through "p", not "page", five songs at a time: pop's seven songs give two
        // pages, p=2 holds the last two and p=3 is empty.
        const TListingPage listing = TPageRenderer::Paginate(FCatalogue.SongsOfGenre(genre->Slug),
                                                             PageParam(params, QStringLiteral("p")),
                                                             TPageRenderer::KChartPerPage);
        SendHtml(res, TPageRenderer::ChartPage(*genre, listing));
    });

    server.Get(R"(/picture/([A-Za-z0-9_-]+)\.png)",
               [this](const httplib::Request& req, httplib::Response& res) {
                   SendPicture(res, FCatalogue, req.matches[1], CoverArt::EFormat::KPng);
               });

    server.Get("/hot", [this](const httplib::Request&, httplib::Response& res) {
        SendHtml(res, TPageRenderer::HotSongsPage(FCatalogue.HotSongs(10)));
    });

    server.Get("/info", [this](const httplib::Request&, httplib::Response& res) {
        // The program's own welcome page, a local file, embeds or fetches this page.
        res.set_header("Access-Control-Allow-Origin", "*");
        SendHtml(res, TPageRenderer::InfoPage(FCatalogue));
    });

    server.Get("/watch", [this, base](const httplib::Request& req, httplib::Response& res) {
        const TSampleSong* song = FCatalogue.FindById(QueryParams(req).Value(QStringLiteral("v")));
        if (song == nullptr) {
            SendNotFound(res, QStringLiteral("This video does not exist."));
            return;
        }
        // Each watch page carries a token made for this song, which /get_video later checks;
        // base(req) makes the page's stream addresses absolute.
        SendHtml(res, TPageRenderer::WatchPage(*song, FToken.ForVideo(song->Id), base(req)));
    });

    server.Get("/get_video_info", [this, base](const httplib::Request& req,
                                               httplib::Response& res) {
        const TSampleSong* song =
            FCatalogue.FindById(QueryParams(req).Value(QStringLiteral("video_id")));
        // Always 200 with a plain text body; an unknown identifier gets the missing-video answer
        // instead of a 404 status.
        Send(res, 200,
             song != nullptr ? TPageRenderer::VideoInfo(*song, FToken.ForVideo(song->Id), base(req))
                             : TPageRenderer::VideoInfoMissing(),
             kText);
    });

    server.Get("/get_video", [this](const httplib::Request& req, httplib::Response& res) {
        const TNameValueList params = QueryParams(req);
        const TSampleSong* song = FCatalogue.FindById(params.Value(QStringLiteral("video_id")));
        const QString strFormat = params.Value(QStringLiteral("fmt"));
        // No fmt means MP4; otherwise only "mp4" and "webm" are accepted. Unknown songs and
        // formats get 404 before the token is looked at, so in this handler 403 only ever means a
        // bad token for a real song.
        if (song == nullptr ||
            (!strFormat.isEmpty() && strFormat != u"mp4" && strFormat != u"webm")) {
            SendNotFound(res, QStringLiteral("No such stream."));
            return;
        }
        if (!FToken.Accepts(song->Id, params.Value(QStringLiteral("t")))) {
            Send(res, 403, QByteArrayLiteral("The stream token is missing or invalid.\n"), kText);
            return;
        }
        const EAudioFormat format =
            strFormat == u"webm" ? EAudioFormat::KWebmOpus : EAudioFormat::KMp4Aac;
        SendMedia(req, res, FAudio.Get(*song, format), format);
    });

    server.Get("/update", [this, base](const httplib::Request& req, httplib::Response& res) {
        bool bOk = false;
        // VER is read as hexadecimal, so "1a" gives 26. A missing or unreadable VER counts as 0,
        // so any latest version whose number is above 0 is reported as newer.
        const quint32 installed = QueryParams(req).Value(QStringLiteral("VER")).toUInt(&bOk, 16);
        const bool bNewer = KrUtils::VersionToInt(FOptions.LatestVersion) > (bOk ? installed : 0);
        // The answer sends the client to this service's home page, addressed through the same base
        // as the watch pages.
        Send(
            res, 200,
            TPageRenderer::UpdateAnswer(FOptions, bNewer, base(req) + QStringLiteral("/site/home")),
            kText);
    });

    // The pattern admits only these six page names, so SitePage gets nothing else from this route.
    server.Get(R"(/site/(home|help|support|eula|privacy|redirect))",
               [](const httplib::Request& req, httplib::Response& res) {
                   SendHtml(res, TPageRenderer::SitePage(QString::fromStdString(req.matches[1])));
               });
}
