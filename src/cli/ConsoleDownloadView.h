#pragma once

#include <QHash>
#include <QObject>
#include <QTextStream>

#include "pipeline/DownloadView.h"

class TMultiDownloader;

// Shows the download tasks on the terminal: a progress bar with percent, speed and time left per
// running task, redrawn in place on a terminal and printed in steps of ten percent elsewhere.
class TConsoleDownloadView : public QObject, public IDownloadView {
    Q_OBJECT
public:
    TConsoleDownloadView(TMultiDownloader* downloader, QObject* parent = nullptr);

    int RowCount() const override;
    void SetRowStatus(int iRow, const QString& strStatus) override;
    void SetRowIcon(int, int) override {}
    void SetRowLength(int, const QString&) override {}
    void RefreshList() override {}
    void SetStatusInfo(const QString&) override {}
    void CheckAct() override {}
    void ShowDownloadList() override {}

private:
    void HandleProgress(int iIndex, qint64 iTotal, qint64 iReaded);
    void PrintBar(int iIndex, int iPercent);
    QString RowTitle(int iIndex) const;
    void EndLine();

    TMultiDownloader* FDownloader;
    // The last step printed per row.
    QHash<int, int> FPrintedStep;
    QTextStream FOut;
    bool FInteractive;
    bool FLineOpen = false;
};
