#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

#include "net/HttpCharset.h"
#include "net/HttpTransfer.h"

// A worker running one transfer. It works on its own copy of the request and never waits for
// the main thread: it records its latest progress and posts a notification when none is pending
// and the last one is at least 50 ms old, so the owner hears of it about 20 times a second with
// exact counts that never go backwards. The latest counts reach the owner within about 50 ms even
// when the transfer stalls, and the last progress is always delivered before the end, which
// arrives on the main thread too. Its owner may detach it at any time: from then on nothing
// of it reaches the owner again, and it stops at its next check and frees itself.
class TTransferThread : public QThread {
    Q_OBJECT
public:
    using TChunkHandler = std::function<void(qint64 iTotalSize, qint64 iReaded)>;
    using TDoneHandler = std::function<void(TTransferThread* thread)>;

    // Created on the main thread, which then owns its handlers.
    explicit TTransferThread(const THttpRequest& request);
    ~TTransferThread() override;

    void SetChunkHandler(TChunkHandler handler) { FChunkHandler = std::move(handler); }
    void SetDoneHandler(TDoneHandler handler) { FDoneHandler = std::move(handler); }
    // Starts the work; the thread frees itself after its end was delivered.
    void StartWork();
    // Stops and forgets: no handler of the owner runs any more.
    void Detach();

    // Valid in the done handler.
    bool Result() const { return FResult; }
    // The text answer was longer than the request's MaxTextBytes and was not read on.
    bool TooLarge() const { return FTooLarge; }

    // The size limit of text fetches, from the settings: Net.MaxTextMiB, 16 MiB when unset.
    // Read on the main thread when a request is made.
    static qint64 TextSizeLimit();
    // The time a whole text fetch may take, from the settings: Net.TextDeadlineSeconds, two
    // minutes when unset. Read on the main thread when a request is made.
    static int TextDeadlineMs();
    const THttpRequest& Request() const { return FRequest; }
    // Content-Length of the answer, 0 when it had none.
    qint64 FileSize() const { return FFileSize; }
    qint64 BytesReaded() const { return FBytesReaded; }

    // Workers alive in the process, detached ones included.
    static int LiveCount();

signals:
    // Emitted on the worker thread; owners connect it queued.
    void OnLog(const QString& strLog);

protected:
    // The transfer, on the worker thread; its return value is the result.
    virtual bool Work() = 0;

    static constexpr qint64 KProgressIntervalMs = 50;

    // Worker side: publishes FFileSize and FBytesReaded and, when due, notifies the main thread.
    // Never waits for the main thread. False when the worker was told to stop.
    bool ReportProgress();
    bool Stopped() const { return FStop.load(); }
    const std::atomic_bool& StopFlag() const { return FStop; }
    void Log(const QString& strLine);
    THttpTransfer::THandlers LogHandlers();
    // Collects the whole answer in memory, reporting progress, and decodes it into strText;
    // false when it did not arrive whole, was empty or was longer than the request's limit.
    bool FetchText(THttpCharset charset, QString& strText);

    const THttpRequest FRequest;
    qint64 FFileSize = 0;
    qint64 FBytesReaded = 0;
    bool FTooLarge = false;

    bool event(QEvent* e) override;

private:
    void run() override;
    void HandleFinished();
    // Main thread: hands the latest published progress to the chunk handler unless it adds
    // nothing to what was delivered before; whether it did.
    bool DeliverProgress();
    // Main thread, for a notification: delivers, then holds the next one back for an interval.
    void DeliverAndHold();

    std::atomic_bool FStop = false;
    // Guards only the copy of the two published counts; no side holds it for longer.
    std::mutex FProgressLock;
    qint64 FPublishedTotal = 0;
    qint64 FPublishedReaded = 0;
    // A notification is posted and not yet handled.
    std::atomic_bool FNotifyPending = false;
    // Worker side: when the last notification was posted.
    QElapsedTimer FSinceNotify;
    // Main side: the largest count handed to the chunk handler.
    qint64 FDeliveredReaded = 0;
    bool FResult = false;
    TChunkHandler FChunkHandler;
    TDoneHandler FDoneHandler;
};
