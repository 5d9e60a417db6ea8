/*
 * Asks on first start which music service to use. Each answer is a row built by AddRow into FRows:
 * a radio button, an explaining label and, for the Invidious row, the instance-address controls
 * that InstanceControls makes. UpdateRows enables a row's details only while its radio button is
 * checked, and ChosenProfile reads the checked row. The Test button starts FCheck with the chosen
 * profile and the typed address, and the outcome arrives asynchronously through OnFinished into
 * lblTestResult. OK calls Save and accepts only when the choice could be stored; Execute runs the
 * dialog modally and reports acceptance.
 */
#include "ui/frmFirstStart.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceProfile.h"
#include "ui/frmMain.h"

namespace {

// With a fixed width, the word-wrapped labels get their heights from it.
constexpr int kWidth = 500;
// The explaining lines and the row's controls stand under the choice's text.
constexpr int kIndent = 24;

// Plain text keeps translated strings from being read as rich text; word wrap lets long
// explanations fit the fixed width.
QLabel* NewLabel(QWidget* parent, const char* strName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(strName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TfrmFirstStart::TfrmFirstStart(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmFirstStart"));
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    QLabel* lblQuestion = NewLabel(this, "lblQuestion");
    QFont bold = lblQuestion->font();
    bold.setBold(true);
    // The question is shown 1.2 times the default size: a 10 pt font becomes 12 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    lblQuestion->setFont(bold);
    column->addWidget(lblQuestion);
    column->addSpacing(6);

    // InstanceControls runs first, as an argument, and creates edtInstance, btnTest and
    // lblTestResult; the connections below and Save rely on those members existing.
    AddRow(column, TServiceProfile::KInvidious, "rbInvidious", "lblInvidiousNote",
           InstanceControls());
    AddRow(column, TServiceProfile::KSample, "rbSample", "lblSampleNote");

    column->addSpacing(6);
    column->addWidget(NewLabel(this, "lblLater"));

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnOk);
    buttonRow->addWidget(btnCancel);
    column->addLayout(buttonRow);

    // The sample catalogue is what a fresh install uses until something else is chosen.
    for (const TRow& row : FRows) {
        // Exactly one row starts checked. The radio buttons share this dialog as parent, so Qt
        // keeps them mutually exclusive.
        row.Choice->setChecked(row.Profile == TServiceProfile::KSample);
    }
    new TKrMultiLang(this, GlobalEngine()->LanguageData());
    // Applies the enabled states for the initial choice, because checking a row above may have run
    // UpdateRows before every row's state was final.
    UpdateRows();

    connect(btnTest, &QPushButton::clicked, this, &TfrmFirstStart::StartTest);
    connect(&FCheck, &TServiceCheck::OnFinished, this,
            [this](TServiceCheck::EOutcome outcome, int iSongs, const QString& strDetail) {
                lblTestResult->setText(TServiceCheck::OutcomeText(
                    *GlobalEngine(), outcome, iSongs, strDetail, TServiceCheck::KTestKeyword));
            });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // When Save fails it has already written the reason into the window, and the dialog stays
        // open.
        if (Save()) {
            accept();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The skin is applied only when a main window is registered.
    if (TfrmMain* main = frmMain()) {
        main->ApplySkinToForm(this);
    }
}

TfrmFirstStart::~TfrmFirstStart() = default;

bool TfrmFirstStart::Execute(QWidget* owner) {
    // The dialog lives on the stack, so FCheck and all widgets go away when Execute returns.
    TfrmFirstStart dialog(owner);
    return dialog.exec() == QDialog::Accepted;
}

TfrmFirstStart::TRow& TfrmFirstStart::AddRow(QVBoxLayout* column, const QString& strProfile,
                                             const char* strChoice, const char* strNote,
                                             QWidget* details) {
    // Every Choice has this dialog as parent; that shared parent is what makes the radio buttons
    // auto-exclusive.
    TRow row{strProfile, new QRadioButton(this), details};
    row.Choice->setObjectName(QLatin1String(strChoice));
    // Both the row that becomes checked and the row that becomes unchecked emit toggled, so the
    // details follow either way.
    connect(row.Choice, &QRadioButton::toggled, this, &TfrmFirstStart::UpdateRows);
    column->addWidget(row.Choice);
    auto* below = new QVBoxLayout;
    below->setContentsMargins(kIndent, 0, 0, 8);
    // The explanation stays in the text colour: it is what the user reads to choose, and a
    // disabled label's grey is hard to read in the light skins.
    below->addWidget(NewLabel(this, strNote));
    if (details != nullptr) {
        below->addWidget(details);
    }
    column->addLayout(below);
    FRows.append(row);
    // The row is stored by value in FRows, and the returned reference is to that stored copy.
    return FRows.last();
}

QWidget* TfrmFirstStart::InstanceControls() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("pnlInstance"));
    auto* lblInstance = NewLabel(box, "lblInstance");
    // Wrapping is turned off so the caption stays on one line beside the address field.
    lblInstance->setWordWrap(false);
    edtInstance = new QLineEdit(box);
    edtInstance->setObjectName(QStringLiteral("edtInstance"));
    edtInstance->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    lblInstance->setBuddy(edtInstance);
    btnTest = new QPushButton(box);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    lblTestResult = NewLabel(box, "lblTestResult");
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(lblInstance);
    addressRow->addWidget(edtInstance, 1);
    addressRow->addWidget(btnTest);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(addressRow);
    layout->addWidget(lblTestResult);
    return box;
}

QString TfrmFirstStart::ChosenProfile() const {
    for (const TRow& row : FRows) {
        if (row.Choice->isChecked()) {
            return row.Profile;
        }
    }
    // Reached only when no row is checked; the sample catalogue is then the answer.
    return TServiceProfile::KSample;
}

void TfrmFirstStart::UpdateRows() {
    for (const TRow& row : FRows) {
        if (row.Details != nullptr) {
            row.Details->setEnabled(row.Choice->isChecked());
        }
    }
}

void TfrmFirstStart::StartTest() {
    lblTestResult->setText(KrUtils::FillPlaceholders(
        GlobalEngine()->GetAppString(LangKeys::ServiceTesting), {TServiceCheck::KTestKeyword}));
    // Surrounding spaces are trimmed from the typed address before testing, as Save does.
    FCheck.Start(ChosenProfile(), edtInstance->text().trimmed(), TServiceCheck::KTestKeyword);
}

bool TfrmFirstStart::Save() {
    const QString strProfile = ChosenProfile();
    bool bSaved = false;
    if (strProfile == TServiceProfile::KSample) {
        bSaved = TServiceProfile::UseSample();
    } else {
        // An address that yields an empty result is refused with the same message as a profile
        // that fails to load, and the caret goes back to the address field.
        const QString strInstance = TServiceProfile::InstanceAddress(edtInstance->text().trimmed());
        TServiceProfile profile;
        if (strInstance.isEmpty() || !profile.Load(strProfile)) {
            lblTestResult->setText(GlobalEngine()->GetAppString(LangKeys::ServiceBadAddress));
            edtInstance->setFocus();
            return false;
        }
        bSaved = profile.Use(strInstance);
    }
    // The bad-address path has already returned, so this message covers only a choice that could
    // not be stored.
    if (!bSaved) {
        lblTestResult->setText(GlobalEngine()->GetAppString(LangKeys::ServiceNotSaved));
    }
    return bSaved;
}
