/*
 * Runs a TDownloadList of TDownloadItem tasks and re-emits the list's progress, state and finish
 * signals as its own. AdoptItem gives each task the current timeouts, forwards its error and log
 * signals, and lets each stream resolution pull a fresh configuration. Resume starts idle tasks,
 * then requeues active ones beyond MaxTasks.
 */
#include "net/MultiDownloader.h"

#include "net/YoutubeFLVGet.h"

TMultiDownloader::TMultiDownloader(QObject* owner)
    : QObject(owner), FList(new TDownloadList(this)) {
    connect(FList, &TDownloadList::OnProgress, this, &TMultiDownloader::OnProgress);
    connect(FList, &TDownloadList::OnStateChanged, this, &TMultiDownloader::OnStateChanged);
    connect(FList, &TDownloadList::OnFinishedEvent, this, &TMultiDownloader::OnFinishedEvent);
}

TMultiDownloader::~TMultiDownloader() {
    // Cut first, so signals the list raises while it is deleted no longer reach this object.
    disconnect(FList, nullptr, this, nullptr);
    delete FList;
}

void TMultiDownloader::AdoptItem(TDownloadItem* item) {
    item->SetTimeouts(FConnectTimeout, FReceiveTimeout);
    connect(item, &TDownloadItem::OnError, this, &TMultiDownloader::OnErrorEvent);
    connect(item, &TDownloadItem::OnLog, this, &TMultiDownloader::OnLog);
    connect(item->FLVGet(), &TYoutubeFLVGet::OnBeforeGet, this, [this](TYoutubeFLVGet* resolver) {
        if (FResolverConfig) {
            resolver->SetConfig(FResolverConfig());
        }
    });
}

bool TMultiDownloader::Append(const QString& aURL, const QString& aSaveFileName, bool aNeedRedirect,
                              ERedirectTheme aRedirectTheme, const QString& aRedirectURL) {
    auto* item = new TDownloadItem();
    item->SetURL(aURL);
    item->SetFileName(aSaveFileName);
    const TRedirOptions options{aNeedRedirect, aRedirectTheme, aRedirectURL};
    item->SetRedirectOptions(options);
    item->SetOrgRedirectOptions(options);
    // A refused task was not taken by the list and is deleted here.
    if (!FList->Append(item)) {
        delete item;
        return false;
    }
    return true;
}

void TMultiDownloader::Resume() {
    // The idle index is asked afresh after each start; -1 ends the loop.
    for (int iIndex = FList->GetIdleIndex(); iIndex >= 0; iIndex = FList->GetIdleIndex()) {
        TDownloadItem* item = FList->Items(iIndex);
        item->Download();
        if (item->DownloadState() == EDownloadState::KReady) {
            // A start that left the task queued (its old worker still winding down) must not
            // spin here; the next Resume picks it up.
            break;
        }
    }
    // Tasks count in list order, skipping finished, aborted and failed ones; with MaxTasks 2 and
    // three active, the third is reset.
    int iCounted = 0;
    for (int i = 0; i < FList->ItemCount(); ++i) {
        TDownloadItem* item = FList->Items(i);
        const EDownloadState state = item->DownloadState();
        if (state == EDownloadState::KFinished || state == EDownloadState::KAbort ||
            state == EDownloadState::KFailed) {
            continue;
        }
        if (++iCounted > FList->MaxTasks()) {
            item->Reset();
        }
    }
}

void TMultiDownloader::StopAll() {
    for (int i = 0; i < FList->ItemCount(); ++i) {
        FList->Items(i)->Abort();
    }
}

bool TMultiDownloader::IsDownloading() const {
    for (int i = 0; i < FList->ItemCount(); ++i) {
        const EDownloadState state = FList->Items(i)->DownloadState();
        if (state != EDownloadState::KReady && state != EDownloadState::KFinished) {
            return true;
        }
    }
    return false;
}

int TMultiDownloader::MaxTasks() const {
    return FList->MaxTasks();
}

void TMultiDownloader::SetMaxTasks(int iMaxTasks) {
    FList->SetMaxTasks(iMaxTasks);
}

int TMultiDownloader::UnfinishedTasksCount() const {
    int iCount = 0;
    for (int i = 0; i < FList->ItemCount(); ++i) {
        // Aborted and failed tasks count as unfinished too.
        iCount += FList->Items(i)->DownloadState() != EDownloadState::KFinished;
    }
    return iCount;
}

void TMultiDownloader::SetTimeouts(int iConnectMs, int iReceiveMs) {
    FConnectTimeout = iConnectMs;
    FReceiveTimeout = iReceiveMs;
    // Tasks added later get these values in AdoptItem.
    for (int i = 0; i < FList->ItemCount(); ++i) {
        FList->Items(i)->SetTimeouts(iConnectMs, iReceiveMs);
    }
}
