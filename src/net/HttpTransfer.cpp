/*
 * Runs one HTTP GET through a libcurl easy handle and hands the final answer's body to the
 * caller's handlers. Run builds the handle, sets its options and points three callbacks at a
 * TCallContext that lives for that one call. The header callback tracks each answer's status line
 * and Content-Range and can stop an https-to-http redirect. The write callback starts the body
 * once through StartBody and then passes the data on in pieces of at most ChunkSize bytes. The
 * progress callback polls the stop flag and both timers. Once curl_easy_perform returns, Run turns
 * the curl code and the context's flags into a THttpResult whose Broken flag says whether another
 * try may help.
 */
#include "net/HttpTransfer.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <mutex>

namespace {

constexpr long KMaxRedirects = 10;
// Passed as CURLOPT_BUFFERSIZE, the most libcurl reads from the socket at once.
constexpr long KReceiveBufferSize = 128 * 1024;

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init must run before any handle is made; call_once lets several worker threads
    // reach this together while the init itself runs one time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared with libcurl's callbacks during one Run.
struct TCallContext {
    CURL* Curl = nullptr;
    const std::atomic_bool* Stop = nullptr;
    const THttpTransfer::THandlers* Handlers = nullptr;
    THttpResult Head;
    bool BodyStarted = false;
    // Set when a handler or the downgrade check ends the transfer, so Run does not count the abort
    // that follows as a broken connection.
    bool Refused = false;
    // Content-Range of the answer whose headers arrive now.
    QByteArray ContentRange;
    // Status of the answer whose headers arrive now.
    int HeaderStatus = 0;
    bool KeepHttps = false;
    bool Downgraded = false;
    // Restarted by the header and write callbacks on every received byte; the progress callback
    // compares it with ReceiveTimeoutMs.
    QElapsedTimer SinceLastByte;
    int ReceiveTimeoutMs = 0;
    bool TimedOut = false;
    QElapsedTimer SinceStart;
    int TotalTimeoutMs = 0;
    bool PastDeadline = false;

    // Runs when the first body byte arrives, after any redirects, so the status and length read
    // from libcurl belong to the final answer; libcurl reports -1 as the length when none is
    // known.
    bool StartBody() {
        BodyStarted = true;
        curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Head.Status);
        curl_off_t length = -1;
        curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        Head.ContentLength = length;
        Head.ContentRange = ContentRange;
        if (Handlers->BodyStart && !Handlers->BodyStart(Head)) {
            Refused = true;
            return false;
        }
        return true;
    }
};

size_t WriteCallback(char* data, size_t size, size_t count, void* userData) {
    auto* ctx = static_cast<TCallContext*>(userData);
    const size_t total = size * count;
    ctx->SinceLastByte.restart();
    // A count other than total makes libcurl end the transfer with a write error.
    if (ctx->Stop->load() || (!ctx->BodyStarted && !ctx->StartBody())) {
        return 0;
    }
    for (size_t done = 0; done < total;) {
        // The data is handed on in ChunkSize pieces: 40000 bytes become 16384, 16384 and 7232.
        const size_t piece = std::min<size_t>(total - done, THttpTransfer::ChunkSize);
        if (ctx->Stop->load() || (ctx->Handlers->Chunk && !ctx->Handlers->Chunk(QByteArrayView(
                                                              data + done, qsizetype(piece))))) {
            ctx->Refused = true;
            return 0;
        }
        done += piece;
    }
    return total;
}

// libcurl calls this now and then, also while nothing arrives; a nonzero return ends the transfer.
int ProgressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<TCallContext*>(userData);
    if (ctx->Stop->load()) {
        return 1;
    }
    if (ctx->SinceLastByte.elapsed() > ctx->ReceiveTimeoutMs) {
        ctx->TimedOut = true;
        return 1;
    }
    // The total deadline applies only when positive; the receive timer is checked first, so a
    // stalled fetch is logged as nothing received.
    if (ctx->TotalTimeoutMs > 0 && ctx->SinceStart.elapsed() > ctx->TotalTimeoutMs) {
        ctx->PastDeadline = true;
        return 1;
    }
    return 0;
}

// lowerPrefix must already be in lower case; only text's prefix is lowered before comparing.
bool StartsWithCi(const QByteArray& text, const QByteArray& lowerPrefix) {
    return text.size() >= lowerPrefix.size() &&
           text.first(lowerPrefix.size()).toLower() == lowerPrefix;
}

// Whether a redirect of the answer now arriving leads from https to plain http. Relative and
// scheme-relative locations keep the scheme, so only an absolute "http:" one does.
bool IsDowngrade(CURL* curl, int iStatus, const QByteArray& location) {
    // Only a 3xx answer is followed to its Location.
    if (iStatus < 300 || iStatus > 399 || !StartsWithCi(location, "http:")) {
        return false;
    }
    char* current = nullptr;
    // The effective URL is the address of the answer now redirecting, not the one first asked for.
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &current);
    return current != nullptr && StartsWithCi(QByteArray(current), "https:");
}

// Any received byte, header or body, shows the peer is alive. Each answer of a redirect chain
// begins with its status line, which forgets the Content-Range of the one before.
size_t HeaderCallback(char* data, size_t size, size_t count, void* userData) {
    auto* ctx = static_cast<TCallContext*>(userData);
    ctx->SinceLastByte.restart();
    // No copy is made, so the line is valid only during this call.
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size * count));
    static const QByteArray kRange = QByteArrayLiteral("content-range:");
    static const QByteArray kLocation = QByteArrayLiteral("location:");
    if (line.startsWith("HTTP/")) {
        ctx->ContentRange.clear();
        const qsizetype space = line.indexOf(' ');
        // For "HTTP/1.1 302 Found" the first space is at 8, and the three characters after it give
        // 302.
        ctx->HeaderStatus =
            space < 0 ? 0
                      : line.sliced(space + 1, qMin<qsizetype>(3, line.size() - space - 1)).toInt();
    } else if (line.size() > kRange.size() && StartsWithCi(line, kRange)) {
        ctx->ContentRange = line.sliced(kRange.size()).trimmed();
    } else if (ctx->KeepHttps && StartsWithCi(line, kLocation) &&
               IsDowngrade(ctx->Curl, ctx->HeaderStatus, line.sliced(kLocation.size()).trimmed())) {
        // Ended before the plain request is sent.
        ctx->Downgraded = true;
        ctx->Refused = true;
        // Returning 0 ends the transfer here, before libcurl follows the Location.
        return 0;
    }
    return size * count;
}

// Frees the header list and the handle on every return from Run.
class TCurlHandle {
public:
    TCurlHandle() : FCurl(curl_easy_init()) {}
    ~TCurlHandle() {
        if (FHeaders) {
            curl_slist_free_all(FHeaders);
        }
        if (FCurl) {
            curl_easy_cleanup(FCurl);
        }
    }
    TCurlHandle(const TCurlHandle&) = delete;
    TCurlHandle& operator=(const TCurlHandle&) = delete;

    CURL* Get() const { return FCurl; }
    void AddHeader(const QString& strHeader) {
        // libcurl copies the string into the list, so the temporary UTF-8 buffer may go away
        // afterwards.
        FHeaders = curl_slist_append(FHeaders, strHeader.toUtf8().constData());
    }
    curl_slist* Headers() const { return FHeaders; }

private:
    CURL* FCurl;
    curl_slist* FHeaders = nullptr;
};

}  // namespace

void THttpTransfer::SplitAddress(const QString& strURL, QString& strHost, QString& strPath) {
    QString strRest = strURL;
    if (strRest.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        strRest.remove(0, 7);
    } else if (strRest.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        strRest.remove(0, 8);
    }
    const qsizetype slash = strRest.indexOf(u'/');
    strHost = slash < 0 ? strRest : strRest.first(slash);
    strPath = slash < 0 ? QString() : strRest.sliced(slash);
}

QString THttpTransfer::NormalizedURL(const QString& strURL) {
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (strURL.startsWith(scheme, Qt::CaseInsensitive)) {
            return scheme + strURL.sliced(scheme.size());
        }
    }
    return QLatin1String("http://") + strURL;
}

THttpResult THttpTransfer::Run(const THttpRequest& request, const std::atomic_bool& stop,
                               const THandlers& handlers) {
    const auto log = [&](const QString& strLine) {
        if (handlers.Log) {
            handlers.Log(strLine);
        }
    };
    QString strHost;
    QString strPath;
    SplitAddress(request.URL, strHost, strPath);
    log(QLatin1String("ParseURL: ") + request.URL);
    log(QLatin1String("ParseURL: ") + strHost);
    log(QLatin1String("ParseURL: ") + strPath);

    TCallContext ctx;
    ctx.Stop = &stop;
    ctx.Handlers = &handlers;
    ctx.ReceiveTimeoutMs = request.ReceiveTimeoutMs;
    ctx.TotalTimeoutMs = request.TotalTimeoutMs;
    ctx.KeepHttps = request.KeepHttps;
    // A stop already set returns the default head: not complete and not broken, so no retry
    // follows.
    if (stop.load()) {
        return ctx.Head;
    }

    GlobalInit();
    TCurlHandle handle;
    CURL* curl = handle.Get();
    if (!curl) {
        return ctx.Head;
    }
    ctx.Curl = curl;
    log(QStringLiteral("GET"));

    const QString strURL = NormalizedURL(request.URL);
    const bool bHttps = strURL.startsWith(QLatin1String("https://"));
    const QByteArray url = strURL.toUtf8();
    const QByteArray agent = request.Agent.toUtf8();
    const QByteArray referer = request.Referer.toUtf8();
    const QByteArray userName = request.UserName.toUtf8();
    const QByteArray password = request.Password.toUtf8();
    const QByteArray caFile = request.CAFile.toUtf8();

    // A bare "Accept:" makes libcurl send no Accept header at all.
    handle.AddHeader(QLatin1String("Accept:") +
                     (request.AcceptTypes.isEmpty() ? QString() : u' ' + request.AcceptTypes));
    // Without the cache, plain HTTP always asks for revalidation; HTTPS only when ReloadHttps is
    // set.
    if (!request.UseCache && (!bHttps || request.ReloadHttps)) {
        handle.AddHeader(QStringLiteral("Pragma: no-cache"));
        handle.AddHeader(QStringLiteral("Cache-Control: no-cache"));
    }

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Once secure, a fetch that must stay so may only be redirected to https; the header check
    // also catches a chain that turns secure on the way.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     bHttps && request.KeepHttps ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.Headers());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, KMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Large socket reads keep system calls few; the body is still handed on in chunks.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(KReceiveBufferSize));
    if (!agent.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    }
    if (!referer.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_REFERER, referer.constData());
    }
    if (!userName.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // RangeFrom 1000 gives "1000-", which libcurl sends as "Range: bytes=1000-".
    const QByteArray range = QByteArray::number(request.RangeFrom) + '-';
    if (request.RangeFrom > 0) {
        curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ctx);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
    // Without this, libcurl never calls the progress callback, and neither the stop flag nor the
    // timers would be checked.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    ctx.SinceLastByte.start();
    // Both timers start just before the transfer, so connecting counts toward the receive limit
    // and the deadline.
    ctx.SinceStart.start();
    const CURLcode code = curl_easy_perform(curl);
    // An empty body calls no write callback, so the head is delivered here; a refusal returns a
    // result that is neither complete nor broken.
    if (code == CURLE_OK && !ctx.BodyStarted && !ctx.StartBody()) {
        return ctx.Head;
    }
    if (code != CURLE_OK) {
        // Read again because StartBody may never have run on this path.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &ctx.Head.Status);
        // The deadline is this side's decision, as a refusal is: nothing to try again at once.
        ctx.Head.Broken = !ctx.Refused && !stop.load() && !ctx.PastDeadline &&
                          (ctx.TimedOut || code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR ||
                           code == CURLE_COULDNT_CONNECT || code == CURLE_GOT_NOTHING ||
                           code == CURLE_OPERATION_TIMEDOUT || code == CURLE_SEND_ERROR);
        log(QLatin1String("Transfer failed (HTTP ") + QString::number(ctx.Head.Status) +
            QLatin1String("): ") +
            (ctx.TimedOut       ? QStringLiteral("nothing received in time")
             : ctx.PastDeadline ? QStringLiteral("not complete in time")
             : ctx.Downgraded   ? QStringLiteral("redirect from https to http refused")
                                : QString::fromUtf8(curl_easy_strerror(code))));
        return ctx.Head;
    }
    // A stop set after the last byte still leaves the result incomplete.
    ctx.Head.Complete = !stop.load();
    return ctx.Head;
}
