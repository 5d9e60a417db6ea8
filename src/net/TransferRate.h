#pragma once

#include <QList>
#include <QtGlobal>

// The speed of a transfer over its last few seconds, and the time it still needs at that speed,
// from the progress samples it reported. Times are milliseconds of any monotonic clock.
class TTransferRate {
public:
    static constexpr qint64 KWindowMs = 3000;

    // A transfer's count at a moment; a count smaller than the last one starts afresh.
    void Add(qint64 iNowMs, qint64 iDone);
    void Reset() { FSamples.clear(); }

    // Bytes per second over the window ending now; 0 before two samples, and it falls off while
    // nothing arrives.
    double BytesPerSecond(qint64 iNowMs) const;
    // Whole seconds (rounded up) until iTotal at the current speed; -1 when that is unknown.
    qint64 SecondsLeft(qint64 iNowMs, qint64 iTotal) const;

private:
    struct TSample {
        qint64 Ms = 0;
        qint64 Done = 0;
    };
    // Oldest first; the first one may lie before the window, as the baseline.
    QList<TSample> FSamples;
};
