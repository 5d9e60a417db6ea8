/*
 * Forwards the pipeline's view calls to the download list frame once SetListView has supplied it.
 * Before that, row calls do nothing and RowCount is 0.
 */
#include "ui/MainDownloadView.h"

#include "ui/frmMain.h"
#include "ui/frmStatus.h"

int TMainDownloadView::RowCount() const {
    return FList != nullptr ? FList->RowCount() : 0;
}

void TMainDownloadView::SetRowStatus(int iRow, const QString& strStatus) {
    if (FList != nullptr) {
        FList->SetRowStatus(iRow, strStatus);
    }
}

void TMainDownloadView::SetRowProgress(int iRow, const TTaskProgress& progress) {
    if (FList != nullptr) {
        FList->SetRowProgress(iRow, progress);
    }
}

void TMainDownloadView::SetRowIcon(int iRow, int iIcon) {
    if (FList != nullptr) {
        FList->SetRowIcon(iRow, iIcon);
    }
}

void TMainDownloadView::SetRowLength(int iRow, const QString& strLength) {
    if (FList != nullptr) {
        FList->SetRowLength(iRow, strLength);
    }
}

void TMainDownloadView::RefreshList() {
    if (FList != nullptr) {
        FList->RefreshList();
    }
}

// Before the list frame exists, status text goes to the main window's status frame instead, and it
// is dropped when that frame is missing too.
void TMainDownloadView::SetStatusInfo(const QString& strStatus) {
    if (FList != nullptr) {
        FList->SetStatusInfo(strStatus);
    } else if (TfrmStatus* status = FMain->StatusFrame()) {
        status->SetStatusInfo(strStatus);
    }
}

void TMainDownloadView::CheckAct() {
    if (FList != nullptr) {
        FList->CheckAct();
    }
}

// The list is always shown through the main window, whether or not the list frame has been set.
void TMainDownloadView::ShowDownloadList() {
    FMain->ShowDownloadList(true);
}
