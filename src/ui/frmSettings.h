#pragma once

#include <QDialog>

#include <memory>

#include "search/ServiceCheck.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TMultiDownloader;
class TResolverBox;

namespace Ui {
class tsService;
}

// The options dialog: start at log-on, the automatic update check, restart of incomplete tasks,
// the download list for new tasks, the task limit and the language; on the Service page, the
// service searched (the sample catalogue or an Invidious instance at an address) with a Test
// search. Nothing is applied before OK; "Clear Show Again Flag" and Test act at once, Test stores
// nothing.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(TMultiDownloader& downloader, QWidget* owner);
    ~TfrmSettings() override;

    // The Options command: shows the dialog modally and destroys it.
    static void Execute(TMultiDownloader& downloader, QWidget* owner);

    void LoadSettings();
    void SaveSettings();
    // Stores the service chosen on the Service page, as "halvex-cli service use" does. False,
    // with the reason on the page, when the address is no instance's or the store failed.
    bool SaveService();

private:
    QCheckBox* NewCheckBox(QWidget* parent, const char* strName);
    // The profile chosen on the Service page: the sample catalogue's name or "invidious".
    QString ChosenProfile() const;
    void UpdateServiceControls();
    void StartServiceTest();
    void ShowServiceTest(TServiceCheck::EOutcome outcome, int iSongs, const QString& strDetail);
    // The service and address on the page, as Test tried them.
    QString TestedService() const;
    // True unless the service on the page failed its last Test and the user keeps it anyway.
    bool ConfirmUntestedService();
    // The installed languages, the current one chosen; OK switches to the chosen one at once.
    void LoadLanguages();
    void SaveLanguage();

    TMultiDownloader& FDownloader;
    QCheckBox* cbAutoRun;
    QCheckBox* cbAutoUpdate;
    QCheckBox* cbRestart;
    QCheckBox* cbShowAddTask;
    QCheckBox* cbNotifyDownloadEnd;
    QSpinBox* edtMaxTasks;
    QComboBox* cbLanguage;
    QPushButton* btnClearShowAgainFlag;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QTabWidget* pcSettings;
    std::unique_ptr<Ui::tsService> FService;
    QWidget* tsService;
    TResolverBox* FResolver;
    TServiceCheck FCheck;
    QString FTestKeyword;
    QString FTestedService;
    QString FFailedTest;  // the service and address whose last Test failed
};
