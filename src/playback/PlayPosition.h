#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Where the player is in the song, as its page reports it a few times a second while it plays.
// Between two reports a playing song is taken to move on with the clock, but never more than a
// second past the last report (a player that waits for data sends none) nor past the length.
class TPlayPosition {
public:
    static constexpr qint64 KMaxRunAheadMs = 1000;

    TPlayPosition() { FClock.start(); }

    // A reported position in milliseconds, and whether the song plays on from it.
    void Report(qint64 iMs, bool bRunning);
    void SetRunning(bool bRunning);
    void SetLength(qint64 iMs) { FLengthMs = qMax<qint64>(0, iMs); }
    // Back to the start of a song whose length is not known yet.
    void Reset();

    qint64 Ms() const;
    qint64 LengthMs() const { return FLengthMs; }

private:
    QElapsedTimer FClock;
    qint64 FReportedMs = 0;
    qint64 FReportedAt = 0;
    qint64 FLengthMs = 0;
    bool FRunning = false;
};
