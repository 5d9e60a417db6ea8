/*
 * Runs one fetch on the worker thread, either as a text answer through the base class's FetchText
 * or as a body streamed into an atomic file. Work is called by the base class's run and picks the
 * path from the flag given to the constructor. The base class turns Work's return value into the
 * result that the done handler reads.
 */
#include "net/SingleDownloaderThread.h"

#include <QDir>
#include <QFileInfo>

#include "framework/KrAtomicFile.h"

TSingleDownloaderThread::TSingleDownloaderThread(const THttpRequest& request, bool bToFile,
                                                 const QString& strFileName, THttpCharset charset)
    : TTransferThread(request), FTToFile(bToFile), FTFileName(strFileName), FHttpCharset(charset) {}

bool TSingleDownloaderThread::Work() {
    return FTToFile ? FetchToFile() : FetchText(FHttpCharset, FTStringResult);
}

bool TSingleDownloaderThread::FetchToFile() {
    // The answer goes into a file beside the destination, which replaces the destination only
    // when the whole answer arrived: a failed fetch leaves an existing file as it was.
    QDir().mkpath(QFileInfo(FTFileName).absolutePath());
    TKrAtomicFile file(FTFileName);
    if (!file.Open()) {
        return false;
    }
    THttpTransfer::THandlers handlers = LogHandlers();
    handlers.BodyStart = [this](const THttpResult& head) {
        // Binary data without a Content-Length, or an HTTP error status on a request that fails on
        // one, ends the transfer before any byte is written.
        if ((head.ContentLength < 0 && FRequest.BinaryData) ||
            (FRequest.FailOnHttpError && head.Status >= 400)) {
            return false;
        }
        FFileSize = qMax<qint64>(head.ContentLength, 0);
        return true;
    };
    handlers.Chunk = [&](QByteArrayView chunk) {
        if (!file.Write(chunk)) {
            return false;
        }
        FBytesReaded += chunk.size();
        return ReportProgress();
    };
    const THttpResult result = THttpTransfer::Run(FRequest, StopFlag(), handlers);
    // An incomplete or stopped body discards the file and leaves the destination untouched: a
    // Content-Length of 1000 with 800 bytes read cancels it.
    if (!result.Complete || Stopped() || FFileSize != FBytesReaded) {
        file.Cancel();
        return false;
    }
    return file.Commit();
}
