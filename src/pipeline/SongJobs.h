#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include "net/DownloadItem.h"
#include "pipeline/SongRecord.h"

class QEventLoop;
class TFreeFFVCLThread;
class TQueueStore;
struct TTerminateInfo;

// Makes finished downloads into songs: converts each in a hidden folder beside its target, tags
// it, and puts it in the target's place, so the target never holds a partial or untagged song.
// The task's song record says how far its song got; a song cut off on the way is finished at the
// next start. Lives on the main thread; conversions and tagging run on threads of their own.
class TSongJobs : public QObject {
    Q_OBJECT
public:
    // slotCount tells how many songs may be made at once.
    TSongJobs(TQueueStore* store, std::function<int()> slotCount, QObject* parent = nullptr);
    // Waits for the songs being converted or tagged; songs waiting for their turn are left to
    // the next start.
    ~TSongJobs() override;

    // Queues the song of a task whose download strInput is whole.
    void StartSong(TDownloadItem* item, const QString& strInput);
    // The downloads the songs being made read from.
    QSet<QString> Inputs() const;
    // Lets the songs being made finish, and those waiting for their turn too; nothing is started
    // afterwards.
    void Finish();

    // Marks a task failed for a reason of the pipeline's (a text key of the language tables).
    static void FailTask(TDownloadItem* item, const QString& strFailure);

signals:
    // A song's conversion and tagging ended (bConverted false: no usable song was written).
    // strSavePath is the target the song was queued with; strSavedAs where it went, which is
    // another name when a file took the target meanwhile (empty when not converted).
    void OnSongFinished(const QString& strSavePath, bool bConverted, const QString& strSavedAs);
    // Something the user should be told, as a text key of the language tables.
    void OnNotice(const QString& strTextKey, const QStringList& args, int iDlgType);

private:
    // A song between its finished download and its target.
    struct TJob {
        QPointer<TDownloadItem> Item;
        QString Input;
        QString PartPath;  // the hidden folder
        // A copy of the task's record taken when the conversion starts, since the queue belongs
        // to the main thread and the song is finished on another.
        TSongRecord Song;
    };
    // The end of a song on the release thread: where it went, or why it did not.
    struct TOutcome {
        QString SavedAs;
        QString Failure;
    };

    void StartWaitingSongs();
    void BeginSong(TDownloadItem* item, const QString& strInput);
    void EncoderTerminated(QObject* sender, const TTerminateInfo& info, int iJob);
    // Runs on the release thread: tags the converted file and puts it in place.
    static TOutcome ConvertFinished(const QString& aFileName, const TSongRecord& song,
                                    const std::atomic_bool& stopPicture);
    // Back on the main thread: records the outcome and lets the download go.
    void SongDone(int iJob, const TOutcome& outcome);
    void ReportLater(int iJob, const QString& strFailure);
    void WaitForSongs();

    TQueueStore* FStore;
    std::function<int()> FSlots;
    bool FFinishing = false;
    bool FClosed = false;
    // Set at the end: a song still being tagged goes without a picture the server is slow to give.
    std::atomic_bool FStopPictures = false;
    int FNextJob = 0;
    QHash<int, TJob> FJobs;
    // Downloaded songs waiting for a slot: the task and its file.
    QList<QPair<QPointer<TDownloadItem>, QString>> FWaitingSongs;
    QList<QPointer<TFreeFFVCLThread>> FReleaseThreads;
    QEventLoop* FIdleLoop = nullptr;
};
