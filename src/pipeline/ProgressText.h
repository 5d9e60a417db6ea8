#pragma once

#include <QString>
#include <QtGlobal>

// One task's transfer as the list shows it while it downloads.
struct TTaskProgress {
    qint64 TotalSize = 0;  // 0: not known
    qint64 Readed = 0;
    double BytesPerSecond = 0;  // 0: not measured yet
    qint64 SecondsLeft = -1;    // -1: not known
};

// The texts of a running transfer: the Status cell ("47% · 3.2 MB/s · 0:12") and the speed of
// all running tasks in the status line. Units and layout come from the language tables.
class TProgressText {
public:
    // Empty when the total size is not known, so the cell keeps what it showed.
    static QString StatusCell(const TTaskProgress& progress);
    // The status line's task count followed by the tasks' total speed, when there is one.
    static QString StatusLine(const QString& strTasks, double fBytesPerSecond);
    // "850 KB/s", "3.2 MB/s".
    static QString Speed(double fBytesPerSecond);
    // "0:12", "12:05", "1:02:03".
    static QString TimeLeft(qint64 iSeconds);
};
