#pragma once

#include <QDateTime>
#include <QDialog>

#include "framework/KrUpdateCheck.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TUpdateFetcher;

// The update dialog: "connecting" while the server is asked, then the answer with OK (opening
// the offered page) and Cancel, or a single OK; a self-closing result counts down. The check
// itself (what is stored, what is shown) is TKrUpdateCheck's.
class TfrmKrUpdateForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKrUpdateForm(QWidget* owner);

    // The Update command: a modal check that always reports; returns when the user closed it.
    static void AppUpdate(QWidget* owner, bool bWait);
    // The check at the end of start-up, when it is due: hidden, showing itself only for a
    // newer version. The dialog goes once it has closed.
    static void AppUpdateAuto(QWidget* owner);

    void StartUpdate(const TKrUpdateOptions& options);
    TKrUpdateCheck& Check() { return FCheck; }

    // Escape, the window's close button and btnOK2 stop the fetch and answer Cancel.
    void reject() override;

private:
    void Skin();
    void ShowResult();
    void CountDown();
    void OkClicked();

    TKrUpdateCheck FCheck;
    TUpdateFetcher* sdDownload;
    QWidget* pnlLogo;
    QLabel* imgLogo;
    QLabel* lbInfo;
    QLabel* lblTimer;
    QCheckBox* cbAutoCheckUpdate;
    QWidget* pnOkCancel;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QWidget* pnOK;
    QPushButton* btnOK2;
    QTimer* tmrTimer;
    QDateTime FStartTime;
    bool FSkinned = false;
};
