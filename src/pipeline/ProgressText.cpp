/*
 * Turns transfer figures into display texts built from templates in the engine's language tables,
 * filling their placeholders in order. When there is no engine, every template is empty.
 * StatusCell picks one of three templates according to which figures are known.
 */
#include "pipeline/ProgressText.h"

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"

namespace {

// Units are decimal: 1000 bytes make a kilobyte.
constexpr double kKilo = 1000.0;
constexpr double kMega = 1000.0 * 1000.0;

QString AppString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetAppString(strName) : QString();
}

QString Fill(const QString& strName, const QStringList& args) {
    return KrUtils::FillPlaceholders(AppString(strName), args);
}

}  // namespace

QString TProgressText::StatusCell(const TTaskProgress& progress) {
    if (progress.TotalSize <= 0) {
        return QString();
    }
    // Clamping keeps the percent within 0..100 when more was read than the total. Integer division
    // truncates, so 479 of 1000 shows 47.
    const qint64 readed = qBound<qint64>(0, progress.Readed, progress.TotalSize);
    const QString strPercent = QString::number(readed * 100 / progress.TotalSize);
    if (progress.BytesPerSecond <= 0) {
        return Fill(LangKeys::TextProgress, {strPercent});
    }
    if (progress.SecondsLeft < 0) {
        return Fill(LangKeys::TextProgressSpeed, {strPercent, Speed(progress.BytesPerSecond)});
    }
    return Fill(LangKeys::TextProgressSpeedLeft,
                {strPercent, Speed(progress.BytesPerSecond), TimeLeft(progress.SecondsLeft)});
}

QString TProgressText::StatusLine(const QString& strTasks, double fBytesPerSecond) {
    if (fBytesPerSecond <= 0) {
        return strTasks;
    }
    return Fill(LangKeys::InfoTasksSpeed, {strTasks, Speed(fBytesPerSecond)});
}

QString TProgressText::Speed(double fBytesPerSecond) {
    if (fBytesPerSecond >= kMega) {
        return Fill(LangKeys::TextSpeedMB, {QString::number(fBytesPerSecond / kMega, 'f', 1)});
    }
    // Below a megabyte per second, whole kilobytes are shown: 850,400 gives 850, while 3,200,000
    // gives 3.2 MB.
    return Fill(LangKeys::TextSpeedKB, {QString::number(qRound(fBytesPerSecond / kKilo))});
}

QString TProgressText::TimeLeft(qint64 iSeconds) {
    // 3723 seconds give 1, 2 and 3, shown as 1:02:03. Under an hour the minutes are unpadded, so
    // 72 seconds give 1:12.
    const qint64 hours = iSeconds / 3600;
    const int minutes = int(iSeconds / 60 % 60);
    const int seconds = int(iSeconds % 60);
    if (hours > 0) {
        return QString::number(hours) + QString::asprintf(":%.2d:%.2d", minutes, seconds);
    }
    return QString::asprintf("%d:%.2d", minutes, seconds);
}
