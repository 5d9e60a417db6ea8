#include "cli/QueueRunner.h"

#include <QEventLoop>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/LangKeys.h"
#include "net/DownloadList.h"
#include "pipeline/PipelineKeys.h"

namespace {

QString SavePathOf(const TDownloadItem* item) {
    return TDownloadPipeline::CommentOf(item).Value(CommentKeys::SavePath);
}

}  // namespace

TQueueRunner::TQueueRunner() : FView(&FDownloader), FPipeline(&FDownloader, &FCurrentInfo, &FView) {
    if (!FCurrentInfo.GetMDInfo()) {
        GlobalEngine()->ShowMessageEx(LangKeys::MsgInfoGetting, {}, 0, KrDlg::KWarning, KrDlg::KOk);
    }
    const int iMaxTasks = GlobalSettings()->GetSettingInteger(PipelineKeys::MaxTasks);
    if (iMaxTasks > 0) {
        FDownloader.SetMaxTasks(iMaxTasks);
    }
    connect(&FDownloader, &TMultiDownloader::OnStateChanged, this,
            [this](TDownloadList*, int iIndex, EDownloadState state) {
                HandleStateChanged(iIndex, state);
            });
    connect(&FPipeline, &TDownloadPipeline::OnSongFinished, this, &TQueueRunner::Settle);
}

TQueueRunner::~TQueueRunner() {
    // Downloads still running go back to the queue, which is saved for the next run.
    FPipeline.Close();
}

void TQueueRunner::OpenQueue() {
    FPipeline.LoadDownloadList();
    FPipeline.FinishInterruptedSongs();
    FPipeline.RemoveStrayTempFiles();
}

QStringList TQueueRunner::UnfinishedSavePaths() const {
    QStringList paths;
    const TDownloadList* list = FDownloader.DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Items(i)->DownloadState() != EDownloadState::KFinished ||
            !TDownloadPipeline::IsSongComplete(list->Items(i))) {
            paths.append(SavePathOf(list->Items(i)));
        }
    }
    return paths;
}

QHash<QString, bool> TQueueRunner::WaitFor(const QStringList& savePaths) {
    FResults.clear();
    FWaiting = savePaths;
    // Tasks that failed already (refused when the queue was read) raise nothing more.
    const TDownloadList* list = FDownloader.DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->Items(i)->DownloadState() == EDownloadState::KFailed) {
            Settle(SavePathOf(list->Items(i)), false);
        }
    }
    QEventLoop loop;
    FLoop = &loop;
    if (!FWaiting.isEmpty()) {
        loop.exec();
    }
    FLoop = nullptr;
    return FResults;
}

void TQueueRunner::HandleStateChanged(int iIndex, EDownloadState state) {
    if (state == EDownloadState::KFailed) {
        Settle(SavePathOf(FDownloader.DownloadList()->Items(iIndex)), false);
    }
}

QString TQueueRunner::FailureText(const QString& strSavePath) const {
    const TDownloadList* list = FDownloader.DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (SavePathOf(list->Items(i)) == strSavePath &&
            list->Items(i)->DownloadState() == EDownloadState::KFailed) {
            return TDownloadPipeline::StatusText(list->Items(i));
        }
    }
    return QString();
}

void TQueueRunner::Settle(const QString& strSavePath, bool bConverted, const QString& strSavedAs) {
    if (!FWaiting.removeOne(strSavePath)) {
        return;
    }
    FResults.insert(strSavePath, bConverted);
    if (bConverted && !strSavedAs.isEmpty()) {
        FSavedAs.insert(strSavePath, strSavedAs);
    }
    if (FWaiting.isEmpty() && FLoop != nullptr) {
        FLoop->quit();
    }
}
