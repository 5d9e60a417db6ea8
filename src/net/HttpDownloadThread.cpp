#include "net/HttpDownloadThread.h"

#include <QThread>

namespace {

constexpr qsizetype KWriteBlockSize = 256 * 1024;
constexpr int KPauseStepMs = 20;

// Whether a Content-Range value ("bytes first-last/total") describes the rest of a body of
// iTotal bytes from iOffset on.
bool ContinuesAt(const QByteArray& contentRange, qint64 iOffset, qint64 iTotal) {
    if (!contentRange.startsWith("bytes ")) {
        return false;
    }
    const QByteArray rangeText = contentRange.sliced(6).trimmed();
    const qsizetype dash = rangeText.indexOf('-');
    const qsizetype slash = rangeText.indexOf('/');
    if (dash <= 0 || slash <= dash) {
        return false;
    }
    bool bFirst = false;
    bool bLast = false;
    bool bTotal = false;
    const qint64 iFirst = rangeText.first(dash).toLongLong(&bFirst);
    const qint64 iLast = rangeText.sliced(dash + 1, slash - dash - 1).toLongLong(&bLast);
    const qint64 iWhole = rangeText.sliced(slash + 1).toLongLong(&bTotal);
    return bFirst && bLast && bTotal && iFirst == iOffset && iWhole == iTotal &&
           iLast == iTotal - 1;
}

}  // namespace

THttpDownloadThread::THttpDownloadThread(const THttpRequest& request, bool bToFile,
                                         const QString& strFileName, THttpCharset charset,
                                         TResumePoint resume)
    : TTransferThread(request),
      FTToFile(bToFile),
      FTFileName(strFileName),
      FHttpCharset(charset),
      FResume(resume) {}

bool THttpDownloadThread::Work() {
    Log(QStringLiteral("==============HttpOpenRequest begin==============="));
    QString strHost;
    QString strPath;
    THttpTransfer::SplitAddress(FRequest.URL, strHost, strPath);
    Log(QLatin1String("filename=") + strPath);
    Log(QLatin1String("Referer=") + FRequest.Referer);
    Log(QStringLiteral("==============HttpOpenRequest end==============="));
    return FTToFile ? FetchFile() : FetchText(FHttpCharset, FTStringResult);
}

bool THttpDownloadThread::FetchFile() {
    QFile file(FTFileName);
    // Bytes an earlier transfer left count only while the file still holds them.
    const bool bResume = FResume.Offset > 0 && file.size() >= FResume.Offset;
    FBytesReaded = bResume ? FResume.Offset : 0;
    FFileSize = bResume ? FResume.Total : 0;
    for (int iTry = 0;; ++iTry) {
        const EAttempt attempt = Attempt(file);
        if (attempt == EAttempt::KFailed && bResume && iTry == 0 && !FAddressExpired &&
            !Stopped()) {
            // The server would not continue what an earlier transfer left (the body changed, or
            // it takes no ranges): the file is fetched whole instead.
            Log(QStringLiteral("Resuming at %1 refused, starting over").arg(FResume.Offset));
            FBytesReaded = 0;
            FFileSize = 0;
            continue;
        }
        if (attempt == EAttempt::KComplete) {
            return FFileSize != 0 && FBytesReaded == FFileSize;
        }
        // Only a body of known length that broke off can be continued.
        const bool bResumable = attempt == EAttempt::KBroken && FFileSize > 0 && FBytesReaded > 0 &&
                                FBytesReaded < FFileSize;
        if (attempt == EAttempt::KBroken && FFileSize > 0 && FBytesReaded == FFileSize) {
            // Every byte arrived before the connection broke.
            return true;
        }
        if (!bResumable || iTry == KMaxTries || !Pause(KFirstPauseMs << iTry)) {
            return false;
        }
        Log(QStringLiteral("Resuming at %1 of %2 bytes, try %3")
                .arg(FBytesReaded)
                .arg(FFileSize)
                .arg(iTry + 1));
    }
}

THttpDownloadThread::EAttempt THttpDownloadThread::Attempt(QFile& file) {
    const qint64 iOffset = FBytesReaded;
    THttpRequest request = FRequest;
    request.RangeFrom = iOffset;
    // File data is written in large blocks: one system call per block instead of per chunk.
    QByteArray pending;
    bool bWriteFailed = false;
    const auto flush = [&] {
        // A stopped worker's file may already belong to a new transfer of the task.
        if (!Stopped() && !bWriteFailed && !pending.isEmpty()) {
            bWriteFailed = file.write(pending) != pending.size();
        }
        pending.resize(0);
        return !bWriteFailed && !Stopped();
    };
    THttpTransfer::THandlers handlers = LogHandlers();
    handlers.BodyStart = [&](const THttpResult& head) {
        Log(QStringLiteral("=======HttpQueryInfo begin========"));
        Log(head.ContentLength >= 0 ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
        Log(QStringLiteral("=======HttpQueryInfo end========"));
        if (head.Status == 403) {
            FAddressExpired = true;
            return false;
        }
        if ((head.ContentLength < 0 && FRequest.BinaryData) ||
            (FRequest.FailOnHttpError && head.Status >= 400)) {
            return false;
        }
        pending.reserve(KWriteBlockSize + THttpTransfer::ChunkSize);
        if (iOffset > 0) {
            if (head.Status == 206) {
                return ContinuesAt(head.ContentRange, iOffset, FFileSize) &&
                       PlaceFileAt(file, iOffset);
            }
            if (head.Status != 200) {
                return false;
            }
            // The server sends the whole body again.
            FBytesReaded = 0;
        }
        FFileSize = qMax<qint64>(head.ContentLength, 0);
        // The file is created, or emptied, only once an answer worth keeping begins.
        return PlaceFileAt(file, 0);
    };
    handlers.Chunk = [&](QByteArrayView chunk) {
        pending.append(chunk);
        if (pending.size() >= KWriteBlockSize && !flush()) {
            return false;
        }
        FBytesReaded += chunk.size();
        return ReportProgress();
    };
    const THttpResult result = THttpTransfer::Run(request, StopFlag(), handlers);
    if (!flush()) {
        return EAttempt::KFailed;
    }
    if (result.Complete) {
        return EAttempt::KComplete;
    }
    return result.Broken ? EAttempt::KBroken : EAttempt::KFailed;
}

bool THttpDownloadThread::PlaceFileAt(QFile& file, qint64 iOffset) {
    if (Stopped()) {
        return false;
    }
    if (!file.isOpen()) {
        // A continued file keeps its bytes; a new one starts empty.
        const QIODevice::OpenMode mode =
            iOffset > 0 ? QIODevice::ReadWrite | QIODevice::Unbuffered
                        : QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
        if (!file.open(mode)) {
            return false;
        }
    }
    // Character devices such as /dev/null neither grow nor seek; there is nothing to place.
    if (file.isSequential()) {
        return true;
    }
    return (file.size() == iOffset || file.resize(iOffset)) && file.seek(iOffset);
}

bool THttpDownloadThread::Pause(int iMs) {
    for (int iWaited = 0; iWaited < iMs; iWaited += KPauseStepMs) {
        if (Stopped()) {
            return false;
        }
        QThread::msleep(KPauseStepMs);
    }
    return !Stopped();
}
