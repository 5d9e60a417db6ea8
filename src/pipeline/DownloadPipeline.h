#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

#include "framework/NameValueList.h"
#include "net/DownloadItem.h"
#include "search/UrlInfo.h"

class IDownloadView;
class TCurrentInfo;
class TDownloadList;
class TDownloadOptions;
class TFreeFFVCLThread;
class TMultiDownloader;
class QEventLoop;
struct TTerminateInfo;

// Turns song requests into finished, converted and tagged MP3 files: queues each as a download
// task with its data in the task's comment, keeps the view in step with the task engine,
// converts a finished download, tags the result, and keeps the saved queue current. Lives on the
// main thread; conversions and tagging run on their own threads.
//
// A song is converted and tagged in a hidden folder beside its target, and then takes the
// target's place, so the target never holds a partial or untagged song. The task's comment says
// whether its song got there; a song cut off on the way is finished at the next start.
class TDownloadPipeline : public QObject {
    Q_OBJECT
public:
    TDownloadPipeline(TMultiDownloader* downloader, TCurrentInfo* currentInfo, IDownloadView* view,
                      QObject* parent = nullptr);
    // Waits for the songs being converted or tagged, which call back into the pipeline; songs
    // waiting for their turn are left to the next start.
    ~TDownloadPipeline() override;

    // Settles the request from the accepted options (tags, unique target and temporary paths,
    // bit rate) and queues it. False when the engine refused the task.
    bool QueueSong(TUrlInfo info, const TDownloadOptions& options);
    // Queues a settled request; a refused one shows MsgBox.TaskExists. Resumes the engine.
    bool AddDownloadTask(const TUrlInfo& info);

    // The first of path, (1)name, (2)name ... that neither exists nor is a queued target; each
    // name fitted to the file system's limit.
    QString FixFileName(const QString& aFilePath) const;
    bool IsSavePathQueued(const QString& aPath) const;
    // As FixFileName, but free of every task's temporary file the way the task engine compares
    // them (letter case ignored).
    QString FixTempFileName(const QString& aFilePath) const;
    // The temporary download folder with a trailing "/", created when missing.
    QString GetTempDownloadDir() const;
    // The clean-up at exit: the temporary download files of no task (see RemoveStrayTempFiles);
    // nothing before the queue was read.
    void ClearTempDownloadDir() const;
    // Removes the temporary download files (".mtd") that belong to no task (or to one whose
    // song is in place) and to no running conversion: left by a kill, or by a task that was
    // removed. Nothing else, and nothing at all when the folder is "/", the home folder, the user
    // data folder or a music folder.
    void RemoveStrayTempFiles() const;

    // The file that keeps the queue: downloadlist.sav in the user data folder.
    static QString DownloadListFileName();
    // Loads the saved queue, and refuses its tasks whose files lie outside the program's own:
    // such a task fails, with the reason, and gets a temporary file of its own for a restart.
    // Until the queue was read the queue file is never written, so that a list that was never
    // restored (or a file that could not be read) does not replace the saved one.
    void LoadDownloadList();
    bool IsListRead() const { return FListRead; }
    // Finishes the songs of finished downloads that an earlier run did not get into place:
    // converts the temporary file again, or downloads the song again when that file is gone. A
    // song begun when the run ended had its download whole, whatever state was saved with it.
    // Removes the hidden folders those songs were being made in.
    void FinishInterruptedSongs();
    // Loads the saved queue, finishes interrupted songs, offers to restart its unfinished tasks
    // and removes stray temporary files.
    void RestoreDownloadList();
    // The orderly end: stops every task, lets the songs being converted or tagged finish (those
    // waiting for their turn too), and saves the queue. Nothing is started afterwards.
    void Close();
    // Writes the queue to its file now; false, writing nothing, before the queue was read.
    bool SaveDownloadList() const;
    // Writes the queue when control returns to the event loop, once for any number of changes
    // until then; every change of the queue, its tasks' states or their data asks for it.
    void ScheduleSave();
    void UpdateTaskStatus();

    // A task's song data, as AddDownloadTask wrote it; empty for no task.
    static TNameValueList CommentOf(const TDownloadItem* item);
    // Whether the task's song reached its target, converted and tagged (tasks saved before
    // this was recorded count as complete). Says nothing about the download itself.
    static bool IsSongComplete(const TDownloadItem* item);
    // The status a task's row shows: its state, and for a failed task why, when that is known.
    static QString StatusText(const TDownloadItem* item);
    // aCover, when it is a JPEG or PNG picture, becomes the version 2 tag's front cover.
    static void WriteSongTags(const QString& aFileName, const QString& aTitle,
                              const QString& aArtist, const QString& aAlbum,
                              const QByteArray& aCover = QByteArray());
    // "%.2d:%.2d" of a length in seconds.
    static QString LengthText(int iSeconds);
    static QString StateText(EDownloadState state);
    // -1 for the states that leave the icon as it is.
    static int StateIcon(EDownloadState state);

signals:
    // A song's conversion and tagging ended (bConverted false: no usable MP3 was written).
    // strSavePath is the target the song was queued with; strSavedAs where it went, which is
    // another name when a file took the target meanwhile (empty when not converted).
    void OnSongFinished(const QString& strSavePath, bool bConverted, const QString& strSavedAs);

private:
    // What the release thread needs to put a converted song in place; a copy of the task's data
    // taken when the conversion starts, since the queue belongs to the main thread.
    struct TSongTarget {
        QString SavePath;
        QString Title;
        QString Artist;
        QString Album;
        QString Picture;  // address of the cover picture; empty for none
    };
    // A song between its finished download and its target.
    struct TSongJob {
        QPointer<TDownloadItem> Item;
        QString Input;
        QString PartPath;  // the hidden folder
        TSongTarget Target;
    };

    void HandleProgress(int iIndex, qint64 iTotalSize, qint64 iReaded);
    void HandleStateChanged(int iIndex, EDownloadState state);
    void HandleFinished(int iIndex, const QString& strFileName, qint64 iResultLength);
    static QString StatusText(EDownloadState state, const TDownloadItem* item);
    // Queues the conversion of a task's downloaded file; no more songs are converted at once
    // than tasks may run.
    void StartSong(TDownloadItem* item, const QString& strInput);
    void StartWaitingSongs();
    // Converts the downloaded file of a task in a hidden folder beside its target.
    void BeginSong(TDownloadItem* item, const QString& strInput);
    void EncoderTerminated(QObject* sender, const TTerminateInfo& info, int iJob);
    // Runs on the release thread: tags the converted file and puts it in place; the path it
    // got, or empty. The cover picture is given up when stopPicture is set.
    static QString ConvertFinished(const QString& aFileName, const TSongTarget& target,
                                   const std::atomic_bool& stopPicture);
    // Back on the main thread: records the outcome and lets the temporary file go. An empty
    // strSavedAs is a failure, for the reason named by strFailure.
    void SongDone(int iJob, const QString& strSavedAs, QLatin1String strFailure);
    // Marks a task failed for a reason of the pipeline's.
    void FailTask(TDownloadItem* item, QLatin1String strFailure);
    // Whether a restored task's files are where this program puts them.
    bool HasOwnPaths(const TDownloadItem* item) const;
    void RefuseForeignTasks();
    void ResumeDownloads();
    // Waits until no song is being converted or tagged and every release thread has ended.
    void WaitForSongs();
    void ScheduleStrayCleanup();
    // The temporary download folder as set, without creating it.
    QString TempDownloadFolder() const;
    // The first of aFilePath, (1)name, (2)name ... that exists nowhere and is not bTaken.
    template <typename TTaken>
    static QString UniquePath(const QString& aFilePath, TTaken bTaken);
    TDownloadList* List() const;

    TMultiDownloader* FDownloader;
    TCurrentInfo* FCurrentInfo;
    IDownloadView* FView;
    bool FListRead = false;
    bool FSaveScheduled = false;
    bool FCleanupScheduled = false;
    bool FClosing = false;
    // Set at close: a song still being tagged goes without a picture the server is slow to give.
    std::atomic_bool FStopPictures = false;
    bool FClosed = false;
    int FNextJob = 0;
    QHash<int, TSongJob> FJobs;
    // Downloaded songs waiting for a conversion slot: the task and its file.
    QList<QPair<QPointer<TDownloadItem>, QString>> FWaitingSongs;
    QList<QPointer<TFreeFFVCLThread>> FReleaseThreads;
    QEventLoop* FIdleLoop = nullptr;
};
