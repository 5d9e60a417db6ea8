/*
 * Exercises the download options dialog, the download list frame and the floating list window as
 * live widgets. Each test builds its own TTestFramework, either directly or through TListFixture,
 * and reads back its Sandbox, its recorded Dialog messages and GlobalSettings(). Dialog tests
 * drive TfrmPrepareDownload through its named child controls, then check the dialog's options and
 * the settings it saved. List tests put tasks into a TDownloadCore whose downloader has no free
 * slots, so each task keeps the state the test gave it while the frame's commands act on the rows.
 * Window tests place a plain main widget on the screen and check where TfrmDownloadListForm docks
 * and how its options reach the downloader and settings.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <cmath>

#include "GuiTestBase.h"
#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/PipelineKeys.h"
#include "ui/KrFileDialog.h"
#include "ui/KrSkinManager.h"
#include "ui/frmDownloadList.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmPrepareDownload.h"

using S = EDownloadState;

namespace {

// Looks a control up by object name and ends the whole run with qFatal when none is found. A
// renamed control therefore fails loudly here and is never dereferenced as null by the test.
template <typename T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        qFatal("no control %s", name);
    }
    return child;
}

// The list frame over a download core whose engine starts nothing by itself, with the eight list
// actions as the main window wires them.
struct TListFixture {
    // Declared first, so its sandbox exists before the pipeline and frame are constructed. Members
    // are built in declaration order and destroyed in reverse order.
    TTestFramework Framework;
    TDownloadCore Pipeline;
    // A reference into the pipeline's own downloader, so it must stay declared after Pipeline.
    TMultiDownloader& Downloader{*Pipeline.Downloader()};
    TfrmDownloadList Frame{&Pipeline};
    QAction OpenFile, OpenContainingFolder, Restart, RemoveTask, MoveUp, MoveDown,
        ClearFinishedTask, ClearAll;
    // Every URL the frame asked to open, in order. The opener installed in the constructor appends
    // here, so no desktop handler is launched.
    QList<QUrl> Opened;

    TListFixture() {
        // No task slots: appended tasks are not started, and each one keeps the state AddTask
        // restores on it.
        Downloader.SetMaxTasks(0);
        Pipeline.SetView(&Frame);
        // This is also the order of the context menu that listShowsEveryTaskAndEnablesByRow
        // compares against.
        Frame.SetActions({&OpenFile, &OpenContainingFolder, &Restart, &RemoveTask, &MoveUp,
                          &MoveDown, &ClearFinishedTask, &ClearAll});
        // Returning true reports the URL as opened.
        Frame.SetUrlOpener([this](const QUrl& url) {
            Opened.append(url);
            return true;
        });
        Frame.resize(600, 300);
        // Shown because tests wait for the frame to be exposed, click its rows and grab its
        // pixels.
        Frame.show();
    }
    // The destructor body runs before any member is destroyed, and Frame is destroyed before
    // Pipeline. Detaching the view here keeps the pipeline from reporting to a frame that is gone.
    ~TListFixture() { Pipeline.SetView(nullptr); }
    QString Music() const { return Framework.Sandbox.Root() + QStringLiteral("music/"); }
    // A task whose target file exists, in the given state.
    void AddTask(const QString& strTitle, S state) {
        // For AddTask("Done"), the song file is music/Done.mp3 in the sandbox and the transfer
        // target is the same path with .mtd appended. The keep-files checks look for the written
        // file.
        const QString strTarget = Music() + strTitle + QStringLiteral(".mp3");
        Framework.Sandbox.WriteFile(QStringLiteral("music/") + strTitle + QStringLiteral(".mp3"),
                                    QStringLiteral("mp3"));
        QVERIFY(Downloader.Append("http://127.0.0.1:9/" + strTitle, strTarget + ".mtd", false,
                                  ERedirectTheme::KDirect, QString()));
        // The last item of the list, the one Append has just added.
        TDownloadItem* item =
            Downloader.DownloadList()->Items(Downloader.DownloadList()->ItemCount() - 1);
        // These fields feed the row's cells. Long=125 seconds shows as 02:05 in the Length column,
        // and SavePath shows as the save location.
        item->SetComment(
            {"Title=" + strTitle, "Artist=Lena Morrow", "Long=125", "SavePath=" + strTarget});
        item->RestoreState(state);
    }
    // Title cells from top to bottom, the order the move commands are checked against.
    QStringList Titles() const {
        QStringList titles;
        for (int i = 0; i < Frame.RowCount(); ++i) {
            titles.append(Frame.ListView()->topLevelItem(i)->text(TfrmDownloadList::KColTitle));
        }
        return titles;
    }
    void Select(int iRow) {
        Frame.ListView()->setCurrentItem(Frame.ListView()->topLevelItem(iRow));
    }
    QString Status(int iRow) const {
        return Frame.ListView()->topLevelItem(iRow)->text(TfrmDownloadList::KColStatus);
    }
    // True only when every named song file still exists; an empty list gives true. It proves that
    // move, clear and remove commands leave files on disk.
    bool AllFilesKept(const QStringList& titles) const {
        for (const QString& strTitle : titles) {
            if (!QFileInfo::exists(Music() + strTitle + ".mp3")) {
                return false;
            }
        }
        return true;
    }
};

// The contrast ratio of two colours, as accessibility guidelines measure it: 1 for equal
// colours, 21 for black on white.
double Contrast(const QColor& first, const QColor& second) {
    // Relative luminance: each channel is linearised, then weighted, with green counting most.
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double value) {
            // Small values are scaled linearly and larger ones follow the power curve. For
            // example, a mid grey of 0.5 gives about 0.214.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    // The 0.05 added to both sides keeps the ratio finite for black: black on black gives 0.05 /
    // 0.05 = 1. With the grey above, white on grey gives 1.05 / 0.264, about 4.0.
    const double a = luminance(first) + 0.05;
    const double b = luminance(second) + 0.05;
    // Larger over smaller, so argument order does not matter and the result is never below 1.
    return std::max(a, b) / std::min(a, b);
}

}  // namespace

// Each _data slot feeds rows to the slot of the same name without the suffix, which then runs once
// per row.
class TestDownloads : public QObject {
    Q_OBJECT
private slots:
    void dialogShowsTheSongAsThePageShowedIt();
    void proposalStopsOnceTheNameIsTyped();
    void longTitleOpensTagsAndHintsAfterHalfASecond();
    void tagSectionTogglesTheHeight();
    void okChecksNameThenFolderThenCreation();
    void recentListsOfferClearAndSurviveCancel();
    void browseKeepsTheTenNewestFolders();
    void listShowsEveryTaskAndEnablesByRow();
    void moveAndClearCommandsKeepFiles();
    void openCommandsUseTheDesktopHandler();
    void restartAndRemoveAskOnlyForRunningTasks();
    void removeAllAsksFirst();
    void progressDetailsAreCoalesced();
    void listIsReadableInEverySkin_data();
    void listIsReadableInEverySkin();
    void listWindowDocksAndFollows();
    void listWindowOpensOnScreen_data();
    void listWindowOpensOnScreen();
    void listWindowOptionsApplyAtOnce();
};

// ---- options dialog ------------------------------------------------------------------------

void TestDownloads::dialogShowsTheSongAsThePageShowedIt() {
    TTestFramework framework;
    TfrmPrepareDownload dialog;
    TUrlInfo info;
    info.Title = QStringLiteral("Let's Rock & Roll");
    info.Artist = QStringLiteral("From the page");
    info.Album = QStringLiteral("Album of the page");
    // SetInfo fills the title, artist and album from the info the page supplied.
    dialog.SetInfo(info);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), "Download MP3");
    QCOMPARE(Child<QLineEdit>(&dialog, "edtTitle")->text(), "Let's Rock & Roll");
    // The service's artist is proposed, and with it the file name.
    QCOMPARE(Child<QComboBox>(&dialog, "cbArtist")->currentText(), "From the page");
    QCOMPARE(Child<QComboBox>(&dialog, "cbAlbum")->currentText(), "Album of the page");
    // The proposed name is artist, a hyphen, the title and .mp3.
    QCOMPARE(Child<QLineEdit>(&dialog, "edtFileName")->text(),
             "From the page-Let's Rock & Roll.mp3");
    auto* cover = Child<QCheckBox>(&dialog, "cbEmbedCover");
    QCOMPARE(cover->text(), "Embed cover picture");
    QVERIFY(cover->isVisible());
    QVERIFY(cover->isChecked());
    auto* rate = Child<QComboBox>(&dialog, "cbbRate");
    QCOMPARE(rate->count(), 4);
    QCOMPARE(rate->itemText(3), "320 kbit/s");
    QCOMPARE(Child<QPushButton>(&dialog, "btnDownload")->text(), "&OK");
    QVERIFY(Child<QPushButton>(&dialog, "btnDownload")->isDefault());
    QCOMPARE(Child<QLabel>(&dialog, "lblSaveto")->text(), "Save Location");
    QVERIFY(!Child<QCheckBox>(&dialog, "cbAutoRename")->isVisible());

    const QString folder = framework.Sandbox.Root() + "music";
    Child<QComboBox>(&dialog, "cbSaveto")->setEditText(folder);
    rate->setCurrentIndex(3);
    // The box starts checked, so this click unchecks it.
    cover->click();
    QTest::mouseClick(Child<QPushButton>(&dialog, "btnDownload"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The saved name drops the apostrophe the title field still shows: "Let's" becomes "Lets". The
    // chosen folder and a slash come before it.
    QCOMPARE(dialog.GetSaveToFullPath(".mp3"), folder + "/From the page-Lets Rock & Roll.mp3");
    QVERIFY(!dialog.Options().EmbedCover());
    // The unchecked cover choice is written to settings on OK, and a new dialog starts from that
    // saved value.
    QVERIFY(!GlobalSettings()->GetSettingBool(PipelineKeys::EmbedCover));
    TfrmPrepareDownload again;
    QVERIFY(!Child<QCheckBox>(&again, "cbEmbedCover")->isChecked());
    // The bitrate is kept as its position in the combo (3), both in the options and in the
    // settings, not as 320.
    QCOMPARE(dialog.Options().BitratePosition(), 3);
    QCOMPARE(GlobalSettings()->GetSettingInteger(PipelineKeys::MusicBitrate), 3);
    QCOMPARE(GlobalSettings()->GetSettingString(PipelineKeys::MusicSaveTo), folder);
}

void TestDownloads::proposalStopsOnceTheNameIsTyped() {
    TTestFramework framework;
    TfrmPrepareDownload dialog;
    TUrlInfo info;
    info.Title = QStringLiteral("Y");
    dialog.SetInfo(info);
    dialog.ShowTagEdit(true);
    dialog.show();
    auto* fileName = Child<QLineEdit>(&dialog, "edtFileName");
    auto* artist = Child<QComboBox>(&dialog, "cbArtist");
    // Typing an artist in front of the title Y proposes X-Y.mp3.
    QTest::keyClicks(artist, "X");
    QCOMPARE(fileName->text(), "X-Y.mp3");
    // The album takes no part in the proposed name.
    QTest::keyClicks(Child<QComboBox>(&dialog, "cbAlbum"), "Album");
    QCOMPARE(fileName->text(), "X-Y.mp3");
    // With no artist the hyphen goes too, leaving Y.mp3.
    artist->clearEditText();
    QCOMPARE(fileName->text(), "Y.mp3");
    // Once the user types into the file name, the proposal stops. Later artist and title edits
    // leave "Y.mp33" as typed, while the title option still follows the title field ("YW").
    QTest::keyClicks(fileName, "3");
    QTest::keyClicks(artist, "Z");
    QTest::keyClicks(Child<QLineEdit>(&dialog, "edtTitle"), "W");
    QCOMPARE(fileName->text(), "Y.mp33");
    QCOMPARE(dialog.Options().Title(), "YW");
}

void TestDownloads::longTitleOpensTagsAndHintsAfterHalfASecond() {
    TTestFramework framework;
    // Forty characters, more than the 30 an ID3v1 title holds.
    const QString forty = QStringLiteral("abcdefghij").repeated(4);
    TfrmPrepareDownload dialog;
    TUrlInfo info;
    info.Title = forty;
    dialog.SetInfo(info);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(Child<QLineEdit>(&dialog, "edtTitle")->text(), forty);
    QCOMPARE(Child<QLineEdit>(&dialog, "edtFileName")->text(), forty + ".mp3");
    QVERIFY(Child<QLineEdit>(&dialog, "edtTitle")->isVisible());
    // Full height means the tag section opened by itself for the long title.
    QCOMPARE(dialog.height(), TfrmPrepareDownload::KHeight);
    // No hint right after showing; it appears only after a delay. The 60000 ms timeout only bounds
    // the wait.
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 60000);
    QCOMPARE(QToolTip::text(), "An ID3v1 tag keeps only the first 30 characters of the title.");
    QToolTip::hideText();
}

void TestDownloads::tagSectionTogglesTheHeight() {
    TTestFramework framework;
    // Starts with the tag section recorded as hidden, so the dialog opens collapsed.
    GlobalSettings()->SetSettingBool(PipelineKeys::ShowMp3TagEdit, false);
    TfrmPrepareDownload dialog;
    dialog.show();
    auto* show = Child<QPushButton>(&dialog, "btnShowTagEdit");
    auto* hide = Child<QPushButton>(&dialog, "btnHideTagEdit");
    // Collapsed height is the full height minus the tag section's height.
    QCOMPARE(dialog.height(),
             TfrmPrepareDownload::KHeight - TfrmPrepareDownload::KTagSectionHeight);
    QVERIFY(show->isVisible() && !hide->isVisible());
    QVERIFY(!Child<QComboBox>(&dialog, "cbAlbum")->isVisible());
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(dialog.height(), TfrmPrepareDownload::KHeight);
    QVERIFY(!show->isVisible() && hide->isVisible());
    QVERIFY(Child<QComboBox>(&dialog, "cbAlbum")->isVisible());
    // Opening the section with the button is saved to settings at once.
    QVERIFY(GlobalSettings()->GetSettingBool(PipelineKeys::ShowMp3TagEdit));
    dialog.ShowTagEdit(true);  // no change, no growth
    QCOMPARE(dialog.height(), TfrmPrepareDownload::KHeight);
    QTest::mouseClick(hide, Qt::LeftButton);
    QCOMPARE(dialog.height(),
             TfrmPrepareDownload::KHeight - TfrmPrepareDownload::KTagSectionHeight);
    // Closing it with the other button is saved too.
    QVERIFY(!GlobalSettings()->GetSettingBool(PipelineKeys::ShowMp3TagEdit));
}

void TestDownloads::okChecksNameThenFolderThenCreation() {
    TTestFramework framework;
    TfrmPrepareDownload dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto* fileName = Child<QLineEdit>(&dialog, "edtFileName");
    auto* folder = Child<QComboBox>(&dialog, "cbSaveto");
    auto* ok = Child<QPushButton>(&dialog, "btnDownload");
    fileName->clear();
    folder->clearEditText();
    QTest::keyClicks(fileName, "");
    ok->setFocus();
    // OK with an empty file name: the dialog stays open and focus goes back to the name field.
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(fileName->hasFocus());

    QTest::keyClicks(fileName, "song");
    // With a name but no folder, focus moves to the folder field and no message is shown.
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QTRY_VERIFY(folder->hasFocus());
    QVERIFY(framework.Dialog.Shown.isEmpty());

    // A bare name as the folder is refused with an error message that carries a show-again box.
    QTest::keyClicks(folder, "Music");
    ok->setFocus();
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(framework.Dialog.Shown.size(), 1);
    QCOMPARE(framework.Dialog.Shown[0].Text, "Directory cannot be created.");
    QCOMPARE(framework.Dialog.Shown[0].DlgType, int(KrDlg::KError));
    QVERIFY(framework.Dialog.Shown[0].ShowAgainBox);
    QTRY_VERIFY(folder->hasFocus());

    // Not to be shown again: still refused, silently.
    GlobalSettings()->SetMessageShowAgainFlag(19, false);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(framework.Dialog.Shown.size(), 1);

    // A nested folder that does not exist yet is created on OK, both levels, and the dialog closes
    // accepted.
    const QString created = framework.Sandbox.Root() + "new/music";
    folder->setEditText(created);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(created).isDir());
}

void TestDownloads::recentListsOfferClearAndSurviveCancel() {
    TTestFramework framework;
    TKrSettings* settings = GlobalSettings();
    // Seeds the stored artist list with two names.
    settings->SetSettingInteger(PipelineKeys::ArtistCount, 2);
    settings->SetSettingstring(PipelineKeys::Artist + QString::number(0), "Anna");
    settings->SetSettingstring(PipelineKeys::Artist + QString::number(1), "Ben");
    settings->SetSettingBool(PipelineKeys::ShowMp3TagEdit, true);
    {
        TfrmPrepareDownload dialog;
        dialog.show();
        auto* artist = Child<QComboBox>(&dialog, "cbArtist");
        auto* album = Child<QComboBox>(&dialog, "cbAlbum");
        QCOMPARE(artist->count(), 2);
        // Opening the popup twice adds the clear entry only once: two names plus one.
        artist->showPopup();
        artist->hidePopup();
        artist->showPopup();
        artist->hidePopup();
        QCOMPARE(artist->count(), 3);
        QCOMPARE(artist->itemText(2), "- Clear -");
        album->showPopup();
        album->hidePopup();
        QCOMPARE(album->count(), 1);  // an empty list gets the clear entry alone
        QTest::keyClicks(album, "Live");
        // Cancel still remembers a typed value.
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnCancel"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    // Cancel still stored the typed album as the only recent album.
    QCOMPARE(settings->GetSettingInteger(PipelineKeys::AlbumCount), 1);
    QCOMPARE(settings->GetSettingString(PipelineKeys::Album + QString::number(0)), "Live");
    // The artist list now counts three: the two names plus the empty text the dialog closed with,
    // which the next dialog leaves out.
    QCOMPARE(settings->GetSettingInteger(PipelineKeys::ArtistCount), 3);
    {
        TfrmPrepareDownload dialog;
        dialog.show();
        auto* artist = Child<QComboBox>(&dialog, "cbArtist");
        QCOMPARE(artist->count(), 2);  // the empty artist of the last close is not listed
        artist->showPopup();
        artist->hidePopup();
        // Index 2 is the clear entry the popup added. Activating it empties both the list and the
        // edit text.
        emit artist->activated(2);
        QCOMPARE(artist->count(), 0);
        QCOMPARE(artist->currentText(), "");
        dialog.reject();
    }
    // The clear entry is a command, not a name: it is never stored.
    QCOMPARE(settings->GetSettingInteger(PipelineKeys::ArtistCount), 1);
    // Only the empty text of this close remains stored.
    QCOMPARE(settings->GetSettingString(PipelineKeys::Artist + QString::number(0)), "");
}

void TestDownloads::browseKeepsTheTenNewestFolders() {
    TTestFramework framework;
    {
        TfrmPrepareDownload dialog;
        dialog.show();
        auto* folder = Child<QComboBox>(&dialog, "cbSaveto");
        auto* browse = Child<QAbstractButton>(&dialog, "btnBrowse");
        QStringList newestFirst;
        // Eleven picks, /f0 to /f10; each becomes the current folder.
        for (int i = 0; i < 11; ++i) {
            const QString strFolder = "/f" + QString::number(i);
            KrFileDialog::SetNextDirectory(strFolder);
            QTest::mouseClick(browse, Qt::LeftButton);
            QCOMPARE(folder->currentText(), strFolder);
            newestFirst.prepend(strFolder);
        }
        // Only ten are kept, so the oldest, /f0, drops out and the newest comes first.
        newestFirst.removeLast();
        QStringList items;
        for (int i = 0; i < folder->count(); ++i) {
            items.append(folder->itemText(i));
        }
        QCOMPARE(items, newestFirst);
        // Cancelled, or the same folder again: nothing changes.
        KrFileDialog::SetNextDirectory(QString());
        QTest::mouseClick(browse, Qt::LeftButton);
        KrFileDialog::SetNextDirectory("/f10");
        QTest::mouseClick(browse, Qt::LeftButton);
        // /f10 is already first, so picking it again neither duplicates nor reorders the list.
        QCOMPARE(folder->count(), 10);
        QCOMPARE(folder->currentText(), "/f10");
        dialog.reject();
    }
    // The ten kept folders are what the settings count records once the dialog is gone.
    QCOMPARE(GlobalSettings()->GetSettingInteger(PipelineKeys::SaveToCount), 10);
}

// ---- download list -------------------------------------------------------------------------

void TestDownloads::listShowsEveryTaskAndEnablesByRow() {
    TListFixture f;
    f.AddTask("Done", S::KFinished);
    f.AddTask("Broken", S::KFailed);
    // Rows are built from the downloader's list, one per task, in list order.
    f.Frame.RefreshList();
    QCOMPARE(f.Titles(), QStringList({"Done", "Broken"}));
    QTreeWidgetItem* row = f.Frame.ListView()->topLevelItem(0);
    QCOMPARE(row->text(TfrmDownloadList::KColArtist), "Lena Morrow");
    QCOMPARE(row->text(TfrmDownloadList::KColSaveLocation), f.Music() + "Done.mp3");
    // The whole folder shows on pointing, however narrow the column.
    QCOMPARE(row->toolTip(TfrmDownloadList::KColSaveLocation), f.Music() + "Done.mp3");
    QCOMPARE(row->text(TfrmDownloadList::KColLength), "02:05");
    QCOMPARE(f.Status(0), "Finished");
    QCOMPARE(f.Status(1), "Failed");
    // A finished row gets icon 2 and a failed row icon 1.
    QCOMPARE(f.Frame.RowIcon(0), 2);
    QCOMPARE(f.Frame.RowIcon(1), 1);
    QVERIFY(!row->icon(0).isNull());
    QCOMPARE(f.Frame.ListView()->ColumnCaptions(),
             QStringList({"Title", "Artist", "Save Location", "Length", "Status"}));
    QCOMPARE(f.Frame.GetIdxBySavePath(f.Music() + "Broken.mp3"), 1);
    // Lookup by save path compares case-sensitively, so a lower-cased name is not found.
    QCOMPARE(f.Frame.GetIdxBySavePath(f.Music() + "broken.mp3"), -1);

    // With no row selected, only the list-wide commands are enabled.
    QVERIFY(!f.OpenFile.isEnabled() && !f.RemoveTask.isEnabled() && !f.MoveUp.isEnabled());
    QVERIFY(f.ClearAll.isEnabled() && f.ClearFinishedTask.isEnabled());
    // The failed last row can be restarted and moved up, but not moved down or opened, since it is
    // not finished.
    f.Select(1);
    QVERIFY(!f.OpenFile.isEnabled());
    QVERIFY(f.Restart.isEnabled());
    QVERIFY(f.MoveUp.isEnabled());
    QVERIFY(!f.MoveDown.isEnabled());
    QVERIFY(f.ClearFinishedTask.isEnabled());
    QVERIFY(f.RemoveTask.isEnabled() && f.OpenContainingFolder.isEnabled());
    f.Select(0);
    // The finished first row can be opened and moved down but not restarted.
    QVERIFY(f.OpenFile.isEnabled() && !f.Restart.isEnabled() && f.MoveDown.isEnabled());

    auto* menu = f.Frame.findChild<QMenu*>("pmDL");
    QCOMPARE(menu->actions(),
             QList<QAction*>({&f.OpenFile, &f.OpenContainingFolder, &f.Restart, &f.RemoveTask,
                              &f.MoveUp, &f.MoveDown, &f.ClearFinishedTask, &f.ClearAll}));

    // A task that failed for a reason of the pipeline's says why, in its cell and its tooltip.
    f.AddTask("Noise", S::KFailed);
    TDownloadItem* noise = f.Downloader.DownloadList()->Items(2);
    // Appends a failure key to the comment; the frame turns it into readable text.
    noise->SetComment(noise->Comment() << "Failure=Failure.Convert");
    f.Frame.RefreshList();
    const QString why = "Failed: the song could not be converted to MP3";
    QCOMPARE(f.Status(2), why);
    QCOMPARE(f.Frame.ListView()->topLevelItem(2)->toolTip(TfrmDownloadList::KColStatus), why);
    QCOMPARE(f.Frame.RowIcon(2), 1);
    f.Select(2);
    QVERIFY(!f.OpenFile.isEnabled() && f.Restart.isEnabled());

    // One whose stream yt-dlp could not find says so in yt-dlp's words; the long tip is wrapped,
    // and nothing of those words becomes markup.
    f.AddTask("Gone", S::KFailed);
    TDownloadItem* gone = f.Downloader.DownloadList()->Items(3);
    // Emitted by hand so that no resolver process runs; the frame takes the text from the signal.
    emit gone->FLVGet()->OnExternalFailed(
        EExternalFailure::KFailed,
        "ERROR: [youtube] x: <b>Sign in</b> to confirm you're not a bot");
    f.Frame.RefreshList();
    const QString gonewhy = "Failed: The stream resolver \"" + gone->FLVGet()->ExternalResolver() +
                            "\" found no stream: ERROR: [youtube] x: <b>Sign in</b> to confirm "
                            "you're not a bot";
    QCOMPARE(f.Status(3), gonewhy);
    // The tooltip wraps the escaped text in a paragraph, so the <b> tags show as written and are
    // not rendered.
    QCOMPARE(f.Frame.ListView()->topLevelItem(3)->toolTip(TfrmDownloadList::KColStatus),
             "<p>" + gonewhy.toHtmlEscaped() + "</p>");
}

void TestDownloads::moveAndClearCommandsKeepFiles() {
    TListFixture f;
    const QStringList titles{"One", "Two", "Three"};
    f.AddTask("One", S::KFinished);
    f.AddTask("Two", S::KReady);
    f.AddTask("Three", S::KFinished);
    f.Frame.RefreshList();
    f.Select(0);
    f.Frame.MoveUp();  // the first row stays first
    QCOMPARE(f.Titles(), QStringList({"One", "Two", "Three"}));
    f.Select(0);
    // A move clears the selection, so SelectedIndex is -1 and the next move needs a fresh Select.
    f.Frame.MoveDown();
    QCOMPARE(f.Titles(), QStringList({"Two", "One", "Three"}));
    QCOMPARE(f.Frame.SelectedIndex(), -1);
    f.Select(2);
    // From Two, One, Three, moving the third row up gives Two, Three, One.
    f.Frame.MoveUp();
    QCOMPARE(f.Titles(), QStringList({"Two", "Three", "One"}));
    // Both finished tasks go and only the ready one stays. With no finished task left, the command
    // turns off.
    f.Frame.ClearFinishedTask();
    QCOMPARE(f.Titles(), QStringList({"Two"}));
    QVERIFY(!f.ClearFinishedTask.isEnabled());
    QVERIFY(f.AllFilesKept(titles));
}

void TestDownloads::openCommandsUseTheDesktopHandler() {
    TListFixture f;
    f.AddTask("Done", S::KFinished);
    f.AddTask("Broken", S::KFailed);
    f.Frame.RefreshList();
    f.Frame.OpenFile();  // nothing selected
    f.Select(1);
    f.Frame.OpenFile();  // not finished
    QVERIFY(f.Opened.isEmpty());
    // Opening the folder works for a failed row too. It records the music folder without its
    // trailing slash.
    f.Frame.OpenContainingFolder();
    f.Select(0);
    QVERIFY(QTest::qWaitForWindowExposed(&f.Frame));
    // An item view takes a double click only after the press that precedes it.
    const QPoint row =
        f.Frame.ListView()->visualItemRect(f.Frame.ListView()->topLevelItem(0)).center();
    QTest::mouseClick(f.Frame.ListView()->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(f.Frame.ListView()->viewport(), Qt::LeftButton, {}, row);
    // The folder opened first, then the file opened by the double click on the finished row.
    QCOMPARE(f.Opened, QList<QUrl>({QUrl::fromLocalFile(f.Music().chopped(1)),
                                    QUrl::fromLocalFile(f.Music() + "Done.mp3")}));
}

void TestDownloads::restartAndRemoveAskOnlyForRunningTasks() {
    TListFixture f;
    // One slot, held by the running task, so that nothing else starts.
    f.Downloader.SetMaxTasks(1);
    f.AddTask("Running", S::KDownloading);
    f.AddTask("Broken", S::KFailed);
    f.AddTask("Waiting", S::KReady);
    f.Frame.RefreshList();
    QSignalSpy status(&f.Frame, &TfrmDownloadList::StatusInfoChanged);

    f.Select(1);
    QVERIFY(f.Restart.isEnabled());
    // Restart puts the failed task back to ready. Its icon stays 1, and Restart turns off because
    // the row is no longer failed.
    f.Frame.Restart();
    QCOMPARE(f.Downloader.DownloadList()->Items(1)->DownloadState(), S::KReady);
    QCOMPARE(f.Frame.RowIcon(1), 1);
    QVERIFY(!f.Restart.isEnabled());

    f.Select(2);
    // A task that is not running is removed without a question.
    f.Frame.RemoveTask();
    QVERIFY(f.Framework.Dialog.Shown.isEmpty());
    QCOMPARE(f.Titles(), QStringList({"Running", "Broken"}));
    QCOMPARE(f.Downloader.DownloadList()->ItemCount(), 2);
    // The status text counts the one task still running.
    QCOMPARE(status.last().first().toString(), "1 task is running.");

    // Answers are used in order; No keeps the running task.
    f.Framework.Dialog.Answers = {KrDlg::KResultNo};
    f.Select(0);
    f.Frame.RemoveTask();
    QCOMPARE(f.Framework.Dialog.Shown.size(), 1);
    QCOMPARE(f.Framework.Dialog.Shown[0].Text, "Are you sure you want to stop this running task?");
    QCOMPARE(f.Titles(), QStringList({"Running", "Broken"}));

    f.Downloader.SetMaxTasks(0);  // Broken must not start a transfer now
    f.Framework.Dialog.Answers = {KrDlg::KResultYes};
    // The same row again, now answered Yes: the running task goes as well.
    f.Frame.RemoveTask();
    QCOMPARE(f.Titles(), QStringList({"Broken"}));
    QCOMPARE(f.Downloader.DownloadList()->ItemCount(), 1);
    // No removal deletes a song file, not even the running task's.
    QVERIFY(f.AllFilesKept({"Broken", "Waiting", "Running"}));
}

void TestDownloads::removeAllAsksFirst() {
    TListFixture f;
    f.AddTask("One", S::KFinished);
    f.AddTask("Two", S::KFailed);
    f.Frame.RefreshList();
    // Cancel on the first ClearAll keeps both tasks; Ok on the second empties the frame and the
    // downloader.
    f.Framework.Dialog.Answers = {KrDlg::KResultCancel, KrDlg::KResultOk};
    f.Frame.ClearAll();
    QCOMPARE(f.Titles(), QStringList({"One", "Two"}));
    QCOMPARE(f.Framework.Dialog.Shown.last().Text,
             "Remove all tasks from the download list. Are you sure?");
    f.Frame.ClearAll();
    QCOMPARE(f.Frame.RowCount(), 0);
    QCOMPARE(f.Downloader.DownloadList()->ItemCount(), 0);
    QVERIFY(!f.ClearAll.isEnabled());
    QVERIFY(f.AllFilesKept({"One", "Two"}));
}

void TestDownloads::progressDetailsAreCoalesced() {
    TListFixture f;
    f.AddTask("Song", S::KDownloading);
    f.Frame.RefreshList();
    f.Pipeline.UpdateTaskStatus();
    QSignalSpy status(&f.Frame, &TfrmDownloadList::StatusInfoChanged);
    for (int i = 1; i <= 47; ++i) {
        // The fields read as total, done, speed and seconds left. At i = 47, 470 of 1000 gives
        // 47%, with 3.2e6 bytes/s as 3.2 MB/s and 12 s as 0:12.
        f.Frame.SetRowProgress(0, {1000, i * 10, 3.2e6, 12});
    }
    // Nothing is painted per chunk: the cell changes once, after the interval.
    QCOMPARE(f.Status(0), "Downloading");
    QTRY_COMPARE(f.Status(0), "47% · 3.2 MB/s · 0:12");
    // Forty-seven updates produce a single status signal.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.last().first().toString(), "1 task is running. · 3.2 MB/s");
    // A new state wins over details still waiting, and ends the task's share of the speed.
    f.Frame.SetRowProgress(0, {1000, 990, 3.2e6, 1});
    // A new state set while progress details still wait replaces them and drops this task's speed
    // from the summary.
    f.Frame.SetRowStatus(0, "Finished");
    QCOMPARE(status.last().first().toString(), "1 task is running.");
    // Two intervals, so a delayed progress paint would have overwritten the cell by now.
    QTest::qWait(2 * TfrmDownloadList::KProgressInterval);
    QCOMPARE(f.Status(0), "Finished");
}

void TestDownloads::listIsReadableInEverySkin_data() {
    QTest::addColumn<QString>("skin");
    // An empty name means no style sheet at all.
    QTest::newRow("plain") << QString();
    QTest::newRow("Daylight") << "Daylight.nsf.skn";
    QTest::newRow("Midnight") << "Midnight.skn";
}

void TestDownloads::listIsReadableInEverySkin() {
    QFETCH(QString, skin);
    const QString strSheet =
        skin.isEmpty() ? QString()
                       : TKrSkinManager::ReadSkinFile(HALVEX_SOURCE_DIR "/data/skins/" + skin);
    QVERIFY(skin.isEmpty() || !strSheet.isEmpty());
    qApp->setStyleSheet(strSheet);
    // Restores the plain sheet on every exit from the test, a failed check included.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    TListFixture f;
    const QStringList titles{"Slow", "Fast", "Done", "Waiting", "Broken", "Selected"};
    f.AddTask("Slow", S::KDownloading);
    f.AddTask("Fast", S::KDownloading);
    f.AddTask("Done", S::KFinished);
    f.AddTask("Waiting", S::KReady);
    f.AddTask("Broken", S::KFailed);
    f.AddTask("Selected", S::KFinished);
    f.Frame.RefreshList();
    f.Select(5);
    // As wide as the list in a list window of its first size.
    TfrmDownloadListForm window(&f.Downloader);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    f.Frame.resize(window.ListPanel()->size());

    // A running task's progress, speed and time left are read in full, and its tooltip says the
    // same.
    f.Frame.SetRowProgress(0, {1000, 990, 999000, 3599});
    f.Frame.SetRowProgress(1, {8000000, 3760000, 3.2e6, 12});
    QTRY_COMPARE(f.Status(1), "47% · 3.2 MB/s · 0:12");
    QCOMPARE(f.Status(0), "99% · 999 KB/s · 59:59");
    QTreeWidget* view = f.Frame.ListView();
    const QHeaderView* header = view->header();
    const int iStatusWidth = header->sectionSize(TfrmDownloadList::KColStatus);
    // The cell's horizontal padding: the focus frame margin plus one pixel, on each side.
    const int iMargins =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int iRow : {0, 1}) {
        const QString strStatus = f.Status(iRow);
        // The whole status text fits in the column, so nothing is elided.
        QVERIFY2(view->fontMetrics().horizontalAdvance(strStatus) + iMargins <= iStatusWidth,
                 qPrintable(strStatus));
        QCOMPARE(view->topLevelItem(iRow)->toolTip(TfrmDownloadList::KColStatus), strStatus);
    }
    // The status column ends inside the viewport, so no horizontal scrolling is needed to read it.
    QVERIFY(header->sectionViewportPosition(TfrmDownloadList::KColStatus) + iStatusWidth <=
            view->viewport()->width());
    // The column captions too.
    const int iHeaderMargins =
        2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view);
    for (int iColumn = 0; iColumn < view->columnCount(); ++iColumn) {
        const QString strCaption = view->headerItem()->text(iColumn);
        QVERIFY2(header->fontMetrics().horizontalAdvance(strCaption) + iHeaderMargins <=
                     header->sectionSize(iColumn),
                 qPrintable(strCaption));
    }
    // So are the window's options.
    for (const char* name : {"cbRestart", "cbShowAddTask"}) {
        auto* option = Child<QCheckBox>(&window, name);
        // At least as wide as its size hint, so the option's text is not clipped.
        QVERIFY2(option->width() >= option->sizeHint().width(), qPrintable(option->text()));
    }

    // Every row icon stands out from its row, a selected one too. The titles are blanked so that
    // the title cells hold the icons alone. (The engine has sent the second task back to the
    // queue meanwhile, as it starts nothing here: both are shown in progress again.)
    f.Frame.SetRowIcon(0, TfrmDownloadList::KIconRunning);
    f.Frame.SetRowIcon(1, TfrmDownloadList::KIconRunning);
    for (int iRow = 0; iRow < view->topLevelItemCount(); ++iRow) {
        view->topLevelItem(iRow)->setText(TfrmDownloadList::KColTitle, QString());
    }
    const QImage shot = view->viewport()->grab().toImage();
    // Expected icons row by row: the two running rows 0, finished 2, ready 1, failed 1, and the
    // selected finished row 2.
    const QList<int> icons{0, 0, 2, 1, 1, 2};
    for (int iRow = 0; iRow < view->topLevelItemCount(); ++iRow) {
        QCOMPARE(f.Frame.RowIcon(iRow), icons[iRow]);
        const QRect cell = view->visualRect(view->model()->index(iRow, TfrmDownloadList::KColTitle))
                               .intersected(shot.rect());
        // The background is sampled one pixel inside the cell's top-left corner.
        const QColor background = shot.pixelColor(cell.topLeft() + QPoint(1, 1));
        // Starts at 1, the contrast of equal colours; any pixel of the icon raises it.
        double fBest = 1;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                fBest = std::max(fBest, Contrast(shot.pixelColor(x, y), background));
            }
        }
        // Some pixel in the cell must reach a contrast of at least 3.0 against the sampled
        // background.
        QVERIFY2(fBest >= 3.0, qPrintable(QStringLiteral("%1: %2 on %3")
                                              .arg(titles[iRow])
                                              .arg(fBest, 0, 'f', 2)
                                              .arg(background.name())));
    }
}

// ---- floating window -----------------------------------------------------------------------

void TestDownloads::listWindowDocksAndFollows() {
    TTestFramework framework;
    TMultiDownloader downloader;
    QWidget main;
    main.setGeometry(20, 20, 300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TfrmDownloadListForm list(&downloader, &main);
    list.SetBaseForm(&main);
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect mainFrame = main.frameGeometry();
    // On first show it docks at the main frame's right edge, tops aligned.
    QTRY_COMPARE(list.frameGeometry().topLeft(),
                 QPoint(mainFrame.x() + mainFrame.width(), mainFrame.y()));
    QCOMPARE(list.Docking().MagnetFlag(), int(TMagnetDocking::KRight));
    // The right dock is stored in settings as 1.
    QCOMPARE(GlobalSettings()->GetSettingInteger(PipelineKeys::MagnetFlag), 1);

    // Moved by the user close to the bottom edge: it snaps flush below.
    list.move(mainFrame.x() + 20, mainFrame.y() + mainFrame.height() + 7);
    QTRY_COMPARE(list.frameGeometry().topLeft(),
                 QPoint(mainFrame.x() + 20, mainFrame.y() + mainFrame.height()));
    QCOMPARE(GlobalSettings()->GetSettingInteger(PipelineKeys::MagnetFlag), 2);
    QCOMPARE(GlobalSettings()->GetSettingInteger(PipelineKeys::MagnetPos), 20);

    // The main window moves and grows: the list stays flush below, 20 px in.
    main.setGeometry(main.x() + 50, main.y() + 20, 320, 220);
    QTRY_COMPARE(list.frameGeometry().topLeft(),
                 QPoint(main.frameGeometry().x() + 20,
                        main.frameGeometry().y() + main.frameGeometry().height()));

    // Grown so that below it there is no room: the list stays on the screen, beside it.
    const QRect screen = main.screen()->availableGeometry();
    // A main window 100 px shorter than the screen leaves no room below, so the list moves back to
    // the right side.
    main.setGeometry(main.x(), main.y(), 300, screen.height() - 100);
    QTRY_VERIFY(screen.contains(list.frameGeometry()));
    QTRY_COMPARE(list.Docking().MagnetFlag(), int(TMagnetDocking::KRight));

    // Dragged far away it comes loose and no longer follows.
    list.move(1500, 900);
    QTRY_COMPARE(list.Docking().MagnetFlag(), int(TMagnetDocking::KNone));
    main.move(main.x() - 30, main.y());
    // A short wait so that any following move would already have happened.
    QTest::qWait(50);
    QCOMPARE(list.frameGeometry().topLeft(), QPoint(1500, 900));
}

void TestDownloads::listWindowOpensOnScreen_data() {
    // Where the main window's left edge is, from the screen's left or (negative) from its right.
    QTest::addColumn<int>("mainLeft");
    QTest::addColumn<int>("mainWidth");
    QTest::addColumn<int>("flag");
    QTest::newRow("room on the right") << 20 << 300 << int(TMagnetDocking::KRight);
    // A negative left is counted from the right edge: -300 with a width of 300 puts the main
    // window against the screen's right edge, so the list goes to its left.
    QTest::newRow("at the screen's right edge") << -300 << 300 << int(TMagnetDocking::KLeft);
    // Width 0 means the full screen width, which leaves no room on either side, so the list does
    // not dock.
    QTest::newRow("as wide as the screen") << 0 << 0 << int(TMagnetDocking::KNone);
}

void TestDownloads::listWindowOpensOnScreen() {
    QFETCH(int, mainLeft);
    QFETCH(int, mainWidth);
    QFETCH(int, flag);
    TTestFramework framework;
    TMultiDownloader downloader;
    QWidget main;
    const QRect screen = main.screen()->availableGeometry();
    if (mainWidth == 0) {
        mainWidth = screen.width();
    }
    if (mainLeft < 0) {
        // For a screen at x 0 and 1920 wide, -300 becomes 1620.
        mainLeft += screen.x() + screen.width();
    }
    main.setGeometry(mainLeft, screen.y() + 40, mainWidth, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The frame may put the window a little off the asked place.
    main.move(main.pos() + QPoint(mainLeft, 0) - main.frameGeometry().topLeft());
    TfrmDownloadListForm list(&downloader, &main);
    list.SetBaseForm(&main);
    list.resize(250, 150);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTRY_VERIFY2(screen.contains(list.frameGeometry()),
                 qPrintable(QStringLiteral("list at %1,%2 %3x%4")
                                .arg(list.frameGeometry().x())
                                .arg(list.frameGeometry().y())
                                .arg(list.frameGeometry().width())
                                .arg(list.frameGeometry().height())));
    QCOMPARE(list.Docking().MagnetFlag(), flag);
    // Whatever side it takes, the list's top is level with the main window's top.
    QCOMPARE(list.frameGeometry().y(), main.frameGeometry().y());
}

void TestDownloads::listWindowOptionsApplyAtOnce() {
    TTestFramework framework;
    // The restart checkbox reads this show-again result: 1 shows it checked, and one click stores
    // 2.
    GlobalSettings()->SetMessageShowAgainResult(24, 1);
    TMultiDownloader downloader;
    // The form brings the downloader's 25 down to 10 when it is built, and it applies every spin
    // change at once.
    downloader.SetMaxTasks(25);
    TfrmDownloadListForm list(&downloader);
    QCOMPARE(list.windowTitle(), "Download List");
    auto* spin = Child<QSpinBox>(&list, "edtMaxTasks");
    QCOMPARE(spin->value(), 10);
    QCOMPARE(downloader.MaxTasks(), 10);
    spin->setValue(3);
    QCOMPARE(downloader.MaxTasks(), 3);
    spin->setValue(0);
    // A spin value of 0 still leaves one task slot.
    QCOMPARE(downloader.MaxTasks(), 1);

    auto* restart = Child<QCheckBox>(&list, "cbRestart");
    QVERIFY(restart->isChecked());
    list.show();
    QTest::mouseClick(restart, Qt::LeftButton);
    QCOMPARE(GlobalSettings()->GetMessageShowAgainResult(24), 2);
    QTest::mouseClick(Child<QCheckBox>(&list, "cbShowAddTask"), Qt::LeftButton);
    QVERIFY(GlobalSettings()->GetSettingBool(PipelineKeys::ShowListWhenAddTask));

    QAction clearAll;
    list.SetClearAllAction(&clearAll);
    QSignalSpy cleared(&clearAll, &QAction::triggered);
    QTest::mouseClick(Child<QPushButton>(&list, "btnClearAll"), Qt::LeftButton);
    QCOMPARE(cleared.size(), 1);
    // The button follows the enabled state of the action it triggers.
    clearAll.setEnabled(false);
    QVERIFY(!Child<QPushButton>(&list, "btnClearAll")->isEnabled());

    QSignalSpy hide(&list, &TfrmDownloadListForm::HideRequested);
    QTest::mouseClick(Child<QPushButton>(&list, "btnHide"), Qt::LeftButton);
    list.close();
    // The window is still visible after close, so Escape still reaches it.
    QTest::keyClick(&list, Qt::Key_Escape);
    // The button, close and Escape each ask to hide, three requests in all, while the window
    // itself stays shown.
    QCOMPARE(hide.size(), 3);
    QVERIFY(list.isVisible());  // hiding is the main window's decision
}

HALVEX_GUI_TEST_MAIN(TestDownloads)
#include "tst_Downloads.moc"
