#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "search/UrlInfo.h"
#include "ui/KrSkinFrame.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;
class TCenterView;
class TCurrentInfo;
class TDownloadCore;
class TDownloadOptions;
class TfrmDownloadList;
class TfrmDownloadListForm;
class TKrMessageDlg;
class TKrSkinManager;
class TMultiDownloader;
class TPlayerFrame;
class TSearchFrame;

// The one main window. It owns the framework components (language data, skin manager, engine,
// message dialog), the download core, the actions with their menus and the tray
// icon; it creates the frames of the other subsystems and docks each into its container, and
// runs the quick search box, always-on-top, close-to-tray and the orderly exit. Everything a
// frame does lives in that frame.
class TfrmMain : public QMainWindow, public IKrSkinnedForm {
    Q_OBJECT
public:
    static constexpr int KWidth = 600;
    static constexpr int KMinHeight = 500;
    static constexpr int KTopHeight = 128;
    static constexpr int KSearchPanelHeight = 86;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    TKrEngine* Engine() const { return FEngine; }
    TKrMultiLangData* LanguageData() const { return FLanguageData; }
    TKrSkinManager* Skins() const { return FSkins; }
    TDownloadCore* Core() const { return FCore; }
    TMultiDownloader* Downloader() const;
    TPlayerFrame* Player() const { return FPlayer; }
    TCurrentInfo* CurrentInfo() const { return FCurrentInfo.get(); }
    TCenterView* CenterView() const { return FCenterView; }
    TfrmDownloadList* DownloadListFrame() const;
    TfrmDownloadListForm* DownloadListWindow() const;
    // An action by its object name ("actExit"), or nullptr.
    QAction* Action(const QString& strName) const;
    QMenu* SystemMenu() const { return pmSystem; }
    QMenu* TrayMenu() const { return pmTray; }
    QMenu* ExtMenu() const { return pmExt; }
    QSystemTrayIcon* TrayIcon() const { return spTrayIcon; }
    bool Inited() const { return FInited; }

    // Gives a window or dialog the current skin (and its frame) and keeps it in step.
    void ApplySkinToForm(QWidget* form);

    bool AlwaysOnTop() const { return FAlwaysOnTop; }
    void SetAlwaysOnTop(bool Value);
    void ShowDownloadList(bool aVisible);
    bool ListVisibled() const { return FListVisibled; }
    void ShowMP3Search(bool aShow);
    // The center view's page changed; the result page shows the search panel, the others hide it.
    void CenterPageChanged(int iPage);
    // Asks for the song's file details and queues it; the entry point of every download.
    void Download(const TUrlInfo& aInfo);
    // Starts a search for the keyword through the center view.
    void StartSearch(const QString& strKeyword, int iPage);
    // The status strip's text; the one it replaces comes back with RestoreStatusText, so that a
    // passing message (the player's) gives way to what was shown before.
    void SetStatusText(const QString& strText);
    void RestoreStatusText();
    // Shows the window again from the tray or the task bar; true when it was out of sight.
    bool RestoreFromTray();
    // The Exit command: the close request, then the end of the run when it is granted.
    void Exit();
    // Whether the close request let the window close; false after Cancel.
    bool FormCloseQuery();

    // IKrSkinnedForm
    void SkinFrameCommand(EKrSkinCommand command, bool& bCancel) override;
    QMenu* SkinSystemMenu() override { return pmSystem; }
    bool SkinHasRollUp() const override { return true; }

signals:
    // The close request was granted: the run ends.
    void OnExit();
    // The window moved or changed size; the floating download list follows it.
    void OnBaseFormMoved();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Page loads wait until the window is on the screen: they run right after its first paint,
    // or at once when it has been painted already.
    void AfterFirstPaint(std::function<void()> work);
    void BuildLayout();
    void CreateActions();
    void CreateMenus();
    void CreateTrayIcon();
    void BuildSkinMenu();
    // The installed languages, each in its own name, the current one checked.
    void BuildLanguageMenu();
    void LanguageChanged();
    // Whether the chosen song goes ahead: asks first when its file is in the folder already.
    bool MayDownloadAgain(const TDownloadOptions& options);
    void CheckSkinMenu();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void StoreMaxTasks();
    // Hides the window to the tray, or minimises it where no tray exists.
    void HideToTray();

    void PlaceWindow();
    void PlaceCenterView(QWidget* container);
    void PlacePlayerFrame(QWidget* container);
    void PlaceSearchFrame(QWidget* container);
    void PlaceMenu(QWidget* container);
    void PlaceDownloadList();
    void FreeEmbeddedForms();

    void QuickSearch();
    void SearchBoxSearch();
    // A queued song of a result page ended: its row is marked by how it ended.
    void SongFinished(const QString& strSavePath, bool bConverted);
    QString QuickSearchHint() const;

    // Framework components; the language data outlives every translated window.
    TKrMultiLangData* FLanguageData;
    TKrSkinManager* FSkins;
    TKrEngine* FEngine;
    std::unique_ptr<TKrMessageDlg> FMessageDlg;
    TDownloadCore* FCore;
    std::unique_ptr<TCurrentInfo> FCurrentInfo;
    // Songs queued from a result page by their target: number on the page and identifier.
    QHash<QString, std::pair<int, QString>> FQueuedSongs;

    // Regions and controls, named as the language tables know them.
    QWidget* pnlNormal;
    QWidget* pnlMenu;
    QToolButton* btnExtMenu;
    QLineEdit* edtQuickKeyword;
    QToolButton* btnSearch;
    QWidget* pnlMP3Search;
    QWidget* pnlSearch;
    QPushButton* btnSearchButton;
    QPushButton* btnSearchNow;
    QWidget* pnlCenterView;
    QWidget* pnlStatus1;
    QLabel* lblStatus;
    QWidget* pnlPlayerContainer;

    QMenu* pmSystem;
    QMenu* pmTray;
    QMenu* pmExt;
    QMenu* mniSkins;
    QMenu* mniLanguages;
    QString FQuickSearchHint;   // the hint the quick search box shows while empty
    QString FBlankKeywordHint;  // and the search box's
    QString FReadyText;         // the status line's "Ready" in the language it was shown in
    QSystemTrayIcon* spTrayIcon;

    // The floating download list window and the embedded frames; each frame is created by its
    // Place step and freed by FreeEmbeddedForms.
    QPointer<QWidget> FDownloadListWindow;
    QPointer<QWidget> FCenterViewFrame;
    QPointer<QWidget> FDownloadListFrame;
    QPointer<QWidget> FPlayerFrame;
    QPointer<QWidget> FSearchFrame;
    QPointer<QWidget> FMenuFrame;
    // The logic of the center view and of the search box, once their frames exist.
    TCenterView* FCenterView = nullptr;
    TSearchFrame* FSearchBox = nullptr;
    TPlayerFrame* FPlayer = nullptr;

    // The status strip's previous text.
    QString FBackStatusText;

    bool FAlwaysOnTop = false;
    bool FListVisibled = false;
    bool FInited = false;
    bool FExiting = false;
    bool FPainted = false;
    std::vector<std::function<void()>> FAfterFirstPaint;
};

// The one main window of the run, or nullptr.
TfrmMain* frmMain();
