#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class TDownloadItem;
class TDownloadList;

// The saved queue (downloadlist.sav) and the temporary download folder its tasks download into:
// reading the queue, refusing what a hostile file may name, recovering the songs a cut-off run
// left half made, saving, and removing temporary files that belong to no task.
class TQueueStore : public QObject {
    Q_OBJECT
public:
    explicit TQueueStore(TDownloadList* list, QObject* parent = nullptr);

    // The file that keeps the queue: downloadlist.sav in the user data folder.
    static QString FileName();
    // Loads the saved queue, and refuses its tasks whose files lie outside the program's own:
    // such a task fails, with the reason, and gets a temporary file of its own for a restart.
    // Until the queue was read the queue file is never written, so that a list that was never
    // restored (or a file that could not be read) does not replace the saved one.
    void Load();
    bool IsRead() const { return FRead; }
    // Settles the songs that a cut-off run left on their way: a song found in place is recorded
    // as complete, the hidden folders they were made in go. The tasks whose downloads are whole
    // but whose songs are not in place are returned, to be converted again; a task whose
    // download is gone is queued to download again.
    QList<TDownloadItem*> RecoverInterruptedSongs();
    // Writes the queue now; false, writing nothing, before the queue was read.
    bool Save() const;
    // Writes the queue when control returns to the event loop, once for any number of changes
    // until then. Nothing is written once Freeze was called; the last save is the caller's.
    void ScheduleSave();
    void Freeze() { FFrozen = true; }

    // The temporary download folder as set, without creating it.
    static QString TempFolder();
    // The temporary download folder with a trailing "/", created when missing.
    static QString GetTempDownloadDir();
    // The first of aFilePath, (1)name, (2)name ... that exists nowhere and is no task's file the
    // way the task engine compares them (letter case ignored).
    QString FixTempFileName(const QString& aFilePath) const;
    // A new temporary file name in the temporary download folder for a song saved as strSavePath.
    QString NewTempFileName(const QString& strSavePath) const;
    // Removes the temporary download files (".mtd") that belong to no task (or to one whose song
    // is in place) and are not in busy: left by a kill, or by a task that was removed. Nothing
    // else, and nothing at all when the folder is "/", the home folder, the user data folder or
    // a music folder.
    void RemoveStrayTempFiles(const QSet<QString>& busy = {}) const;

private:
    // Whether a restored task's files are where this program puts them.
    bool HasOwnPaths(const TDownloadItem* item) const;
    void RefuseForeignTasks();

    TDownloadList* FList;
    bool FRead = false;
    bool FSaveScheduled = false;
    bool FFrozen = false;
};
