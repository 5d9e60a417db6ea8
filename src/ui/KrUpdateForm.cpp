/*
 * Runs the update check dialog. StartUpdate starts the TKrUpdateCheck and then shows the dialog
 * modally, shows it modelessly, or keeps it hidden until ShowResult. ShowResult picks between the
 * OK/Cancel panel (when the check offers a URL) and the single-OK panel, and it may start a
 * countdown whose ticks end the dialog. Skin registers the dialog with the main window at most
 * once, and only when the dialog is about to become visible.
 */
#include "ui/KrUpdateForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/LangKeys.h"
#include "net/UpdateFetcher.h"
#include "ui/KrDialogParts.h"
#include "ui/frmMain.h"

namespace {

// Sizes given to NewLogoPanel, which lays out the logo panel.
constexpr int kWidth = 373;
constexpr int kHeight = 325;
constexpr int kLogoHeight = 65;
// The countdown label is refreshed every 200 ms, although it counts whole seconds.
constexpr int kTickMs = 200;

QString LibString(const QString& strName) {
    return GlobalEngine()->GetLibString(strName);
}

QPushButton* NewButton(QWidget* parent, const char* strName, const QString& strCaption) {
    auto* button = new QPushButton(strCaption, parent);
    button->setObjectName(QLatin1String(strName));
    return button;
}

}  // namespace

// FCheck is declared before sdDownload, so it is already constructed when the fetcher receives it.
TfrmKrUpdateForm::TfrmKrUpdateForm(QWidget* owner)
    : QDialog(owner), sdDownload(new TUpdateFetcher(FCheck, this)) {
    using namespace KrDialogParts;
    setObjectName(QStringLiteral("frmKrUpdateForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(LibString(LangKeys::UpdateCaption));

    pnlLogo = NewLogoPanel(this, QStringLiteral("update.png"), kWidth, kHeight, kLogoHeight);
    imgLogo = pnlLogo->findChild<QLabel*>(QStringLiteral("imgLogo"));

    QWidget* pnlInfo = NewPanel(this, "pnlInfo");
    lbInfo = NewTextLabel(pnlInfo, "lbInfo");
    lbInfo->setText(LibString(LangKeys::UpdateConnecting));
    lblTimer = NewTextLabel(pnlInfo, "lblTimer");
    lblTimer->hide();
    cbAutoCheckUpdate = new QCheckBox(LibString(LangKeys::CbAutoCheckUpdateCaption), pnlInfo);
    cbAutoCheckUpdate->setObjectName(QStringLiteral("cbAutoCheckUpdate"));
    cbAutoCheckUpdate->setVisible(TKrUpdateCheck::AutoCheckChoiceShown());
    cbAutoCheckUpdate->setChecked(TKrUpdateCheck::AutoCheckChoice());
    auto* infoLayout = new QVBoxLayout(pnlInfo);
    infoLayout->setContentsMargins(16, 12, 16, 4);
    infoLayout->addWidget(lbInfo, 1);
    infoLayout->addWidget(lblTimer);
    infoLayout->addWidget(cbAutoCheckUpdate);

    pnOkCancel = NewPanel(this, "pnOkCancel");
    btnOK = NewButton(pnOkCancel, "btnOK", LibString(LangKeys::BtnOkCaption));
    btnCancel = NewButton(pnOkCancel, "btnCancel", LibString(LangKeys::BtnCancelCaption));
    auto* okCancelRow = new QHBoxLayout(pnOkCancel);
    okCancelRow->addStretch();
    okCancelRow->addWidget(btnOK);
    okCancelRow->addWidget(btnCancel);
    pnOkCancel->hide();

    pnOK = NewPanel(this, "pnOK");
    btnOK2 = NewButton(pnOK, "btnOK2", LibString(LangKeys::BtnOkCaption));
    auto* okRow = new QHBoxLayout(pnOK);
    okRow->addStretch();
    okRow->addWidget(btnOK2);
    // Both OK buttons start disabled; ShowResult enables the one its panel needs.
    btnOK->setEnabled(false);
    btnOK2->setEnabled(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(pnlLogo);
    column->addWidget(pnlInfo, 1);
    column->addWidget(pnOkCancel);
    column->addWidget(pnOK);

    tmrTimer = new QTimer(this);
    tmrTimer->setObjectName(QStringLiteral("tmrTimer"));
    tmrTimer->setInterval(kTickMs);

    connect(&FCheck, &TKrUpdateCheck::ShowResult, this, &TfrmKrUpdateForm::ShowResult);
    // A close request from the check ends the dialog with Rejected through done, without calling
    // reject.
    connect(&FCheck, &TKrUpdateCheck::CloseRequested, this, [this] { done(Rejected); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmKrUpdateForm::OkClicked);
    // The single OK button stores the auto-check choice, then closes through reject, which also
    // cancels the fetch.
    connect(btnOK2, &QPushButton::clicked, this, [this] {
        TKrUpdateCheck::StoreAutoCheckChoice(cbAutoCheckUpdate->isChecked());
        reject();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmrTimer, &QTimer::timeout, this, &TfrmKrUpdateForm::CountDown);
}

// With bWait the form is deleted as soon as StartUpdate returns. Without bWait, WA_DeleteOnClose
// frees it when the dialog closes.
void TfrmKrUpdateForm::AppUpdate(QWidget* owner, bool bWait) {
    auto* form = new TfrmKrUpdateForm(owner);
    if (!bWait) {
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->StartUpdate(TKrUpdateCheck::ManualOptions(bWait));
    if (bWait) {
        delete form;
    }
}

void TfrmKrUpdateForm::AppUpdateAuto(QWidget* owner) {
    if (TKrUpdateCheck::AutoCheckDue(QDateTime::currentDateTime())) {
        auto* form = new TfrmKrUpdateForm(owner);
        // Nothing of a finished check is needed again; the next one makes its own dialog.
        connect(form, &QDialog::finished, form, &QObject::deleteLater);
        form->StartUpdate(TKrUpdateCheck::AutoOptions());
    }
}

// A dialog that stays hidden is never registered with the main window, so it never gets a skin
// frame.
void TfrmKrUpdateForm::Skin() {
    // Only a dialog that shows itself takes the skin and its frame.
    if (!FSkinned && frmMain() != nullptr) {
        frmMain()->ApplySkinToForm(this);
        FSkinned = true;
    }
}

void TfrmKrUpdateForm::StartUpdate(const TKrUpdateOptions& options) {
    // An invalid start time makes the first CountDown call take "now" as the start of the
    // countdown.
    FStartTime = QDateTime();
    FCheck.Start(options);
    if (options.ShowModal) {
        Skin();
        exec();
    } else if (options.ShowConnecting) {
        Skin();
        show();
    }
}

void TfrmKrUpdateForm::ShowResult() {
    lbInfo->setText(FCheck.Info());
    // A non-empty URL selects the OK/Cancel panel, where OK opens the page. An empty URL selects
    // the single-OK panel, and only the visible panel's button is enabled and made the default.
    const bool bPage = !FCheck.URL().isEmpty();
    pnOkCancel->setVisible(bPage);
    btnOK->setEnabled(bPage);
    btnOK->setDefault(bPage);
    pnOK->setVisible(!bPage);
    btnOK2->setEnabled(!bPage);
    btnOK2->setDefault(!bPage);
    if (!isVisible()) {
        Skin();
        show();
    }
    (bPage ? btnOK : btnOK2)->setFocus();
    // CountDown runs once immediately, so the label appears without waiting for the first 200 ms
    // tick.
    if (FCheck.Options().AutoClose) {
        tmrTimer->start();
        CountDown();
    }
}

void TfrmKrUpdateForm::CountDown() {
    if (!FStartTime.isValid()) {
        FStartTime = QDateTime::currentDateTime();
    }
    // secsTo counts whole seconds. With DelaySeconds at 10, for example, the dialog ends on the
    // first tick at 10 or more seconds.
    const int iElapsed = int(FStartTime.secsTo(QDateTime::currentDateTime()));
    lblTimer->setText(TKrUpdateCheck::CountdownText(iElapsed));
    lblTimer->show();
    if (iElapsed >= TKrUpdateCheck::DelaySeconds()) {
        tmrTimer->stop();
        done(Rejected);
    }
}

// The auto-check choice is stored before the page opens and the dialog is accepted.
void TfrmKrUpdateForm::OkClicked() {
    TKrUpdateCheck::StoreAutoCheckChoice(cbAutoCheckUpdate->isChecked());
    if (!FCheck.URL().isEmpty()) {
        GlobalEngine()->ShowPageByURL(FCheck.URL());
    }
    accept();
}

// The fetch is cancelled and the timer stopped before the dialog closes, so neither reaches a
// closed dialog.
void TfrmKrUpdateForm::reject() {
    FCheck.Cancel();
    tmrTimer->stop();
    QDialog::reject();
}
