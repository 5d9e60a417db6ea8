/*
 * Keeps progress samples over a sliding three-second window and turns them into a speed and a
 * remaining time.
 */
#include "net/TransferRate.h"

#include <cmath>

void TTransferRate::Add(qint64 iNowMs, qint64 iDone) {
    if (!FSamples.isEmpty() && iDone < FSamples.constLast().Done) {
        FSamples.clear();
    }
    FSamples.append({iNowMs, iDone});
    // Drops the front only while the second sample lies at or before the window's start, so one
    // older sample stays as the baseline. At 5000 ms with samples at 1000, 1500, 4000 and 5000,
    // only 1000 goes and 1500 stays.
    while (FSamples.size() > 2 && FSamples[1].Ms <= iNowMs - KWindowMs) {
        FSamples.removeFirst();
    }
}

double TTransferRate::BytesPerSecond(qint64 iNowMs) const {
    if (FSamples.size() < 2) {
        return 0;
    }
    // The baseline is the last sample at or before the start of the window.
    qsizetype base = 0;
    while (base + 1 < FSamples.size() && FSamples[base + 1].Ms <= iNowMs - KWindowMs) {
        ++base;
    }
    const qint64 iSpanMs = iNowMs - FSamples[base].Ms;
    if (iSpanMs <= 0) {
        return 0;
    }
    // With a baseline of 1500 ms at 0 bytes, 6000 bytes last and now at 5000 ms, this gives
    // 6000*1000/3500 ≈ 1714 bytes/s.
    return double(FSamples.constLast().Done - FSamples[base].Done) * 1000.0 / double(iSpanMs);
}

qint64 TTransferRate::SecondsLeft(qint64 iNowMs, qint64 iTotal) const {
    const double speed = BytesPerSecond(iNowMs);
    if (iTotal <= 0 || FSamples.isEmpty() || speed <= 0) {
        return -1;
    }
    const qint64 iRest = qMax<qint64>(iTotal - FSamples.constLast().Done, 0);
    return qint64(std::ceil(double(iRest) / speed));
}
