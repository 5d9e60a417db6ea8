/*
 * Fetches one picture over http or https through THttpTransfer, either on the calling thread
 * (Fetch) or on a detached thread (Start). A detached thread posts its result to the application
 * object's event queue. Each Start gets its own shared atomic flag, and that flag is the only link
 * between the object and its worker: Abort sets the flag and drops the object's share, while the
 * worker's copy keeps the flag alive. A result is accepted by its status, size and leading bytes;
 * the declared content type plays no part.
 */
#include "net/PictureFetch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <thread>

#include "net/HttpTransfer.h"

namespace {

constexpr int kConnectTimeoutMs = 10000;
constexpr int kReceiveTimeoutMs = 15000;
// A picture is small: one that is not here in this time is given up, however steadily it
// trickles.
constexpr int kDeadlineMs = 30000;

}  // namespace

TPictureFetch::TPictureFetch(QObject* parent) : QObject(parent) {}

TPictureFetch::~TPictureFetch() {
    Abort();
}

// The JPEG start-of-image marker and the eight-byte PNG signature.
QString TPictureFetch::PictureMime(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("image/jpeg");
    }
    if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        return QStringLiteral("image/png");
    }
    return QString();
}

QByteArray TPictureFetch::Fetch(const QString& strURL, const std::atomic_bool& stop,
                                int iDeadlineMs) {
    const QUrl url(strURL);
    const QString strScheme = url.scheme().toLower();
    // Unusable addresses are refused before any connection is made.
    if (!url.isValid() || url.host().isEmpty() || (strScheme != u"http" && strScheme != u"https")) {
        return QByteArray();
    }
    THttpRequest request;
    request.URL = strURL;
    request.AcceptTypes = QStringLiteral("image/jpeg, image/png");
    request.FailOnHttpError = true;
    request.ConnectTimeoutMs = kConnectTimeoutMs;
    request.ReceiveTimeoutMs = kReceiveTimeoutMs;
    request.TotalTimeoutMs = iDeadlineMs > 0 ? iDeadlineMs : kDeadlineMs;
    QByteArray picture;
    bool bTooLarge = false;
    THttpTransfer::THandlers handlers;
    // The transfer is refused before any body byte when the status is not 200 or when the declared
    // length already exceeds KMaxBytes.
    handlers.BodyStart = [&bTooLarge](const THttpResult& head) {
        bTooLarge = head.ContentLength > KMaxBytes;
        return head.Status == 200 && !bTooLarge;
    };
    handlers.Chunk = [&picture, &bTooLarge](QByteArrayView chunk) {
        // The running total is checked before appending: exactly 2 MiB passes, and one byte more
        // stops the transfer.
        if (picture.size() + chunk.size() > KMaxBytes) {
            bTooLarge = true;
            return false;
        }
        picture.append(chunk);
        return true;
    };
    const THttpResult result = THttpTransfer::Run(request, stop, handlers);
    if (!result.Complete || bTooLarge || result.Status != 200 || PictureMime(picture).isEmpty()) {
        return QByteArray();
    }
    return picture;
}

void TPictureFetch::Start(const QString& strURL) {
    Abort();
    // A fresh flag for each start, so a worker abandoned by Abort keeps seeing its own flag set.
    auto stop = std::make_shared<std::atomic_bool>(false);
    FStop = stop;
    QPointer<TPictureFetch> self(this);
    // The worker owns its copies; the report is delivered on the main thread, and only while
    // this fetch is still the one asked for.
    std::thread([strURL, stop, self] {
        const QByteArray picture = Fetch(strURL, *stop);
        QCoreApplication* app = QCoreApplication::instance();
        if (*stop || app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [strURL, stop, self, picture] {
                // Checked again on the main thread. Abort may have run after the report was
                // posted, or the object may be gone, in which case the QPointer is null.
                if (self && !*stop) {
                    emit self->OnPicture(strURL, picture);
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void TPictureFetch::Abort() {
    if (FStop) {
        FStop->store(true);
        FStop.reset();
    }
}
