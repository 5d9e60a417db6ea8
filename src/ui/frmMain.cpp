/*
 * Builds and runs the main window. It owns the language data, skin manager, engine and download
 * core, and builds the layout, the actions from the kActions table, the menus and the tray icon.
 * PlaceWindow embeds the player, search, center-view and menu frames into their panels, puts the
 * download-list frame into a separate floating TfrmDownloadListForm, and wires signals between
 * them. The close button only hides the window to the tray; Exit alone sets FExiting, which lets
 * closeEvent run FormCloseQuery and emit OnExit. Work that must wait until the window has first
 * been painted is queued through AfterFirstPaint, and g_frmMain records the first instance for
 * frmMain().
 */
#include "ui/frmMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/LangKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongRecord.h"
#include "playback/MenuPanel.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"
#include "search/SearchKeys.h"
#include "ui/AppIcons.h"
#include "ui/DockFrame.h"
#include "ui/FrameworkDialogs.h"
#include "ui/KrMessageDlg.h"
#include "ui/KrSkinManager.h"
#include "ui/MainActions.h"
#include "ui/MainKeys.h"
#include "ui/QtTranslations.h"
#include "ui/frmCenterView.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmMenu.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmPrepareDownload.h"
#include "ui/frmSearchFrame.h"

namespace {

// A QPointer, so frmMain() returns null once that window is destroyed.
QPointer<TfrmMain> g_frmMain;

// One table row per command: Name becomes the QAction's object name that Action() looks up, and
// Handler, when set, runs on triggered.
struct TActionEntry {
    QLatin1String Name;
    void (*Handler)(TfrmMain&);  // nullptr: the subsystem that owns the command connects it
    bool bCheckable = false;
};

// Captions come from the language tables ("<name>.text" in the window's section).
const TActionEntry kActions[] = {
    {QLatin1String("actAlwaysOnTop"), [](TfrmMain& f) { f.SetAlwaysOnTop(!f.AlwaysOnTop()); },
     true},
    {QLatin1String("actDownloadList"), [](TfrmMain& f) { f.ShowDownloadList(!f.ListVisibled()); }},
    {QLatin1String("actHotSongs"), nullptr},
    {QLatin1String("actCategory"), nullptr},
    {QLatin1String("actSkin"), nullptr},
    {QLatin1String("actLanguage"), nullptr},
    {QLatin1String("actGetMoreLanguage"), nullptr},
    {QLatin1String("actOption"), nullptr},
    {QLatin1String("actUpdate"), nullptr},
    {QLatin1String("actHelp"), [](TfrmMain& f) { f.Engine()->ShowPage(QStringLiteral("help")); }},
    {QLatin1String("actHome"), [](TfrmMain& f) { f.Engine()->ShowPage(QStringLiteral("home")); }},
    {QLatin1String("actAbout"), nullptr},
    {QLatin1String("actOpen"), [](TfrmMain& f) { f.RestoreFromTray(); }},
    {QLatin1String("actExit"), [](TfrmMain& f) { f.Exit(); }},
    {QLatin1String("actRepeatOff"), nullptr, true},
    {QLatin1String("actRepeatOne"), nullptr, true},
    {QLatin1String("actRepeatAll"), nullptr, true},
    {QLatin1String("actOpenFile"), nullptr},
    {QLatin1String("actOpenContainingFolder"), nullptr},
    {QLatin1String("actRestart"), nullptr},
    {QLatin1String("actRemoveTask"), nullptr},
    {QLatin1String("actMoveUp"), nullptr},
    {QLatin1String("actMoveDown"), nullptr},
    {QLatin1String("actClearFinishedTask"), nullptr},
    {QLatin1String("actClearAll"), nullptr},
};

// The object name lets skins and lookups by name find the panel.
QWidget* NewPanel(QWidget* parent, const char* strName) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(strName));
    return panel;
}

}  // namespace

// Null before the first main window is built and after it is destroyed.
TfrmMain* frmMain() {
    return g_frmMain;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent),
      FLanguageData(new TKrMultiLangData(this)),
      FSkins(new TKrSkinManager(this)),
      FEngine(new TKrEngine(this)),
      FCore(new TDownloadCore(this)) {
    // Only the first instance is registered; a later one leaves frmMain() pointing at the first.
    if (!g_frmMain) {
        g_frmMain = this;
    }
    setObjectName(QStringLiteral("frmMain"));
    // The built-in table serves as both default and current language until FEngine->Load brings in
    // the saved language.
    const QString strBuiltin = BuiltinLanguageText();
    FLanguageData->SetDefaultData(strBuiltin);
    FLanguageData->SetCurrentData(strBuiltin);
    FEngine->SetLanguageData(FLanguageData);
    FEngine->SetSkinApplier(FSkins);
    // The window owns the message dialog; the destructor clears the engine's pointer to it before
    // it is freed.
    FMessageDlg = std::make_unique<TKrMessageDlg>(this, FSkins);
    FEngine->SetMessageDialog(FMessageDlg.get());
    connect(FEngine, &TKrEngine::OnTitleChange, this, [this](const QString& strTitle) {
        setWindowTitle(strTitle);
        TKrLog::Write(QStringLiteral("Title: ") + strTitle);
    });
    connect(FEngine, &TKrEngine::OnSkinChanged, this, &TfrmMain::CheckSkinMenu);
    // A settings write that cannot reach the disk leaves the old file; the user hears of it once
    // the write has let go of the file.
    GlobalSettings()->SetWriteFailureHandler(
        [self = QPointer<TfrmMain>(this)](const QString& strError) {
            // The handler may be called after this window is gone; the QPointer check turns that
            // into a no-op.
            if (self) {
                // Queued, so the message is shown later from the event loop rather than inside the
                // settings write.
                QMetaObject::invokeMethod(
                    self,
                    [self, strError] {
                        // Checked again because the window can be destroyed between queueing and
                        // running.
                        if (self) {
                            self->FEngine->ShowMessageEx(LangKeys::MsgSettingsNotWritten,
                                                         {strError}, 0, KrDlg::KError, KrDlg::KOk);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });

    // The order matters. CreateMenus and PlaceDownloadList find actions by name, so CreateActions
    // comes first. CreateTrayIcon needs pmTray from CreateMenus, and FormCreate embeds frames into
    // the panels BuildLayout made.
    BuildLayout();
    CreateActions();
    ConnectFrameworkDialogs(*this);
    CreateMenus();
    CreateTrayIcon();
    FormCreate();
    new TKrMultiLang(this, FLanguageData);
    // The hints the frames show so far are the built-in table's; the saved language replaces them.
    FBlankKeywordHint = FEngine->GetAppString(LangKeys::TextBlankKeyWord);
    FEngine->Load();
    new TQtTranslations(FEngine);
    // Connected after Load; BuildLanguageMenu calls LanguageChanged itself, so the loaded
    // language's texts are applied once.
    connect(FEngine, &TKrEngine::OnLanguageChanged, this, &TfrmMain::LanguageChanged);
    BuildLanguageMenu();
    BuildSkinMenu();
    ApplySkinToForm(this);
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    // Songs still being made are finished now; nothing is shown of them any more.
    disconnect(FCore, nullptr, this, nullptr);
    // Deleted here, before Qt deletes the remaining children, so the core goes before the engine
    // and the other children it was created alongside.
    delete FCore;
    // The engine's message dialog must not outlive the window it belongs to.
    FEngine->SetMessageDialog(nullptr);
}

QAction* TfrmMain::Action(const QString& strName) const {
    // Only direct children are searched, so mniDefaultSkin, whose parent is mniSkinStatic, is not
    // found here. An unknown name gives null.
    return findChild<QAction*>(strName, Qt::FindDirectChildrenOnly);
}

void TfrmMain::ApplySkinToForm(QWidget* form) {
    FSkins->ApplySkinToForm(form);
}

// ---- construction ----------------------------------------------------------------------------

void TfrmMain::BuildLayout() {
    setWindowIcon(AppIcons::AppIcon());
    setMinimumWidth(KWidth);
    setMinimumHeight(KMinHeight);
    auto* central = NewPanel(this, "pnlClient");
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pnlNormal = NewPanel(central, "pnlNormal");
    // KTopHeight includes the search panel; ShowMP3Search subtracts KSearchPanelHeight when the
    // panel is hidden.
    pnlNormal->setFixedHeight(KTopHeight);
    auto* topColumn = new QVBoxLayout(pnlNormal);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);

    // The menu panel takes most of the row; the quick search box gets what is left.
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(3, 6, 3, 6);
    topRow->setSpacing(2);
    pnlMenu = NewPanel(pnlNormal, "pnlMenu");
    // The menu panel's size is fixed, so only the quick search box, with stretch 1, takes up width
    // changes.
    pnlMenu->setFixedSize(470, 30);
    btnExtMenu = new QToolButton(pnlNormal);
    btnExtMenu->setObjectName(QStringLiteral("btnExtMenu"));
    btnExtMenu->setFixedSize(14, 25);
    btnExtMenu->setArrowType(Qt::DownArrow);
    btnExtMenu->setPopupMode(QToolButton::InstantPopup);
    edtQuickKeyword = new QLineEdit(pnlNormal);
    edtQuickKeyword->setObjectName(QStringLiteral("edtQuickKeyword"));
    edtQuickKeyword->setFixedHeight(25);
    QFont smaller = edtQuickKeyword->font();
    // The quick search box is one point smaller than the default font, for example 9 pt against 10
    // pt.
    smaller.setPointSizeF(smaller.pointSizeF() - 1);
    edtQuickKeyword->setFont(smaller);
    // The filter swaps the hint text in and out on focus changes; see eventFilter.
    edtQuickKeyword->installEventFilter(this);
    btnSearch = new QToolButton(pnlNormal);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setFixedSize(25, 25);
    btnSearch->setIcon(AppIcons::SearchIcon());
    topRow->addWidget(pnlMenu);
    topRow->addWidget(btnExtMenu);
    topRow->addWidget(edtQuickKeyword, 1);
    topRow->addWidget(btnSearch);
    topColumn->addLayout(topRow);

    pnlMP3Search = NewPanel(pnlNormal, "pnlMP3Search");
    pnlMP3Search->setFixedHeight(KSearchPanelHeight);
    auto* searchColumn = new QVBoxLayout(pnlMP3Search);
    searchColumn->setContentsMargins(8, 0, 8, 6);
    searchColumn->setSpacing(8);
    auto* line = new QFrame(pnlMP3Search);
    line->setObjectName(QStringLiteral("bvlSearch"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    searchColumn->addWidget(line);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    pnlSearch = NewPanel(pnlMP3Search, "pnlSearch");
    btnSearchButton = new QPushButton(pnlMP3Search);
    btnSearchButton->setObjectName(QStringLiteral("btnSearchButton"));
    btnSearchButton->setFixedSize(140, 31);
    btnSearchNow = new QPushButton(pnlMP3Search);
    btnSearchNow->setObjectName(QStringLiteral("btnSearchNow"));
    btnSearchNow->hide();
    searchRow->addWidget(pnlSearch, 1);
    searchRow->addWidget(btnSearchButton, 0, Qt::AlignVCenter);
    searchRow->addWidget(btnSearchNow, 0, Qt::AlignVCenter);
    searchColumn->addLayout(searchRow, 1);
    topColumn->addWidget(pnlMP3Search);
    topColumn->addStretch();

    pnlCenterView = NewPanel(central, "pnlCenterView");
    pnlStatus1 = NewPanel(central, "pnlStatus1");
    pnlStatus1->setFixedHeight(19);
    // Without autofill the palette's Window colour would not be painted behind the status line.
    pnlStatus1->setAutoFillBackground(true);
    QPalette statusColours = pnlStatus1->palette();
    statusColours.setColor(QPalette::Window, QColor(0x2A2A2A));
    statusColours.setColor(QPalette::WindowText, QColor(0xE6E6E6));
    pnlStatus1->setPalette(statusColours);
    lblStatus = new QLabel(pnlStatus1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    auto* statusRow = new QHBoxLayout(pnlStatus1);
    statusRow->setContentsMargins(5, 2, 5, 0);
    statusRow->addWidget(lblStatus);
    pnlPlayerContainer = NewPanel(central, "pnlPlayerContainer");
    pnlPlayerContainer->setFixedHeight(66);

    column->addWidget(pnlNormal);
    // Only the center view grows with the window; the top, status and player rows keep fixed
    // heights.
    column->addWidget(pnlCenterView, 1);
    column->addWidget(pnlStatus1);
    column->addWidget(pnlPlayerContainer);
    setCentralWidget(central);

    connect(edtQuickKeyword, &QLineEdit::returnPressed, this, &TfrmMain::QuickSearch);
    connect(btnSearch, &QToolButton::clicked, this, [this] {
        // A click while the box still shows its hint text starts no search.
        if (edtQuickKeyword->text() != FQuickSearchHint) {
            QuickSearch();
        }
    });
    connect(btnSearchButton, &QPushButton::clicked, this, &TfrmMain::SearchBoxSearch);
    connect(btnSearchNow, &QPushButton::clicked, this, &TfrmMain::SearchBoxSearch);
}

void TfrmMain::CreateActions() {
    for (const TActionEntry& entry : kActions) {
        auto* action = new QAction(this);
        // Every action is a direct child of this window, named from the table, so Action() can
        // find it.
        action->setObjectName(entry.Name);
        action->setCheckable(entry.bCheckable);
        if (entry.Handler != nullptr) {
            // The handler pointer is captured by value, so the lambda does not depend on the table
            // entry.
            connect(action, &QAction::triggered, this,
                    [this, handler = entry.Handler] { handler(*this); });
        }
    }
}

void TfrmMain::CreateMenus() {
    const auto newMenu = [this](const char* strName) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QLatin1String(strName));
        return menu;
    };
    // The static sub-menu of the View menu's skin item carries no commands.
    QMenu* mniSkinStatic = newMenu("mniSkinStatic");
    // The caption item is a child of mniSkinStatic, not of this window; BuildSkinMenu therefore
    // finds it with a recursive findChild.
    auto* mniDefaultSkin = new QAction(mniSkinStatic);
    mniDefaultSkin->setObjectName(QStringLiteral("mniDefaultSkin"));
    mniSkinStatic->addAction(mniDefaultSkin);
    Action(QStringLiteral("actSkin"))->setMenu(mniSkinStatic);
    mniLanguages = newMenu("mniLanguages");
    Action(QStringLiteral("actLanguage"))->setMenu(mniLanguages);

    using L = QLatin1String;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    QMenu* mnuFile = newMenu("mnuFile");
    FillMenu(mnuFile, this, {L("-"), L("actExit")});
    QMenu* mnuView = newMenu("mnuView");
    FillMenu(mnuView, this,
             {L("actAlwaysOnTop"), L("-"), L("actDownloadList"), L("-"), L("actHotSongs"),
              L("actCategory"), L("-"), L("actSkin"), L("actLanguage")});
    QMenu* mnuTools = newMenu("mnuTools");
    FillMenu(mnuTools, this, {L("actClearFinishedTask"), L("actClearAll"), L("-"), L("actOption")});
    QMenu* mnuHelp = newMenu("mnuHelp");
    FillMenu(mnuHelp, this, {L("actHelp"), L("actHome"), L("actUpdate"), L("-"), L("actAbout")});
    for (QMenu* menu : {mnuFile, mnuView, mnuTools, mnuHelp}) {
        bar->addMenu(menu);
    }
    bar->hide();

    // Created before pmSystem and pmExt, whose item lists refer to "mniSkins" by name.
    mniSkins = newMenu("mniSkins");
    pmSystem = newMenu("pmSystem");
    FillMenu(pmSystem, this,
             {L("mniSkins"), L("actLanguage"), L("actAlwaysOnTop"), L("actUpdate"), L("actHome"),
              L("actHelp"), L("actAbout")});
    QMenu* mniRepeatMode = newMenu("mniRepeatMode");
    FillMenu(mniRepeatMode, this, {L("actRepeatOff"), L("actRepeatOne"), L("actRepeatAll")});
    pmTray = newMenu("pmTray");
    FillMenu(pmTray, this,
             {L("actOpen"), L("actOption"), L("actLanguage"), L("mniRepeatMode"), L("-"),
              L("actHome"), L("actUpdate"), L("actHelp"), L("actAbout"), L("-"), L("actExit")});
    // The repeat-mode menu is hidden from the tray menu while its actions stay usable elsewhere.
    mniRepeatMode->menuAction()->setVisible(false);
    // The extension menu also reaches the skins: under the system's own window frame there is
    // no skinned system menu, and a skin chosen there could otherwise never be left.
    pmExt = newMenu("pmExt");
    FillMenu(pmExt, this, {L("actUpdate"), L("actAbout"), L("-"), L("mniSkins"), L("actLanguage")});
    btnExtMenu->setMenu(pmExt);
}

void TfrmMain::CreateTrayIcon() {
    // Uses the window icon that BuildLayout has already set.
    spTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    spTrayIcon->setObjectName(QStringLiteral("spTrayIcon"));
    spTrayIcon->setContextMenu(pmTray);
    connect(spTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single or double click restores the window through actOpen, the same path as
                // the tray menu.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    Action(QStringLiteral("actOpen"))->trigger();
                }
            });
    // HideToTray tests whether the icon is visible, so without a tray the icon stays hidden and
    // closing minimises instead.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        spTrayIcon->show();
    } else {
        TKrLog::Write(QStringLiteral("No system tray: closing minimises the window"));
    }
}

void TfrmMain::BuildSkinMenu() {
    const QStringList skins = FEngine->SkinList();
    // The skins menu is shown only when there is a choice: with one skin it stays hidden and
    // empty.
    mniSkins->menuAction()->setVisible(skins.size() > 1);
    if (skins.size() <= 1) {
        return;
    }
    auto* group = new QActionGroup(mniSkins);  // choosing the current skin keeps its mark
    for (const QString& strSkin : skins) {
        QAction* item = mniSkins->addAction(strSkin);
        item->setData(strSkin);
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, strSkin] { FEngine->SetSkin(strSkin); });
    }
    // The plain look, listed first, is no name but a word of the user's language.
    QAction* plain = mniSkins->actions().constFirst();
    QAction* caption = findChild<QAction*>(QStringLiteral("mniDefaultSkin"));
    // The first skin item copies the caption of mniDefaultSkin, which the language tables
    // translate, now and on every later change.
    const auto follow = [plain, caption] { plain->setText(caption->text()); };
    connect(caption, &QAction::changed, plain, follow);
    follow();
    CheckSkinMenu();
}

void TfrmMain::CheckSkinMenu() {
    for (QAction* item : mniSkins->actions()) {
        // Case-insensitive, so a stored skin name written in different case still gets its check
        // mark.
        item->setChecked(item->data().toString().compare(FEngine->Skin(), Qt::CaseInsensitive) ==
                         0);
    }
}

void TfrmMain::BuildLanguageMenu() {
    auto* group = new QActionGroup(mniLanguages);  // choosing the current language keeps its mark
    for (const QString& strLanguage : FEngine->LanguageList()) {
        // The menu shows the display name while data keeps the language code that the engine
        // compares and sets.
        QAction* item = mniLanguages->addAction(FEngine->LanguageDisplayName(strLanguage));
        item->setData(strLanguage);
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, strLanguage] { FEngine->SetLanguage(strLanguage); });
    }
    LanguageChanged();
}

void TfrmMain::LanguageChanged() {
    for (QAction* item : mniLanguages->actions()) {
        item->setChecked(
            item->data().toString().compare(FEngine->Language(), Qt::CaseInsensitive) == 0);
    }
    // Texts set from code rather than by a window's table follow too, unless the user's own
    // text has taken their place.
    const QString strHint = QuickSearchHint();
    // The hint is replaced only while the box shows the old hint, or on the first call when no
    // hint was stored yet; text the user typed, such as "abc", is kept.
    if (edtQuickKeyword->text() == FQuickSearchHint || FQuickSearchHint.isEmpty()) {
        edtQuickKeyword->setText(strHint);
        edtQuickKeyword->setCursorPosition(0);
    }
    FQuickSearchHint = strHint;
    if (FSearchBox != nullptr) {
        const QString strBlank = FEngine->GetAppString(LangKeys::TextBlankKeyWord);
        // FBlankKeywordHint starts as the built-in table's text, so the first language change can
        // recognise and replace it.
        if (FSearchBox->Keyword() == FBlankKeywordHint) {
            FSearchBox->SetKeyword(strBlank);
        }
        FBlankKeywordHint = strBlank;
    }
    const QString strReady = FEngine->GetAppString(LangKeys::StatusReady);
    // The same rule for the status line: the ready text is swapped only while it is still what the
    // status line shows.
    if (lblStatus->text() == FReadyText || FReadyText.isEmpty()) {
        lblStatus->setText(strReady);
    }
    FReadyText = strReady;
}

void TfrmMain::FormCreate() {
    // FormShow runs its one-time work only while FInited is false.
    FInited = false;
    FCurrentInfo = std::make_unique<TCurrentInfo>();
    // The window takes the stored limit as it stands; the list's spin box brings a limit never
    // chosen (0) into its range of 1 to 10, so a fresh desktop runs one task at a time.
    Downloader()->SetMaxTasks(GlobalSettings()->GetSettingInteger(PipelineKeys::MaxTasks));
    // Core notices are shown with a single OK button and no remembered-answer number.
    connect(FCore, &TDownloadCore::OnNotice, this,
            [this](const QString& strTextKey, const QStringList& args, int iDlgType) {
                FEngine->ShowMessageEx(strTextKey, args, 0, iDlgType, KrDlg::KOk);
            });
    connect(FCore, &TDownloadCore::OnSongFinished, this, &TfrmMain::SongFinished);
    // PlaceWindow needs FCurrentInfo and the downloader limit set above.
    PlaceWindow();
    FListVisibled = false;
    // The width is always KWidth. The height is the stored height but at least KMinHeight, so a
    // stored 0 gives KMinHeight.
    resize(KWidth, qMax(KMinHeight, GlobalSettings()->GetSettingInteger(MainKeys::MainFormHeight)));
}

void TfrmMain::FormShow() {
    // The work below runs once, on the first show only.
    if (FInited) {
        return;
    }
    if (QScreen* screen = this->screen()) {
        // The window's centre is moved onto the centre of the screen's usable area.
        move(screen->availableGeometry().center() - rect().center());
    }
    AfterFirstPaint([this] {
        if (FCenterView != nullptr) {
            FCenterView->ShowWelcome();
        }
    });
    // The core asks through this callback, which returns true only when the user answers OK.
    FCore->RestoreDownloadList([this] {
        return FEngine->ShowMessageEx(LangKeys::MsgContinueLastTask, {},
                                      PipelineKeys::ContinueLastTaskNumber, KrDlg::KConfirmation,
                                      KrDlg::KOk | KrDlg::KCancel) == KrDlg::KResultOk;
    });
    // ShowDownloadList also writes the visibility back to the settings.
    ShowDownloadList(GlobalSettings()->GetSettingBool(MainKeys::DownloadListVisible));
    FInited = true;
    TKrLog::Write(QStringLiteral("Main window shown, status: ") + lblStatus->text());
}

void TfrmMain::FormDestroy() {
    FreeEmbeddedForms();
    // The list window is a QPointer, so this is a no-op if it is already gone.
    delete FDownloadListWindow;
    StoreMaxTasks();
}

void TfrmMain::StoreMaxTasks() {
    GlobalSettings()->SetSettingInteger(PipelineKeys::MaxTasks, Downloader()->MaxTasks());
}

// ---- frames ------------------------------------------------------------------------------------

void TfrmMain::PlaceWindow() {
    // Earlier frames are freed first, so PlaceWindow can run again without leaving duplicates.
    FreeEmbeddedForms();
    PlaceDownloadList();
    // The center view drives the player and the search box, so both exist before it.
    PlacePlayerFrame(pnlPlayerContainer);
    PlaceSearchFrame(pnlSearch);
    PlaceCenterView(pnlCenterView);
    SetStatusText(FEngine->GetAppString(LangKeys::StatusReady));
    // The menu frame comes last because it is built around FCenterView.
    PlaceMenu(pnlMenu);
}

void TfrmMain::PlaceDownloadList() {
    // The window is created once and reused; later calls only add a missing frame.
    TfrmDownloadListForm* window = DownloadListWindow();
    if (window == nullptr) {
        window = new TfrmDownloadListForm(Downloader(), this);
        window->setObjectName(QStringLiteral("frmDownloadList"));
        window->SetBaseForm(this);
        // The window starts just right of the main window, at its top.
        window->move(x() + width(), y());
        window->SetClearAllAction(Action(QStringLiteral("actClearAll")));
        connect(window, &TfrmDownloadListForm::HideRequested, this,
                [this] { ShowDownloadList(false); });
        ApplySkinToForm(window);
        FDownloadListWindow = window;
    }
    if (FDownloadListFrame) {
        return;
    }
    auto* frame = new TfrmDownloadList(FCore);
    frame->setObjectName(QStringLiteral("frmDownloadListFrame"));
    frame->SetActions(
        {Action(QStringLiteral("actOpenFile")), Action(QStringLiteral("actOpenContainingFolder")),
         Action(QStringLiteral("actRestart")), Action(QStringLiteral("actRemoveTask")),
         Action(QStringLiteral("actMoveUp")), Action(QStringLiteral("actMoveDown")),
         Action(QStringLiteral("actClearFinishedTask")), Action(QStringLiteral("actClearAll"))});
    // Pairs each list command's action name with the frame slot it runs.
    const std::pair<const char*, void (TfrmDownloadList::*)()> commands[] = {
        {"actOpenFile", &TfrmDownloadList::OpenFile},
        {"actOpenContainingFolder", &TfrmDownloadList::OpenContainingFolder},
        {"actRestart", &TfrmDownloadList::Restart},
        {"actRemoveTask", &TfrmDownloadList::RemoveTask},
        {"actMoveUp", &TfrmDownloadList::MoveUp},
        {"actMoveDown", &TfrmDownloadList::MoveDown},
        {"actClearFinishedTask", &TfrmDownloadList::ClearFinishedTask},
        {"actClearAll", &TfrmDownloadList::ClearAll}};
    for (const auto& [strName, command] : commands) {
        connect(Action(QLatin1String(strName)), &QAction::triggered, frame, command);
    }
    connect(frame, &TfrmDownloadList::StatusInfoChanged, this, &TfrmMain::SetStatusText);
    connect(frame, &TfrmDownloadList::ShowListRequested, this, [this] { ShowDownloadList(true); });
    // The core outlives the frame: it must not reach a destroyed list.
    connect(frame, &QObject::destroyed, FCore, [this] { FCore->SetView(nullptr); });
    FCore->SetView(frame);
    FDownloadListFrame = frame;
    // The frame is embedded in the list window's panel.
    DockFrame(frame, window->ListPanel());
}

TMultiDownloader* TfrmMain::Downloader() const {
    return FCore->Downloader();
}

TfrmDownloadList* TfrmMain::DownloadListFrame() const {
    // Null when the frame is gone or is not a TfrmDownloadList.
    return qobject_cast<TfrmDownloadList*>(FDownloadListFrame.data());
}

TfrmDownloadListForm* TfrmMain::DownloadListWindow() const {
    return qobject_cast<TfrmDownloadListForm*>(FDownloadListWindow.data());
}

void TfrmMain::PlaceCenterView(QWidget* container) {
    // Takes FSearchBox and FPlayer, so PlaceSearchFrame and PlacePlayerFrame must have run first.
    auto* frame = new TfrmCenterView(*FCurrentInfo, FSearchBox, FPlayer, FLanguageData);
    FCenterViewFrame = frame;
    FCenterView = frame->Logic();
    // Search results become the player's playlist, and the player's play requests go back to the
    // center view.
    connect(FCenterView, &TCenterView::OnSearchResultChanged, FPlayer, &TPlayerFrame::SetPlaylist);
    connect(FPlayer, &TPlayerFrame::OnPlayRequest, FCenterView, &TCenterView::ProcessUrlInfo);
    connect(frame, &TfrmCenterView::OnPageChanged, this, &TfrmMain::CenterPageChanged);
    connect(FCenterView, &TCenterView::OnDownload, this, &TfrmMain::Download);
    connect(Action(QStringLiteral("actHotSongs")), &QAction::triggered, FCenterView,
            &TCenterView::ShowHotSongs);
    connect(Action(QStringLiteral("actCategory")), &QAction::triggered, FCenterView,
            &TCenterView::ShowCategory);
    DockFrame(frame, container);
}

void TfrmMain::PlacePlayerFrame(QWidget* container) {
    FCurrentInfo->FlashPlayerWidth = 599;
    FCurrentInfo->FlashPlayerHeight = 66;
    auto* frame = new TfrmPlayerFrame(*FCurrentInfo);
    FPlayerFrame = frame;
    FPlayer = frame->Player();
    // The status line remembers the text the player's message replaces.
    connect(FPlayer, &TPlayerFrame::OnStatusText, this, &TfrmMain::SetStatusText);
    connect(FPlayer, &TPlayerFrame::OnStatusRestore, this, &TfrmMain::RestoreStatusText);
    // Indexed by mode minus KRepeatOff: KRepeatOff maps to actRepeatOff, the next mode to
    // actRepeatOne and KRepeatAll to actRepeatAll.
    static const QLatin1String kRepeatActions[] = {QLatin1String("actRepeatOff"),
                                                   QLatin1String("actRepeatOne"),
                                                   QLatin1String("actRepeatAll")};
    connect(FPlayer, &TPlayerFrame::OnRepeatMode, this, [this](int iMode) {
        // A mode change from the player goes through the matching action, so the check marks and
        // the player's mode follow one path.
        Action(kRepeatActions[iMode - TPlayerFrame::KRepeatOff])->trigger();
    });
    for (int iMode = TPlayerFrame::KRepeatOff; iMode <= TPlayerFrame::KRepeatAll; ++iMode) {
        connect(
            Action(kRepeatActions[iMode - TPlayerFrame::KRepeatOff]), &QAction::triggered, FPlayer,
            [this, iMode] {
                // No action group is used, so exactly one check mark is set by hand before the
                // mode reaches the player.
                for (int i = TPlayerFrame::KRepeatOff; i <= TPlayerFrame::KRepeatAll; ++i) {
                    Action(kRepeatActions[i - TPlayerFrame::KRepeatOff])->setChecked(i == iMode);
                }
                FPlayer->SetRepeatMode(iMode);
            });
    }
    connect(FPlayer, &TPlayerFrame::OnDownloadList, Action(QStringLiteral("actDownloadList")),
            &QAction::trigger);
    connect(FPlayer, &TPlayerFrame::OnDownload, this, &TfrmMain::Download);
    DockFrame(frame, container);
}

void TfrmMain::PlaceSearchFrame(QWidget* container) {
    auto* frame = new TfrmSearchFrame;
    FSearchFrame = frame;
    FSearchBox = frame->Logic();
    connect(FSearchBox, &TSearchFrame::OnSearch, this, &TfrmMain::StartSearch);
    DockFrame(frame, container);
}

void TfrmMain::PlaceMenu(QWidget* container) {
    auto* frame = new TfrmMenu(FCenterView);
    FMenuFrame = frame;
    connect(frame->Panel(), &TMenuPanel::OnShowSearch, this, [this] { ShowMP3Search(true); });
    connect(frame->Panel(), &TMenuPanel::OnOptions, Action(QStringLiteral("actOption")),
            &QAction::trigger);
    // The menu page is loaded once start-up has ended.
    connect(FEngine, &TKrEngine::OnEngineReady, frame, [this, frame = QPointer<TfrmMenu>(frame)] {
        AfterFirstPaint([frame] {
            if (frame) {
                frame->LoadPlayer(QStringLiteral("menu2.html"));
            }
        });
    });
    DockFrame(frame, container);
}

void TfrmMain::FreeEmbeddedForms() {
    // The raw logic pointers are cleared first, and each QPointer is cleared before undocking, so
    // nothing points at a frame being torn down.
    FCenterView = nullptr;
    FSearchBox = nullptr;
    FPlayer = nullptr;
    for (QPointer<QWidget>* frame :
         {&FCenterViewFrame, &FDownloadListFrame, &FPlayerFrame, &FSearchFrame}) {
        if (QWidget* widget = frame->data()) {
            frame->clear();
            UndockFrame(widget);
        }
    }
}

void TfrmMain::SetStatusText(const QString& strText) {
    // Only one level is kept: after two calls, RestoreStatusText brings back the text from before
    // the second call.
    FBackStatusText = lblStatus->text();
    lblStatus->setText(strText);
}

void TfrmMain::RestoreStatusText() {
    lblStatus->setText(FBackStatusText);
}

// ---- commands ----------------------------------------------------------------------------------

void TfrmMain::SetAlwaysOnTop(bool Value) {
    FAlwaysOnTop = Value;
    Action(QStringLiteral("actAlwaysOnTop"))->setChecked(Value);
    // Changing a window flag hides a visible window, so it is shown again; when the flag already
    // matches, nothing is done.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != Value) {
        const bool bVisible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, Value);
        if (bVisible) {
            show();
        }
    }
}

void TfrmMain::ShowDownloadList(bool aVisible) {
    // The flag and the setting are updated even while no list window exists.
    FListVisibled = aVisible;
    if (FDownloadListWindow) {
        FDownloadListWindow->setVisible(aVisible);
    }
    GlobalSettings()->SetSettingBool(MainKeys::DownloadListVisible, aVisible);
}

void TfrmMain::ShowMP3Search(bool aShow) {
    pnlMP3Search->setVisible(aShow);
    // Hiding the search panel shrinks the top area by exactly its height.
    pnlNormal->setFixedHeight(aShow ? KTopHeight : KTopHeight - KSearchPanelHeight);
    if (aShow && FCenterView != nullptr) {
        // Without a keyword there is no result to show, so the welcome page is shown instead.
        if (FCurrentInfo->Keyword.isEmpty()) {
            FCenterView->ShowWelcome();
        } else {
            FCenterView->ShowResult();
        }
    }
}

void TfrmMain::CenterPageChanged(int iPage) {
    // Page changes while the window is hidden leave the search panel as it is.
    if (!isVisible()) {
        return;
    }
    // The result page shows the search panel, pages from KHomePage to KAdvPage hide it, and any
    // other page leaves it unchanged.
    if (iPage == TCenterView::KResultPage) {
        ShowMP3Search(true);
    } else if (iPage >= TCenterView::KHomePage && iPage <= TCenterView::KAdvPage) {
        ShowMP3Search(false);
    }
}

void TfrmMain::Download(const TUrlInfo& aInfo) {
    // A song from the hot songs page may come before any search has read the service's
    // addresses.
    if (FCurrentInfo->MDInfo.Value(SearchKeys::DownloadURL).isEmpty() &&
        !FCurrentInfo->GetMDInfo()) {
        GlobalEngine()->ShowMessageEx(LangKeys::MsgInfoGetting, {}, 0, KrDlg::KWarning, KrDlg::KOk);
        return;
    }
    TfrmPrepareDownload dialog(this);
    ApplySkinToForm(&dialog);
    dialog.SetInfo(aInfo);
    // Both a cancelled dialog and a refused overwrite end here with nothing queued.
    if (dialog.exec() != QDialog::Accepted || !MayDownloadAgain(dialog.Options())) {
        return;
    }
    // A refused task has been reported; the list and the page are brought up to date either way.
    if (FCore->QueueSong(aInfo, dialog.Options())) {
        // The new task is the last; its target tells which song ended when it does.
        const TDownloadList* list = FCore->Downloader()->DownloadList();
        // Keyed by the new task's save path: SongFinished gets that path back and maps it to the
        // song's PId and Id.
        FQueuedSongs.insert(TSongRecord::Of(list->Items(list->ItemCount() - 1)).SavePath(),
                            {aInfo.PId, aInfo.Id});
    }
    if (TfrmDownloadList* frame = DownloadListFrame()) {
        frame->RefreshList();
    }
    if (FCenterView != nullptr) {
        // The page is told by PId to mark the song as downloading.
        FCenterView->ExecPageScript(QStringLiteral("ShowDIcon(%1);").arg(aInfo.PId));
    }
    if (GlobalSettings()->GetSettingBool(PipelineKeys::ShowListWhenAddTask)) {
        ShowDownloadList(true);
    }
}

bool TfrmMain::MayDownloadAgain(const TDownloadOptions& options) {
    // A second copy under a numbered name is the user's choice, never a silent one.
    const QFileInfo target(options.GetSaveToFullPath(TDownloadOptions::KMp3Extension));
    // A missing target needs no question; an existing one is downloaded again only on Yes.
    return !target.exists() ||
           FEngine->ShowMessageEx(LangKeys::MsgSongExists, {target.fileName()}, 0,
                                  KrDlg::KConfirmation,
                                  KrDlg::KYes | KrDlg::KNo) == KrDlg::KResultYes;
}

void TfrmMain::SongFinished(const QString& strSavePath, bool bConverted) {
    // take removes the entry. An unknown path gives an empty pair, and its empty Id skips the
    // call.
    const auto song = FQueuedSongs.take(strSavePath);
    if (FCenterView != nullptr && !song.second.isEmpty()) {
        FCenterView->SongDownloadEnded(song.first, song.second, bConverted);
    }
}

void TfrmMain::StartSearch(const QString& strKeyword, int iPage) {
    if (FCenterView != nullptr) {
        FCenterView->StartSearch(strKeyword, iPage);
    }
}

QString TfrmMain::QuickSearchHint() const {
    return FEngine->GetAppString(MainKeys::TextQuickSearch);
}

void TfrmMain::QuickSearch() {
    // A quick search always starts at page 1.
    StartSearch(edtQuickKeyword->text(), 1);
}

void TfrmMain::SearchBoxSearch() {
    // Without a search box an empty keyword is sent.
    StartSearch(FSearchBox != nullptr ? FSearchBox->Keyword() : QString(), 1);
}

bool TfrmMain::RestoreFromTray() {
    // Reports whether the window was hidden or minimised before this call.
    const bool bHidden = !isVisible() || isMinimized();
    showNormal();
    raise();
    activateWindow();
    return bHidden;
}

void TfrmMain::HideToTray() {
    if (spTrayIcon->isVisible()) {
        hide();
    } else {
        // Any other state means no tray icon is shown.
        showMinimized();  // no tray to come back from: the task bar keeps the window in reach
    }
}

void TfrmMain::Exit() {
    // FExiting is set only for the length of close(), so a refused exit leaves the next
    // close-button click going to the tray.
    FExiting = true;
    close();
    FExiting = false;
}

bool TfrmMain::FormCloseQuery() {
    bool bCanClose = true;
    // The user is asked only while a download is running.
    if (Downloader()->IsDownloading()) {
        bCanClose = FEngine->ShowMessageEx(LangKeys::MsgTerminateDown, {}, 0, KrDlg::KConfirmation,
                                           KrDlg::KOk | KrDlg::KCancel) == KrDlg::KResultOk;
    }
    if (bCanClose) {
        TKrLog::Write(QStringLiteral("Close Query"));
        // Stops every task and saves the list, after the songs being converted are done: the
        // temporary folder may be emptied only once nothing reads from it any more.
        FCore->Close();
        TKrLog::Write(QStringLiteral("Stop All"));
        TKrLog::Write(QStringLiteral("Save download list"));
        FCore->ClearTempDownloadDir();
        TKrLog::Write(QStringLiteral("Clear TempDir"));
    }
    // The task limit is stored whether or not closing goes ahead.
    StoreMaxTasks();
    return bCanClose;
}

void TfrmMain::SkinFrameCommand(EKrSkinCommand command, bool& bCancel) {
    switch (command) {
        case EKrSkinCommand::KClose:
            // The skin's close button hides to the tray, maximise is swallowed, and roll-up
            // toggles always-on-top; other commands go on as usual.
            HideToTray();
            bCancel = true;
            break;
        case EKrSkinCommand::KMaximize:
            bCancel = true;
            break;
        case EKrSkinCommand::KRollUp:
            SetAlwaysOnTop(!FAlwaysOnTop);
            bCancel = true;
            break;
        default:
            break;
    }
}

// ---- events ------------------------------------------------------------------------------------

bool TfrmMain::event(QEvent* event) {
    // Only the first paint counts. The queued call runs after that paint has finished.
    if (event->type() == QEvent::Paint && !FPainted) {
        FPainted = true;
        TKrLog::Write(QStringLiteral("First paint"));  // start-up is measured to here
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The list is emptied before running, so work that AfterFirstPaint receives during
                // the loop runs at once instead of being lost.
                for (const std::function<void()>& work : std::exchange(FAfterFirstPaint, {})) {
                    work();
                }
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void TfrmMain::AfterFirstPaint(std::function<void()> work) {
    // Work runs at once only when the window has been painted and nothing queued earlier is still
    // waiting, which keeps the order in which work was added.
    if (FPainted && FAfterFirstPaint.empty()) {
        work();
    } else {
        FAfterFirstPaint.push_back(std::move(work));
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FInited) {
        // The one-time start work runs on the first show.
        FormShow();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FExiting) {
        // The system frame's close button: to the tray, the tasks keep running.
        event->ignore();
        HideToTray();
        return;
    }
    // A refused close keeps the window and the tasks as they are.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    emit OnExit();
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Moves and resizes both emit the same signal.
    emit OnBaseFormMoved();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    emit OnBaseFormMoved();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtQuickKeyword) {
        // The hint text clears when the box gains focus, and comes back when the box loses focus
        // while empty.
        if (event->type() == QEvent::FocusIn && edtQuickKeyword->text() == FQuickSearchHint) {
            edtQuickKeyword->clear();
        } else if (event->type() == QEvent::FocusOut && edtQuickKeyword->text().isEmpty()) {
            edtQuickKeyword->setText(FQuickSearchHint);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
