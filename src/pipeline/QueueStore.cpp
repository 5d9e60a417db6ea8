#include "pipeline/QueueStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "net/DownloadList.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongFiles.h"
#include "pipeline/SongRecord.h"

namespace {

const QString kListFileName = QStringLiteral("downloadlist.sav");
const QString kDownloadingFolder = QStringLiteral("Downloading");
const QString kTempExtension = QStringLiteral(".mtd");

// A temporary folder that is one of the user's own (or the root) is never cleared.
bool IsClearableTempFolder(const QString& strFolder) {
    const auto same = [](const QString& strA, const QString& strB) {
        const QString strRealA = QFileInfo(strA).canonicalFilePath();
        return !strRealA.isEmpty() && strRealA == QFileInfo(strB).canonicalFilePath();
    };
    TDownloadOptions options;
    options.Load();
    QStringList personal{QStringLiteral("/"), QDir::homePath(), options.Folder(),
                         GlobalSettings()->UserDataPath()};
    personal += options.RecentFolders();
    personal += QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
    return std::none_of(personal.cbegin(), personal.cend(),
                        [&](const QString& strOther) { return same(strFolder, strOther); });
}

// A song whose download is finished and whose song is in place needs none of its files.
bool IsDone(const TDownloadItem* item) {
    return item->DownloadState() == EDownloadState::KFinished && TSongRecord::Of(item).IsComplete();
}

// The hidden folder a record names, when it is the kind the pipeline makes for its song: right
// beside the song's target. Anything else a queue file names is left alone.
QString OwnPartFolder(const TSongRecord& song) {
    const QString strPart = song.PartPath();
    return SongFiles::IsPartFolderOf(strPart, song.SavePath()) ? strPart : QString();
}

}  // namespace

TQueueStore::TQueueStore(TDownloadList* list, QObject* parent) : QObject(parent), FList(list) {}

QString TQueueStore::FileName() {
    return GlobalSettings()->UserDataPath() + kListFileName;
}

void TQueueStore::Load() {
    if (FList->LoadFromFile(FileName())) {
        FRead = true;
    } else {
        TKrLog::Write(QStringLiteral("Cannot read the saved queue ") + FileName() +
                      QStringLiteral("; it is left as it is"));
    }
    RefuseForeignTasks();
}

bool TQueueStore::HasOwnPaths(const TDownloadItem* item) const {
    const TSongRecord song = TSongRecord::Of(item);
    const QString strFile = item->FileName();
    const QFileInfo file(strFile);
    // The task's download: a file of our kind right in the temporary folder, named plainly.
    const bool bOwnFile = QDir::isAbsolutePath(strFile) && QDir::cleanPath(strFile) == strFile &&
                          file.fileName().size() > kTempExtension.size() &&
                          strFile.endsWith(kTempExtension) &&
                          file.path() == QDir::cleanPath(TempFolder()) && !file.isSymLink() &&
                          (!file.exists() || file.isFile());
    const QString strTemp = song.TempPath();
    return bOwnFile && (strTemp.isEmpty() || strTemp == strFile) &&
           (song.PartPath().isEmpty() || !OwnPartFolder(song).isEmpty());
}

void TQueueStore::RefuseForeignTasks() {
    for (int i = 0; i < FList->ItemCount(); ++i) {
        TDownloadItem* item = FList->Items(i);
        if (IsDone(item)) {
            // A song in place needs none of its files any more; a hidden folder it names that is
            // not its own is forgotten, never removed.
            TSongRecord song = TSongRecord::Of(item);
            if (!song.PartPath().isEmpty() && OwnPartFolder(song).isEmpty()) {
                song.SetPartPath(QString());
                song.WriteTo(item);
            }
            continue;
        }
        if (HasOwnPaths(item)) {
            continue;
        }
        TKrLog::Write(QStringLiteral("Refused a saved task with a file outside the temporary "
                                     "folder: ") +
                      item->FileName());
        // Nothing of the saved paths is touched again: a restart downloads into a file of its own.
        TSongRecord song = TSongRecord::Of(item);
        const QString strTemp = NewTempFileName(song.SavePath());
        song.SetTempPath(strTemp);
        song.SetPartPath(QString());
        song.SetComplete(false);
        song.SetFailure(PipelineTexts::FailureForeignPath);
        song.WriteTo(item);
        item->SetFileName(strTemp);
        item->SetResumeTotal(0);
        item->RestoreState(EDownloadState::KFailed);
    }
}

QList<TDownloadItem*> TQueueStore::RecoverInterruptedSongs() {
    QList<TDownloadItem*> toConvert;
    for (int i = 0; i < FList->ItemCount(); ++i) {
        TDownloadItem* item = FList->Items(i);
        TSongRecord song = TSongRecord::Of(item);
        const QString strPart = OwnPartFolder(song);
        if (song.IsRecordedComplete() && !strPart.isEmpty()) {
            // Recorded in place; the run ended before its part folder went.
            SongFiles::RemovePartFolder(strPart);
            song.SetPartPath(QString());
            song.WriteTo(item);
        }
        if (song.IsComplete() || item->DownloadState() == EDownloadState::KFailed) {
            continue;
        }
        if (!strPart.isEmpty()) {
            // A song placed just before the run ended, whose outcome was not recorded yet.
            const QString strPlaced =
                SongFiles::PlacedCopy(SongFiles::PartFile(strPart), song.SavePath());
            SongFiles::RemovePartFolder(strPart);
            song.SetPartPath(QString());
            if (!strPlaced.isEmpty()) {
                song.SetComplete(true);
                song.SetSavePath(strPlaced);
                QFile::remove(item->FileName());
            }
            song.WriteTo(item);
            // The song was begun, so its download had arrived whole; the queue may have been
            // saved while the task still read "downloading".
            item->RestoreState(EDownloadState::KFinished);
            if (!strPlaced.isEmpty()) {
                continue;
            }
        }
        if (item->DownloadState() != EDownloadState::KFinished) {
            continue;
        }
        if (QFileInfo(item->FileName()).size() > 0) {
            toConvert.append(item);
        } else {
            item->ReDownload();
        }
    }
    ScheduleSave();
    return toConvert;
}

bool TQueueStore::Save() const {
    if (!FRead) {
        // The list does not hold the saved queue: writing it would lose that.
        return false;
    }
    return FList->SaveToFile(FileName());
}

void TQueueStore::ScheduleSave() {
    if (FSaveScheduled) {
        return;
    }
    FSaveScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FSaveScheduled = false;
            if (!FFrozen) {
                Save();
            }
        },
        Qt::QueuedConnection);
}

QString TQueueStore::TempFolder() {
    TKrSettings* settings = GlobalSettings();
    const QString strFolder = settings->GetSettingString(PipelineKeys::TemporaryDir);
    return KrUtils::BackslashToSlash(
        strFolder.isEmpty() ? settings->UserDataPath() + kDownloadingFolder : strFolder);
}

QString TQueueStore::GetTempDownloadDir() {
    QString strFolder = TempFolder();
    if (!QFileInfo(strFolder).isDir() && !QDir().mkpath(strFolder)) {
        TKrLog::Write(QStringLiteral("Cannot create the temporary folder ") + strFolder);
    }
    while (strFolder.size() > 1 && strFolder.endsWith(u'/')) {
        strFolder.chop(1);
    }
    GlobalSettings()->SetSettingstring(PipelineKeys::TemporaryDir, strFolder);
    return KrUtils::WithTrailingSlash(strFolder);
}

QString TQueueStore::FixTempFileName(const QString& aFilePath) const {
    QString strCandidate;
    for (int n = 0; strCandidate.isEmpty() || QFileInfo::exists(strCandidate) ||
                    FList->IsSaveFileNameExists(strCandidate);
         ++n) {
        strCandidate = SongFiles::NumberedPath(aFilePath, n);
    }
    return strCandidate;
}

QString TQueueStore::NewTempFileName(const QString& strSavePath) const {
    return FixTempFileName(
        GetTempDownloadDir() +
        SongFiles::FitFileName(QFileInfo(strSavePath).fileName() + kTempExtension));
}

void TQueueStore::RemoveStrayTempFiles(const QSet<QString>& busy) const {
    QSet<QString> owned;
    for (const QString& strBusy : busy) {
        owned.insert(QDir::cleanPath(strBusy));
    }
    for (int i = 0; i < FList->ItemCount(); ++i) {
        const TDownloadItem* item = FList->Items(i);
        // The download of a song in place has served its purpose (a run may end between the
        // record of the song and the removal of its download).
        if (!IsDone(item)) {
            owned.insert(QDir::cleanPath(item->FileName()));
        }
    }
    // Only files of our own kind: the folder is the user's choice and may hold other files, and
    // it may name one of the user's own folders, where nothing goes.
    const QString strFolder = TempFolder();
    if (!IsClearableTempFolder(strFolder)) {
        TKrLog::Write(QStringLiteral("Temporary folder not cleared: ") + strFolder);
        return;
    }
    QDirIterator files(strFolder, {QLatin1Char('*') + kTempExtension},
                       QDir::Files | QDir::Hidden | QDir::System);
    while (files.hasNext()) {
        const QString strPath = QDir::cleanPath(files.next());
        const QFileInfo file(strPath);
        if (!owned.contains(strPath) && file.isFile() && !file.isSymLink()) {
            QFile::remove(strPath);
        }
    }
}
