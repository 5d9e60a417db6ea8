#include "ui/frmSettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "framework/KrSettings.h"
#include "pipeline/OptionChoices.h"
#include "ui/frmMain.h"

namespace {

constexpr int kWidth = 425;
constexpr int kHeight = 307;
constexpr int kMinTasks = 1;
constexpr int kMaxTasks = 10;

}  // namespace

TfrmSettings::TfrmSettings(TMultiDownloader& downloader, QWidget* owner)
    : QDialog(owner), FDownloader(downloader) {
    setObjectName(QStringLiteral("frmSettings"));
    setFixedSize(kWidth, kHeight);

    auto* pcSettings = new QTabWidget(this);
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

    new TKrMultiLang(this, GlobalEngine()->LanguageData());
    pcSettings->addTab(tsGeneral, tsGeneral->windowTitle());

    connect(btnOk, &QPushButton::clicked, this, [this] {
        SaveSettings();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClearShowAgainFlag, &QPushButton::clicked, this,
            [] { GlobalSettings()->ClearShowAgainFlag(); });

    if (TfrmMain* main = frmMain()) {
        main->ApplySkinToForm(this);
    }
    LoadSettings();
}

QCheckBox* TfrmSettings::NewCheckBox(QWidget* parent, const char* strName) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(strName));
    return box;
}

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
}

void TfrmSettings::SaveSettings() {
    const TOptionChoices choices{.AutoRun = cbAutoRun->isChecked(),
                                 .AutoUpdate = cbAutoUpdate->isChecked(),
                                 .Restart = cbRestart->isChecked(),
                                 .ShowAddTask = cbShowAddTask->isChecked(),
                                 .MaxTasks = edtMaxTasks->value(),
                                 .NotifyDownloadEnd = cbNotifyDownloadEnd->isChecked()};
    choices.Save(FDownloader);
}
