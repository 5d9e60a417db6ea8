#pragma once

#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

#include "pipeline/DownloadView.h"
#include "pipeline/ProgressText.h"

class QAction;
class QMenu;
class QTimer;
class QUrl;
class TDownloadCore;
class TMultiDownloader;

// The task table: one-line cells that end in an ellipsis, column captions from the language
// tables (one caption per line), and a state icon in front of each title, drawn in the colours
// the skin gives the list.
class TDownloadListView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList columnCaptions READ ColumnCaptions WRITE SetColumnCaptions)
public:
    explicit TDownloadListView(QWidget* parent = nullptr);
    QStringList ColumnCaptions() const;
    void SetColumnCaptions(const QStringList& captions);

    // A TfrmDownloadList::ERowIcon; -1 for a row without one.
    static int StateIcon(const QTreeWidgetItem* item);
    void SetStateIcon(QTreeWidgetItem* item, int iIcon);

protected:
    void changeEvent(QEvent* event) override;

private:
    void DrawStateIcons();

    QIcon FIcons[3];
};

// The main window's eight list actions, which the list's context menu shows and CheckAct enables.
struct TDownloadListActionSet {
    QAction* OpenFile = nullptr;
    QAction* OpenContainingFolder = nullptr;
    QAction* Restart = nullptr;
    QAction* RemoveTask = nullptr;
    QAction* MoveUp = nullptr;
    QAction* MoveDown = nullptr;
    QAction* ClearFinishedTask = nullptr;
    QAction* ClearAll = nullptr;
};

// The download list frame: one row per task of the engine, the commands on the selected row, and
// the view the download core updates. Row i always shows task i.
class TfrmDownloadList : public QWidget, public IDownloadView {
    Q_OBJECT
public:
    enum EColumn {
        KColTitle = 0,
        KColArtist = 1,
        KColSaveLocation = 2,
        KColLength = 3,
        KColStatus = 4,
        KColumnCount
    };
    enum ERowIcon { KIconRunning = 0, KIconWaiting = 1, KIconFinished = 2 };
    // Transfer details in a row change at most this often.
    static constexpr int KProgressInterval = 250;

    // Shows the tasks of the core's engine; the core is told to use it as its view by its owner.
    explicit TfrmDownloadList(TDownloadCore* core, QWidget* parent = nullptr);

    // The actions are the main window's.
    void SetActions(const TDownloadListActionSet& actions);
    // Opens a file or folder with the desktop's handler unless a test puts another opener in.
    void SetUrlOpener(std::function<bool(const QUrl&)> opener) { FOpenUrl = std::move(opener); }

    TDownloadListView* ListView() const { return lvDL; }
    int SelectedIndex() const;
    int GetIdxBySavePath(const QString& aFileName) const;
    int RowIcon(int iRow) const;
    QString StatusInfo() const { return FStatusInfo; }

    // IDownloadView
    int RowCount() const override;
    void SetRowStatus(int iRow, const QString& strStatus) override;
    void SetRowProgress(int iRow, const TTaskProgress& progress) override;
    void SetRowIcon(int iRow, int iIcon) override;
    void SetRowLength(int iRow, const QString& strLength) override;
    void RefreshList() override;
    void SetStatusInfo(const QString& strStatus) override;
    void CheckAct() override;
    void ShowDownloadList() override;

public slots:
    void OpenFile();
    void OpenContainingFolder();
    void Restart();
    void RemoveTask();
    void MoveUp();
    void MoveDown();
    void ClearFinishedTask();
    void ClearAll();

signals:
    // The status line's text: the running tasks and their total speed.
    void StatusInfoChanged(const QString& strStatus);
    void ShowListRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FlushProgress();
    void ShowStatusLine();
    void UpdateTaskStatus();
    QTreeWidgetItem* Row(int iRow) const;
    QString SavePathOf(int iIndex) const;

    TDownloadCore* FCore;
    TMultiDownloader* FDownloader;
    TDownloadListActionSet FActions;
    std::function<bool(const QUrl&)> FOpenUrl;
    TDownloadListView* lvDL;
    QMenu* pmDL;
    QTimer* FProgressTimer;
    // The newest progress of each row since the last repaint, and the speed shown per row.
    QHash<int, TTaskProgress> FPendingProgress;
    QHash<int, double> FRowSpeed;
    QString FStatusInfo;
    QString FStatusLine;
};
