/*
 * Ties the download queue to the song pipeline. TMultiDownloader fetches each queued task into its
 * temp file, TQueueStore saves, restores and cleans the queue and its temp files, and TSongJobs
 * receives each finished download through StartSong. The engine's progress, state and finish
 * signals come back through HandleProgress, HandleStateChanged and HandleFinished, which update
 * the view, schedule a save and resume the queue so a waiting task can take a free slot. FClosing
 * stops resuming and cleanup once closing has begun. Each item's song data lives in the item
 * itself and is read and written through TSongRecord.
 */
#include "pipeline/DownloadCore.h"

#include <QFileInfo>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/AudioCodecs.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/DownloadView.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/QueueStore.h"
#include "pipeline/SongFiles.h"
#include "pipeline/SongJobs.h"
#include "pipeline/SongRecord.h"
#include "search/SearchKeys.h"

namespace {

// Shows nothing: the core before a view is set, and a core that runs without one.
class TNoDownloadView : public IDownloadView {
public:
    // With zero rows, every row update of the core is skipped, because each one checks its index
    // against RowCount.
    int RowCount() const override { return 0; }
    void SetRowStatus(int, const QString&) override {}
    void SetRowIcon(int, int) override {}
    void SetRowLength(int, const QString&) override {}
    void RefreshList() override {}
    void SetStatusInfo(const QString&) override {}
    void CheckAct() override {}
    void ShowDownloadList() override {}
};

// FView points here whenever no real view is set, so the core never has to test FView for null.
TNoDownloadView g_noView;

// Without an engine every text is empty, instead of a null dereference.
QString AppString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetAppString(strName) : QString();
}

}  // namespace

// FStore and FSongs both use FDownloader, so FDownloader must exist before them. FSongs reads the
// task limit through a lambda, so it sees a limit changed later.
TDownloadCore::TDownloadCore(QObject* parent)
    : QObject(parent),
      FDownloader(new TMultiDownloader(this)),
      FStore(new TQueueStore(FDownloader->DownloadList(), this)),
      FSongs(new TSongJobs(
          FStore, [this] { return FDownloader->MaxTasks(); }, this)),
      FView(&g_noView) {
    // A task limit never chosen is one task at a time, as the options offer it.
    const int iMaxTasks = GlobalSettings()->GetSettingInteger(PipelineKeys::MaxTasks);
    FDownloader->SetMaxTasks(iMaxTasks > 0 ? iMaxTasks : 1);
    // Each resolution reads the service's configuration afresh, so a service chosen meanwhile (by
    // the other program too) takes effect at once.
    FDownloader->SetResolverConfigSource(&TResolverConfig::FromSettings);
    // The engine's signals carry the list, which is dropped because the core has only the one
    // list.
    connect(FDownloader, &TMultiDownloader::OnProgress, this,
            [this](TDownloadList*, int iIndex, qint64 iTotal, qint64 iReaded) {
                HandleProgress(iIndex, iTotal, iReaded);
            });
    connect(FDownloader, &TMultiDownloader::OnStateChanged, this,
            [this](TDownloadList*, int iIndex, EDownloadState state) {
                HandleStateChanged(iIndex, state);
            });
    connect(FDownloader, &TMultiDownloader::OnFinishedEvent, this,
            [this](TDownloadList*, int iIndex, const QString& strFileName, const QString&,
                   qint64 iLength) { HandleFinished(iIndex, strFileName, iLength); });
    // Any change to the list schedules a save and a cleanup of the temp files that no task owns.
    connect(List(), &TDownloadList::OnListChanged, this, [this] {
        FStore->ScheduleSave();
        ScheduleStrayCleanup();
    });
    connect(FSongs, &TSongJobs::OnSongFinished, this, &TDownloadCore::OnSongFinished);
    connect(FSongs, &TSongJobs::OnNotice, this, &TDownloadCore::OnNotice);
}

// FClosing is set first so that a cleanup still queued does nothing. Freezing the store stops
// saves while the song jobs are torn down.
TDownloadCore::~TDownloadCore() {
    FClosing = true;
    FStore->Freeze();
    // The song jobs go first: the songs still being made call back into the queue.
    delete FSongs;
}

void TDownloadCore::SetView(IDownloadView* view) {
    // Passing null brings back the view that shows nothing.
    FView = view != nullptr ? view : &g_noView;
}

TDownloadList* TDownloadCore::List() const {
    return FDownloader->DownloadList();
}

// ---- queueing ------------------------------------------------------------------------------

bool TDownloadCore::QueueSong(TUrlInfo info, const TDownloadOptions& options) {
    // The info is a copy, so the caller's copy is left unchanged.
    info.Title = options.Title();
    info.Artist = options.Artist();
    info.Album = options.Album();
    // The path gets the mp3 extension first and is then numbered until it is free.
    info.SavePath = FixFileName(options.GetSaveToFullPath(TDownloadOptions::KMp3Extension));
    info.ConvertType = AudioCodecs::KTypeMP3;
    info.TempPath = FStore->NewTempFileName(info.SavePath);
    info.Bitrate = TDownloadOptions::BitrateOfPosition(options.BitratePosition(), info.Bitrate);
    if (!options.EmbedCover()) {
        info.Picture.clear();
    }
    return AddDownloadTask(info);
}

// A rejected task still resumes the queue, so the tasks already waiting keep starting.
bool TDownloadCore::AddDownloadTask(const TUrlInfo& info) {
    // The task's address is the configured download address with the video id appended.
    const QString strURL = GlobalSettings()->GetSettingString(SearchKeys::DownloadURL) + info.Id;
    const bool bAccepted =
        FDownloader->Append(strURL, info.TempPath, true, ERedirectTheme::KYouTube, QString());
    if (bAccepted) {
        // The code takes the accepted task to be the list's last item and writes the song record
        // into it.
        TSongRecord::OfRequest(info).WriteTo(List()->Items(List()->ItemCount() - 1));
        FStore->ScheduleSave();
    } else {
        emit OnNotice(LangKeys::MsgTaskExists, {}, KrDlg::KInformation);
    }
    ResumeDownloads();
    return bAccepted;
}

QString TDownloadCore::FixFileName(const QString& aFilePath) const {
    QString strCandidate;
    // The first pass always runs, because the candidate starts empty. The loop then tries numbers
    // from n = 0 upward and stops at the first path that is neither on disk nor the save path of a
    // queued task.
    for (int n = 0; strCandidate.isEmpty() || QFileInfo::exists(strCandidate) ||
                    IsSavePathQueued(strCandidate);
         ++n) {
        strCandidate = SongFiles::NumberedPath(aFilePath, n);
    }
    return strCandidate;
}

bool TDownloadCore::IsSavePathQueued(const QString& aPath) const {
    // A linear scan that compares whole paths exactly.
    for (int i = 0; i < List()->ItemCount(); ++i) {
        if (TSongRecord::Of(List()->Items(i)).SavePath() == aPath) {
            return true;
        }
    }
    return false;
}

// ---- the saved queue -----------------------------------------------------------------------

QString TDownloadCore::DownloadListFileName() {
    return TQueueStore::FileName();
}

void TDownloadCore::LoadDownloadList() {
    FStore->Load();
}

bool TDownloadCore::SaveDownloadList() const {
    return FStore->Save();
}

// A recovered song starts again from the file its item already downloaded.
void TDownloadCore::FinishInterruptedSongs() {
    for (TDownloadItem* item : FStore->RecoverInterruptedSongs()) {
        FSongs->StartSong(item, item->FileName());
    }
}

void TDownloadCore::RemoveStrayTempFiles() const {
    FStore->RemoveStrayTempFiles(FSongs->Inputs());
}

void TDownloadCore::ClearTempDownloadDir() const {
    // Only what belongs to no task goes: a queued task's partial download is continued by the
    // next run. Before the queue was read, which files are its tasks' is not known.
    if (FStore->IsRead()) {
        RemoveStrayTempFiles();
    }
}

// Many list changes in one pass of the event loop lead to one cleanup, which runs after the
// current work. FClosing is checked when the cleanup runs, not when it is scheduled.
void TDownloadCore::ScheduleStrayCleanup() {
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

void TDownloadCore::RestoreDownloadList(const std::function<bool()>& bAskRestart) {
    LoadDownloadList();
    FinishInterruptedSongs();
    // The queue is restarted only if the remembered answer is 1 and the callback exists and
    // agrees. Otherwise the incomplete tasks are cleared.
    if (FDownloader->UnfinishedTasksCount() > 0) {
        TKrSettings* settings = GlobalSettings();
        const bool bRestart =
            settings->GetMessageShowAgainResult(PipelineKeys::ContinueLastTaskNumber) == 1 &&
            bAskRestart && bAskRestart();
        if (bRestart) {
            ResumeDownloads();
        } else {
            List()->ClearInCompleted();
        }
        if (settings->GetSettingBool(PipelineKeys::ShowListWhenAddTask)) {
            FView->ShowDownloadList();
        }
    }
    // The cleanup comes last, once it is settled which tasks and files remain.
    RemoveStrayTempFiles();
    FView->RefreshList();
}

void TDownloadCore::Close() {
    // Close runs only once. Its order matters: freeze, stop the tasks, finish the songs, then save
    // a single time.
    if (FClosed) {
        return;
    }
    FClosing = true;
    // While closing, the engine's tasks stop one by one; the queue is saved once, at the end.
    FStore->Freeze();
    FDownloader->StopAll();
    FSongs->Finish();
    FStore->Save();
    FClosed = true;
}

// ---- the engine's events -------------------------------------------------------------------

QString TDownloadCore::LengthText(int iSeconds) {
    // 125 seconds give "02:05". Minutes do not wrap into hours, so 3725 gives "62:05".
    return QString::asprintf("%.2d:%.2d", iSeconds / 60, iSeconds % 60);
}

QString TDownloadCore::StateText(EDownloadState state) {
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

// Ready and failed tasks get icon 1, active tasks 0 and finished tasks 2. Any other state gives
// -1, which the caller skips.
int TDownloadCore::StateIcon(EDownloadState state) {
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

QString TDownloadCore::StatusText(const TDownloadItem* item) {
    return item == nullptr ? QString() : StatusText(item->DownloadState(), item);
}

QString TDownloadCore::StatusText(EDownloadState state, const TDownloadItem* item) {
    const QString strFailure = TSongRecord::Of(item).Failure();
    // The stored failure is a text key and is translated here.
    QString strReason = strFailure.isEmpty() ? QString() : AppString(strFailure);
    // A stream the external resolver could not find: its own words say why.
    if (strReason.isEmpty() && item != nullptr &&
        item->ResolverFailure() != EExternalFailure::KNone && GlobalEngine() != nullptr) {
        strReason = TExternalResolver::FailureText(*GlobalEngine(), item->ResolverFailure(),
                                                   item->FLVGet()->ExternalResolver(),
                                                   item->ResolverDetail());
    }
    // Only a failed state shows a reason. Any other state, or a failure without a reason, shows
    // the plain state text.
    if (state != EDownloadState::KFailed || strReason.isEmpty()) {
        return StateText(state);
    }
    return KrUtils::FillPlaceholders(AppString(PipelineTexts::StatusFailedBecause), {strReason});
}

void TDownloadCore::HandleProgress(int iIndex, qint64 iTotalSize, qint64 iReaded) {
    const TDownloadItem* item = List()->Items(iIndex);
    // Progress is shown only for rows the view has and only when the total size is known.
    if (iIndex < FView->RowCount() && iTotalSize > 0 && item != nullptr) {
        FView->SetRowProgress(
            iIndex, TTaskProgress{iTotalSize, iReaded, item->Speed(), item->SecondsLeft()});
    }
}

void TDownloadCore::ResumeDownloads() {
    if (!FClosing) {
        FDownloader->Resume();
    }
}

void TDownloadCore::HandleStateChanged(int iIndex, EDownloadState state) {
    TDownloadItem* item = List()->Items(iIndex);
    // A failed task frees its slot, so the queue is resumed. Any other state means the task is
    // running or ready again, so its stored failure is cleared.
    if (state == EDownloadState::KFailed) {
        ResumeDownloads();
    } else if (item != nullptr && !TSongRecord::Of(item).Failure().isEmpty()) {
        // A task that runs again has left its failure behind.
        TSongRecord song = TSongRecord::Of(item);
        song.SetFailure(QString());
        song.WriteTo(item);
    }
    if (iIndex >= 0 && iIndex < FView->RowCount()) {
        FView->SetRowStatus(iIndex, StatusText(state, item));
        if (const int icon = StateIcon(state); icon >= 0) {
            FView->SetRowIcon(iIndex, icon);
        }
        FView->SetRowLength(iIndex, LengthText(TSongRecord::Of(item).Long()));
    }
    FStore->ScheduleSave();
    UpdateTaskStatus();
}

void TDownloadCore::HandleFinished(int iIndex, const QString& strFileName, qint64 iResultLength) {
    // A result of zero length gives no song; the queue is only resumed.
    if (iResultLength == 0) {
        ResumeDownloads();
        return;
    }
    if (TDownloadItem* item = List()->Items(iIndex)) {
        FSongs->StartSong(item, strFileName);
    }
    ResumeDownloads();
    UpdateTaskStatus();
}

void TDownloadCore::UpdateTaskStatus() {
    int running = 0;
    for (int i = 0; i < List()->ItemCount(); ++i) {
        const EDownloadState state = List()->Items(i)->DownloadState();
        // Every state other than ready, finished or failed counts as running.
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
        // The "%d" in the text becomes the count, so 3 running tasks put 3 in its place.
        strStatus = AppString(LangKeys::InfoMultiTask)
                        .replace(QStringLiteral("%d"), QString::number(running));
    }
    FView->SetStatusInfo(strStatus);
    FView->CheckAct();
}
