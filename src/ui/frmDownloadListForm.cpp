/*
 * Runs the floating download-list dialog. It builds the list panel, the task-limit spin box and
 * two option checkboxes, and writes their changes straight into the downloader and the global
 * settings. It keeps the dialog docked to a base window in two directions. Moves and resizes of
 * the base window reach UpdatePos through the event filter, which asks TMagnetDocking for the
 * position that follows the base. The dialog's own moves reach UpdateSetting, which lets
 * TMagnetDocking re-evaluate the dock and snap. FUpdatingSetting keeps the dialog's own placement
 * moves from re-entering UpdateSetting, and closing or Escape only emits HideRequested.
 */
#include "ui/frmDownloadListForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "net/MultiDownloader.h"
#include "pipeline/PipelineKeys.h"

namespace {

// The remembered-answer number under which the restart choice is kept; cbRestart shows checked
// only while the stored answer equals kRestartYes, and any other stored value, including none,
// shows unchecked.
constexpr int kContinueLastTaskNumber = 24;
constexpr int kRestartYes = 1;
constexpr int kRestartNo = 2;

}  // namespace

TfrmDownloadListForm::TfrmDownloadListForm(TMultiDownloader* downloader, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FDownloader(downloader),
      pnlDL(new QWidget(this)),
      lblMaxTasks(new QLabel(this)),
      edtMaxTasks(new QSpinBox(this)),
      cbRestart(new QCheckBox(this)),
      cbShowAddTask(new QCheckBox(this)),
      btnClearAll(new QPushButton(this)),
      btnHide(new QPushButton(this)) {
    pnlDL->setObjectName(QStringLiteral("pnlDL"));
    lblMaxTasks->setObjectName(QStringLiteral("lblMaxTasks"));
    edtMaxTasks->setObjectName(QStringLiteral("edtMaxTasks"));
    cbRestart->setObjectName(QStringLiteral("cbRestart"));
    cbShowAddTask->setObjectName(QStringLiteral("cbShowAddTask"));
    btnClearAll->setObjectName(QStringLiteral("btnClearAll"));
    btnHide->setObjectName(QStringLiteral("btnHide"));
    // setValue clamps anything outside 1 to 10, so the spin box can never hand the downloader a
    // limit outside that range.
    edtMaxTasks->setRange(KMinTasks, KMaxTasks);
    edtMaxTasks->setSingleStep(1);
    lblMaxTasks->setBuddy(edtMaxTasks);

    auto* panelLayout = new QVBoxLayout(pnlDL);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* options = new QHBoxLayout;
    options->addWidget(lblMaxTasks);
    options->addWidget(edtMaxTasks);
    options->addSpacing(12);
    // One above the other: side by side they do not fit the window's width.
    auto* checks = new QVBoxLayout;
    checks->addWidget(cbRestart);
    checks->addWidget(cbShowAddTask);
    options->addLayout(checks);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClearAll);
    buttons->addWidget(btnHide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnlDL, 1);
    layout->addLayout(options);
    layout->addLayout(buttons);
    setMinimumWidth(KMinWidth);
    resize(KDesignWidth, KDesignHeight);

    // The translation binding is made only when an engine with language data exists; otherwise the
    // widgets keep whatever texts they were given.
    if (GlobalEngine() != nullptr && GlobalEngine()->LanguageData() != nullptr) {
        new TKrMultiLang(this, GlobalEngine()->LanguageData());
    }
    FDocking.Load();
    // Runs before the signal connections below, so filling the controls from the stored values
    // writes nothing back.
    SyncOptions();

    // A new limit takes effect at once, and the downloader is resumed so that a raised limit can
    // start tasks that were waiting.
    connect(edtMaxTasks, &QSpinBox::valueChanged, this, &TfrmDownloadListForm::ApplyMaxTasks);
    // clicked fires only on user interaction, not on setChecked, so SyncOptions can refresh the
    // box without rewriting the setting.
    connect(cbRestart, &QCheckBox::clicked, this, [](bool bChecked) {
        GlobalSettings()->SetMessageShowAgainResult(kContinueLastTaskNumber,
                                                    bChecked ? kRestartYes : kRestartNo);
    });
    connect(cbShowAddTask, &QCheckBox::clicked, this, [](bool bChecked) {
        GlobalSettings()->SetSettingBool(PipelineKeys::ShowListWhenAddTask, bChecked);
    });
    connect(btnHide, &QPushButton::clicked, this, &TfrmDownloadListForm::HideRequested);
}

void TfrmDownloadListForm::SyncMaxTasks() {
    // A stored limit of 0 shows as 1, and 15 shows as 10.
    const int iValue = qBound(KMinTasks, FDownloader->MaxTasks(), KMaxTasks);
    // With signals blocked, ApplyMaxTasks is called exactly once below. setValue emits nothing
    // when the value is unchanged, so the explicit call still hands the clamped value to the
    // downloader.
    const QSignalBlocker blocker(edtMaxTasks);
    edtMaxTasks->setValue(iValue);
    ApplyMaxTasks(iValue);
}

void TfrmDownloadListForm::SyncOptions() {
    const TKrSettings* settings = GlobalSettings();
    cbShowAddTask->setChecked(settings->GetSettingBool(PipelineKeys::ShowListWhenAddTask));
    cbRestart->setChecked(settings->GetMessageShowAgainResult(kContinueLastTaskNumber) ==
                          kRestartYes);
    SyncMaxTasks();
}

void TfrmDownloadListForm::ApplyMaxTasks(int iValue) {
    FDownloader->SetMaxTasks(iValue);
    FDownloader->Resume();
}

void TfrmDownloadListForm::SetClearAllAction(QAction* action) {
    connect(btnClearAll, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, btnClearAll, &QWidget::setEnabled);
    // enabledChanged reports only later changes, so the action's current state is copied once
    // here.
    btnClearAll->setEnabled(action->isEnabled());
}

void TfrmDownloadListForm::SetBaseForm(QWidget* baseForm) {
    // The previous base window stops feeding this window's event filter before the new one is
    // watched.
    if (FBaseForm != nullptr) {
        FBaseForm->removeEventFilter(this);
    }
    FBaseForm = baseForm;
    if (FBaseForm != nullptr) {
        FBaseForm->installEventFilter(this);
    }
}

bool TfrmDownloadListForm::CanPlaceWindows() {
    // A prefix match covers every Wayland platform plugin name, such as "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool TfrmDownloadListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FBaseForm &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        BaseFromMove();
    }
    // The base window's event is passed on, not consumed, so the base window still handles its own
    // move or resize.
    return QDialog::eventFilter(watched, event);
}

void TfrmDownloadListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The opening position is computed from the base window's frame, this window's frame size and
    // the usable area of the base window's screen.
    if (FBaseForm != nullptr && CanPlaceWindows()) {
        // An ordinary move: it docks the list to the edge it lands on.
        move(TMagnetDocking::OpeningPos(FBaseForm->frameGeometry(), frameGeometry().size(),
                                        FBaseForm->screen()->availableGeometry()));
    }
}

void TfrmDownloadListForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Every move, whether dragged by the user or made by UpdatePos, re-evaluates the docking;
    // moves made through MoveSelf are stopped inside UpdateSetting by FUpdatingSetting.
    UpdateSetting();
}

void TfrmDownloadListForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window alive; the owner decides whether to hide it.
    event->ignore();
    emit HideRequested();
}

void TfrmDownloadListForm::reject() {
    // QDialog::reject is not called, so Escape neither hides the window nor sets a dialog result
    // by itself.
    emit HideRequested();
}

void TfrmDownloadListForm::MoveSelf(const QPoint& point) {
    // While set, the moveEvent this move triggers returns from UpdateSetting at once instead of
    // re-docking.
    FUpdatingSetting = true;
    if (frameGeometry().topLeft() != point) {
        move(point);
    }
    FUpdatingSetting = false;
}

void TfrmDownloadListForm::UpdatePos() {
    // A hidden base window, for example one in the tray, is not followed.
    if (FBaseForm == nullptr || !FBaseForm->isVisible() || !CanPlaceWindows()) {
        return;
    }
    // A position is returned only while docked; otherwise the else branch re-evaluates the
    // docking.
    if (const auto point = FDocking.UpdatePos(FBaseForm->frameGeometry(), frameGeometry().size())) {
        const QRect screen = FBaseForm->screen()->availableGeometry();
        // The whole window must fit in the usable area of the base window's screen at the docked
        // position.
        if (screen.contains(QRect(*point, frameGeometry().size()))) {
            MoveSelf(*point);
        } else {
            // No room beyond the docked edge: the list goes beside the window, or over its
            // edge, never out of reach; an ordinary move docks it where it lands.
            move(TMagnetDocking::OpeningPos(FBaseForm->frameGeometry(), frameGeometry().size(),
                                            screen));
        }
    } else {
        // An undocked list gets the chance to snap to the base window that has just moved near it.
        UpdateSetting();
    }
}

void TfrmDownloadListForm::UpdateSetting() {
    // Re-entry from MoveSelf or from a move inside this call stops here.
    if (FUpdatingSetting || FBaseForm == nullptr || !CanPlaceWindows()) {
        return;
    }
    // The flag stays set while the docking state is updated, and MoveSelf then sets it again for
    // its own move.
    FUpdatingSetting = true;
    const QPoint point = FDocking.UpdateSetting(frameGeometry(), FBaseForm->frameGeometry());
    FUpdatingSetting = false;
    MoveSelf(point);
}
