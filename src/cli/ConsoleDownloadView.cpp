/*
 * Draws download progress on standard output for the command-line program. The constructor
 * subscribes to the downloader's progress signal. HandleProgress decides whether a row's progress
 * is worth printing, and PrintBar builds and writes the line. On a terminal the bar is redrawn in
 * place and FLineOpen records that the cursor sits after it. SetRowStatus and EndLine use that
 * flag to finish the bar before any other text is written.
 */
#include "cli/ConsoleDownloadView.h"

#include <unistd.h>

#include "cli/TerminalText.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/SongRecord.h"

namespace {

// With a width of 30, 45% gives 45*30/100 = 13 '#' and 17 '.'.
constexpr int kBarWidth = 30;

// Divides by 1024 at most three times, so the index stays inside kUnits. For example, 1536000
// becomes 1500 KiB/s and then "1.5 MiB/s". Plain bytes are shown with no decimals.
QString ByteRate(double bytesPerSecond) {
    static const char* const kUnits[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int unit = 0;
    while (bytesPerSecond >= 1024.0 && unit < 3) {
        bytesPerSecond /= 1024.0;
        ++unit;
    }
    return QString::number(bytesPerSecond, 'f', unit == 0 ? 0 : 1) + u' ' +
           QLatin1String(kUnits[unit]);
}

// "m:ss", or "h:mm:ss" from an hour on; "--:--" when unknown.
QString TimeLeft(qint64 iSeconds) {
    // A negative count means the time left is unknown.
    if (iSeconds < 0) {
        return QStringLiteral("--:--");
    }
    // The minutes are taken modulo one hour. For 3725 seconds, strMinSec is "2:05", which is
    // padded to "02:05" and prefixed with "1:". For 65 seconds the result is "1:05".
    const QString strMinSec =
        QStringLiteral("%1:%2").arg(iSeconds / 60 % 60).arg(iSeconds % 60, 2, 10, QLatin1Char('0'));
    return iSeconds < 3600 ? strMinSec
                           : QStringLiteral("%1:").arg(iSeconds / 3600) +
                                 strMinSec.rightJustified(5, QLatin1Char('0'));
}

}  // namespace

// Whether stdout is a terminal is checked once, here, and fixes the output style for the whole
// run.
TConsoleDownloadView::TConsoleDownloadView(TMultiDownloader* downloader, QObject* parent)
    : QObject(parent), FDownloader(downloader), FOut(stdout), FInteractive(isatty(STDOUT_FILENO)) {
    connect(downloader, &TMultiDownloader::OnProgress, this,
            [this](TDownloadList*, int iIndex, qint64 iTotal, qint64 iReaded) {
                HandleProgress(iIndex, iTotal, iReaded);
            });
}

int TConsoleDownloadView::RowCount() const {
    return FDownloader->DownloadList()->ItemCount();
}

QString TConsoleDownloadView::RowTitle(int iIndex) const {
    const TDownloadItem* item = FDownloader->DownloadList()->Items(iIndex);
    // An index with no item gives an empty title rather than failing.
    return item == nullptr ? QString() : TerminalText::Visible(TSongRecord::Of(item).Title());
}

void TConsoleDownloadView::SetRowStatus(int iRow, const QString& strStatus) {
    // Percentages come with the progress; a state's text is worth a line of its own.
    if (strStatus.isEmpty() || strStatus.endsWith(u'%')) {
        return;
    }
    // Closes an open bar line first, so the status text starts on a line of its own instead of
    // being appended after the bar.
    EndLine();
    FOut << RowTitle(iRow) << ": " << strStatus << Qt::endl;
}

void TConsoleDownloadView::HandleProgress(int iIndex, qint64 iTotal, qint64 iReaded) {
    // For example, 512 of 2048 bytes gives 25. An unknown or zero total gives 0 instead of
    // dividing by zero.
    const int percent = iTotal > 0 ? int(iReaded * 100 / iTotal) : 0;
    // Away from a terminal the step is in tens: 25% and 29% are both step 2, so only one line is
    // printed per ten percent. On a terminal every new percent is redrawn.
    const int step = FInteractive ? percent : percent / 10;
    const auto printed = FPrintedStep.constFind(iIndex);
    if (printed == FPrintedStep.constEnd() || printed.value() != step) {
        FPrintedStep.insert(iIndex, step);
        PrintBar(iIndex, percent);
    }
}

void TConsoleDownloadView::PrintBar(int iIndex, int iPercent) {
    const TDownloadItem* item = FDownloader->DownloadList()->Items(iIndex);
    const int filled = iPercent * kBarWidth / 100;
    const QString strLine = u'[' + QString(filled, u'#') + QString(kBarWidth - filled, u'.') +
                            QStringLiteral("] %1% ").arg(iPercent, 3) +
                            ByteRate(item->Speed()).rightJustified(11) + QStringLiteral("  ") +
                            TimeLeft(item->SecondsLeft()).rightJustified(7) + QStringLiteral("  ") +
                            RowTitle(iIndex);
    if (FInteractive) {
        // The carriage return goes back to the start of the line, and ESC[K erases whatever a
        // longer earlier line left behind. The explicit flush is needed because no newline is
        // written.
        FOut << '\r' << strLine << "\x1b[K";
        FOut.flush();
        FLineOpen = true;
    } else {
        FOut << strLine << Qt::endl;
    }
}

// Writes the newline only when a bar is left open, so no blank lines appear between statuses.
void TConsoleDownloadView::EndLine() {
    if (FLineOpen) {
        FOut << Qt::endl;
        FLineOpen = false;
    }
}
