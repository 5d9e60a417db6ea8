#include "pipeline/DownloadListActions.h"

TDownloadListActions TDownloadListActions::Of(int iRowCount, int iSelected,
                                              EDownloadState selectedState, int iUnfinished) {
    TDownloadListActions actions;
    if (iSelected >= 0 && iSelected < iRowCount) {
        // Only a finished task has a file to open, only a failed one is worth another attempt.
        actions.OpenFile = selectedState == EDownloadState::KFinished;
        actions.Restart = selectedState == EDownloadState::KFailed;
        actions.OpenContainingFolder = true;
        actions.RemoveTask = true;
        actions.MoveUp = iRowCount >= 2 && iSelected > 0;
        actions.MoveDown = iRowCount >= 2 && iSelected < iRowCount - 1;
    }
    actions.ClearAll = iRowCount > 0;
    actions.ClearFinishedTask = iRowCount > 0 && iRowCount > iUnfinished;
    return actions;
}
