/*
 * Shows the download engine's task list and carries out the commands on it. TDownloadListView is
 * the table. Each row stores its state icon number under Qt::UserRole on the title column, so the
 * icons can be redrawn when the palette changes. TfrmDownloadList is the IDownloadView that the
 * download core writes to: statuses and icons are written at once, while transfer progress is
 * collected per row and written out by a single-shot 250 ms timer. The speeds of the rows add up
 * to a status line that is emitted only when its text changes. Commands act on the selected row's
 * index, which is also the task's index in the downloader's list, and any reordering rebuilds
 * every row.
 */
#include "ui/frmDownloadList.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadListActions.h"
#include "pipeline/SongRecord.h"

namespace {

// The glyph coordinates below are laid out on this 16-pixel square.
constexpr int kIconSize = 16;
// Up to this length a status is its own tip.
constexpr qsizetype kPlainTipLength = 80;

// A reason can be a long line (yt-dlp's own words, say): as rich text the tip is wrapped instead
// of running off the screen. The text is escaped, so nothing in it becomes markup.
QString StatusTip(const QString& strStatus) {
    // A status of up to 80 characters is shown as plain text; at 81 or more it is escaped and
    // wrapped in a paragraph, which makes the tooltip rich text.
    return strStatus.size() <= kPlainTipLength
               ? strStatus
               : QStringLiteral("<p>") + strStatus.toHtmlEscaped() + QStringLiteral("</p>");
}
constexpr int kTitleWidth = 140;
constexpr int kArtistWidth = 100;
// Used for the length column.
constexpr int kNarrowWidth = 54;
// Wide enough for a running task's "47% · 3.2 MB/s · 0:12".
constexpr int kStatusWidth = 150;

// The colour a row icon is drawn in: the accent colour for a task in progress, the text colour
// softened towards the background for one that waits or failed, and a green of the background's
// opposite lightness for a finished one, so that each stands out on a light and a dark list.
QColor RowIconColor(int iIcon, const QPalette& palette) {
    const QColor background = palette.color(QPalette::Base);
    switch (iIcon) {
        case TfrmDownloadList::KIconRunning:
            return palette.color(QPalette::Highlight);
        case TfrmDownloadList::KIconWaiting: {
            const QColor text = palette.color(QPalette::Text);
            // Example: black text on a white base gives 0.7·0 + 0.3·1 = 0.3 in each channel, a
            // dark grey.
            constexpr float kTextShare = 0.7f;
            return QColor::fromRgbF(
                text.redF() * kTextShare + background.redF() * (1 - kTextShare),
                text.greenF() * kTextShare + background.greenF() * (1 - kTextShare),
                text.blueF() * kTextShare + background.blueF() * (1 - kTextShare));
        }
        default:
            // A light base (lightness above 0.5) gets the darker green, and a dark base gets the
            // lighter one.
            return background.lightnessF() > 0.5f ? QColor(0x24, 0x8a, 0x4f)
                                                  : QColor(0x4c, 0xc9, 0x7f);
    }
}

// An arrow for a task in progress, a clock for one that waits or failed, a tick for a finished
// one.
QPixmap DrawRowGlyph(int iIcon, const QColor& color) {
    QPixmap pixmap(kIconSize, kIconSize);
    // The transparent fill leaves only the strokes visible on any row colour.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (iIcon) {
        case TfrmDownloadList::KIconRunning:
            // A shaft, an arrow head at its foot and a base line under it.
            painter.drawLine(QPointF(8, 2), QPointF(8, 12));
            painter.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 12), QPointF(12, 8)}));
            painter.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
            break;
        case TfrmDownloadList::KIconWaiting:
            painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            painter.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(8, 8), QPointF(10.5, 9.5)}));
            break;
        default:
            // The tick uses a wider pen than the other two glyphs.
            painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
            break;
    }
    return pixmap;
}

// A selected row lies on the accent colour, so its icon takes the selected text's colour.
QIcon DrawRowIcon(int iIcon, const QPalette& palette) {
    // The normal pixmap takes the state colour; the Selected-mode pixmap takes HighlightedText.
    QIcon icon(DrawRowGlyph(iIcon, RowIconColor(iIcon, palette)));
    icon.addPixmap(DrawRowGlyph(iIcon, palette.color(QPalette::HighlightedText)), QIcon::Selected);
    return icon;
}

// An action the main window did not supply is skipped.
void Enable(QAction* action, bool bEnabled) {
    if (action != nullptr) {
        action->setEnabled(bEnabled);
    }
}

}  // namespace

TDownloadListView::TDownloadListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("lvDL"));
    setColumnCount(TfrmDownloadList::KColumnCount);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(kIconSize, kIconSize));
    setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = this->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The save location takes whatever width is left over, and the other columns start at the
    // widths set below.
    header->setSectionResizeMode(TfrmDownloadList::KColSaveLocation, QHeaderView::Stretch);
    header->resizeSection(TfrmDownloadList::KColTitle, kTitleWidth);
    header->resizeSection(TfrmDownloadList::KColArtist, kArtistWidth);
    header->resizeSection(TfrmDownloadList::KColLength, kNarrowWidth);
    header->resizeSection(TfrmDownloadList::KColStatus, kStatusWidth);
    // The icons have to exist before any row is given one.
    DrawStateIcons();
}

int TDownloadListView::StateIcon(const QTreeWidgetItem* item) {
    // Both a null item and a row that never got an icon give -1.
    const QVariant icon =
        item != nullptr ? item->data(TfrmDownloadList::KColTitle, Qt::UserRole) : QVariant();
    return icon.isValid() ? icon.toInt() : -1;
}

void TDownloadListView::SetStateIcon(QTreeWidgetItem* item, int iIcon) {
    // iIcon must be 0 to 2; SetRowIcon checks this before calling.
    item->setIcon(TfrmDownloadList::KColTitle, FIcons[iIcon]);
    // Storing the number is what lets changeEvent give the row a freshly drawn icon later.
    item->setData(TfrmDownloadList::KColTitle, Qt::UserRole, iIcon);
}

void TDownloadListView::changeEvent(QEvent* event) {
    QTreeWidget::changeEvent(event);
    // A skin sets the list's colours through its palette.
    if (event->type() == QEvent::PaletteChange) {
        // The items hold their own icons, so each row with a state number is given the new icon
        // again.
        DrawStateIcons();
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = topLevelItem(i);
            if (const int iIcon = StateIcon(item); iIcon >= 0) {
                SetStateIcon(item, iIcon);
            }
        }
    }
}

void TDownloadListView::DrawStateIcons() {
    // The array position doubles as the ERowIcon value.
    for (int i = 0; i < int(std::size(FIcons)); ++i) {
        FIcons[i] = DrawRowIcon(i, palette());
    }
}

QStringList TDownloadListView::ColumnCaptions() const {
    QStringList captions;
    for (int i = 0; i < columnCount(); ++i) {
        captions.append(headerItem()->text(i));
    }
    return captions;
}

void TDownloadListView::SetColumnCaptions(const QStringList& captions) {
    // Stops at whichever is shorter: extra captions are ignored, and columns without one keep
    // their old text.
    for (int i = 0; i < columnCount() && i < captions.size(); ++i) {
        headerItem()->setText(i, captions[i]);
    }
}

TfrmDownloadList::TfrmDownloadList(TDownloadCore* core, QWidget* parent)
    : QWidget(parent),
      FCore(core),
      FDownloader(core->Downloader()),
      FOpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      lvDL(new TDownloadListView(this)),
      pmDL(new QMenu(this)),
      FProgressTimer(new QTimer(this)) {
    pmDL->setObjectName(QStringLiteral("pmDL"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvDL);
    // Single-shot: the first progress report starts it and later ones only wait for it, so rows
    // are written at most every 250 ms and an idle list leaves it stopped.
    FProgressTimer->setInterval(KProgressInterval);
    FProgressTimer->setSingleShot(true);
    connect(FProgressTimer, &QTimer::timeout, this, &TfrmDownloadList::FlushProgress);
    connect(lvDL, &QTreeWidget::itemSelectionChanged, this, &TfrmDownloadList::CheckAct);
    connect(lvDL, &QTreeWidget::itemDoubleClicked, this, &TfrmDownloadList::OpenFile);
    connect(lvDL, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // The enabled states are worked out again before the menu shows, so they match the current
        // selection and the task states.
        CheckAct();
        pmDL->popup(lvDL->viewport()->mapToGlobal(point));
    });
    if (GlobalEngine() != nullptr && GlobalEngine()->LanguageData() != nullptr) {
        new TKrMultiLang(this, GlobalEngine()->LanguageData());
    }
}

void TfrmDownloadList::SetActions(const TDownloadListActionSet& actions) {
    FActions = actions;
    pmDL->clear();
    for (QAction* action :
         {actions.OpenFile, actions.OpenContainingFolder, actions.Restart, actions.RemoveTask,
          actions.MoveUp, actions.MoveDown, actions.ClearFinishedTask, actions.ClearAll}) {
        if (action != nullptr) {
            pmDL->addAction(action);
        }
    }
    CheckAct();
}

QTreeWidgetItem* TfrmDownloadList::Row(int iRow) const {
    return lvDL->topLevelItem(iRow);
}

int TfrmDownloadList::RowCount() const {
    return lvDL->topLevelItemCount();
}

int TfrmDownloadList::SelectedIndex() const {
    const QList<QTreeWidgetItem*> selected = lvDL->selectedItems();
    // With single selection, the first selected item is the only one.
    return selected.isEmpty() ? -1 : lvDL->indexOfTopLevelItem(selected.first());
}

int TfrmDownloadList::RowIcon(int iRow) const {
    return TDownloadListView::StateIcon(Row(iRow));
}

QString TfrmDownloadList::SavePathOf(int iIndex) const {
    // Reads the task from the downloader's list rather than from the table, relying on row i being
    // task i.
    return TSongRecord::Of(FDownloader->DownloadList()->Items(iIndex)).SavePath();
}

// Gives the first task whose stored path equals the name exactly, or -1 if none does.
int TfrmDownloadList::GetIdxBySavePath(const QString& aFileName) const {
    for (int i = 0; i < FDownloader->DownloadList()->ItemCount(); ++i) {
        if (SavePathOf(i) == aFileName) {
            return i;
        }
    }
    return -1;
}

void TfrmDownloadList::SetRowStatus(int iRow, const QString& strStatus) {
    // A new state replaces whatever transfer detail was still waiting to be shown.
    FPendingProgress.remove(iRow);
    // remove returns how many entries went; the status line is worked out again only if this row
    // had a speed in the total.
    if (FRowSpeed.remove(iRow) > 0) {
        ShowStatusLine();
    }
    if (QTreeWidgetItem* item = Row(iRow)) {
        item->setText(KColStatus, strStatus);
        item->setToolTip(KColStatus, StatusTip(strStatus));
    }
}

void TfrmDownloadList::SetRowProgress(int iRow, const TTaskProgress& progress) {
    // insert overwrites, so only a row's newest report is kept; three reports within 250 ms show
    // only the last.
    FPendingProgress.insert(iRow, progress);
    if (!FProgressTimer->isActive()) {
        FProgressTimer->start();
    }
}

void TfrmDownloadList::FlushProgress() {
    // The waiting reports are taken and the hash emptied in one step, so a report that arrives
    // later starts a new round.
    const QHash<int, TTaskProgress> pending = std::exchange(FPendingProgress, {});
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        QTreeWidgetItem* item = Row(it.key());
        const QString strText = TProgressText::StatusCell(it.value());
        // A vanished row or an empty progress text leaves the cell and the speed total as they
        // were.
        if (item == nullptr || strText.isEmpty()) {
            continue;
        }
        item->setText(KColStatus, strText);
        item->setToolTip(KColStatus, strText);
        FRowSpeed.insert(it.key(), it.value().BytesPerSecond);
    }
    ShowStatusLine();
}

void TfrmDownloadList::SetRowIcon(int iRow, int iIcon) {
    if (QTreeWidgetItem* item = Row(iRow); item != nullptr && iIcon >= 0 && iIcon < 3) {
        lvDL->SetStateIcon(item, iIcon);
    }
}

void TfrmDownloadList::SetRowLength(int iRow, const QString& strLength) {
    if (QTreeWidgetItem* item = Row(iRow)) {
        item->setText(KColLength, strLength);
    }
}

void TfrmDownloadList::RefreshList() {
    // Row numbers are about to be rebuilt, so waiting progress and speeds keyed by the old rows
    // are dropped.
    FPendingProgress.clear();
    FRowSpeed.clear();
    lvDL->clear();
    TDownloadList* list = FDownloader->DownloadList();
    for (int i = 0; i < list->ItemCount(); ++i) {
        const TDownloadItem* task = list->Items(i);
        const TSongRecord song = TSongRecord::Of(task);
        auto* item = new QTreeWidgetItem(lvDL);
        item->setText(KColTitle, song.Title());
        item->setText(KColArtist, song.Artist());
        item->setText(KColSaveLocation, song.SavePath());
        item->setText(KColLength, TDownloadCore::LengthText(song.Long()));
        // A cut cell tells the whole of itself when pointed at; the folder is worth knowing.
        for (const int column : {KColTitle, KColArtist, KColSaveLocation}) {
            item->setToolTip(column, item->text(column));
        }
        const QString strStatus = TDownloadCore::StatusText(task);
        item->setText(KColStatus, strStatus);
        item->setToolTip(KColStatus, StatusTip(strStatus));
        // An empty status shows the running arrow; otherwise the core's state icon is used, with a
        // negative one shown as running (0).
        SetRowIcon(i, strStatus.isEmpty()
                          ? KIconRunning
                          : std::max(0, TDownloadCore::StateIcon(task->DownloadState())));
    }
    ShowStatusLine();
    CheckAct();
}

void TfrmDownloadList::SetStatusInfo(const QString& strStatus) {
    FStatusInfo = strStatus;
    // The task count is always passed on: it replaces whatever the status line showed meanwhile.
    FStatusLine.clear();
    ShowStatusLine();
}

void TfrmDownloadList::ShowStatusLine() {
    double fSpeed = 0;
    // The status line's speed is the sum of the last speed written for each row.
    for (const double fRowSpeed : std::as_const(FRowSpeed)) {
        fSpeed += fRowSpeed;
    }
    const QString strLine = TProgressText::StatusLine(FStatusInfo, fSpeed);
    // Transfers report several times a second; the status line hears only of a new text.
    if (strLine != FStatusLine) {
        FStatusLine = strLine;
        emit StatusInfoChanged(strLine);
    }
}

void TfrmDownloadList::CheckAct() {
    const int iSelected = SelectedIndex();
    const TDownloadItem* selected =
        iSelected >= 0 ? FDownloader->DownloadList()->Items(iSelected) : nullptr;
    // With nothing selected, the state passed on is KNone and the selected index is -1.
    const TDownloadListActions actions = TDownloadListActions::Of(
        RowCount(), iSelected,
        selected != nullptr ? selected->DownloadState() : EDownloadState::KNone,
        FDownloader->UnfinishedTasksCount());
    Enable(FActions.OpenFile, actions.OpenFile);
    Enable(FActions.OpenContainingFolder, actions.OpenContainingFolder);
    Enable(FActions.Restart, actions.Restart);
    Enable(FActions.RemoveTask, actions.RemoveTask);
    Enable(FActions.MoveUp, actions.MoveUp);
    Enable(FActions.MoveDown, actions.MoveDown);
    Enable(FActions.ClearFinishedTask, actions.ClearFinishedTask);
    Enable(FActions.ClearAll, actions.ClearAll);
}

void TfrmDownloadList::ShowDownloadList() {
    emit ShowListRequested();
}

void TfrmDownloadList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Actions are brought up to date each time the frame appears.
    CheckAct();
}

void TfrmDownloadList::UpdateTaskStatus() {
    FCore->UpdateTaskStatus();
}

// ---- commands ------------------------------------------------------------------------------

void TfrmDownloadList::OpenFile() {
    const int iIndex = SelectedIndex();
    const TDownloadItem* task = iIndex >= 0 ? FDownloader->DownloadList()->Items(iIndex) : nullptr;
    // Only a finished task has a file to open; any other state does nothing.
    if (task == nullptr || task->DownloadState() != EDownloadState::KFinished) {
        return;
    }
    // A relative target belongs to the program's folder, as the pipeline wrote it.
    const QString strPath = KrUtils::JoinPath(KrUtils::ProgramFolder(), SavePathOf(iIndex));
    FOpenUrl(QUrl::fromLocalFile(strPath));
}

void TfrmDownloadList::OpenContainingFolder() {
    const int iIndex = SelectedIndex();
    if (iIndex < 0) {
        return;
    }
    // Uses the save location cell's text, and QFileInfo::path gives its folder part: "Music/a.mp3"
    // gives "Music".
    const QString strPath = Row(iIndex)->text(KColSaveLocation);
    FOpenUrl(QUrl::fromLocalFile(QFileInfo(strPath).path()));
}

void TfrmDownloadList::Restart() {
    const int iIndex = SelectedIndex();
    if (iIndex < 0) {
        return;
    }
    // The task is reset first and the row marked as waiting, and then the downloader is resumed so
    // it takes the task up.
    FDownloader->DownloadList()->Items(iIndex)->ReDownload();
    SetRowIcon(iIndex, KIconWaiting);
    FDownloader->Resume();
}

void TfrmDownloadList::RemoveTask() {
    const int iIndex = SelectedIndex();
    if (iIndex >= 0) {
        TDownloadList* list = FDownloader->DownloadList();
        // A task being downloaded is removed only after a Yes; with no engine there is no question
        // to ask, so it stays.
        if (list->Items(iIndex)->DownloadState() == EDownloadState::KDownloading &&
            (GlobalEngine() == nullptr ||
             GlobalEngine()->ShowMessageEx(LangKeys::MsgRemoveTask, {}, 0, KrDlg::KInformation,
                                           KrDlg::KYes | KrDlg::KNo) != KrDlg::KResultYes)) {
            return;
        }
        list->RemoveByIndex(iIndex);
        // The rows after the removed one move up by one, so progress and speeds keyed by the old
        // rows are dropped.
        FPendingProgress.clear();
        FRowSpeed.clear();
        // Taking the item out of the table keeps row i matching task i after the list's removal.
        delete lvDL->takeTopLevelItem(iIndex);
        FDownloader->Resume();
        CheckAct();
    }
    // Runs whether or not a row was selected or removed.
    UpdateTaskStatus();
}

void TfrmDownloadList::MoveUp() {
    const int iIndex = SelectedIndex();
    if (iIndex >= 0) {
        FDownloader->DownloadList()->MoveUp(iIndex);
        // The whole table is rebuilt so that rows follow the new order of tasks.
        RefreshList();
    }
}

void TfrmDownloadList::MoveDown() {
    const int iIndex = SelectedIndex();
    if (iIndex >= 0) {
        FDownloader->DownloadList()->MoveDown(iIndex);
        RefreshList();
    }
}

void TfrmDownloadList::ClearFinishedTask() {
    FDownloader->DownloadList()->ClearCompleted();
    RefreshList();
}

void TfrmDownloadList::ClearAll() {
    TDownloadList* list = FDownloader->DownloadList();
    if (list->ItemCount() == 0) {
        Enable(FActions.ClearAll, false);
    }
    // Clearing needs an engine to ask and an OK answer; Cancel, or no engine, leaves the list as
    // it is.
    if (GlobalEngine() != nullptr &&
        GlobalEngine()->ShowMessageEx(LangKeys::MsgRemoveAll, {}, 0, KrDlg::KConfirmation,
                                      KrDlg::KOk | KrDlg::KCancel) == KrDlg::KResultOk) {
        list->ClearAll();
        RefreshList();
        Enable(FActions.ClearAll, false);
    }
    UpdateTaskStatus();
}
