/*
 * Runs the saved download queue without a window. The constructor attaches the console view to the
 * core, sends failure states and finished songs to Settle, and passes the core's notices to the
 * caller's handler. Callers use OpenQueue first, then take the paths to watch, usually from
 * UnfinishedSavePaths, and pass them to WaitFor, which blocks in a local event loop. FWaiting,
 * FResults and FLoop are shared between WaitFor and Settle, and Settle ends the loop once nothing
 * is awaited.
 */
#include "cli/QueueRunner.h"

#include <QEventLoop>

#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/SongRecord.h"

namespace {

QString SavePathOf(const TDownloadItem* item) {
    return TSongRecord::Of(item).SavePath();
}

}  // namespace

TQueueRunner::TQueueRunner(TNoticeHandler onNotice) : FView(FCore.Downloader()) {
    FCore.SetView(&FView);
    connect(FCore.Downloader(), &TMultiDownloader::OnStateChanged, this,
            [this](TDownloadList*, int iIndex, EDownloadState state) {
                HandleStateChanged(iIndex, state);
            });
    connect(&FCore, &TDownloadCore::OnSongFinished, this, &TQueueRunner::Settle);
    // The handler is moved into the lambda, and the notice's integer argument is dropped.
    connect(&FCore, &TDownloadCore::OnNotice, this,
            [onNotice = std::move(onNotice)](const QString& strTextKey, const QStringList& args,
                                             int) { onNotice(strTextKey, args); });
}

TQueueRunner::~TQueueRunner() {
    // Downloads still running go back to the queue, which is saved for the next run.
    FCore.Close();
    // The view is detached after Close so the core keeps no pointer to the view that is being
    // destroyed with this object.
    FCore.SetView(nullptr);
}

// The steps run in this order: load the saved list, finish songs a killed run left interrupted,
// then delete leftover temporary files.
void TQueueRunner::OpenQueue() {
    FCore.LoadDownloadList();
    FCore.FinishInterruptedSongs();
    FCore.RemoveStrayTempFiles();
}

QStringList TQueueRunner::UnfinishedSavePaths() const {
    QStringList paths;
    const TDownloadList* list = FCore.Downloader()->DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        // A task counts as unfinished if it has not reached the finished state, or if it has but
        // its song record is not complete yet.
        if (list->Items(i)->DownloadState() != EDownloadState::KFinished ||
            !TSongRecord::Of(list->Items(i)).IsComplete()) {
            paths.append(SavePathOf(list->Items(i)));
        }
    }
    return paths;
}

QHash<QString, bool> TQueueRunner::WaitFor(const QStringList& savePaths) {
    // Results are reset on each call; FSavedAs is not reset.
    FResults.clear();
    FWaiting = savePaths;
    // Tasks that failed already (refused when the queue was read) raise nothing more.
    const TDownloadList* list = FCore.Downloader()->DownloadList();
    // Tasks that have already failed would never signal again, so they are settled here. Otherwise
    // the loop would wait for them forever.
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Items(i)->DownloadState() == EDownloadState::KFailed) {
            Settle(SavePathOf(list->Items(i)), false);
        }
    }
    QEventLoop loop;
    FLoop = &loop;
    // If every path is already settled, the loop is skipped, since nothing would ever call quit.
    if (!FWaiting.isEmpty()) {
        loop.exec();
    }
    FLoop = nullptr;
    return FResults;
}

void TQueueRunner::HandleStateChanged(int iIndex, EDownloadState state) {
    if (state == EDownloadState::KFailed) {
        Settle(SavePathOf(FCore.Downloader()->DownloadList()->Items(iIndex)), false);
    }
}

QString TQueueRunner::FailureText(const QString& strSavePath) const {
    const TDownloadList* list = FCore.Downloader()->DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (SavePathOf(list->Items(i)) == strSavePath &&
            list->Items(i)->DownloadState() == EDownloadState::KFailed) {
            // Returns the status of the first failed task with this path, or an empty string when
            // there is none.
            return TDownloadCore::StatusText(list->Items(i));
        }
    }
    return QString();
}

void TQueueRunner::Settle(const QString& strSavePath, bool bConverted, const QString& strSavedAs) {
    // A path that is not awaited, or is already settled, is ignored. removeOne drops only one
    // occurrence, so a path listed twice needs two settlements.
    if (!FWaiting.removeOne(strSavePath)) {
        return;
    }
    FResults.insert(strSavePath, bConverted);
    if (bConverted && !strSavedAs.isEmpty()) {
        FSavedAs.insert(strSavePath, strSavedAs);
    }
    // FLoop is null outside WaitFor, so a settlement that arrives then only records the result.
    if (FWaiting.isEmpty() && FLoop != nullptr) {
        FLoop->quit();
    }
}
