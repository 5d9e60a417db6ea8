#pragma once

#include "net/DownloadItem.h"

// Which of the download list's eight commands can run, decided from the rows alone so that the
// list frame only copies the answer onto its actions.
struct TDownloadListActions {
    bool OpenFile = false;
    bool OpenContainingFolder = false;
    bool Restart = false;
    bool RemoveTask = false;
    bool MoveUp = false;
    bool MoveDown = false;
    bool ClearFinishedTask = false;
    bool ClearAll = false;

    // iSelected is the selected row or -1; selectedState the state of its task; iUnfinished the
    // number of tasks that are not finished.
    static TDownloadListActions Of(int iRowCount, int iSelected, EDownloadState selectedState,
                                   int iUnfinished);

    bool operator==(const TDownloadListActions&) const = default;
};
