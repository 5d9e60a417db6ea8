/*
 * Builds and runs the modal dialog that settles one download's file name, folder, bit rate and
 * tags. Every edit is kept in FOptions, which also loads, checks and saves the choices. The
 * constructor creates the widgets and their connections, fills them from the stored options, then
 * starts the hint timer; SetInfo later pours one song's proposal in. FLoading is set while code,
 * not the user, fills the boxes, so the title, artist and bit-rate handlers neither write back nor
 * propose a file name in the middle of a fill. done() saves the options on every exit.
 */
#include "ui/frmPrepareDownload.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "ui/KrFileDialog.h"

namespace {

// Milliseconds the single-shot hint timer waits before ShowLengthHint checks the title length.
constexpr int kHintDelay = 500;
// Milliseconds the length tooltip stays up once shown.
constexpr int kHintShowTime = 5000;
// Number handed to ShowMessageEx together with the folder message in DownloadClick.
constexpr int kDirNotExistsNumber = 19;

// Returns an empty string when no global engine exists, so widgets built without one get empty
// texts.
QString AppString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetAppString(strName) : QString();
}

// The text of the pseudo-entry added to the artist and album lists; OfferClearEntry and
// ChoseClearEntry both compare against this same text.
QString ClearEntry() {
    return AppString(LangKeys::TextClearRecent);
}

}  // namespace

// Emits before the base class opens the list, so a connected slot can still change the items the
// popup shows.
void TRecentComboBox::showPopup() {
    emit PopupAboutToShow();
    QComboBox::showPopup();
}

// The controls must exist before the language helper is attached and before LoadControls fills
// them from the loaded options.
TfrmPrepareDownload::TfrmPrepareDownload(QWidget* parent) : QDialog(parent) {
    setModal(true);
    CreateControls();
    if (GlobalEngine() != nullptr && GlobalEngine()->LanguageData() != nullptr) {
        new TKrMultiLang(this, GlobalEngine()->LanguageData());
    }
    FOptions.Load();
    LoadControls();
    // Starts the timer once here, so a stored title that is already too long is flagged kHintDelay
    // after construction; ShowLengthHint shows nothing otherwise.
    tmHint->start();
}

void TfrmPrepareDownload::CreateControls() {
    // Generic lambda that names a widget and returns it with its own type, so creating, naming and
    // assigning a member fit in one statement.
    auto named = []<typename T>(T* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    edtFileName = named(new QLineEdit(this), "edtFileName");
    cbSaveto = named(new TRecentComboBox(this), "cbSaveto");
    cbSaveto->setEditable(true);
    cbSaveto->setInsertPolicy(QComboBox::NoInsert);
    btnBrowse = named(new QToolButton(this), "btnBrowse");
    btnBrowse->setText(QStringLiteral("..."));
    cbbRate = named(new QComboBox(this), "cbbRate");
    // Adds one entry per bit-rate position until BitrateOfPosition returns zero or less; for
    // example, three positive rates give indices 0 to 2, which the rate handler stores directly as
    // the position.
    for (int i = 0; TDownloadOptions::BitrateOfPosition(i, 0) > 0; ++i) {
        cbbRate->addItem(KrUtils::FillPlaceholders(
            AppString(LangKeys::TextBitrate),
            {QString::number(TDownloadOptions::BitrateOfPosition(i, 0))}));
    }
    edtTitle = named(new QLineEdit(this), "edtTitle");
    cbArtist = named(new TRecentComboBox(this), "cbArtist");
    cbAlbum = named(new TRecentComboBox(this), "cbAlbum");
    for (QComboBox* box : {cbArtist, cbAlbum}) {
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    cbAutoRename = named(new QCheckBox(this), "cbAutoRename");
    // Kept hidden, though LoadControls still loads its checked state from the options.
    cbAutoRename->setVisible(false);
    cbEmbedCover = named(new QCheckBox(this), "cbEmbedCover");
    btnShowTagEdit = named(new QPushButton(this), "btnShowTagEdit");
    btnHideTagEdit = named(new QPushButton(this), "btnHideTagEdit");
    // Styled as underlined links and never auto-default, so Enter still reaches the default
    // Download button.
    for (QPushButton* link : {btnShowTagEdit, btnHideTagEdit}) {
        link->setFlat(true);
        link->setAutoDefault(false);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("text-decoration: underline; border: none;"));
    }
    btnDownload = named(new QPushButton(this), "btnDownload");
    btnDownload->setDefault(true);
    btnCancel = named(new QPushButton(this), "btnCancel");
    btnCancel->setAutoDefault(false);
    // Single-shot, so each start shows the length hint at most once.
    tmHint = named(new QTimer(this), "tmHint");
    tmHint->setSingleShot(true);
    tmHint->setInterval(kHintDelay);

    auto* grid = new QGridLayout;
    // Puts the caption in column 0 and the field in column 1. The save-to box spans one column to
    // leave column 2 for the browse button; every other field spans two. A given label pointer
    // receives the caption for ShowTagEdit.
    auto addRow = [&](int row, const char* labelName, QWidget* field, QLabel** label = nullptr) {
        auto* caption = named(new QLabel(this), labelName);
        caption->setBuddy(field);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1, 1, field == cbSaveto ? 1 : 2);
        if (label != nullptr) {
            *label = caption;
        }
    };
    addRow(0, "lblFileName", edtFileName);
    addRow(1, "lblSaveto", cbSaveto);
    grid->addWidget(btnBrowse, 1, 2);
    addRow(2, "lblRate", cbbRate);
    addRow(3, "lblTitle", edtTitle, &lblTitle);
    addRow(4, "lblArtist", cbArtist, &lblArtist);
    addRow(5, "lblAlbum", cbAlbum, &lblAlbum);
    // Column 1 takes the spare width, and the empty row 6 takes the spare height so the rows stay
    // at the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(6, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnShowTagEdit);
    buttons->addWidget(btnHideTagEdit);
    buttons->addWidget(cbAutoRename);
    buttons->addSpacing(12);
    buttons->addWidget(cbEmbedCover);
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    // textEdited fires only on user edits, not on setText, so ShowFileName's proposals are not
    // stored back as a user-chosen name.
    connect(edtFileName, &QLineEdit::textEdited, this,
            [this](const QString& strText) { FOptions.SetFileName(strText); });
    // A title or artist change makes FOptions propose a new file name, which ShowFileName then
    // shows; this is skipped during bulk fills.
    connect(edtTitle, &QLineEdit::textChanged, this, [this](const QString& strText) {
        if (FLoading) {
            return;
        }
        FOptions.SetTitle(strText);
        ShowFileName();
    });
    connect(cbArtist, &QComboBox::editTextChanged, this, [this](const QString& strText) {
        if (FLoading) {
            return;
        }
        FOptions.SetArtist(strText);
        ShowFileName();
    });
    connect(cbAlbum, &QComboBox::editTextChanged, this,
            [this](const QString& strText) { FOptions.SetAlbum(strText); });
    connect(cbSaveto, &QComboBox::editTextChanged, this,
            [this](const QString& strText) { FOptions.SetFolder(strText); });
    connect(cbEmbedCover, &QCheckBox::toggled, this,
            [this](bool bChecked) { FOptions.SetEmbedCover(bChecked); });
    // Guarded so that the index LoadControls sets from the options is not written back.
    connect(cbbRate, &QComboBox::currentIndexChanged, this, [this](int iIndex) {
        if (!FLoading) {
            FOptions.SetBitratePosition(iIndex);
        }
    });
    // The clear entry is added only when a list drops down (see OfferClearEntry).
    for (TRecentComboBox* box : {cbArtist, cbAlbum}) {
        connect(box, &TRecentComboBox::PopupAboutToShow, this,
                [this, box] { OfferClearEntry(box); });
    }
    // Picking the clear entry empties the box and then the stored recent artists; other items are
    // handled by editTextChanged.
    connect(cbArtist, &QComboBox::activated, this, [this](int iIndex) {
        if (ChoseClearEntry(cbArtist, iIndex)) {
            FOptions.ClearRecentArtists();
        }
    });
    connect(cbAlbum, &QComboBox::activated, this, [this](int iIndex) {
        if (ChoseClearEntry(cbAlbum, iIndex)) {
            FOptions.ClearRecentAlbums();
        }
    });
    connect(btnShowTagEdit, &QPushButton::clicked, this, [this] { ShowTagEdit(true); });
    connect(btnHideTagEdit, &QPushButton::clicked, this, [this] { ShowTagEdit(false); });
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmPrepareDownload::Browse);
    connect(btnDownload, &QPushButton::clicked, this, &TfrmPrepareDownload::DownloadClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tmHint, &QTimer::timeout, this, &TfrmPrepareDownload::ShowLengthHint);
}

void TfrmPrepareDownload::LoadControls() {
    FLoading = true;
    // Read before FillRecent because the save-to handler has no FLoading guard: clearing and
    // refilling the box stores its interim text as the folder, so the stored value is kept here
    // and put back afterwards.
    const QString strFolder = FOptions.Folder();
    FillRecent(cbSaveto, FOptions.RecentFolders());
    cbSaveto->setEditText(strFolder);
    FillRecent(cbArtist, FOptions.RecentArtists());
    FillRecent(cbAlbum, FOptions.RecentAlbums());
    cbbRate->setCurrentIndex(FOptions.BitratePosition());
    cbAutoRename->setChecked(FOptions.AutoRename());
    cbEmbedCover->setChecked(FOptions.EmbedCover());
    FLoading = false;
    // The window takes its height from the tag section's state at the first toggle.
    lblTitle->setVisible(true);
    // KWidth by KHeight is the size with the tag section shown, which matches the lblTitle made
    // visible above.
    setFixedSize(KWidth, KHeight);
    // Starting from 256 with tags shown, a stored hidden state shrinks the dialog to 256 - 90 =
    // 166; a shown state changes nothing.
    ShowTagEdit(FOptions.ShowTagEdit());
}

// Refills the list while keeping the typed text, since clear() also empties an editable box's
// text; the text is restored even when it matches no item.
void TfrmPrepareDownload::FillRecent(QComboBox* box, const QStringList& items) {
    const QString strText = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(strText);
}

// FOptions builds one song's proposal; the hint timer restarts only for a too-long title.
void TfrmPrepareDownload::SetInfo(const TUrlInfo& aInfo) {
    FOptions.SetInfo(aInfo);
    if (FOptions.TitleTooLong()) {
        tmHint->start();
    }
    // The tag section follows FOptions' decision for this info, and the dialog resizes only when
    // the state changes.
    ShowTagEdit(FOptions.ShowTagEdit());
    // The proposal as a whole; the boxes' change handlers would propose a file name each.
    FLoading = true;
    edtTitle->setText(FOptions.Title());
    cbArtist->setEditText(FOptions.Artist());
    cbAlbum->setEditText(FOptions.Album());
    FLoading = false;
    ShowFileName();
}

void TfrmPrepareDownload::ShowFileName() {
    // Compares first, so an unchanged name does not reset the edit and its cursor.
    if (edtFileName->text() != FOptions.FileName()) {
        edtFileName->setText(FOptions.FileName());
    }
}

QString TfrmPrepareDownload::GetSaveToFullPath(const QString& aTempExtName) const {
    return FOptions.GetSaveToFullPath(aTempExtName);
}

// The choice is stored first so that done() saves it. The height changes only on a real switch,
// judged by lblTitle, so repeated calls with the same value keep the size.
void TfrmPrepareDownload::ShowTagEdit(bool bValue) {
    FOptions.SetShowTagEdit(bValue);
    btnHideTagEdit->setVisible(bValue);
    btnShowTagEdit->setVisible(!bValue);
    // isHidden rather than isVisible, because isVisible is false for every child until the dialog
    // itself is on screen.
    const bool bWasVisible = !lblTitle->isHidden();
    for (QWidget* widget : {static_cast<QWidget*>(lblTitle), static_cast<QWidget*>(edtTitle),
                            static_cast<QWidget*>(lblArtist), static_cast<QWidget*>(cbArtist),
                            static_cast<QWidget*>(lblAlbum), static_cast<QWidget*>(cbAlbum)}) {
        widget->setVisible(bValue);
    }
    if (bValue != bWasVisible) {
        setFixedHeight(height() + (bValue ? KTagSectionHeight : -KTagSectionHeight));
    }
}

// Rechecks the length, since the title may have changed after the timer started.
void TfrmPrepareDownload::ShowLengthHint() {
    if (!FOptions.TitleTooLong()) {
        return;
    }
    // Anchored at an offset from the title edit's top-left corner, mapped to the screen
    // coordinates showText expects.
    const QPoint point = edtTitle->mapToGlobal(QPoint(20, 33));
    QToolTip::showText(point, AppString(LangKeys::TextLengthHint), this, QRect(), kHintShowTime);
}

// Appends the entry unless it is already last, so repeated drop-downs add it once. The text is
// restored because adding the first item to an empty box makes it current.
void TfrmPrepareDownload::OfferClearEntry(QComboBox* box) {
    const QString strClear = ClearEntry();
    if (box->count() == 0 || box->itemText(box->count() - 1) != strClear) {
        const QString strText = box->currentText();
        box->addItem(strClear);
        box->setEditText(strText);
    }
}

// True only for the clear entry's index; this empties the box's list and text, and the caller
// clears the stored list.
bool TfrmPrepareDownload::ChoseClearEntry(QComboBox* box, int iIndex) {
    if (box->itemText(iIndex) != ClearEntry()) {
        return false;
    }
    box->clear();
    box->setEditText(QString());
    return true;
}

// Opens the picker at the typed folder. A cancelled picker (empty result) or the same folder
// changes nothing; a new folder joins the recent list and becomes the edit text, whose handler
// stores it in FOptions.
void TfrmPrepareDownload::Browse() {
    const QString strStart = cbSaveto->currentText();
    const QString strFolder =
        KrFileDialog::GetExistingDirectory(this, AppString(LangKeys::TextSaveTo), strStart);
    if (strFolder.isEmpty() || strFolder == strStart) {
        return;
    }
    FOptions.AddRecentFolder(strFolder);
    FillRecent(cbSaveto, FOptions.RecentFolders());
    cbSaveto->setEditText(strFolder);
}

// Accepts only when FOptions.Check passes. Each failure keeps the dialog open and focuses the
// field to correct; an uncreatable folder is also reported in a message when an engine exists.
void TfrmPrepareDownload::DownloadClick() {
    switch (FOptions.Check()) {
        case TDownloadOptions::ECheck::KOk:
            accept();
            return;
        case TDownloadOptions::ECheck::KNoFileName:
            edtFileName->setFocus();
            return;
        case TDownloadOptions::ECheck::KNoFolder:
            cbSaveto->setFocus();
            return;
        case TDownloadOptions::ECheck::KFolderNotCreatable:
            if (GlobalEngine() != nullptr) {
                GlobalEngine()->ShowMessageEx(LangKeys::MsgDirNotExists, {}, kDirNotExistsNumber,
                                              KrDlg::KError, KrDlg::KOk);
            }
            cbSaveto->setFocus();
            return;
    }
}

// Saving before QDialog::done means the options are stored before exec() returns to the caller.
void TfrmPrepareDownload::done(int iResult) {
    // Every way out remembers the choices, Cancel included.
    FOptions.Save();
    QDialog::done(iResult);
}
