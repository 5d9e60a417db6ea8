/*
 * Turns the component's properties into a THttpRequest and hands it to a TSingleDownloaderThread.
 * FThread is held only while that worker runs. The worker's chunk and done handlers call back into
 * this object. Abort cuts the link with Detach, and HandleDone turns the worker's outcome into
 * exactly one completion signal.
 */
#include "net/SingleDownloader.h"

#include <QEventLoop>

#include "net/SingleDownloaderThread.h"

TSingleDownloader::TSingleDownloader(QObject* owner) : QObject(owner) {}

TSingleDownloader::~TSingleDownloader() {
    Abort();
}

void TSingleDownloader::GetString() {
    Start(false);
}

void TSingleDownloader::GetFile() {
    Start(true);
}

void TSingleDownloader::Start(bool bToFile) {
    // A start while a transfer runs is ignored; FThread becomes null only through Abort or
    // HandleDone.
    if (FThread) {
        return;
    }
    THttpRequest request;
    request.URL = FURL;
    request.AcceptTypes = FAcceptTypes.isEmpty() ? QStringLiteral("*") : FAcceptTypes;
    request.Agent = FAgent;
    request.Referer = FReferer;
    request.UserName = FUserName;
    request.Password = FPassword;
    request.CAFile = FCAFile;
    request.UseCache = FUseCache;
    request.ReloadHttps = false;
    request.BinaryData = FBinaryData;
    // Files fail on an HTTP error status, while text answers are read whatever the status.
    request.FailOnHttpError = bToFile;
    request.ConnectTimeoutMs = FConnectTimeout;
    request.ReceiveTimeoutMs = FReceiveTimeout;
    if (!bToFile) {
        // Only text fetches carry the size limit and the whole-fetch deadline.
        request.MaxTextBytes = TTransferThread::TextSizeLimit();
        request.TotalTimeoutMs = TTransferThread::TextDeadlineMs();
        request.KeepHttps = true;
    }

    auto* thread = new TSingleDownloaderThread(request, bToFile, FFileName, FHttpCharset);
    FThread = thread;
    connect(thread, &TTransferThread::OnLog, this, &TSingleDownloader::OnLog, Qt::QueuedConnection);
    thread->SetChunkHandler(
        [this](qint64 iTotal, qint64 iReaded) { emit OnProgress(this, iTotal, iReaded); });
    thread->SetDoneHandler([this](TTransferThread* done) { HandleDone(done); });
    thread->StartWork();

    if (FWaitThread) {
        // The loop returns once the worker object is destroyed, and keeps this thread's events
        // running meanwhile.
        QEventLoop loop;
        connect(thread, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TSingleDownloader::Abort() {
    if (!FThread) {
        return;
    }
    FThread->Detach();
    // Once nulled, Busy reports false and the next start proceeds at once.
    FThread = nullptr;
}

void TSingleDownloader::HandleDone(TTransferThread* thread) {
    auto* worker = static_cast<TSingleDownloaderThread*>(thread);
    // Cleared before any signal, so a slot may start a new fetch right away.
    FThread = nullptr;
    FResult = worker->Result();
    FTooLarge = worker->TooLarge();
    if (!FResult) {
        emit OnError(this);
    } else if (worker->ToFile()) {
        emit OnDoneFile(this, worker->FileName(), worker->FileSize());
    } else {
        emit OnDoneString(this, worker->StringResult());
    }
}
