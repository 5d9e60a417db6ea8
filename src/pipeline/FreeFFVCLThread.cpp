#include "pipeline/FreeFFVCLThread.h"

#include "pipeline/FFEncoder.h"

TFreeFFVCLThread::TFreeFFVCLThread(QObject* aFFVCL, TOnConvertFinished aOnConvertFinishedEvent,
                                   int aIndex)
    : FIndex(aIndex), FFFVCL(aFFVCL), FOnConvertFinishedEvent(std::move(aOnConvertFinishedEvent)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TFreeFFVCLThread::run() {
    // No wait before the release: the encoder reports its end only after its output is closed,
    // and ClearTasks waits for its workers, so the file is complete once that returns.
    QString strFileName;
    if (auto* encoder = qobject_cast<TFFEncoder*>(FFFVCL)) {
        strFileName = encoder->OutputOptions(FIndex, 0).FileName;
        encoder->ClearTasks();
        // Deleted on its own thread, after anything still queued for it there.
        encoder->deleteLater();
    }
    FFFVCL = nullptr;
    if (FOnConvertFinishedEvent) {
        FOnConvertFinishedEvent(strFileName);
    }
}
