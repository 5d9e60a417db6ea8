#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TMultiDownloader;

// The options dialog: start at log-on, the automatic update check, restart of incomplete tasks,
// the download list for new tasks and the task limit. Nothing is applied before OK; "Clear Show
// Again Flag" acts at once.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(TMultiDownloader& downloader, QWidget* owner);

    // The Options command: shows the dialog modally and destroys it.
    static void Execute(TMultiDownloader& downloader, QWidget* owner);

    void LoadSettings();
    void SaveSettings();

private:
    QCheckBox* NewCheckBox(QWidget* parent, const char* strName);

    TMultiDownloader& FDownloader;
    QCheckBox* cbAutoRun;
    QCheckBox* cbAutoUpdate;
    QCheckBox* cbRestart;
    QCheckBox* cbShowAddTask;
    QCheckBox* cbNotifyDownloadEnd;
    QSpinBox* edtMaxTasks;
    QPushButton* btnClearShowAgainFlag;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
