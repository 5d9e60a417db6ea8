/*
 * Base of the transfer workers: run calls the subclass's Work on the worker thread, and progress
 * crosses to the main thread through two counts copied under a mutex and a custom posted event.
 * ReportProgress publishes the counts and posts at most one pending notification. event and
 * DeliverAndHold deliver them on the main thread and throttle further posts with a single-shot
 * timer. When the thread finishes, HandleFinished delivers the last counts, calls the done handler
 * once and schedules deletion. Detach raises the stop flag and drops the handlers.
 */
#include "net/TransferThread.h"

#include <QCoreApplication>
#include <QTimer>

#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "net/NetSettingKeys.h"

namespace {
// Counts workers that were constructed and not yet destroyed, across all instances.
std::atomic_int GLiveCount = 0;

QEvent::Type ProgressEventType() {
    // Registered once on first use, so every worker posts and recognizes the same event type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}
}  // namespace

TTransferThread::TTransferThread(const THttpRequest& request) : FRequest(request) {
    ++GLiveCount;
    connect(this, &QThread::finished, this, &TTransferThread::HandleFinished);
}

TTransferThread::~TTransferThread() {
    --GLiveCount;
}

int TTransferThread::LiveCount() {
    return GLiveCount.load();
}

qint64 TTransferThread::TextSizeLimit() {
    constexpr qint64 KDefaultMiB = 16;
    const qint64 iMiB = GlobalSettings()->GetSettingInteger(NetSettingKeys::MaxTextMiB);
    // A setting of 0 or less gives 16 MiB, that is 16777216 bytes.
    return (iMiB > 0 ? iMiB : KDefaultMiB) * 1024 * 1024;
}

int TTransferThread::TextDeadlineMs() {
    constexpr int KDefaultSeconds = 120;
    const int iSeconds = GlobalSettings()->GetSettingInteger(NetSettingKeys::TextDeadlineSeconds);
    // Capped at one day: 100000 seconds gives 86400000 ms, and 0 or a negative value gives 120000
    // ms.
    return (iSeconds > 0 ? qMin(iSeconds, 24 * 3600) : KDefaultSeconds) * 1000;
}

void TTransferThread::StartWork() {
    start();
}

void TTransferThread::Detach() {
    FStop = true;
    FChunkHandler = nullptr;
    FDoneHandler = nullptr;
    // Only the log signal's connections are cut; the finished connection stays, so HandleFinished
    // still deletes the object.
    disconnect(this, &TTransferThread::OnLog, nullptr, nullptr);
}

void TTransferThread::run() {
    try {
        // A Work that returned true still fails when a stop was requested in the meantime.
        FResult = Work() && !FStop.load();
    } catch (...) {
        // Nothing escapes a worker; the transfer simply failed.
        FResult = false;
    }
}

void TTransferThread::HandleFinished() {
    // Blocks until run has fully returned, so FResult and the published counts are final before
    // they are read here.
    wait();
    // The worker has ended, so the published counts are final; they go out before the end.
    DeliverProgress();
    if (FDoneHandler) {
        // Moved out and cleared before the call, so the handler runs once and cannot be reached
        // again from within it.
        const TDoneHandler handler = std::move(FDoneHandler);
        FDoneHandler = nullptr;
        FChunkHandler = nullptr;
        handler(this);
    }
    // The worker frees itself after delivery whether or not a done handler was set.
    deleteLater();
}

bool TTransferThread::ReportProgress() {
    if (FStop.load()) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> locker(FProgressLock);
        FPublishedTotal = FFileSize;
        FPublishedReaded = FBytesReaded;
    }
    // Skips the post while one is pending or when less than 50 ms have passed since the last one.
    // The counts copied above still reach the owner through the pending delivery or the hold
    // timer.
    if (!FNotifyPending.load(std::memory_order_acquire) &&
        (!FSinceNotify.isValid() || FSinceNotify.elapsed() >= KProgressIntervalMs)) {
        FSinceNotify.start();
        FNotifyPending.store(true, std::memory_order_release);
        // This object lives on the main thread, so the event is handled there.
        QCoreApplication::postEvent(this, new QEvent(ProgressEventType()));
    }
    return true;
}

bool TTransferThread::DeliverProgress() {
    qint64 iTotal = 0;
    qint64 iReaded = 0;
    {
        const std::lock_guard<std::mutex> locker(FProgressLock);
        iTotal = FPublishedTotal;
        iReaded = FPublishedReaded;
    }
    // A transfer that starts over holds its count until it passes what was shown.
    if (FStop.load() || !FChunkHandler || iReaded <= FDeliveredReaded) {
        return false;
    }
    FDeliveredReaded = iReaded;
    FChunkHandler(iTotal, iReaded);
    return true;
}

bool TTransferThread::event(QEvent* e) {
    if (e->type() != ProgressEventType()) {
        return QThread::event(e);
    }
    DeliverAndHold();
    return true;
}

void TTransferThread::DeliverAndHold() {
    // Cleared first: a report made while this runs posts the next notification.
    FNotifyPending.store(false, std::memory_order_release);
    if (!DeliverProgress()) {
        return;
    }
    // The worker posts nothing more for one interval; what it publishes meanwhile is delivered
    // at its end, so a transfer that stalls right after a burst still shows where it stopped.
    FNotifyPending.store(true, std::memory_order_release);
    // Bound to this object, so the timer does not fire after the worker has been deleted.
    QTimer::singleShot(KProgressIntervalMs, this, &TTransferThread::DeliverAndHold);
}

void TTransferThread::Log(const QString& strLine) {
    TKrLog::Write(strLine, KNetLogTag);
    if (!FStop.load()) {
        emit OnLog(strLine);
    }
}

THttpTransfer::THandlers TTransferThread::LogHandlers() {
    THttpTransfer::THandlers handlers;
    handlers.Log = [this](const QString& strLine) { Log(strLine); };
    return handlers;
}

bool TTransferThread::FetchText(THttpCharset charset, QString& strText) {
    QByteArray body;
    const qint64 iLimit = FRequest.MaxTextBytes;
    const auto tooLarge = [&] {
        FTooLarge = true;
        Log(QStringLiteral("The answer is larger than %1 bytes; it is not read.").arg(iLimit));
        return false;
    };
    THttpTransfer::THandlers handlers = LogHandlers();
    handlers.BodyStart = [&](const THttpResult& head) {
        Log(QStringLiteral("=======HttpQueryInfo begin========"));
        Log(head.ContentLength >= 0 ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
        Log(QStringLiteral("=======HttpQueryInfo end========"));
        if (head.ContentLength < 0 && FRequest.BinaryData) {
            return false;
        }
        // A declared length above the limit is refused before any byte is read. Without a declared
        // length, the limit is checked chunk by chunk below.
        if (iLimit > 0 && head.ContentLength > iLimit) {
            return tooLarge();
        }
        FFileSize = qMax<qint64>(head.ContentLength, 0);
        return true;
    };
    handlers.Chunk = [&](QByteArrayView chunk) {
        if (iLimit > 0 && body.size() + chunk.size() > iLimit) {
            return tooLarge();
        }
        body.append(chunk);
        FBytesReaded += chunk.size();
        return ReportProgress();
    };
    const THttpResult result = THttpTransfer::Run(FRequest, StopFlag(), handlers);
    // An empty body fails even when the transfer is complete, so success never comes with an empty
    // text.
    if (!result.Complete || body.isEmpty()) {
        return false;
    }
    strText = DecodeHttpText(body, charset);
    return true;
}
