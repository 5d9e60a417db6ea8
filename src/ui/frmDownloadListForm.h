#pragma once

#include <QDialog>
#include <QPointer>

#include "pipeline/MagnetDocking.h"

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TMultiDownloader;

// The floating download list window: hosts the list frame, carries the task limit and two
// options, and sticks to an edge of the main window it belongs to. A dialog only in kind, so
// that skins style it as they style every other window; it is never modal.
class TfrmDownloadListForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int KMinTasks = 1;
    static constexpr int KMaxTasks = 10;
    static constexpr int KMinWidth = 400;
    static constexpr int KDesignWidth = 600;
    static constexpr int KDesignHeight = 412;

    TfrmDownloadListForm(TMultiDownloader* downloader, QWidget* parent = nullptr);

    QWidget* BaseForm() const { return FBaseForm; }
    // The main window to dock to; its moves and resizes are followed from now on.
    void SetBaseForm(QWidget* baseForm);
    // The container the list frame goes into.
    QWidget* ListPanel() const { return pnlDL; }
    // btnClearAll runs this action and follows its enabled state.
    void SetClearAllAction(QAction* action);
    // Shows the engine's task limit again, bringing it into 1 to 10.
    void SyncMaxTasks();
    // Shows the task limit and both options as they stand now: the options dialog changes the
    // same three behind this window's back.
    void SyncOptions();
    const TMagnetDocking& Docking() const { return FDocking; }

    // Follows the main window, or re-evaluates the docking when not docked.
    void UpdatePos();
    // Re-evaluates the docking after this window moved.
    void UpdateSetting();
    void BaseFromMove() { UpdatePos(); }

public slots:
    // Escape hides the window like its close box.
    void reject() override;

signals:
    // The close box, Escape and btnHide: the main window hides the list and remembers that.
    void HideRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Whether the display server lets a program place its own windows.
    static bool CanPlaceWindows();
    void MoveSelf(const QPoint& point);
    void ApplyMaxTasks(int iValue);

    TMultiDownloader* FDownloader;
    QPointer<QWidget> FBaseForm;
    TMagnetDocking FDocking;
    bool FUpdatingSetting = false;
    QWidget* pnlDL;
    QLabel* lblMaxTasks;
    QSpinBox* edtMaxTasks;
    QCheckBox* cbRestart;
    QCheckBox* cbShowAddTask;
    QPushButton* btnClearAll;
    QPushButton* btnHide;
};
