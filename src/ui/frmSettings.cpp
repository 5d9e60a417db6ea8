/*
 * Builds the Options dialog from a General tab made in code and a Service tab from a designer form
 * with a resolver box inserted, then loads the current values. OK first checks the service: a
 * service that failed its last Test needs confirmation, and SaveService must succeed; otherwise
 * the Service tab comes forward and the dialog stays open. Only after that are the resolver, the
 * general settings and the language saved. Test starts an asynchronous TServiceCheck whose finish
 * signal fills the result label and records a failed service and address for that confirmation.
 */
#include "ui/frmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceProfile.h"
#include "pipeline/OptionChoices.h"
#include "ui/ResolverBox.h"
#include "ui/frmMain.h"
#include "ui_frmSettingsService.h"

namespace {

constexpr int kWidth = 425;
// Room for the Service page's stream resolver below the service choice.
constexpr int kHeight = 450;
// Bounds of the task-limit spin box, which keeps typed values within 1 to 10.
constexpr int kMinTasks = 1;
constexpr int kMaxTasks = 10;
// Compared with TServiceProfile::InUse to pick the radio button, and returned by ChosenProfile for
// the instance choice.
const QString kInvidious = QStringLiteral("invidious");
const QString kTestKeyword = TServiceCheck::KTestKeyword;

}  // namespace

TfrmSettings::TfrmSettings(TMultiDownloader& downloader, QWidget* owner)
    : QDialog(owner), FDownloader(downloader), FService(std::make_unique<Ui::tsService>()) {
    setObjectName(QStringLiteral("frmSettings"));
    setFixedSize(kWidth, kHeight);

    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    auto* tsGeneral = new QWidget(pcSettings);
    tsGeneral->setObjectName(QStringLiteral("tsGeneral"));
    cbAutoRun = NewCheckBox(tsGeneral, "cbAutoRun");
    cbAutoUpdate = NewCheckBox(tsGeneral, "cbAutoUpdate");
    cbRestart = NewCheckBox(tsGeneral, "cbRestart");
    cbShowAddTask = NewCheckBox(tsGeneral, "cbShowAddTask");
    cbNotifyDownloadEnd = NewCheckBox(tsGeneral, "cbNotifyDownloadEnd");
    auto* lblMaxTasks = new QLabel(tsGeneral);
    lblMaxTasks->setObjectName(QStringLiteral("lblMaxTasks"));
    edtMaxTasks = new QSpinBox(tsGeneral);
    edtMaxTasks->setObjectName(QStringLiteral("edtMaxTasks"));
    edtMaxTasks->setRange(kMinTasks, kMaxTasks);
    edtMaxTasks->setSingleStep(1);
    lblMaxTasks->setBuddy(edtMaxTasks);
    auto* lblLanguage = new QLabel(tsGeneral);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    cbLanguage = new QComboBox(tsGeneral);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    lblLanguage->setBuddy(cbLanguage);
    btnClearShowAgainFlag = new QPushButton(tsGeneral);
    btnClearShowAgainFlag->setObjectName(QStringLiteral("btnClearShowAgainFlag"));

    auto* generalLayout = new QVBoxLayout(tsGeneral);
    for (QCheckBox* box :
         {cbAutoRun, cbAutoUpdate, cbRestart, cbShowAddTask, cbNotifyDownloadEnd}) {
        generalLayout->addWidget(box);
    }
    auto* maxTasksRow = new QHBoxLayout;
    maxTasksRow->addWidget(lblMaxTasks);
    maxTasksRow->addWidget(edtMaxTasks);
    maxTasksRow->addStretch();
    generalLayout->addLayout(maxTasksRow);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(lblLanguage);
    languageRow->addWidget(cbLanguage);
    languageRow->addStretch();
    generalLayout->addLayout(languageRow);
    generalLayout->addStretch();
    generalLayout->addWidget(btnClearShowAgainFlag, 0, Qt::AlignLeft);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btnOk);
    buttonRow->addWidget(btnCancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(pcSettings, 1);
    column->addLayout(buttonRow);

    tsService = new QWidget(pcSettings);
    FService->setupUi(tsService);
    FResolver = new TResolverBox(tsService);
    // Inserted before the form layout's last item, so the resolver sits above that item; with five
    // items it goes in at index 4.
    FService->serviceLayout->insertWidget(FService->serviceLayout->count() - 1, FResolver);

    new TKrMultiLang(this, GlobalEngine()->LanguageData());
    pcSettings->addTab(tsGeneral, tsGeneral->windowTitle());
    pcSettings->addTab(tsService, tsService->windowTitle());

    connect(FService->rbSample, &QRadioButton::toggled, this, &TfrmSettings::UpdateServiceControls);
    connect(FService->btnTest, &QPushButton::clicked, this, &TfrmSettings::StartServiceTest);
    connect(&FCheck, &TServiceCheck::OnFinished, this, &TfrmSettings::ShowServiceTest);

    // On any service failure, nothing is saved and the Service tab is shown again.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!ConfirmUntestedService() || !SaveService()) {
            pcSettings->setCurrentWidget(tsService);
            return;
        }
        FResolver->Save();
        SaveSettings();
        SaveLanguage();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Acts at once, whether the dialog later ends with OK or Cancel.
    connect(btnClearShowAgainFlag, &QPushButton::clicked, this,
            [] { GlobalSettings()->ClearShowAgainFlag(); });

    // Skinning is skipped when no main window exists.
    if (TfrmMain* main = frmMain()) {
        main->ApplySkinToForm(this);
    }
    LoadSettings();
}

// Defaulted here, where Ui::tsService is a complete type, because unique_ptr's deleter needs the
// full type.
TfrmSettings::~TfrmSettings() = default;

QCheckBox* TfrmSettings::NewCheckBox(QWidget* parent, const char* strName) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(strName));
    return box;
}

// Lives on the stack and runs through exec(), so the dialog is destroyed as soon as it closes.
void TfrmSettings::Execute(TMultiDownloader& downloader, QWidget* owner) {
    TfrmSettings dialog(downloader, owner);
    dialog.exec();
}

void TfrmSettings::LoadSettings() {
    const TOptionChoices choices = TOptionChoices::Load(FDownloader);
    cbAutoRun->setChecked(choices.AutoRun);
    cbAutoUpdate->setChecked(choices.AutoUpdate);
    cbShowAddTask->setChecked(choices.ShowAddTask);
    cbNotifyDownloadEnd->setChecked(choices.NotifyDownloadEnd);
    cbRestart->setChecked(choices.Restart);
    edtMaxTasks->setValue(choices.MaxTasks);

    // The instance button is chosen only when the profile in use is the instance one; any other
    // profile selects the sample button.
    const bool bInstance = TServiceProfile::InUse() == kInvidious;
    (bInstance ? FService->rbInvidious : FService->rbSample)->setChecked(true);
    // The sample catalogue in use still offers the instance used before, for the way back.
    FService->edtInstance->setText(bInstance ? TServiceProfile::InstanceInUse()
                                             : TServiceProfile::LastInstance());
    // Test state starts empty, so a freshly loaded page asks for no confirmation on OK.
    FService->lblTestResult->clear();
    FFailedTest.clear();
    UpdateServiceControls();
    LoadLanguages();
}

void TfrmSettings::LoadLanguages() {
    TKrEngine* engine = GlobalEngine();
    cbLanguage->clear();
    // Each language in its own words, as a user looks for it.
    for (const QString& strLanguage : engine->LanguageList()) {
        cbLanguage->addItem(engine->LanguageDisplayName(strLanguage), strLanguage);
    }
    // Matches the stored language code case-insensitively; when nothing matches, index 0 is chosen
    // instead of -1.
    const int iCurrent =
        cbLanguage->findData(engine->Language(), Qt::UserRole, Qt::MatchFixedString);
    cbLanguage->setCurrentIndex(qMax(0, iCurrent));
}

void TfrmSettings::SaveLanguage() {
    const QString strLanguage = cbLanguage->currentData().toString();
    // An empty list leaves no data, and then the language is left alone.
    if (!strLanguage.isEmpty()) {
        GlobalEngine()->SetLanguage(strLanguage);
    }
}

QString TfrmSettings::ChosenProfile() const {
    return FService->rbInvidious->isChecked() ? kInvidious : TServiceProfile::KSample;
}

void TfrmSettings::UpdateServiceControls() {
    const bool bInstance = FService->rbInvidious->isChecked();
    FService->lblInstance->setEnabled(bInstance);
    FService->edtInstance->setEnabled(bInstance);
}

void TfrmSettings::StartServiceTest() {
    const TKrEngine* engine = GlobalEngine();
    FService->lblTestResult->setText(
        KrUtils::FillPlaceholders(engine->GetAppString(LangKeys::ServiceTesting), {kTestKeyword}));
    // Captured when the test starts, so a result that arrives after the user edits the page is
    // charged to what was actually tested.
    FTestedService = TestedService();
    FFailedTest.clear();
    FCheck.Start(ChosenProfile(), FService->edtInstance->text().trimmed(), kTestKeyword);
}

void TfrmSettings::ShowServiceTest(TServiceCheck::EOutcome outcome, int iSongs,
                                   const QString& strDetail) {
    FService->lblTestResult->setText(
        TServiceCheck::OutcomeText(*GlobalEngine(), outcome, iSongs, strDetail, kTestKeyword));
    // Any outcome other than KFound marks the tested pair as failed; a success leaves FFailedTest
    // empty, as StartServiceTest cleared it.
    if (outcome != TServiceCheck::EOutcome::KFound) {
        FFailedTest = FTestedService;
    }
}

QString TfrmSettings::TestedService() const {
    // Profile and trimmed address joined by a space; a change to either one makes the text differ
    // from FFailedTest.
    return ChosenProfile() + u' ' + FService->edtInstance->text().trimmed();
}

bool TfrmSettings::ConfirmUntestedService() {
    // Storing a service that just failed its test is the user's choice, but not by accident.
    if (FFailedTest.isEmpty() || FFailedTest != TestedService()) {
        return true;
    }
    if (GlobalEngine()->ShowMessageEx(LangKeys::ServiceUseFailed, {}, 0, KrDlg::KConfirmation,
                                      KrDlg::KYes | KrDlg::KNo) == KrDlg::KResultYes) {
        return true;
    }
    pcSettings->setCurrentWidget(tsService);
    return false;
}

bool TfrmSettings::SaveService() {
    const QString strProfile = ChosenProfile();
    // For the sample there is nothing to store when it is already in use; otherwise UseSample
    // switches to it, and a failure keeps the dialog open.
    if (strProfile == TServiceProfile::KSample) {
        if (TServiceProfile::InUse() == TServiceProfile::KSample || TServiceProfile::UseSample()) {
            return true;
        }
        FService->lblTestResult->setText(GlobalEngine()->GetAppString(LangKeys::ServiceNotSaved));
        return false;
    }
    // InstanceAddress turns the typed text into the address to store; an empty result or a profile
    // that fails to load counts as a bad address.
    const QString strInstance =
        TServiceProfile::InstanceAddress(FService->edtInstance->text().trimmed());
    TServiceProfile profile;
    if (strInstance.isEmpty() || !profile.Load(strProfile)) {
        FService->lblTestResult->setText(GlobalEngine()->GetAppString(LangKeys::ServiceBadAddress));
        FService->edtInstance->setFocus();
        return false;
    }
    // The same profile and address are already in use, so nothing needs storing.
    if (TServiceProfile::InUse() == strProfile && TServiceProfile::InstanceInUse() == strInstance) {
        return true;
    }
    if (!profile.Use(strInstance)) {
        FService->lblTestResult->setText(GlobalEngine()->GetAppString(LangKeys::ServiceNotSaved));
        return false;
    }
    return true;
}

void TfrmSettings::SaveSettings() {
    // C++20 designated initializers must follow the declaration order of TOptionChoices' members.
    const TOptionChoices choices{.AutoRun = cbAutoRun->isChecked(),
                                 .AutoUpdate = cbAutoUpdate->isChecked(),
                                 .Restart = cbRestart->isChecked(),
                                 .ShowAddTask = cbShowAddTask->isChecked(),
                                 .MaxTasks = edtMaxTasks->value(),
                                 .NotifyDownloadEnd = cbNotifyDownloadEnd->isChecked()};
    choices.Save(FDownloader);
}
