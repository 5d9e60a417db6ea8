#include "net/SingleDownloaderThread.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
    QSaveFile file(FTFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    THttpTransfer::THandlers handlers = LogHandlers();
    handlers.BodyStart = [this](const THttpResult& head) {
        if ((head.ContentLength < 0 && FRequest.BinaryData) ||
            (FRequest.FailOnHttpError && head.Status >= 400)) {
            return false;
        }
        FFileSize = qMax<qint64>(head.ContentLength, 0);
        return true;
    };
    handlers.Chunk = [&](QByteArrayView chunk) {
        if (file.write(chunk.data(), chunk.size()) != chunk.size()) {
            return false;
        }
        FBytesReaded += chunk.size();
        return ReportProgress();
    };
    const THttpResult result = THttpTransfer::Run(FRequest, StopFlag(), handlers);
    if (!result.Complete || Stopped() || FFileSize != FBytesReaded) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
