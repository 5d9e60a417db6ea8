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

void TMainDownloadView::SetStatusInfo(const QString& strStatus) {
    if (TfrmStatus* status = FMain->StatusFrame()) {
        status->SetStatusInfo(strStatus);
    }
}

void TMainDownloadView::CheckAct() {
    if (FList != nullptr) {
        FList->CheckAct();
    }
}

void TMainDownloadView::ShowDownloadList() {
    FMain->ShowDownloadList(true);
}
