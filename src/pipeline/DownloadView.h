#pragma once

#include <QString>

#include "pipeline/ProgressText.h"

// What the download pipeline shows: one row per task (status text, icon, length), the status
// line, and the list window. The GUI's download list and the command-line progress display
// implement it.
class IDownloadView {
public:
    virtual ~IDownloadView() = default;
    virtual int RowCount() const = 0;
    virtual void SetRowStatus(int iRow, const QString& strStatus) = 0;
    // A running transfer's progress; a view that shows no details shows its Status cell text.
    virtual void SetRowProgress(int iRow, const TTaskProgress& progress) {
        if (const QString strText = TProgressText::StatusCell(progress); !strText.isEmpty()) {
            SetRowStatus(iRow, strText);
        }
    }
    virtual void SetRowIcon(int iRow, int iIcon) = 0;
    virtual void SetRowLength(int iRow, const QString& strLength) = 0;
    // Rebuilds every row from the task list.
    virtual void RefreshList() = 0;
    virtual void SetStatusInfo(const QString& strStatus) = 0;
    // Enables the list actions that fit the tasks' states.
    virtual void CheckAct() = 0;
    virtual void ShowDownloadList() = 0;
};
