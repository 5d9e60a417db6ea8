/*
 * Turns song requests into tagged song files through the multi-downloader. QueueSong settles the
 * paths and bit rate, and AddDownloadTask appends a task whose comment holds the song record as
 * name/value lines; that record is the only per-task state and is saved with the queue. Engine
 * signals update the view, schedule saves and stray cleanups; a finished download goes through
 * StartSong into a bounded set of jobs that convert into a part folder, then tag, fetch the cover
 * and place the song before SongDone records the outcome on the main thread. The Complete and
 * PartPath values let the next start repair interrupted songs, and Close waits for jobs in a
 * nested event loop.
 */
#include "pipeline/DownloadPipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include <algorithm>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/PictureFetch.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/AudioCodecs.h"
#include "pipeline/AudioConvert.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/DownloadView.h"
#include "pipeline/FreeFFVCLThread.h"
#include "pipeline/ID3v1.h"
#include "pipeline/ID3v2.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongFiles.h"
#include "search/CurrentInfo.h"
#include "search/SearchKeys.h"

namespace {

const QString kListFileName = QStringLiteral("downloadlist.sav");
const QString kDownloadingFolder = QStringLiteral("Downloading");
const QString kTempExtension = QStringLiteral(".mtd");
// Only this exact value marks a song as not yet placed; IsSongComplete treats any other value, or
// no value at all, as complete.
const QString kIncomplete = QStringLiteral("0");
const QString kComplete = QStringLiteral("1");
constexpr int kDefaultBitrate = 128;
constexpr int kMaxTagText = 255;
const QString kLogTag = QStringLiteral("KrPipeline");

// The first kMaxTagText characters, never half of a character outside the 16-bit plane: a lone
// surrogate cannot be written as UTF-16 text.
QString TagText(const QString& strText) {
    // Example: a 300-character text whose character at index 254 is a high surrogate is cut to 254
    // characters instead of 255.
    qsizetype iLength = std::min<qsizetype>(strText.size(), kMaxTagText);
    if (iLength < strText.size() && iLength > 0 && strText[iLength - 1].isHighSurrogate()) {
        --iLength;
    }
    return strText.left(iLength);
}

int CommentNumber(const TNameValueList& comment, const QString& strName, int iDefault) {
    return KrUtils::StrToIntDefault(comment.Value(strName), iDefault);
}

// A temporary folder that is one of the user's own (or the root) is never cleared.
bool IsClearableTempFolder(const QString& strFolder) {
    // canonicalFilePath is empty for a path that does not exist, so a missing folder matches
    // nothing and the comparison fails.
    const auto same = [](const QString& strA, const QString& strB) {
        const QString strRealA = QFileInfo(strA).canonicalFilePath();
        return !strRealA.isEmpty() && strRealA == QFileInfo(strB).canonicalFilePath();
    };
    // The options are read afresh from the settings each time, so the folder the user has chosen
    // right now is protected.
    TDownloadOptions options;
    options.Load();
    QStringList personal{QStringLiteral("/"), QDir::homePath(), options.Folder(),
                         GlobalSettings()->UserDataPath()};
    personal += options.RecentFolders();
    personal += QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
    return std::none_of(personal.cbegin(), personal.cend(),
                        [&](const QString& strOther) { return same(strFolder, strOther); });
}

// Without an engine every text is empty, which StatusText treats as no reason known.
QString AppString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetAppString(strName) : QString();
}

}  // namespace

TDownloadPipeline::TDownloadPipeline(TMultiDownloader* downloader, TCurrentInfo* currentInfo,
                                     IDownloadView* view, QObject* parent)
    : QObject(parent), FDownloader(downloader), FCurrentInfo(currentInfo), FView(view) {
    connect(downloader, &TMultiDownloader::OnProgress, this,
            [this](TDownloadList*, int iIndex, qint64 iTotal, qint64 iReaded) {
                HandleProgress(iIndex, iTotal, iReaded);
            });
    connect(downloader, &TMultiDownloader::OnStateChanged, this,
            [this](TDownloadList*, int iIndex, EDownloadState state) {
                HandleStateChanged(iIndex, state);
            });
    // Every list change asks for both a save and a cleanup; each is coalesced into one queued
    // call.
    connect(downloader->DownloadList(), &TDownloadList::OnListChanged, this, [this] {
        ScheduleSave();
        ScheduleStrayCleanup();
    });
    // Every resolution reads the service's resolver configuration afresh.
    connect(downloader, &TMultiDownloader::OnBeforeFlvGet, this,
            [](TYoutubeFLVGet* resolver) { resolver->LoadSettings(); });
    connect(downloader, &TMultiDownloader::OnFinishedEvent, this,
            [this](TDownloadList*, int iIndex, const QString& strFileName, const QString&,
                   qint64 iLength) { HandleFinished(iIndex, strFileName, iLength); });
}

TDownloadPipeline::~TDownloadPipeline() {
    // Songs still waiting for a conversion are left to the next start.
    FClosed = true;
    // FClosed is set before waiting, so StartWaitingSongs begins none of the waiting songs while
    // the running ones finish.
    WaitForSongs();
}

TDownloadList* TDownloadPipeline::List() const {
    return FDownloader->DownloadList();
}

// ---- queueing ------------------------------------------------------------------------------

bool TDownloadPipeline::QueueSong(TUrlInfo info, const TDownloadOptions& options) {
    // The dialog's values replace the request's tags; the bit rate falls back to the request's own
    // when the position is outside the table.
    info.Title = options.Title();
    info.Artist = options.Artist();
    info.Album = options.Album();
    // Example: when "/m/Foo-Bar.mp3" exists the target becomes "/m/(1)Foo-Bar.mp3", and the
    // download then goes to "(1)Foo-Bar.mp3.mtd" in the temporary folder, made unique against the
    // tasks' files.
    info.SavePath = FixFileName(options.GetSaveToFullPath(TDownloadOptions::KMp3Extension));
    info.ConvertType = AudioCodecs::KTypeMP3;
    info.TempPath = FixTempFileName(GetTempDownloadDir() + QFileInfo(info.SavePath).fileName() +
                                    kTempExtension);
    info.Bitrate = TDownloadOptions::BitrateOfPosition(options.BitratePosition(), info.Bitrate);
    if (!options.EmbedCover()) {
        // An empty picture means ConvertFinished fetches no cover.
        info.Picture.clear();
    }
    return AddDownloadTask(info);
}

bool TDownloadPipeline::AddDownloadTask(const TUrlInfo& info) {
    // The task's address is the service's download prefix followed by the song id.
    const QString strURL = FCurrentInfo->MDInfo.Value(SearchKeys::DownloadURL) + info.Id;
    const bool bAccepted =
        FDownloader->Append(strURL, info.TempPath, true, ERedirectTheme::KYouTube, QString());
    if (bAccepted) {
        TNameValueList comment;
        comment.SetValue(CommentKeys::Action, QString::number(int(info.Action)));
        comment.SetValue(CommentKeys::Id, info.Id);
        comment.SetValue(CommentKeys::SC_Key, info.SC_Key);
        comment.SetValue(CommentKeys::Title, info.Title);
        comment.SetValue(CommentKeys::Long, QString::number(info.Long));
        comment.SetValue(CommentKeys::SavePath, info.SavePath);
        comment.SetValue(CommentKeys::Page, QString::number(info.Page));
        comment.SetValue(CommentKeys::ConvertType, info.ConvertType);
        comment.SetValue(CommentKeys::Popularity, info.Popularity);
        comment.SetValue(CommentKeys::PId, QString::number(info.PId));
        comment.SetValue(CommentKeys::TempPath, info.TempPath);
        comment.SetValue(CommentKeys::Artist, info.Artist);
        comment.SetValue(CommentKeys::Album, info.Album);
        comment.SetValue(CommentKeys::Bitrate, QString::number(info.Bitrate));
        comment.SetValue(CommentKeys::Picture, info.Picture);
        comment.SetValue(CommentKeys::Complete, kIncomplete);
        // An accepted task is the list's last item, so the record is written onto that item.
        List()->Items(List()->ItemCount() - 1)->SetComment(comment.Lines());
        ScheduleSave();
    } else if (GlobalEngine() != nullptr) {
        GlobalEngine()->ShowMessageEx(LangKeys::MsgTaskExists, {}, 0, KrDlg::KInformation,
                                      KrDlg::KOk);
    }
    // The engine is resumed whether or not the task was taken, and never while closing.
    ResumeDownloads();
    return bAccepted;
}

template <typename TTaken>
QString TDownloadPipeline::UniquePath(const QString& aFilePath, TTaken bTaken) {
    const QFileInfo original(aFilePath);
    QString strCandidate = SongFiles::FitFilePath(aFilePath);
    // n starts at 1 and the counter goes before the file name, keeping the folder; every candidate
    // is fitted to the name limit before it is tested on disk and by bTaken.
    for (int n = 1; QFileInfo::exists(strCandidate) || bTaken(strCandidate); ++n) {
        strCandidate = SongFiles::FitFilePath(KrUtils::WithTrailingSlash(original.path()) + u'(' +
                                              QString::number(n) + u')' + original.fileName());
    }
    return strCandidate;
}

QString TDownloadPipeline::FixFileName(const QString& aFilePath) const {
    return UniquePath(aFilePath,
                      [this](const QString& strPath) { return IsSavePathQueued(strPath); });
}

QString TDownloadPipeline::FixTempFileName(const QString& aFilePath) const {
    return UniquePath(aFilePath, [this](const QString& strPath) {
        // Temporary names are tested against the tasks' download files, not against their targets.
        return List()->IsSaveFileNameExists(strPath);
    });
}

TNameValueList TDownloadPipeline::CommentOf(const TDownloadItem* item) {
    return item == nullptr ? TNameValueList() : TNameValueList(item->Comment());
}

bool TDownloadPipeline::IsSongComplete(const TDownloadItem* item) {
    // A task without a Complete value counts as complete, so only a record written by this code
    // with "0" keeps a song open.
    return CommentOf(item).Value(CommentKeys::Complete) != kIncomplete;
}

QString TDownloadPipeline::StatusText(const TDownloadItem* item) {
    return item == nullptr ? QString() : StatusText(item->DownloadState(), item);
}

QString TDownloadPipeline::StatusText(EDownloadState state, const TDownloadItem* item) {
    // A recorded failure key is looked up as a text first; the resolver's own failure text is used
    // only when that gave nothing.
    const QString strFailure = CommentOf(item).Value(CommentKeys::Failure);
    QString strReason = strFailure.isEmpty() ? QString() : AppString(strFailure);
    // A stream the external resolver could not find: its own words say why.
    if (strReason.isEmpty() && item != nullptr &&
        item->ResolverFailure() != EExternalFailure::KNone && GlobalEngine() != nullptr) {
        strReason = TExternalResolver::FailureText(*GlobalEngine(), item->ResolverFailure(),
                                                   item->FLVGet()->ExternalResolver(),
                                                   item->ResolverDetail());
    }
    // Any state but a failure shows its plain text, even when a reason is recorded.
    if (state != EDownloadState::KFailed || strReason.isEmpty()) {
        return StateText(state);
    }
    return KrUtils::FillPlaceholders(AppString(PipelineTexts::StatusFailedBecause), {strReason});
}

bool TDownloadPipeline::IsSavePathQueued(const QString& aPath) const {
    for (int i = 0; i < List()->ItemCount(); ++i) {
        // Each task's recorded target is compared as an exact string, so paths that differ only in
        // case or form do not match.
        if (CommentOf(List()->Items(i)).Value(CommentKeys::SavePath) == aPath) {
            return true;
        }
    }
    return false;
}

QString TDownloadPipeline::TempDownloadFolder() const {
    TKrSettings* settings = GlobalSettings();
    const QString strFolder = settings->GetSettingString(PipelineKeys::TemporaryDir);
    // An empty setting means the "Downloading" folder in the user data path; backslashes become
    // slashes either way.
    return KrUtils::BackslashToSlash(
        strFolder.isEmpty() ? settings->UserDataPath() + kDownloadingFolder : strFolder);
}

QString TDownloadPipeline::GetTempDownloadDir() const {
    TKrSettings* settings = GlobalSettings();
    QString strFolder = TempDownloadFolder();
    // A folder that cannot be made is only logged; the caller still gets its path.
    if (!QFileInfo(strFolder).isDir() && !QDir().mkpath(strFolder)) {
        TKrLog::Write(QStringLiteral("Cannot create the temporary folder ") + strFolder);
    }
    // Trailing slashes are removed before storing, but a lone "/" is kept; the resolved folder is
    // stored, so a default becomes the explicit setting.
    while (strFolder.size() > 1 && strFolder.endsWith(u'/')) {
        strFolder.chop(1);
    }
    settings->SetSettingstring(PipelineKeys::TemporaryDir, strFolder);
    return KrUtils::WithTrailingSlash(strFolder);
}

void TDownloadPipeline::ClearTempDownloadDir() const {
    // Only what belongs to no task goes: a queued task's partial download is continued by the
    // next run. Before the queue was read, which files are its tasks' is not known.
    if (FListRead) {
        RemoveStrayTempFiles();
    }
}

void TDownloadPipeline::RemoveStrayTempFiles() const {
    QSet<QString> owned;
    for (int i = 0; i < List()->ItemCount(); ++i) {
        const TDownloadItem* item = List()->Items(i);
        // The download of a song in place has served its purpose (a run may end between the
        // record of the song and the removal of its download).
        if (item->DownloadState() != EDownloadState::KFinished || !IsSongComplete(item)) {
            owned.insert(QDir::cleanPath(item->FileName()));
        }
    }
    for (const TSongJob& job : FJobs) {
        owned.insert(QDir::cleanPath(job.Input));
    }
    // Only files of our own kind: the folder is the user's choice and may hold other files, and
    // it may name one of the user's own folders, where nothing goes.
    const QString strFolder = TempDownloadFolder();
    // The folder is tested before anything is listed, so a personal folder loses nothing.
    if (!IsClearableTempFolder(strFolder)) {
        TKrLog::Write(QStringLiteral("Temporary folder not cleared: ") + strFolder);
        return;
    }
    // Only ".mtd" files directly in the folder are listed, hidden and system ones included;
    // subfolders are not entered.
    QDirIterator files(strFolder, {QLatin1Char('*') + kTempExtension},
                       QDir::Files | QDir::Hidden | QDir::System);
    while (files.hasNext()) {
        const QString strPath = QDir::cleanPath(files.next());
        const QFileInfo file(strPath);
        // A symbolic link is left alone even when its name matches.
        if (!owned.contains(strPath) && file.isFile() && !file.isSymLink()) {
            QFile::remove(strPath);
        }
    }
}

void TDownloadPipeline::ScheduleStrayCleanup() {
    // The flag is cleared when the call runs, so a change during the cleanup schedules another
    // one.
    if (FCleanupScheduled) {
        return;
    }
    FCleanupScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FCleanupScheduled = false;
            if (!FClosing) {
                RemoveStrayTempFiles();
            }
        },
        Qt::QueuedConnection);
}

// ---- the saved queue -----------------------------------------------------------------------

QString TDownloadPipeline::DownloadListFileName() {
    return GlobalSettings()->UserDataPath() + kListFileName;
}

void TDownloadPipeline::LoadDownloadList() {
    FCurrentInfo->DownloadListFileName = DownloadListFileName();
    // On a read failure FListRead stays false, which keeps SaveDownloadList from overwriting the
    // file and ClearTempDownloadDir from removing any download.
    if (List()->LoadFromFile(FCurrentInfo->DownloadListFileName)) {
        FListRead = true;
    } else {
        TKrLog::Write(QStringLiteral("Cannot read the saved queue ") +
                      FCurrentInfo->DownloadListFileName + QStringLiteral("; it is left as it is"));
    }
    // Runs over whatever the list holds, whether the file was read or not.
    RefuseForeignTasks();
}

bool TDownloadPipeline::HasOwnPaths(const TDownloadItem* item) const {
    const TNameValueList comment = CommentOf(item);
    const QString strFile = item->FileName();
    const QFileInfo file(strFile);
    // The task's download: a file of our kind right in the temporary folder, named plainly.
    const bool bOwnFile = QDir::isAbsolutePath(strFile) && QDir::cleanPath(strFile) == strFile &&
                          file.fileName().size() > kTempExtension.size() &&
                          strFile.endsWith(kTempExtension) &&
                          file.path() == QDir::cleanPath(TempDownloadFolder()) &&
                          !file.isSymLink() && (!file.exists() || file.isFile());
    const QString strTemp = comment.Value(CommentKeys::TempPath);
    const QString strPart = comment.Value(CommentKeys::PartPath);
    // A recorded temporary path must be empty or the task's file, and a recorded part folder must
    // belong to the recorded target.
    return bOwnFile && (strTemp.isEmpty() || strTemp == strFile) &&
           (strPart.isEmpty() ||
            SongFiles::IsPartFolderOf(strPart, comment.Value(CommentKeys::SavePath)));
}

void TDownloadPipeline::RefuseForeignTasks() {
    for (int i = 0; i < List()->ItemCount(); ++i) {
        TDownloadItem* item = List()->Items(i);
        // A song in place needs none of its files any more.
        const bool bDone =
            item->DownloadState() == EDownloadState::KFinished && IsSongComplete(item);
        if (bDone || HasOwnPaths(item)) {
            continue;
        }
        TKrLog::Write(QStringLiteral("Refused a saved task with a file outside the temporary "
                                     "folder: ") +
                      item->FileName());
        // Nothing of the saved paths is touched again: a restart downloads into a file of its own.
        TNameValueList comment = CommentOf(item);
        // The new download is named after the target's file name with the temporary extension,
        // fitted and made unique in the temporary folder.
        const QString strTemp = FixTempFileName(
            GetTempDownloadDir() +
            SongFiles::FitFileName(QFileInfo(comment.Value(CommentKeys::SavePath)).fileName() +
                                   kTempExtension));
        comment.SetValue(CommentKeys::TempPath, strTemp);
        comment.SetValue(CommentKeys::PartPath, QString());
        comment.SetValue(CommentKeys::Complete, kIncomplete);
        comment.SetValue(CommentKeys::Failure, PipelineTexts::FailureForeignPath);
        item->SetComment(comment.Lines());
        item->SetFileName(strTemp);
        // A zero resume total and the failed state mean the task starts nothing until it is
        // restarted, and then from the beginning.
        item->SetResumeTotal(0);
        item->RestoreState(EDownloadState::KFailed);
    }
}

void TDownloadPipeline::FinishInterruptedSongs() {
    for (int i = 0; i < List()->ItemCount(); ++i) {
        TDownloadItem* item = List()->Items(i);
        TNameValueList comment = CommentOf(item);
        const QString strPart = comment.Value(CommentKeys::PartPath);
        // Complete with a part folder still named: only the folder is left to remove.
        if (comment.Value(CommentKeys::Complete) == kComplete && !strPart.isEmpty()) {
            // Recorded in place; the run ended before its part folder went.
            SongFiles::RemovePartFolder(strPart);
            comment.SetValue(CommentKeys::PartPath, QString());
            item->SetComment(comment.Lines());
        }
        // Placed songs and failed tasks need nothing more here.
        if (IsSongComplete(item) || item->DownloadState() == EDownloadState::KFailed) {
            continue;
        }
        // When PlacedCopy names a file, that file becomes the recorded target and the download
        // goes; otherwise the task falls through to be converted again below.
        if (!strPart.isEmpty()) {
            // A song placed just before the run ended, whose outcome was not recorded yet.
            const QString strPlaced = SongFiles::PlacedCopy(SongFiles::PartFile(strPart),
                                                            comment.Value(CommentKeys::SavePath));
            SongFiles::RemovePartFolder(strPart);
            comment.SetValue(CommentKeys::PartPath, QString());
            if (!strPlaced.isEmpty()) {
                comment.SetValue(CommentKeys::Complete, kComplete);
                comment.SetValue(CommentKeys::SavePath, strPlaced);
                QFile::remove(item->FileName());
            }
            item->SetComment(comment.Lines());
            // The song was begun, so its download had arrived whole; the queue may have been
            // saved while the task still read "downloading".
            item->RestoreState(EDownloadState::KFinished);
            if (!strPlaced.isEmpty()) {
                continue;
            }
        }
        // Tasks that were still downloading are left to the engine and the restart question.
        if (item->DownloadState() != EDownloadState::KFinished) {
            continue;
        }
        // A download with data is converted again; an empty or missing one is fetched again.
        if (QFileInfo(item->FileName()).size() > 0) {
            StartSong(item, item->FileName());
        } else {
            item->ReDownload();
        }
    }
    // One save covers every record changed above.
    ScheduleSave();
}

void TDownloadPipeline::RestoreDownloadList() {
    LoadDownloadList();
    FinishInterruptedSongs();
    if (FDownloader->UnfinishedTasksCount() > 0) {
        TKrSettings* settings = GlobalSettings();
        bool bRestart = false;
        // Only a stored show-again result of 1 asks the question; any other result, or no engine,
        // leaves bRestart false and the unfinished tasks are cleared.
        if (settings->GetMessageShowAgainResult(PipelineKeys::ContinueLastTaskNumber) == 1 &&
            GlobalEngine() != nullptr) {
            bRestart = GlobalEngine()->ShowMessageEx(
                           LangKeys::MsgContinueLastTask, {}, PipelineKeys::ContinueLastTaskNumber,
                           KrDlg::KConfirmation, KrDlg::KOk | KrDlg::KCancel) == KrDlg::KResultOk;
        }
        if (bRestart) {
            ResumeDownloads();
        } else {
            List()->ClearInCompleted();
        }
        if (settings->GetSettingBool(PipelineKeys::ShowListWhenAddTask)) {
            FView->ShowDownloadList();
        }
    }
    // Runs after the restart decision, so the tasks just cleared no longer own their downloads.
    RemoveStrayTempFiles();
    FView->RefreshList();
}

void TDownloadPipeline::Close() {
    // A second call does nothing; the destructor's wait then finds no jobs.
    if (FClosed) {
        return;
    }
    FClosing = true;
    // FClosing is set first, so the tasks stopped here are not resumed by the state changes this
    // causes.
    FDownloader->StopAll();
    WaitForSongs();
    // Saved after the wait, so every job's outcome is in the file; FClosed is set only afterwards,
    // letting waiting songs through during the wait.
    SaveDownloadList();
    FClosed = true;
}

void TDownloadPipeline::WaitForSongs() {
    FClosing = true;
    // Cover fetches still running see this flag and stop, so their songs are tagged without a
    // cover.
    FStopPictures = true;
    if (!FJobs.isEmpty()) {
        // The outcomes arrive as queued calls, so the nested loop has to run until SongDone finds
        // no job left and quits it.
        QEventLoop loop;
        FIdleLoop = &loop;
        loop.exec();
        FIdleLoop = nullptr;
    }
    // Each has reported its song and does no more than return.
    for (const QPointer<TFreeFFVCLThread>& thread : std::as_const(FReleaseThreads)) {
        // Threads already deleted show as null and are skipped.
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
    FReleaseThreads.clear();
    // Encoders released by those threads go now, not at some later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TDownloadPipeline::ScheduleSave() {
    // Any number of requests before the queued call runs lead to a single save.
    if (FSaveScheduled) {
        return;
    }
    FSaveScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FSaveScheduled = false;
            // While closing, the engine may be gone already; Close saves once at its end.
            if (!FClosing) {
                SaveDownloadList();
            }
        },
        Qt::QueuedConnection);
}

bool TDownloadPipeline::SaveDownloadList() const {
    if (!FListRead) {
        // The list does not hold the saved queue: writing it would lose that.
        return false;
    }
    if (FCurrentInfo->DownloadListFileName.isEmpty()) {
        FCurrentInfo->DownloadListFileName = DownloadListFileName();
    }
    return List()->SaveToFile(FCurrentInfo->DownloadListFileName);
}

// ---- the engine's events -------------------------------------------------------------------

QString TDownloadPipeline::LengthText(int iSeconds) {
    // Example: 125 seconds give "02:05"; minutes are not capped, so 3600 gives "60:00".
    return QString::asprintf("%.2d:%.2d", iSeconds / 60, iSeconds % 60);
}

QString TDownloadPipeline::StateText(EDownloadState state) {
    switch (state) {
        case EDownloadState::KReady:
            return AppString(LangKeys::StatusReady);
        case EDownloadState::KBeforeConnecting:
            return AppString(LangKeys::StatusConnecting);
        case EDownloadState::KDownloading:
            return AppString(LangKeys::StatusDownloading);
        case EDownloadState::KFinished:
            return AppString(LangKeys::StatusFinished);
        case EDownloadState::KFailed:
            return AppString(LangKeys::StatusFailed);
        default:
            return QString();
    }
}

// 0 for a task at work, 1 for one waiting or failed, 2 for a finished one.
int TDownloadPipeline::StateIcon(EDownloadState state) {
    switch (state) {
        case EDownloadState::KReady:
        case EDownloadState::KFailed:
            return 1;
        case EDownloadState::KBeforeConnecting:
        case EDownloadState::KDownloading:
            return 0;
        case EDownloadState::KFinished:
            return 2;
        default:
            return -1;
    }
}

void TDownloadPipeline::HandleProgress(int iIndex, qint64 iTotalSize, qint64 iReaded) {
    const TDownloadItem* item = List()->Items(iIndex);
    // Progress is shown only for a row the view has and a known total size.
    if (iIndex < FView->RowCount() && iTotalSize > 0 && item != nullptr) {
        FView->SetRowProgress(
            iIndex, TTaskProgress{iTotalSize, iReaded, item->Speed(), item->SecondsLeft()});
    }
}

void TDownloadPipeline::ResumeDownloads() {
    if (!FClosing) {
        FDownloader->Resume();
    }
}

void TDownloadPipeline::HandleStateChanged(int iIndex, EDownloadState state) {
    // A failed task frees its place, so the next tasks are resumed; any other state clears a
    // recorded failure.
    if (state == EDownloadState::KFailed) {
        ResumeDownloads();
    } else if (TDownloadItem* item = List()->Items(iIndex);
               item != nullptr && !CommentOf(item).Value(CommentKeys::Failure).isEmpty()) {
        // A task that runs again has left its failure behind.
        TNameValueList comment = CommentOf(item);
        comment.SetValue(CommentKeys::Failure, QString());
        item->SetComment(comment.Lines());
    }
    if (iIndex >= 0 && iIndex < FView->RowCount()) {
        FView->SetRowStatus(iIndex, StatusText(state, List()->Items(iIndex)));
        if (const int icon = StateIcon(state); icon >= 0) {
            FView->SetRowIcon(iIndex, icon);
        }
        // A record without a length shows "00:00".
        const int iLong = CommentNumber(CommentOf(List()->Items(iIndex)), CommentKeys::Long, 0);
        FView->SetRowLength(iIndex, LengthText(iLong));
    }
    ScheduleSave();
    UpdateTaskStatus();
}

void TDownloadPipeline::HandleFinished(int iIndex, const QString& strFileName,
                                       qint64 iResultLength) {
    // A download of zero length gives no song; only the other tasks go on.
    if (iResultLength == 0) {
        ResumeDownloads();
        return;
    }
    if (TDownloadItem* item = List()->Items(iIndex)) {
        StartSong(item, strFileName);
    }
    ResumeDownloads();
    UpdateTaskStatus();
}

void TDownloadPipeline::StartSong(TDownloadItem* item, const QString& strInput) {
    FWaitingSongs.append({item, strInput});
    StartWaitingSongs();
}

void TDownloadPipeline::StartWaitingSongs() {
    // Conversions share the machine with the downloads: as many at once as tasks may run.
    const int iSlots = qMax(1, FDownloader->MaxTasks());
    // The orderly end lets the waiting songs through as well: their downloads are complete.
    while (!FClosed && FJobs.size() < iSlots && !FWaitingSongs.isEmpty()) {
        const auto [item, strInput] = FWaitingSongs.takeFirst();
        // A task removed meanwhile, or downloading again, has no download to convert any more.
        if (item && !item->Busy()) {
            BeginSong(item, strInput);
        }
    }
}

void TDownloadPipeline::BeginSong(TDownloadItem* item, const QString& strInput) {
    TNameValueList comment = CommentOf(item);
    TSongJob job;
    job.Item = item;
    job.Input = strInput;
    job.Target.SavePath = comment.Value(CommentKeys::SavePath);
    job.Target.Title = comment.Value(CommentKeys::Title);
    job.Target.Artist = comment.Value(CommentKeys::Artist);
    job.Target.Album = comment.Value(CommentKeys::Album);
    job.Target.Picture = comment.Value(CommentKeys::Picture);
    // The part folder is named from the target, and its name is recorded before it exists.
    job.PartPath = SongFiles::NewPartFolder(job.Target.SavePath);
    // Saved before anything is created, so that a kill from here on leaves a song that the next
    // start finishes and no hidden folder that nobody knows.
    comment.SetValue(CommentKeys::Complete, kIncomplete);
    comment.SetValue(CommentKeys::PartPath, job.PartPath);
    item->SetComment(comment.Lines());
    // Saved at once rather than scheduled, so the record is on disk before the folder is created.
    SaveDownloadList();

    // Job numbers only grow and are never reused, so a late callback cannot reach a later job.
    const int iJob = FNextJob++;
    FJobs.insert(iJob, job);
    // The job is registered before the folder is tried, so a waiting Close counts it until its
    // failure is reported.
    if (!SongFiles::CreatePartFolder(job.PartPath)) {
        // Reported from the event loop, as every outcome is, so a caller that starts songs and
        // then waits for them misses none.
        QMetaObject::invokeMethod(
            this, [this, iJob] { SongDone(iJob, QString(), PipelineTexts::FailureSave); },
            Qt::QueuedConnection);
        return;
    }
    // The length and bit rate come from the record, 0 and 128 when missing; the encoder writes
    // into the part folder's file.
    const bool bStarted = ConvertToAudio(
        strInput, SongFiles::PartFile(job.PartPath), comment.Value(CommentKeys::ConvertType), this,
        [this, iJob](QObject* sender, const TTerminateInfo& info) {
            EncoderTerminated(sender, info, iJob);
        },
        CommentNumber(comment, CommentKeys::Long, 0),
        CommentNumber(comment, CommentKeys::Bitrate, kDefaultBitrate));
    if (!bStarted) {
        QMetaObject::invokeMethod(
            this, [this, iJob] { SongDone(iJob, QString(), PipelineTexts::FailureConvert); },
            Qt::QueuedConnection);
    }
}

void TDownloadPipeline::EncoderTerminated(QObject* sender, const TTerminateInfo& info, int iJob) {
    // An encoder without a task index, one that did not finish, or a job already taken counts as a
    // failed conversion.
    if (info.TaskIndex < 0 || !info.Finished || !FJobs.contains(iJob)) {
        SongDone(iJob, QString(), PipelineTexts::FailureConvert);
        return;
    }
    // The target is copied, so the callback reads nothing of FJobs.
    const TSongTarget target = FJobs.value(iJob).Target;
    auto* release = new TFreeFFVCLThread(
        sender,
        [this, iJob, target](const QString& aFileName) {
            // Only the captured target and the atomic stop flag are read here, and the result
            // reaches SongDone through a queued call on this object's thread.
            const QString strSavedAs = ConvertFinished(aFileName, target, FStopPictures);
            // No file means no conversion; a file that could not be placed is a saving failure.
            const QLatin1String strFailure =
                aFileName.isEmpty() ? PipelineTexts::FailureConvert : PipelineTexts::FailureSave;
            QMetaObject::invokeMethod(
                this,
                [this, iJob, strSavedAs, strFailure] { SongDone(iJob, strSavedAs, strFailure); },
                Qt::QueuedConnection);
        },
        info.TaskIndex);
    // Threads already deleted are dropped before the new one is kept.
    FReleaseThreads.removeAll(nullptr);
    FReleaseThreads.append(release);
    release->start();
}

QString TDownloadPipeline::ConvertFinished(const QString& aFileName, const TSongTarget& target,
                                           const std::atomic_bool& stopPicture) {
    if (aFileName.isEmpty()) {
        return QString();
    }
    // A picture that cannot be had leaves the song without a cover, nothing more.
    const QByteArray cover =
        target.Picture.isEmpty() ? QByteArray() : TPictureFetch::Fetch(target.Picture, stopPicture);
    if (!target.Picture.isEmpty() && cover.isEmpty()) {
        TKrLog::Write(QStringLiteral("No cover picture from ") + target.Picture, kLogTag);
    }
    WriteSongTags(aFileName, target.Title, target.Artist, target.Album, cover);
    // A file that appeared at the target meanwhile is not ours: the song takes the next name.
    return SongFiles::PutInPlace(aFileName, target.SavePath);
}

void TDownloadPipeline::SongDone(int iJob, const QString& strSavedAs, QLatin1String strFailure) {
    // The job leaves FJobs before the waiting songs are started, so its place is free for them.
    const TSongJob job = FJobs.take(iJob);
    const bool bConverted = !strSavedAs.isEmpty();
    if (bConverted && job.Item) {
        // Recorded before the part folder and the download go: a run cut off in between finds
        // the song in place, and removes the folder the queue still names.
        TNameValueList comment = CommentOf(job.Item);
        comment.SetValue(CommentKeys::Complete, kComplete);
        comment.SetValue(CommentKeys::SavePath, strSavedAs);
        job.Item->SetComment(comment.Lines());
        SaveDownloadList();
    }
    // The part folder and the download go whether or not the song was made.
    SongFiles::RemovePartFolder(job.PartPath);
    // The download has served its purpose; a song that did not make it is downloaded again.
    QFile::remove(job.Input);
    if (job.Item) {
        TNameValueList comment = CommentOf(job.Item);
        comment.SetValue(CommentKeys::PartPath, QString());
        job.Item->SetComment(comment.Lines());
        // Only a finished task is failed; one downloading again keeps its state.
        if (!bConverted && job.Item->DownloadState() == EDownloadState::KFinished) {
            FailTask(job.Item, strFailure);
        }
        ScheduleSave();
    }
    // Reports the target the song was queued with, not necessarily the name it got.
    emit OnSongFinished(job.Target.SavePath, bConverted, strSavedAs);
    StartWaitingSongs();
    // The last job's outcome ends the wait in WaitForSongs.
    if (FJobs.isEmpty() && FIdleLoop != nullptr) {
        FIdleLoop->quit();
    }
}

void TDownloadPipeline::FailTask(TDownloadItem* item, QLatin1String strFailure) {
    TNameValueList comment = CommentOf(item);
    comment.SetValue(CommentKeys::Failure, strFailure);
    item->SetComment(comment.Lines());
    item->Fail();
}

void TDownloadPipeline::UpdateTaskStatus() {
    int running = 0;
    for (int i = 0; i < List()->ItemCount(); ++i) {
        const EDownloadState state = List()->Items(i)->DownloadState();
        // Every state but ready, finished and failed counts as running.
        if (state != EDownloadState::KReady && state != EDownloadState::KFinished &&
            state != EDownloadState::KFailed) {
            ++running;
        }
    }
    QString strStatus;
    if (running == 0) {
        strStatus = AppString(LangKeys::InfoNoTask);
    } else if (running == 1) {
        strStatus = AppString(LangKeys::InfoOneTask);
    } else {
        // The count goes in place of "%d" in the text.
        strStatus = AppString(LangKeys::InfoMultiTask)
                        .replace(QStringLiteral("%d"), QString::number(running));
    }
    FView->SetStatusInfo(strStatus);
    FView->CheckAct();
}

// ---- tags ----------------------------------------------------------------------------------

void TDownloadPipeline::WriteSongTags(const QString& aFileName, const QString& aTitle,
                                      const QString& aArtist, const QString& aAlbum,
                                      const QByteArray& aCover) {
    // Without the file there is nothing to tag.
    if (!QFileInfo::exists(aFileName)) {
        return;
    }
    const QString strTitle = TagText(aTitle);
    const QString strArtist = TagText(aArtist);
    const QString strAlbum = TagText(aAlbum);
    // The version 1 tag is saved before the version 2 tag is read, so both are written into the
    // same file one after the other.
    TID3v1 v1;
    v1.ReadFromFile(aFileName);
    v1.SetTitle(strTitle);
    v1.SetArtist(strArtist);
    v1.SetAlbum(strAlbum);
    v1.SaveToFile(aFileName);
    TID3v2 v2;
    v2.ReadFromFile(aFileName);
    v2.SetTitle(strTitle);
    v2.SetArtist(strArtist);
    v2.SetAlbum(strAlbum);
    v2.SetFrontCover(aCover);  // refuses anything but a JPEG or PNG picture, an empty one too
    v2.SaveToFile(aFileName);
}
