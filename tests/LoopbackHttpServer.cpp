/*
 * Serves scripted HTTP or HTTPS answers on a loopback port for tests, including faults that real
 * servers show only rarely. The test sets routes while the server's worker threads read them, all
 * under one mutex that also guards the request log and the per-route counts. Each request is
 * logged, matched to a route, then answered from a fixed body or a repeating byte pattern, either
 * whole or through a content provider that cuts, resets, stalls or trickles the body. A second
 * mutex and condition variable let stalls and pauses wait until ReleaseStalls or the destructor
 * wakes them.
 */
#include "LoopbackHttpServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QMutex>
#include <QMutexLocker>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int KPatternPeriod = 251;  // prime, so a chunk landing at a wrong offset shows
// Generated bodies are written at most this many bytes per provider call; the library calls again
// from the new offset.
constexpr size_t KBlockSize = 64 * 1024;

// Returns the IPv4 port of a socket's own end, or of its peer when bPeer is set; -1 when the
// descriptor is no socket, is not connected (for the peer) or is not IPv4.
int LocalPort(int fd, bool bPeer) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int result = bPeer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                             : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (result != 0 || address.ss_family != AF_INET) {
        return -1;
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// Resets the server side of the connection that serves the request: disconnecting a connected
// TCP socket makes the kernel send RST at once, and the library's later close is harmless.
void ResetConnection(const httplib::Request& req) {
    // Scans every descriptor number from 3 up to 65535 and resets the first socket whose two ports
    // equal the request's; with no match nothing happens.
    for (int fd = 3; fd < 65536; ++fd) {
        if (LocalPort(fd, false) == req.local_port && LocalPort(fd, true) == req.remote_port) {
            sockaddr address{};
            address.sa_family = AF_UNSPEC;
            connect(fd, &address, sizeof(address));
            return;
        }
    }
}

// The library listens with a backlog of 5, so a burst of simultaneous connections would see
// some of its attempts dropped and retried a second later. Listening again widens the queue.
void WidenBacklog(int iPort) {
    // The listening socket is told apart from accepted connections by having the port but no peer.
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_storage peer{};
        socklen_t length = sizeof(peer);
        if (LocalPort(fd, false) == iPort &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
            listen(fd, SOMAXCONN);
            return;
        }
    }
}

// Holds one period more than a block, so a write of up to KBlockSize bytes may start anywhere in
// the first period. Because the pattern repeats every 251 bytes, block[offset % 251 + k] equals
// GeneratedByte(offset + k); for offset 300 the write starts at index 49.
const std::string& PatternBlock() {
    static const std::string block = [] {
        std::string bytes(KBlockSize + KPatternPeriod, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = TLoopbackHttpServer::GeneratedByte(qint64(i));
        }
        return bytes;
    }();
    return block;
}

}  // namespace

// State shared between the test's thread and the server's threads. Lock guards Routes, Served and
// Requests; StallLock guards StallGeneration and Stopping.
struct TLoopbackHttpServer::TImpl {
    std::unique_ptr<httplib::Server> Server;
    std::thread Thread;
    // Stays 0 when binding failed or the TLS server could not be built; IsRunning reads that.
    int Port = 0;
    bool Https = false;

    mutable QMutex Lock;
    QMap<QByteArray, TRoute> Routes;
    // Requests served per route, to tell the first ones that meet a fault.
    QMap<QByteArray, int> Served;
    QList<TRecordedRequest> Requests;

    std::mutex StallLock;
    std::condition_variable StallWake;
    // Raised by each ReleaseStalls, so a stall wakes only for releases made after it began
    // waiting.
    quint64 StallGeneration = 0;
    bool Stopping = false;

    void Start();
    void Handle(const httplib::Request& req, httplib::Response& res);
    // The route that answers a target, and how many requests it served before this one.
    bool FindRoute(const std::string& target, TRoute& route, int& iServedBefore);
    // Waits until stalls are released or the server stops, or the time passed; true when the
    // answer should go on.
    bool WaitStall();
    bool Sleep(int iMs);
};

void TLoopbackHttpServer::TImpl::Start() {
    // Allows up to 32 answers at once, so stalled or trickling answers do not block other
    // requests.
    Server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Each connection serves a single request and is then closed, with a keep-alive wait of 1
    // second.
    Server->set_keep_alive_max_count(1);
    Server->set_keep_alive_timeout(1);
    Server->Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    // Yields the chosen port, or a value of 0 or below when binding failed, which leaves the
    // server not running.
    Port = Server->bind_to_any_port("127.0.0.1");
    if (Port <= 0) {
        Port = 0;
        return;
    }
    WidenBacklog(Port);
    Thread = std::thread([this] { Server->listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the loop would never end.
    while (!Server->is_running()) {
        std::this_thread::yield();
    }
}

// Tries the whole target first, then the part before '?'; for "/search?q=night" with no exact
// route, the "/search" route answers. The count is kept under the matched key and taken before
// this request is added, so the first request sees 0.
bool TLoopbackHttpServer::TImpl::FindRoute(const std::string& target, TRoute& route,
                                           int& iServedBefore) {
    QMutexLocker locker(&Lock);
    const QByteArray whole = QByteArray::fromStdString(target);
    auto it = Routes.constFind(whole);
    if (it == Routes.constEnd()) {
        const qsizetype query = whole.indexOf('?');
        it = Routes.constFind(query < 0 ? whole : whole.first(query));
    }
    if (it == Routes.constEnd()) {
        return false;
    }
    route = it.value();
    // Counts survive SetRoute on the same path, so replacing a route does not restart its fault
    // count.
    iServedBefore = Served[it.key()]++;
    return true;
}

bool TLoopbackHttpServer::TImpl::WaitStall() {
    std::unique_lock<std::mutex> locker(StallLock);
    // Only a release made after this point ends the wait; a release made earlier has already moved
    // the generation on.
    const quint64 generation = StallGeneration;
    StallWake.wait(locker,
                   [this, generation] { return StallGeneration != generation || Stopping; });
    return !Stopping;
}

// Returns false as soon as Stopping is set, whether it was set already or while waiting, and true
// when the full time passed.
bool TLoopbackHttpServer::TImpl::Sleep(int iMs) {
    std::unique_lock<std::mutex> locker(StallLock);
    return !StallWake.wait_for(locker, std::chrono::milliseconds(iMs), [this] { return Stopping; });
}

void TLoopbackHttpServer::TImpl::Handle(const httplib::Request& req, httplib::Response& res) {
    {
        // Every request is logged before routing, so a request that gets 404 still shows in
        // Requests and RequestCount. Header names are lowercased.
        TRecordedRequest record;
        record.Target = QByteArray::fromStdString(req.target);
        record.Version = QByteArray::fromStdString(req.version);
        for (const auto& [name, value] : req.headers) {
            record.Headers.insert(QByteArray::fromStdString(name).toLower(),
                                  QByteArray::fromStdString(value));
        }
        QMutexLocker locker(&Lock);
        Requests.append(record);
    }
    TRoute route;
    int iServedBefore = 0;
    if (!FindRoute(req.target, route, iServedBefore)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    // A count of N keeps the fault for the first N requests only: with 1, the first request is
    // faulted and the second is served plain. A negative count keeps the fault on every request.
    if (route.FaultRequests >= 0 && iServedBefore >= route.FaultRequests) {
        route.Fault = EFault::KNone;
    }
    // Only a 200 route with exactly one range counts as ranged; a request with several ranges is
    // answered whole.
    const bool bRanged = route.Status == 200 && req.ranges.size() == 1;
    if (!bRanged || route.RangeAnswer != ERangeAnswer::KHonour) {
        // The library would answer a range itself, even of an error page; these answers are
        // whole. The request object is the library's own, not a constant.
        const_cast<httplib::Request&>(req).ranges.clear();
    }
    // Left unset, the library answers a range with 206 and the part; a status set here would
    // go out with the part all the same.
    if (!bRanged || route.RangeAnswer != ERangeAnswer::KHonour) {
        res.status = route.Status;
    }
    if (!route.Location.isEmpty()) {
        res.set_header("Location", route.Location.toStdString());
    }
    for (const auto& [name, value] : std::as_const(route.Headers)) {
        res.set_header(name.toStdString(), value.toStdString());
    }
    if (route.Fault == EFault::KHugeHeader) {
        res.set_header("X-Huge", std::string(size_t(route.HugeHeaderBytes), 'h'));
    }

    // A non-negative GeneratedSize switches the body to the byte pattern and ignores Body.
    const bool bGenerated = route.GeneratedSize >= 0;
    const size_t size = bGenerated ? size_t(route.GeneratedSize) : size_t(route.Body.size());
    // The body is shared with the providers, which may run after this handler returns.
    const auto body = std::make_shared<QByteArray>(route.Body);
    // Writes up to iMax bytes of the body at an offset; false when the client went away.
    const auto write = [body, bGenerated](size_t offset, size_t iMax, httplib::DataSink& sink) {
        if (bGenerated) {
            const size_t n = std::min(iMax, KBlockSize);
            return sink.write(PatternBlock().data() + offset % KPatternPeriod, n);
        }
        // Relies on the library passing a length that stays within the body.
        return sink.write(body->constData() + offset, iMax);
    };
    const std::string contentType = route.ContentType.toStdString();

    // Answers a range with a part that starts 1000 bytes past the one asked for. For size 10000
    // and "bytes=2000-", first is 3000, Content-Range reads "bytes 3000-9999/10000" and 7000 bytes
    // follow. A negative range start is taken as 0, and first never passes size. The ranges were
    // cleared above, so the library does not slice this part again.
    if (bRanged && route.RangeAnswer == ERangeAnswer::KOtherPart) {
        const size_t first =
            std::min(size, size_t(std::max<ssize_t>(req.ranges[0].first, 0)) + 1000);
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + '-' +
                                            std::to_string(size - 1) + '/' + std::to_string(size));
        res.set_content_provider(
            size - first, contentType,
            [write, first](size_t offset, size_t length, httplib::DataSink& sink) {
                return write(first + offset, length, sink);
            });
        return;
    }

    switch (route.Fault) {
        case EFault::KNone:
        case EFault::KHugeHeader:
            if (bGenerated) {
                res.set_content_provider(
                    size, contentType,
                    [write](size_t offset, size_t length, httplib::DataSink& sink) {
                        return write(offset, length, sink);
                    });
            } else {
                res.set_content(route.Body.toStdString(), contentType);
            }
            return;
        // The answer announces no length, so the client can tell its end only when done() is
        // signalled after size bytes.
        case EFault::KNoContentLength:
            res.set_content_provider(
                contentType, [write, size](size_t offset, httplib::DataSink& sink) {
                    if (offset >= size) {
                        sink.done();
                        return true;
                    }
                    return write(offset, std::min(size - offset, KBlockSize), sink);
                });
            return;
        case EFault::KCutOff:
        case EFault::KReset:
        case EFault::KStall: {
            // The cut defaults to half the body; with size 10000 and CutAfter -1, 5000 bytes go
            // out while the full length is announced.
            const size_t cut =
                route.CutAfter < 0 ? size / 2 : std::min(size, size_t(route.CutAfter));
            const EFault fault = route.Fault;
            const int iPause = route.PauseBeforeCutMs;
            res.set_content_provider(
                size, contentType,
                [this, write, cut, fault, iPause, &req](size_t offset, size_t,
                                                        httplib::DataSink& sink) {
                    if (offset < cut) {
                        const size_t length = std::min(cut - offset, KBlockSize);
                        // The pause comes just before the last piece ahead of the cut, and never
                        // when that piece starts at offset 0. With cut 100000, the piece at 65536
                        // of 34464 bytes ends at the cut, so the pause falls before it. A stop
                        // during the pause ends the answer at once.
                        if (iPause > 0 && offset > 0 && offset + length == cut && !Sleep(iPause)) {
                            return false;
                        }
                        return write(offset, length, sink);
                    }
                    // At the cut, KReset sends RST, KStall holds until a release or a stop, and
                    // KCutOff simply ends; each returns false so the library drops the connection.
                    if (fault == EFault::KReset) {
                        ResetConnection(req);
                    } else if (fault == EFault::KStall) {
                        WaitStall();
                    }
                    return false;
                });
            return;
        }
        case EFault::KSlowTrickle: {
            // A piece smaller than one byte is raised to one. With 10 bytes per piece and a
            // 25-byte body, pieces of 10, 10 and 5 go out, with a delay before the second and
            // before the third.
            const size_t piece = size_t(std::max(route.TrickleBytes, 1));
            const int iDelay = route.TrickleDelayMs;
            res.set_content_provider(size, contentType,
                                     [this, write, piece, iDelay](size_t offset, size_t length,
                                                                  httplib::DataSink& sink) {
                                         if (offset > 0 && !Sleep(iDelay)) {
                                             return false;
                                         }
                                         return write(offset, std::min(length, piece), sink);
                                     });
            return;
        }
    }
}

TLoopbackHttpServer::TLoopbackHttpServer() : FImpl(std::make_unique<TImpl>()) {
    FImpl->Server = std::make_unique<httplib::Server>();
    FImpl->Start();
}

TLoopbackHttpServer::TLoopbackHttpServer(const QString& strCertFile, const QString& strKeyFile)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->Https = true;
    FImpl->Server = std::make_unique<httplib::SSLServer>(strCertFile.toLocal8Bit().constData(),
                                                         strKeyFile.toLocal8Bit().constData());
    // An invalid certificate or key leaves the server unstarted with Port 0.
    if (FImpl->Server->is_valid()) {
        FImpl->Start();
    }
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    {
        // Stopping is set and every waiter is woken before the server stops, so no handler stays
        // blocked in a stall or a pause while the server shuts down.
        std::lock_guard<std::mutex> locker(FImpl->StallLock);
        FImpl->Stopping = true;
    }
    FImpl->StallWake.notify_all();
    // A server that never started has no thread to stop.
    if (FImpl->Thread.joinable()) {
        FImpl->Server->stop();
        FImpl->Thread.join();
    }
}

bool TLoopbackHttpServer::IsRunning() const {
    return FImpl->Port > 0;
}

int TLoopbackHttpServer::Port() const {
    return FImpl->Port;
}

QString TLoopbackHttpServer::BaseURL() const {
    // Always a loopback address; when the server is not running the port reads 0.
    return (FImpl->Https ? QStringLiteral("https://127.0.0.1:")
                         : QStringLiteral("http://127.0.0.1:")) +
           QString::number(FImpl->Port);
}

QString TLoopbackHttpServer::URL(const QString& strPath) const {
    return BaseURL() + strPath;
}

void TLoopbackHttpServer::SetRoute(const QString& strPath, const TRoute& route) {
    QMutexLocker locker(&FImpl->Lock);
    // The key must equal a request target, or its part before '?', exactly; an existing route for
    // the path is replaced.
    FImpl->Routes.insert(strPath.toUtf8(), route);
}

void TLoopbackHttpServer::SetPage(const QString& strPath, const QByteArray& body, int iStatus,
                                  const QByteArray& contentType) {
    TRoute route;
    route.Body = body;
    route.Status = iStatus;
    route.ContentType = contentType;
    SetRoute(strPath, route);
}

void TLoopbackHttpServer::SetGenerated(const QString& strPath, qint64 iSize) {
    TRoute route;
    route.ContentType = "application/octet-stream";
    route.GeneratedSize = iSize;
    SetRoute(strPath, route);
}

void TLoopbackHttpServer::SetRedirect(const QString& strPath, const QString& strLocation,
                                      int iStatus) {
    TRoute route;
    route.Status = iStatus;
    route.Location = strLocation.toUtf8();
    route.Body = "moved";
    SetRoute(strPath, route);
}

void TLoopbackHttpServer::SetFault(const QString& strPath, const QByteArray& body, EFault fault) {
    TRoute route;
    route.Body = body;
    route.Fault = fault;
    SetRoute(strPath, route);
}

void TLoopbackHttpServer::RemoveRoute(const QString& strPath) {
    QMutexLocker locker(&FImpl->Lock);
    FImpl->Routes.remove(strPath.toUtf8());
}

// Characters run over 64 values from '0'. Offset 300 gives 300 % 251 = 49 and '0' + 49, which is
// 'a'; offset 251 gives '0' again.
char TLoopbackHttpServer::GeneratedByte(qint64 iOffset) {
    return char('0' + iOffset % KPatternPeriod % 64);
}

// Yields the bytes a generated route sends from iOffset on, for comparing with what a client
// stored.
QByteArray TLoopbackHttpServer::GeneratedBytes(qint64 iOffset, qint64 iSize) {
    QByteArray bytes(iSize, Qt::Uninitialized);
    for (qint64 i = 0; i < iSize; ++i) {
        bytes[i] = GeneratedByte(iOffset + i);
    }
    return bytes;
}

QList<TLoopbackHttpServer::TRecordedRequest> TLoopbackHttpServer::Requests() const {
    QMutexLocker locker(&FImpl->Lock);
    return FImpl->Requests;
}

// Compares whole targets, query included, so "/search" does not count "/search?q=x".
int TLoopbackHttpServer::RequestCount(const QString& strTarget) const {
    const QByteArray target = strTarget.toUtf8();
    QMutexLocker locker(&FImpl->Lock);
    int iCount = 0;
    for (const TRecordedRequest& request : std::as_const(FImpl->Requests)) {
        iCount += request.Target == target;
    }
    return iCount;
}

void TLoopbackHttpServer::ReleaseStalls() {
    {
        std::lock_guard<std::mutex> locker(FImpl->StallLock);
        ++FImpl->StallGeneration;
    }
    FImpl->StallWake.notify_all();
}
