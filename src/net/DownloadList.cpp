/*
 * Keeps the engine's download tasks in start order and owns them. Append refuses a task whose
 * current address matches an unfinished task's first address, or whose file name matches any
 * task's file name with case ignored; otherwise it reparents the task, wires its four events to
 * the private handlers and hands it to the owner. The handlers look up the task's current position
 * before they re-emit, so the indices in the list's signals follow any reordering. Removal always
 * goes through FreeItem, which silences the task and deletes it later, while GetIdleIndex picks
 * the next task to start.
 */
#include "net/DownloadList.h"

#include "net/MultiDownloader.h"
#include "net/TaskListFile.h"

namespace {

bool IsFinished(const TDownloadItem* item) {
    return item->DownloadState() == EDownloadState::KFinished;
}

}  // namespace

TDownloadList::TDownloadList(TMultiDownloader* owner) : QObject(owner), FOwner(owner) {}

// Unlike FreeItem, this deletes each task at once; PrepareDestroy runs first so that the task
// stops its work and raises nothing while it is deleted.
TDownloadList::~TDownloadList() {
    for (const TEntry& entry : std::as_const(FItems)) {
        entry.Item->PrepareDestroy();
        delete entry.Item;
    }
}

TDownloadItem* TDownloadList::Items(int iIndex) const {
    return iIndex >= 0 && iIndex < FItems.size() ? FItems[iIndex].Item : nullptr;
}

bool TDownloadList::Append(TDownloadItem* item) {
    for (const TEntry& entry : std::as_const(FItems)) {
        // A task that never started has no first address to collide with.
        const QString strOrg = entry.Item->URLOrg();
        if ((!IsFinished(entry.Item) && !strOrg.isEmpty() && strOrg == item->URL()) ||
            entry.Item->FileName().compare(item->FileName(), Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    item->setParent(this);
    item->SetList(this);
    connect(item, &TDownloadItem::OnItemProgress, this,
            [this](TDownloadItem* sender, const QString&, qint64 iTotal, qint64 iReaded) {
                HandleProgress(sender, iTotal, iReaded);
            });
    connect(item, &TDownloadItem::OnItemStateChanged, this,
            [this](TDownloadItem* sender, const QString&, EDownloadState state) {
                HandleStateChanged(sender, state);
            });
    connect(item, &TDownloadItem::OnItemDoneFile, this,
            [this](TDownloadItem* sender, const QString&, const QString& strFileName,
                   qint64 iSize) { HandleDoneFile(sender, strFileName, iSize); });
    connect(item, &TDownloadItem::OnItemDoneString, this,
            [this](TDownloadItem* sender, const QString&, const QString& strResult) {
                HandleDoneString(sender, strResult);
            });
    if (FOwner) {
        FOwner->AdoptItem(item);
    }
    // The key is the address at append time; it does not follow later changes to URL() after a
    // redirect or a resolved stream.
    FItems.append({item->URL().trimmed(), item});
    emit OnListChanged(this);
    return true;
}

void TDownloadList::FreeItem(TDownloadItem* item) {
    // A task may be removed from inside one of its own events, so it goes when control returns
    // to the event loop; until then it is silent.
    item->PrepareDestroy();
    // Cutting every connection from the task to the list means no event it still raises before
    // deletion reaches the handlers.
    disconnect(item, nullptr, this, nullptr);
    item->SetList(nullptr);
    item->deleteLater();
}

void TDownloadList::Remove(TDownloadItem* item) {
    RemoveByIndex(IndexOf(item));
}

void TDownloadList::RemoveByIndex(int iIndex) {
    if (iIndex < 0 || iIndex >= FItems.size()) {
        return;
    }
    // The entry is taken out first, so IndexOf no longer finds the task while it is being freed.
    FreeItem(FItems.takeAt(iIndex).Item);
    emit OnListChanged(this);
}

int TDownloadList::IndexOf(const TDownloadItem* item) const {
    for (int i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Item == item) {
            return i;
        }
    }
    return -1;
}

int TDownloadList::GetIndexByURL(const QString& strURL, bool bIncludeFinished) const {
    for (int i = 0; i < FItems.size(); ++i) {
        const TDownloadItem* item = FItems[i].Item;
        // Matches the current address, which changes after a redirect, exactly and with case kept;
        // the first match wins.
        if ((bIncludeFinished || !IsFinished(item)) && item->URL() == strURL) {
            return i;
        }
    }
    return -1;
}

int TDownloadList::GetIndexByORGURL(const QString& strURL, bool bIncludeFinished) const {
    for (int i = 0; i < FItems.size(); ++i) {
        const TDownloadItem* item = FItems[i].Item;
        // Matches the first address instead, which stays put through redirects and resolutions.
        if ((bIncludeFinished || !IsFinished(item)) && item->URLOrg() == strURL) {
            return i;
        }
    }
    return -1;
}

bool TDownloadList::IsSaveFileNameExists(const QString& strFileName) const {
    for (const TEntry& entry : FItems) {
        if (entry.Item->FileName().compare(strFileName, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

int TDownloadList::GetIdleIndex() const {
    int iActive = 0;
    // Tasks in any state other than KReady, KFinished or KFailed count as holding a slot. With
    // MaxTasks 2 and states [KDownloading, KFinished, KRedirecting, KReady], the count reaches 2
    // at index 2 and the loop ends with -1; with [KDownloading, KFinished, KReady] the result is
    // 2.
    for (int i = 0; i < FItems.size() && iActive < FMaxTasks; ++i) {
        const EDownloadState state = FItems[i].Item->DownloadState();
        if (state == EDownloadState::KReady) {
            return i;
        }
        if (state != EDownloadState::KFinished && state != EDownloadState::KFailed) {
            ++iActive;
        }
    }
    return -1;
}

void TDownloadList::ClearAll() {
    // An empty list returns early, so no OnListChanged is emitted.
    if (FItems.isEmpty()) {
        return;
    }
    // Freeing stops every worker and resolution; the tasks raise nothing on the way out.
    while (!FItems.isEmpty()) {
        FreeItem(FItems.takeLast().Item);
    }
    emit OnListChanged(this);
}

void TDownloadList::RemoveWhere(bool bFinished) {
    // Walking backward keeps the unvisited indices valid as entries are taken out; each removal
    // emits its own OnListChanged.
    for (int i = int(FItems.size()) - 1; i >= 0; --i) {
        if (IsFinished(FItems[i].Item) == bFinished) {
            RemoveByIndex(i);
        }
    }
}

void TDownloadList::ClearCompleted() {
    RemoveWhere(true);
}

void TDownloadList::ClearInCompleted() {
    RemoveWhere(false);
}

void TDownloadList::Exchange(int iIndexA, int iIndexB) {
    // Out-of-range indices are ignored without a signal; equal indices still emit.
    if (iIndexA >= 0 && iIndexB >= 0 && iIndexA < FItems.size() && iIndexB < FItems.size()) {
        FItems.swapItemsAt(iIndexA, iIndexB);
        emit OnListChanged(this);
    }
}

void TDownloadList::MoveUp(int iIndex) {
    if (iIndex > 0) {
        Exchange(iIndex, iIndex - 1);
    }
}

void TDownloadList::MoveDown(int iIndex) {
    if (iIndex >= 0 && iIndex + 1 < FItems.size()) {
        Exchange(iIndex, iIndex + 1);
    }
}

bool TDownloadList::SaveToFile(const QString& strFileName) const {
    return TTaskListFile::Save(*this, strFileName);
}

bool TDownloadList::LoadFromFile(const QString& strFileName) {
    return TTaskListFile::Load(*this, strFileName);
}

void TDownloadList::HandleProgress(TDownloadItem* item, qint64 iTotalSize, qint64 iReaded) {
    const int iIndex = IndexOf(item);
    // Events from a task no longer in the list, or from one already finished, are dropped.
    if (iIndex < 0 || IsFinished(item)) {
        return;
    }
    if (iTotalSize > 0) {
        // For example, 300 of 1200 bytes gives 25. A total of 0 leaves the last percentage in
        // place.
        item->SetProgressPercent(int(iReaded * 100 / iTotalSize));
    }
    // Progress of a page step updates the percentage but is not passed on.
    if (!item->RedirectOptions().YesINeedRedirect) {
        emit OnProgress(this, iIndex, iTotalSize, iReaded);
    }
}

void TDownloadList::HandleStateChanged(TDownloadItem* item, EDownloadState state) {
    emit OnStateChanged(this, IndexOf(item), state);
    // A finished task no longer holds a slot in GetIdleIndex, so the owner is asked to resume.
    if (state == EDownloadState::KFinished && FOwner) {
        FOwner->Resume();
    }
}

void TDownloadList::HandleDoneFile(TDownloadItem* item, const QString& strFileName,
                                   qint64 iFileSize) {
    emit OnFinishedEvent(this, IndexOf(item), strFileName, QString(), iFileSize);
}

void TDownloadList::HandleDoneString(TDownloadItem* item, const QString& strResult) {
    // The length reported is the result's character count, not its byte count.
    emit OnFinishedEvent(this, IndexOf(item), QString(), strResult, strResult.size());
}
