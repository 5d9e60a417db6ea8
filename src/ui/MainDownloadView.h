#pragma once

#include "pipeline/DownloadView.h"

class TfrmMain;

// The pipeline's view in the desktop program: task rows go to the download list frame, the
// status text to the status frame, and showing the list goes through the main window.
class TMainDownloadView : public IDownloadView {
public:
    explicit TMainDownloadView(TfrmMain* main) : FMain(main) {}

    // The download list frame, once it exists: its rows, and the status line it completes with
    // the transfer speed.
    void SetListView(IDownloadView* list) { FList = list; }

    int RowCount() const override;
    void SetRowStatus(int iRow, const QString& strStatus) override;
    void SetRowProgress(int iRow, const TTaskProgress& progress) override;
    void SetRowIcon(int iRow, int iIcon) override;
    void SetRowLength(int iRow, const QString& strLength) override;
    void RefreshList() override;
    void SetStatusInfo(const QString& strStatus) override;
    void CheckAct() override;
    void ShowDownloadList() override;

private:
    TfrmMain* FMain;
    IDownloadView* FList = nullptr;
};
