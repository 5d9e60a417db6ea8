#include "playback/PlayPosition.h"

void TPlayPosition::Report(qint64 iMs, bool bRunning) {
    FReportedMs = qMax<qint64>(0, iMs);
    FReportedAt = FClock.elapsed();
    FRunning = bRunning;
}

void TPlayPosition::SetRunning(bool bRunning) {
    if (bRunning != FRunning) {
        // The position reached so far is where the song stops, or moves on from.
        Report(Ms(), bRunning);
    }
}

void TPlayPosition::Reset() {
    Report(0, false);
    FLengthMs = 0;
}

qint64 TPlayPosition::Ms() const {
    qint64 iMs = FReportedMs;
    if (FRunning) {
        iMs += qMin(FClock.elapsed() - FReportedAt, KMaxRunAheadMs);
    }
    return FLengthMs > 0 ? qMin(iMs, FLengthMs) : iMs;
}
