/*
 * Resolves a video's stream address: it fetches a service page by one of four methods, extracts a
 * token or a stream table from the text and builds an address, with an external resolver program
 * as the fallback. Get cancels any earlier resolution, which bumps the generation, and starts a
 * fetch. Both page fetchers report to HandlePage or HandleFetchError, which hand a TOutcome to
 * Finish. Finish emits OnURIGot on success, retries a watch-page failure through the information
 * page, tries the external resolver when one is configured, or emits OnBadResponse with the text
 * that was searched. FBusy marks a running resolution, and FGeneration lets a queued report tell
 * whether it is still current.
 */
#include "net/YoutubeFLVGet.h"

#include <QUrl>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/NameValueList.h"
#include "framework/ServiceKeys.h"
#include "net/NetSettingKeys.h"
#include "net/PatternMatcher.h"
#include "net/SingleDownloader.h"

namespace {

// The resolver reads its patterns line by line, with greedy quantifiers.
bool FirstGroup(const QString& strPattern, const QString& strPage, QString& strGroup) {
    TPatternMatcher matcher(TPatternMatcher::KFieldOptions);
    // A pattern that does not compile counts as no match, so the caller goes on with no group.
    return matcher.SetPattern(strPattern) && matcher.FirstGroup(strPage, strGroup);
}

// Until a user configures the resolver, it points at the sample catalogue service's usual
// address on this machine.
const QString KServiceAddress = QStringLiteral("http://127.0.0.1:47815");
// Every joined text separates its lines with CR LF, which SplitLines reads as a single break.
const QString KLineBreak = QStringLiteral("\r\n");

// Lines as a text list holds them: CR, LF and CR LF all end a line, and a final line break
// adds no empty line.
QStringList SplitLines(const QString& strText) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = strText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = strText[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        lines.append(strText.sliced(start, i - start));
        // "a\r\nb\rc\n" gives a, b and c: an LF right after a CR is skipped as part of the same
        // break, and the final break adds no empty line. "a\n\nb" gives a, an empty line and b.
        if (c == u'\r' && i + 1 < size && strText[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < size) {
        lines.append(strText.sliced(start));
    }
    return lines;
}

QString JoinLines(const QStringList& lines) {
    QString strText;
    for (const QString& strLine : lines) {
        // Every line, the last one included, gets CR LF, so splitting the joined text of a list
        // made by SplitLines gives the same list back.
        strText += strLine + KLineBreak;
    }
    return strText;
}

// The rest of the first line whose text before its first "=" is the name, case ignored.
QString ValueOf(const QStringList& lines, const QString& strName) {
    for (const QString& strLine : lines) {
        const qsizetype eq = strLine.indexOf(u'=');
        // Only the text before the first "=" is compared, so "T=x=y" matches "t" and yields "x=y".
        if (eq >= 0 && QStringView(strLine).first(eq).compare(strName, Qt::CaseInsensitive) == 0) {
            return strLine.sliced(eq + 1);
        }
    }
    return QString();
}

QStringList Split(const QString& strText, QChar separator) {
    QStringList pieces;
    KrUtils::SplitString(strText, separator, pieces);
    return pieces;
}

// The address chosen from a format table of "format|address" entries: the first usable entry,
// replaced by any later one whose format number is 6 or more.
QString FromFormatTable(const QString& strTable) {
    QString strURL;
    for (const QString& strEntry : Split(strTable, u',')) {
        const QStringList parts = Split(strEntry, u'|');
        if (parts.size() < 2) {
            continue;
        }
        // "5|a,3|b,6|c,18|d" yields d: a is taken as the first entry, b is skipped for its format
        // 3, then c and d replace it. A format that is not a number counts as 0.
        if (strURL.isEmpty() || KrUtils::StrToIntDefault(parts[0], 0) >= 6) {
            strURL = parts[1];
        }
    }
    return strURL;
}

// The "url" of the last entry that offers format 5 as Flash video; empty when there is none or
// the table is malformed.
QString FromEncodedTable(const QString& strTable) {
    QString strChosen;
    for (const QString& strEntry : Split(strTable, u',')) {
        QString strDecoded;
        // One entry that fails to decode empties the whole result, not just that entry.
        if (!KrUtils::FormDecode(strEntry, strDecoded)) {
            return QString();
        }
        if (strDecoded.contains(QLatin1String("x-flv")) &&
            strDecoded.contains(QLatin1String("itag=5"))) {
            // Kept in its encoded form, so that splitting it on "&" below cannot be fooled by an
            // escaped "&" inside a value; only the "url" value is decoded afterwards.
            strChosen = strEntry;
        }
    }
    QString strURL;
    if (!strChosen.isEmpty() &&
        !KrUtils::FormDecode(ValueOf(Split(strChosen, u'&'), QStringLiteral("url")), strURL)) {
        return QString();
    }
    return strURL;
}

// The tables name the stream in full: only a web address is taken, so that a page can make a
// task read neither a local file nor anything but http(s).
QString WebAddressOnly(const QString& strURL) {
    return ServiceKeys::IsWebAddress(strURL) ? strURL : QString();
}

}  // namespace

// These addresses and patterns serve until SetConfig replaces them.
TYoutubeFLVGet::TYoutubeFLVGet(QObject* owner)
    : QObject(owner),
      FYoutubeWatchURI(KServiceAddress + QLatin1String("/watch?v=")),
      FYoutubeGetInfoURI(KServiceAddress + QLatin1String("/get_video_info?&video_id=")),
      FYoutubeGetVideoURI(KServiceAddress + QLatin1String("/get_video?asv=3&video_id=")),
      FYoutubeWatchPattern(QStringLiteral("swfHTML(.*)embed>\";")),
      FYoutubeWatchPattern2(QStringLiteral("\\'PLAYER_CONFIG\\': {(.*)}")),
      FSD(new TSingleDownloader(this)),
      FID(new TSingleDownloader(this)),
      FExternal(new TExternalResolver(this)) {
    // The external resolver's address ends the resolution just like a page's. Its failure is
    // reported both through its own signal and as a bad response with no searched text.
    connect(FExternal, &TExternalResolver::OnResolved, this, [this](const QString& strURL) {
        FBusy = false;
        emit OnURIGot(strURL, -1);
    });
    connect(FExternal, &TExternalResolver::OnFailed, this,
            [this](EExternalFailure failure, const QString& strDetail) {
                emit OnExternalFailed(failure, strDetail);
                ReportBad(QString());
            });
    FID->SetAgent(QStringLiteral("Mozilla/4.0"));
    // Both fetchers lead to the same handlers; FFetching, not the sender, decides how a page is
    // read.
    for (TSingleDownloader* fetcher : {FSD, FID}) {
        connect(fetcher, &TSingleDownloader::OnDoneString, this,
                [this](TSingleDownloader*, const QString& strPage) { HandlePage(strPage); });
        connect(fetcher, &TSingleDownloader::OnError, this,
                [this](TSingleDownloader*) { HandleFetchError(); });
    }
}

TYoutubeFLVGet::~TYoutubeFLVGet() {
    // Ends any running fetch or resolver run and bumps the generation before the child objects are
    // destroyed.
    Cancel();
}

void TYoutubeFLVGet::SetTimeouts(int iConnectMs, int iReceiveMs) {
    for (TSingleDownloader* fetcher : {FSD, FID}) {
        fetcher->SetConnectTimeout(iConnectMs);
        fetcher->SetReceiveTimeout(iReceiveMs);
    }
}

TResolverConfig TResolverConfig::FromSettings() {
    const TKrSettings* settings = GlobalSettings();
    TResolverConfig config;
    config.WatchPattern = settings->GetSettingString(NetSettingKeys::WatchPattern);
    config.WatchPattern2 = settings->GetSettingString(NetSettingKeys::WatchPattern2);
    config.SplitStr = settings->GetSettingString(NetSettingKeys::FLVSplitStr);
    config.NeedURLDecode = settings->GetSettingBool(NetSettingKeys::FLVNeedDecode);
    config.GetVideoURI = settings->GetSettingString(NetSettingKeys::FLVGetVideoURI);
    config.WatchURI = settings->GetSettingString(NetSettingKeys::WatchURL);
    config.GetInfoURI = settings->GetSettingString(NetSettingKeys::GetInfoURL);
    // A number that matches none of the methods takes no case in Get, which then reports a bad
    // response later.
    config.Method = TYoutubeFLVGetMethod(settings->GetSettingInteger(NetSettingKeys::GetMethod));
    config.FLVURLFormat = settings->GetSettingString(NetSettingKeys::FLVURLFormat);
    config.ExternalWatchURL = settings->GetSettingString(NetSettingKeys::ExternalWatchURL);
    config.ExternalResolver = settings->GetSettingString(NetSettingKeys::ExternalResolver);
    return config;
}

void TYoutubeFLVGet::SetConfig(const TResolverConfig& config) {
    FYoutubeWatchPattern = config.WatchPattern;
    FYoutubeWatchPattern2 = config.WatchPattern2;
    FSplitStr = config.SplitStr;
    FNeedURLDecode = config.NeedURLDecode;
    FYoutubeGetVideoURI = config.GetVideoURI;
    FYoutubeWatchURI = config.WatchURI;
    FYoutubeGetInfoURI = config.GetInfoURI;
    FMethod = config.Method;
    FFLVURLFormat = config.FLVURLFormat;
    FExternalWatchURL = config.ExternalWatchURL;
    // Only the program goes to the resolver. The external watch address stays here and is combined
    // with the ID on each run.
    FExternal->SetProgram(config.ExternalResolver);
}

void TYoutubeFLVGet::Get(bool bServiceRefused) {
    // Emitted first, before anything is cancelled and before the method and ID are read.
    emit OnBeforeGet(this);
    Cancel();
    FBusy = true;
    // When the service refused, an ID and an external watch address skip the page methods
    // altogether.
    if (bServiceRefused && ExternalReady()) {
        RunExternal();
        return;
    }
    switch (FMethod) {
        case TYoutubeFLVGetMethod::KFromGetInfo:
        case TYoutubeFLVGetMethod::KFromWatch:
        case TYoutubeFLVGetMethod::KFromWatch2:
        case TYoutubeFLVGetMethod::KFromWatchLink:
            if (!FYoutubeID.isEmpty()) {
                Fetch(FMethod);
                return;
            }
            break;
    }
    // Nothing to fetch: the caller still hears the end of its resolution, after Get returned.
    ReportLater(TOutcome());
}

void TYoutubeFLVGet::Cancel() {
    FSD->Abort();
    FID->Abort();
    FExternal->Stop();
    // Bumping the generation voids a ReportLater that is already queued, so an earlier
    // resolution's report cannot end a new one.
    ++FGeneration;
    FBusy = false;
}

void TYoutubeFLVGet::Fetch(TYoutubeFLVGetMethod method) {
    // Remembered so that HandlePage reads the page by the method that fetched it, even though
    // Finish may change FMethod.
    FFetching = method;
    switch (method) {
        case TYoutubeFLVGetMethod::KFromGetInfo:
            FSD->SetURL(FYoutubeGetInfoURI + FYoutubeID);
            FSD->GetString();
            break;
        case TYoutubeFLVGetMethod::KFromWatch:
        case TYoutubeFLVGetMethod::KFromWatchLink:
            FSD->SetURL(FYoutubeWatchURI + FYoutubeID);
            FSD->GetString();
            break;
        case TYoutubeFLVGetMethod::KFromWatch2:
            // Only this method uses the fetcher that has the browser agent string set in the
            // constructor.
            FID->SetURL(FYoutubeWatchURI + FYoutubeID);
            FID->GetString();
            break;
    }
}

void TYoutubeFLVGet::HandlePage(const QString& strPage) {
    switch (FFetching) {
        case TYoutubeFLVGetMethod::KFromGetInfo:
            Finish(FromGetInfo(strPage));
            break;
        case TYoutubeFLVGetMethod::KFromWatch:
            Finish(FromWatch(strPage));
            break;
        case TYoutubeFLVGetMethod::KFromWatch2:
            Finish(FromWatch2(strPage));
            break;
        case TYoutubeFLVGetMethod::KFromWatchLink:
            Finish(FromWatchLink(strPage));
            break;
    }
}

void TYoutubeFLVGet::HandleFetchError() {
    // A failed fetch goes through the same fallbacks as a page that named no stream.
    Finish(TOutcome());
}

void TYoutubeFLVGet::Finish(const TOutcome& outcome) {
    if (!outcome.URL.isEmpty()) {
        FBusy = false;
        emit OnURIGot(outcome.URL, -1);
    } else if (FFetching == TYoutubeFLVGetMethod::KFromWatch) {
        // The information page is the fallback; the switch stays for later resolutions unless
        // OnBeforeGet sets the method again.
        FMethod = TYoutubeFLVGetMethod::KFromGetInfo;
        // Fetch, not Get: the generation and FBusy stay as they are, and the external resolver is
        // tried only if the information page also gives no address.
        Fetch(FMethod);
    } else if (ExternalReady()) {
        // The service gave no stream (an error page, or none named): the external resolver may.
        RunExternal();
    } else {
        // Reaches the caller together with the text that was searched, so it can see why nothing
        // was found.
        ReportBad(outcome.Searched);
    }
}

bool TYoutubeFLVGet::ExternalReady() const {
    return !FYoutubeID.isEmpty() && !FExternalWatchURL.isEmpty();
}

void TYoutubeFLVGet::RunExternal() {
    FExternal->Start(TExternalResolver::WatchAddress(FExternalWatchURL, FYoutubeID));
}

void TYoutubeFLVGet::ReportBad(const QString& strMsg) {
    FBusy = false;
    // Cleared before emitting, so a handler that starts a new Get finds the previous resolution
    // already ended.
    emit OnBadResponse(strMsg);
}

void TYoutubeFLVGet::ReportLater(const TOutcome& outcome) {
    const quint64 generation = FGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation, outcome] {
            // Reports only when no Cancel or Get came in between, shown by the same generation,
            // and nothing else has ended this resolution meanwhile.
            if (generation == FGeneration && FBusy) {
                ReportBad(outcome.Searched);
            }
        },
        Qt::QueuedConnection);
}

QString TYoutubeFLVGet::TokenAddress(const QString& strToken) const {
    // With the video address ".../get_video?asv=3&video_id=", ID "abc" and token "xyz", this gives
    // ".../get_video?asv=3&video_id=abc&t=xyz". An empty token gives an empty address, so Finish
    // falls back.
    return strToken.isEmpty() ? QString()
                              : FYoutubeGetVideoURI + FYoutubeID + QLatin1String("&t=") + strToken;
}

TYoutubeFLVGet::TOutcome TYoutubeFLVGet::FromGetInfo(const QString& strPage) const {
    TNameValueList params;
    // The page's name-value pairs also serve as the searched text when there is no token.
    KrUtils::ParseLinkParams(strPage, params, true);
    return {TokenAddress(params.Value(QStringLiteral("token"))), JoinLines(params.Lines())};
}

TYoutubeFLVGet::TOutcome TYoutubeFLVGet::FromWatch(const QString& strPage) const {
    QString strGroup;
    QStringList lines;
    if (FirstGroup(FYoutubeWatchPattern, strPage, strGroup)) {
        lines = SplitLines(strGroup);
    }
    // Each step joins the lines, changes the text and splits it again, so the line breaks that one
    // step inserts become separate lines for the steps after it.
    const auto step = [&lines](auto change) {
        QString strText = JoinLines(lines);
        change(strText);
        lines = SplitLines(strText);
    };
    if (!FSplitStr.isEmpty()) {
        step([this](QString& strText) { strText.replace(FSplitStr, KLineBreak); });
    }
    // Together with the two removals below, this turns "\"t\": \"abc\"" into t=abc, which ValueOf
    // can find.
    step([](QString& strText) { strText.replace(u':', u'='); });
    step([](QString& strText) { strText.remove(u'"'); });
    step([](QString& strText) { strText.remove(u' '); });

    TOutcome outcome{QString(), JoinLines(lines)};
    QString strToken = ValueOf(lines, QStringLiteral("t"));
    // A token that does not decode gives no address, but the searched lines are still reported.
    if (FNeedURLDecode && !KrUtils::FormDecode(strToken, strToken)) {
        return outcome;
    }
    outcome.URL = TokenAddress(strToken);
    return outcome;
}

TYoutubeFLVGet::TOutcome TYoutubeFLVGet::FromWatch2(const QString& strPage) const {
    QString strGroup;
    // Without a match of the second pattern, the whole page is searched.
    QStringList lines = SplitLines(strPage);
    if (FirstGroup(FYoutubeWatchPattern2, strPage, strGroup)) {
        lines = SplitLines(strGroup);
    }
    // Puts query-style fields on lines of their own: "a=1&fmt_url_map=x" becomes "a=1" and
    // "fmt_url_map=x".
    lines = SplitLines(JoinLines(lines).replace(u'&', KLineBreak));

    TOutcome outcome{QString(), JoinLines(lines)};
    QString strTable;
    // The first key found with a value decides: its table gives the address or nothing, and the
    // encoded table is not read at all then.
    for (const QLatin1String key :
         {QLatin1String("fmt_stream_map"), QLatin1String("fmt_url_map")}) {
        const QString strValue = ValueOf(lines, key);
        if (!strValue.isEmpty()) {
            if (KrUtils::FormDecode(strValue, strTable)) {
                outcome.URL = WebAddressOnly(FromFormatTable(strTable));
            }
            return outcome;
        }
    }
    const QString strEncoded = ValueOf(lines, QStringLiteral("url_encoded_fmt_stream_map"));
    if (!strEncoded.isEmpty() && KrUtils::FormDecode(strEncoded, strTable)) {
        outcome.URL = WebAddressOnly(FromEncodedTable(strTable));
    }
    return outcome;
}

TYoutubeFLVGet::TOutcome TYoutubeFLVGet::FromWatchLink(const QString& strPage) const {
    QString strLink;
    // No match gives an empty outcome with no searched text.
    if (!FirstGroup(FYoutubeWatchPattern, strPage, strLink)) {
        return {};
    }
    // The address stands in an attribute, where "&" may be written as "&amp;".
    strLink.replace(QLatin1String("&amp;"), QLatin1String("&"));
    const QUrl watch(FYoutubeWatchURI + FYoutubeID);
    const QUrl stream = watch.resolved(QUrl(strLink));
    // Only a web address: the page must not make a task read a local file or another scheme.
    const QString strScheme = stream.scheme();
    if (strScheme != QLatin1String("http") && strScheme != QLatin1String("https")) {
        return {QString(), strLink};
    }
    // The searched text reported is the link as found on the page, after its "&amp;" was undone.
    return {stream.toString(QUrl::FullyEncoded), strLink};
}
