#pragma once

#include <QFile>
#include <QString>

#include "net/HttpCharset.h"
#include "net/TransferThread.h"

// Where a file transfer picks up the bytes an earlier transfer of the same file left.
struct TResumePoint {
    // Bytes already in the file, all of them correct.
    qint64 Offset = 0;
    // The whole length of the answer they came from.
    qint64 Total = 0;
};

// A download task's worker: a file transfer writes straight into the task's file (no temporary
// copy, so a large file costs no second pass); a page transfer is collected in memory.
//
// A file transfer that breaks after bytes arrived (reset, cut short, nothing received in time)
// asks for the rest with a Range request, at most KMaxTries times after growing pauses: a 206
// answer whose Content-Range continues the file goes on writing, a 200 answer starts the file
// over, anything else ends the transfer as failed. A transfer that begins by continuing what an
// earlier one left and is refused so (another status, another body) fetches the file whole
// instead. Once stopped, it writes nothing more.
class THttpDownloadThread : public TTransferThread {
    Q_OBJECT
public:
    static constexpr int KMaxTries = 3;
    static constexpr int KFirstPauseMs = 500;

    THttpDownloadThread(const THttpRequest& request, bool bToFile, const QString& strFileName,
                        THttpCharset charset, TResumePoint resume = {});

    bool ToFile() const { return FTToFile; }
    const QString& FileName() const { return FTFileName; }
    const QString& StringResult() const { return FTStringResult; }
    // The server refused the address with 403, as a stream address does once it expired.
    // Valid in the done handler, with FileSize() and BytesReaded() saying what the file holds.
    bool AddressExpired() const { return FAddressExpired; }

private:
    bool Work() override;
    bool FetchFile();
    // One request for the file from FBytesReaded on; its outcome.
    enum class EAttempt { KComplete, KBroken, KFailed };
    EAttempt Attempt(QFile& file);
    // Positions the file for an answer that begins at iOffset, dropping what lies beyond.
    bool PlaceFileAt(QFile& file, qint64 iOffset);
    // Sleeps before a try; false when stopped meanwhile.
    bool Pause(int iMs);

    const bool FTToFile;
    const QString FTFileName;
    const THttpCharset FHttpCharset;
    const TResumePoint FResume;
    QString FTStringResult;
    bool FAddressExpired = false;
};
