#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "net/DownloadItem.h"
#include "search/UrlInfo.h"

class IDownloadView;
class TDownloadList;
class TDownloadOptions;
class TMultiDownloader;
class TQueueStore;
class TSongJobs;

// The download core both programs build: the task engine, the saved queue and the song jobs,
// with the service settings they need. Turns song requests into finished, converted and tagged
// songs: queues each as a download task whose comment carries its song record, keeps the view in
// step with the task engine, makes a finished download into a song, and keeps the saved queue
// current. Lives on the main thread and knows no widget: what the user must be told leaves it as
// a signal, and questions are answered by its caller.
class TDownloadCore : public QObject {
    Q_OBJECT
public:
    explicit TDownloadCore(QObject* parent = nullptr);
    // Waits for the songs being converted or tagged; songs waiting for their turn are left to
    // the next start.
    ~TDownloadCore() override;

    // The task engine, whose list the views show.
    TMultiDownloader* Downloader() const { return FDownloader; }
    // What shows the tasks and the status line; nothing is shown without one.
    void SetView(IDownloadView* view);

    // Settles the request from the accepted options (tags, unique target and temporary paths,
    // bit rate) and queues it. False when the engine refused the task.
    bool QueueSong(TUrlInfo info, const TDownloadOptions& options);

    // The first of path, (1)name, (2)name ... that neither exists nor is a queued target; each
    // name fitted to the file system's limit.
    QString FixFileName(const QString& aFilePath) const;
    bool IsSavePathQueued(const QString& aPath) const;

    // The file that keeps the queue: downloadlist.sav in the user data folder.
    static QString DownloadListFileName();
    // Loads the saved queue (see TQueueStore::Load).
    void LoadDownloadList();
    // Finishes the songs of finished downloads that an earlier run did not get into place:
    // converts the temporary file again, or downloads the song again when that file is gone.
    void FinishInterruptedSongs();
    // Removes the temporary download files that belong to no task and to no song being made.
    void RemoveStrayTempFiles() const;
    // The start of a program that takes over the queue: loads it, finishes interrupted songs,
    // and removes stray temporary files. When unfinished tasks remain, whether they restart is
    // the stored answer of the restart question; while that is "ask", bAskRestart is asked, and
    // no answer is no restart. False restarts nothing and removes those tasks.
    void RestoreDownloadList(const std::function<bool()>& bAskRestart);
    // The orderly end: stops every task, lets the songs being converted or tagged finish (those
    // waiting for their turn too), and saves the queue. Nothing is started afterwards.
    void Close();
    // The clean-up at exit: the temporary download files of no task; nothing before the queue
    // was read.
    void ClearTempDownloadDir() const;
    // Writes the queue to its file now; false, writing nothing, before the queue was read.
    bool SaveDownloadList() const;
    // Recomputes the status line and the list actions.
    void UpdateTaskStatus();

    // The status a task's row shows: its state, and for a failed task why, when that is known.
    static QString StatusText(const TDownloadItem* item);
    // "%.2d:%.2d" of a length in seconds.
    static QString LengthText(int iSeconds);
    // -1 for the states that leave the icon as it is.
    static int StateIcon(EDownloadState state);

signals:
    // A song's conversion and tagging ended (bConverted false: no usable song was written).
    // strSavePath is the target the song was queued with; strSavedAs where it went, which is
    // another name when a file took the target meanwhile (empty when not converted).
    void OnSongFinished(const QString& strSavePath, bool bConverted, const QString& strSavedAs);
    // Something the user should be told: a text key of the language tables, the texts that fill
    // its placeholders, and its kind (KrDlg::EDlgType).
    void OnNotice(const QString& strTextKey, const QStringList& args, int iDlgType);

private:
    // Queues a settled request; a refused one is told as MsgBox.TaskExists. Resumes the engine.
    bool AddDownloadTask(const TUrlInfo& info);
    static QString StateText(EDownloadState state);
    void HandleProgress(int iIndex, qint64 iTotalSize, qint64 iReaded);
    void HandleStateChanged(int iIndex, EDownloadState state);
    void HandleFinished(int iIndex, const QString& strFileName, qint64 iResultLength);
    static QString StatusText(EDownloadState state, const TDownloadItem* item);
    void ResumeDownloads();
    void ScheduleStrayCleanup();
    TDownloadList* List() const;

    TMultiDownloader* FDownloader;
    TQueueStore* FStore;
    TSongJobs* FSongs;
    IDownloadView* FView;
    bool FClosing = false;
    bool FClosed = false;
    bool FCleanupScheduled = false;
};
