// The update, About, splash and options windows in the real main window, against the sample
// service: the automatic check at start and the search it changes, the manual check's answers,
// buttons, countdown and Escape, the About lines and links, the splash picture, the options'
// load, OK, Cancel and Clear Show Again Flag with the autostart entry and the list window
// following them.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include <functional>

#include "BrowsingRig.h"
#include "FileSizeLimit.h"
#include "GuiTestBase.h"
#include "LoopbackHttpServer.h"
#include "SampleServiceRunner.h"
#include "framework/KrSettings.h"
#include "framework/ServiceProfile.h"
#include "net/MultiDownloader.h"
#include "search/CenterView.h"
#include "ui/KrAboutForm.h"
#include "ui/KrFileDialog.h"
#include "ui/KrMessageDlg.h"
#include "ui/KrSplashForm.h"
#include "ui/KrUpdateForm.h"
#include "ui/ResolverBox.h"
#include "ui/frmCenterView.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmFirstStart.h"
#include "ui/frmSettings.h"

namespace {

const int kWaitMs = 120000;  // bounds only a wait for an event that never comes
// The update answer's new title pattern: the artist's name where the title stood.
const QString kArtistAsTitle = QStringLiteral(R"(class="song-artist">([^<]*)<)");

template <class T>
T* Child(QWidget* form, const char* strName) {
    return form->findChild<T*>(QLatin1String(strName));
}

// Runs fn on the modal dialog that the command opens, then makes sure it is closed.
void WithModal(const std::function<void(QWidget*)>& fn) {
    QTimer::singleShot(0, [fn] {
        QWidget* modal = nullptr;
        QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                        kWaitMs);
        if (modal != nullptr) {
            fn(modal);
            if (modal->isVisible()) {
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        }
    });
}

}  // namespace

class TestFrameworkDialogs : public TGuiTestBase {
    Q_OBJECT
private slots:
    void startAsksNobodyWhileChecksAreOff();
    void automaticCheckAtStartStoresWithoutReporting();
    void modifiedPatternServesTheNextSearch();
    void updateResult_data();
    void updateResult();
    void updateCommandIsModal();
    void okOpensPageAndStoresChoice();
    void cancelStoresNothing();
    void escapeWhileConnectingStopsTheCheck();
    void countdownClosesTheResult();
    void noAutoCheckHidesTheChoice();
    void aboutBox();
    void aboutWithoutLinks();
    void linkThatCannotOpenSaysSo();
    void splashPicture_data();
    void splashPicture();
    void splashClosesWhenMainWindowTakesFocus();
    void splashClosesWhenStartedHidden();
    void optionsLoad();
    void optionsOkAndAutostartEntry();
    void optionsServicePage();
    void optionsServicePageShowsTheResolver();
    void firstStartQuestion();
    void optionsCancelAndClearShowAgainFlag();
    void failedSettingsWriteIsShownOnce();

protected:
    void PrepareSandbox() override;

private:
    QString Opened() const { return QString::fromUtf8(ReadAll(FOpenedFile)); }
    void PointUpdateAt(const QString& strURL) const {
        GlobalSettings()->SetSettingstring(QStringLiteral("URL.Update"), strURL);
    }
    // A started check whose answer has been shown.
    std::unique_ptr<TfrmKrUpdateForm> ShownResult(const TKrUpdateOptions& options);

    TSampleServiceRunner FNewer;
    TSampleServiceRunner FLatest;
    TLoopbackHttpServer FStalled;
    TLoopbackHttpServer FCounting;
    QString FOpenedFile;
};

void TestFrameworkDialogs::PrepareSandbox() {
    QVERIFY2(FNewer.Start({QStringLiteral("--latest-version"), QStringLiteral("9.0.0.0"),
                           QStringLiteral("--modify"),
                           QStringLiteral("Pattern.title=") + kArtistAsTitle}),
             qPrintable(FNewer.ErrorText()));
    QVERIFY2(FLatest.Start(), qPrintable(FLatest.ErrorText()));
    Sandbox().WriteFile(QStringLiteral("program/const.dat"), FNewer.ConstDat());
    // The desktop's opener records what it was asked to open.
    FOpenedFile = Sandbox().Root() + QStringLiteral("opened.txt");
    const QString strOpener = Sandbox().WriteFile(
        QStringLiteral("bin/xdg-open"),
        QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(FOpenedFile));
    QFile::setPermissions(strOpener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (QFileInfo(strOpener).path() + u':' + qEnvironmentVariable("PATH")).toUtf8());
}

std::unique_ptr<TfrmKrUpdateForm> TestFrameworkDialogs::ShownResult(
    const TKrUpdateOptions& options) {
    auto form = std::make_unique<TfrmKrUpdateForm>(Main());
    QSignalSpy shown(&form->Check(), &TKrUpdateCheck::ShowResult);
    form->StartUpdate(options);
    if (!shown.wait(kWaitMs)) {
        return nullptr;
    }
    return form;
}

void TestFrameworkDialogs::startAsksNobodyWhileChecksAreOff() {
    TKrSettings* settings = GlobalSettings();
    FCounting.SetPage(QStringLiteral("/update"), "Result=0\r\n");
    const auto startWithChecks = [this, settings](bool bOn) {
        settings->SetSettingBool(QStringLiteral("Update.AutoCheck"), bOn);
        settings->SetSettingFloat(QStringLiteral("Update.LastDate"), 0);
        RebuildMain();
        QTRY_VERIFY_WITH_TIMEOUT(!Main()->Engine()->Busy(), kWaitMs);
    };
    // The window built for this test started with the box off, as it is by default.
    QVERIFY(!settings->GetSettingBool(QStringLiteral("Update.AutoCheck")));
    QTRY_VERIFY_WITH_TIMEOUT(!Main()->Engine()->Busy(), kWaitMs);
    QVERIFY(Main()->findChildren<TfrmKrUpdateForm*>().isEmpty());
    QCOMPARE(settings->GetSettingInteger(QStringLiteral("Update.Times")), 0);

    PointUpdateAt(FCounting.URL(QStringLiteral("/update")));
    startWithChecks(false);
    QVERIFY(Main()->findChildren<TfrmKrUpdateForm*>().isEmpty());
    // With the box on the same start asks at once: the silence above is the box's doing.
    startWithChecks(true);
    QTRY_COMPARE_WITH_TIMEOUT(FCounting.Requests().size(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(Main()->findChildren<TfrmKrUpdateForm*>().isEmpty(), kWaitMs);
    QCOMPARE(FCounting.Requests().size(), 1);

    // The tests below start from a first start that asks the sample service.
    PointUpdateAt(FNewer.BaseURL() + QStringLiteral("/update"));
    startWithChecks(true);
}

void TestFrameworkDialogs::automaticCheckAtStartStoresWithoutReporting() {
    // The first start of a user who wants automatic checks asks the server and keeps its
    // settings, but reports nothing, not even the newer version it announces.
    TKrSettings* settings = GlobalSettings();
    QTRY_COMPARE_WITH_TIMEOUT(settings->GetSettingString(QStringLiteral("Pattern.title")),
                              kArtistAsTitle, kWaitMs);
    QCOMPARE(settings->GetSettingInteger(QStringLiteral("Update.Times")), 1);
    QVERIFY(settings->GetSettingFloat(QStringLiteral("Update.LastDate")) > 0);
    // Its hidden dialog is gone once the check is over.
    QTRY_VERIFY_WITH_TIMEOUT(Main()->findChildren<TfrmKrUpdateForm*>().isEmpty(), kWaitMs);
}

void TestFrameworkDialogs::modifiedPatternServesTheNextSearch() {
    // No reinstall and no restart: the search in the window the check ran in cuts the service's
    // answer with the pattern the update answer sent, so the title column shows the artist.
    QTRY_COMPARE_WITH_TIMEOUT(GlobalSettings()->GetSettingString(QStringLiteral("Pattern.title")),
                              kArtistAsTitle, kWaitMs);
    TWebHtmlView* results =
        Find<TfrmCenterView>(QStringLiteral("frmCenterView"))->View(TCenterView::KResultPage);
    QVERIFY(WaitForElement(results, QStringLiteral("main.welcome")));
    auto* quick = Find<QLineEdit>(QStringLiteral("edtQuickKeyword"));
    quick->setText(QStringLiteral("paper hearts"));
    QTest::keyClick(quick, Qt::Key_Return);
    QVERIFY(WaitForElement(results, QStringLiteral("#song-0")));
    QCOMPARE(ResultTitles(results), QStringList{QStringLiteral("Lena Morrow")});
}

void TestFrameworkDialogs::updateResult_data() {
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("info");
    QTest::newRow("newer version") << true << "Halvex 9.0.0.0 is available.";
    QTest::newRow("latest") << false << "Your Halvex is the latest version already.";
}

void TestFrameworkDialogs::updateResult() {
    QFETCH(bool, newer);
    QFETCH(QString, info);
    PointUpdateAt((newer ? FNewer : FLatest).BaseURL() + QStringLiteral("/update"));
    const auto form = ShownResult(TKrUpdateCheck::ManualOptions(false));
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(form->windowTitle(), QStringLiteral("Update Halvex"));
    QVERIFY2(Child<QLabel>(form.get(), "lbInfo")->text().startsWith(info),
             qPrintable(Child<QLabel>(form.get(), "lbInfo")->text()));
    QCOMPARE(Child<QWidget>(form.get(), "pnOkCancel")->isVisible(), newer);
    QCOMPARE(Child<QPushButton>(form.get(), "btnOK")->isEnabled(), newer);
    QCOMPARE(Child<QPushButton>(form.get(), "btnCancel")->isVisible(), newer);
    QCOMPARE(Child<QWidget>(form.get(), "pnOK")->isVisible(), !newer);
    QCOMPARE(Child<QPushButton>(form.get(), "btnOK2")->isEnabled(), !newer);
    QVERIFY(!Child<QLabel>(form.get(), "lblTimer")->isVisible());
    // The banner made for the program heads the dialog.
    QVERIFY(Child<QWidget>(form.get(), "pnlLogo")->isVisible());
    QCOMPARE(form->width(), 373);
}

void TestFrameworkDialogs::updateCommandIsModal() {
    PointUpdateAt(FLatest.BaseURL() + QStringLiteral("/update"));
    QString strShown;
    WithModal([&strShown](QWidget* modal) {
        QLabel* lbInfo = Child<QLabel>(modal, "lbInfo");
        QTest::qWaitFor([lbInfo] { return lbInfo->text().startsWith(u"Your"); }, kWaitMs);
        strShown = lbInfo->text();
        QTest::mouseClick(Child<QPushButton>(modal, "btnOK2"), Qt::LeftButton);
    });
    QVERIFY(TriggerAction(QStringLiteral("actUpdate")));
    QCOMPARE(strShown, QStringLiteral("Your Halvex is the latest version already."));
    // The dialog of a manual check is gone once closed.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestFrameworkDialogs::okOpensPageAndStoresChoice() {
    PointUpdateAt(FNewer.BaseURL() + QStringLiteral("/update"));
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.AutoCheck"), true);
    const auto form = ShownResult(TKrUpdateCheck::ManualOptions(false));
    QVERIFY(form);
    QCheckBox* cbAutoCheckUpdate = Child<QCheckBox>(form.get(), "cbAutoCheckUpdate");
    QVERIFY(cbAutoCheckUpdate->isVisible() && cbAutoCheckUpdate->isChecked());
    cbAutoCheckUpdate->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(form.get(), "btnOK"), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(!GlobalSettings()->GetSettingBool(QStringLiteral("Update.AutoCheck")));
    QTRY_COMPARE_WITH_TIMEOUT(Opened(), FNewer.BaseURL() + QStringLiteral("/site/home"), kWaitMs);
}

void TestFrameworkDialogs::cancelStoresNothing() {
    PointUpdateAt(FNewer.BaseURL() + QStringLiteral("/update"));
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.AutoCheck"), true);
    QFile::remove(FOpenedFile);
    const auto form = ShownResult(TKrUpdateCheck::ManualOptions(false));
    QVERIFY(form);
    Child<QCheckBox>(form.get(), "cbAutoCheckUpdate")->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(form.get(), "btnCancel"), Qt::LeftButton);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(GlobalSettings()->GetSettingBool(QStringLiteral("Update.AutoCheck")));
    QVERIFY(!QFileInfo::exists(FOpenedFile));
}

void TestFrameworkDialogs::escapeWhileConnectingStopsTheCheck() {
    FStalled.SetFault(QStringLiteral("/update"), "magicword=HalvexSample\r\nResult=1\r\n",
                      TLoopbackHttpServer::EFault::KStall);
    PointUpdateAt(FStalled.URL(QStringLiteral("/update")));
    TfrmKrUpdateForm form(Main());
    QSignalSpy shown(&form.Check(), &TKrUpdateCheck::ShowResult);
    form.StartUpdate(TKrUpdateCheck::ManualOptions(false));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(Child<QLabel>(&form, "lbInfo")->text(),
             QStringLiteral("Connecting to the update server..."));
    QVERIFY(!Child<QPushButton>(&form, "btnOK2")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!FStalled.Requests().isEmpty(), kWaitMs);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.Check().Updating());
    FStalled.ReleaseStalls();
    QVERIFY(!shown.wait(500));
}

void TestFrameworkDialogs::countdownClosesTheResult() {
    PointUpdateAt(FNewer.BaseURL() + QStringLiteral("/update"));
    GlobalSettings()->SetSettingInteger(QStringLiteral("Update.DelaySeconds"), 2);
    // A hidden automatic check that reports shows itself for the newer version.
    const auto form = ShownResult({.DoUpdate = true, .AutoClose = true});
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QLabel* lblTimer = Child<QLabel>(form.get(), "lblTimer");
    QVERIFY(lblTimer->isVisible());
    QCOMPARE(lblTimer->text(), QStringLiteral("This window will close in 5 sec(s)..."));
    QTRY_COMPARE_WITH_TIMEOUT(lblTimer->text(),
                              QStringLiteral("This window will close in 4 sec(s)..."), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), kWaitMs);
}

void TestFrameworkDialogs::noAutoCheckHidesTheChoice() {
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.NoAutoCheck"), true);
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.AutoCheck"), true);
    PointUpdateAt(FLatest.BaseURL() + QStringLiteral("/update"));
    const auto form = ShownResult(TKrUpdateCheck::ManualOptions(false));
    QVERIFY(form);
    QVERIFY(!Child<QCheckBox>(form.get(), "cbAutoCheckUpdate")->isVisible());
    Child<QCheckBox>(form.get(), "cbAutoCheckUpdate")->setChecked(false);
    QTest::mouseClick(Child<QPushButton>(form.get(), "btnOK2"), Qt::LeftButton);
    QVERIFY(GlobalSettings()->GetSettingBool(QStringLiteral("Update.AutoCheck")));
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.NoAutoCheck"), false);
}

void TestFrameworkDialogs::aboutBox() {
    QString strInfo;
    QStringList visibleLinks;
    int iHeight = 0;
    WithModal([&](QWidget* modal) {
        strInfo = Child<QLabel>(modal, "lbInfo")->text();
        for (const char* strLink : {"btnEULA", "btnPrivaryPolicy", "lblSupport"}) {
            auto* link = Child<QPushButton>(modal, strLink);
            if (link->isVisible()) {
                visibleLinks.append(link->text());
            }
        }
        iHeight = modal->height();
        QTest::mouseClick(Child<QPushButton>(modal, "lblSupport"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(modal, "btnOK"), Qt::LeftButton);
    });
    QVERIFY(TriggerAction(QStringLiteral("actAbout")));
    QCOMPARE(strInfo, QStringLiteral("Halvex\nVersion 0.1.0.0\nCopyright (C) 2026 The Halvex "
                                     "developers"));
    QCOMPARE(visibleLinks,
             (QStringList{"End User License Agreement", "Privacy Policy", "Support"}));
    // The 80-pixel banner in place of the 65-pixel logo panel.
    QCOMPARE(iHeight, 293 + 15);
    QTRY_VERIFY_WITH_TIMEOUT(
        Opened().startsWith(QStringLiteral("https://halvex.example.org/support?ACTION=support&")),
        kWaitMs);
    // Kept for the next opening.
    QCOMPARE(Main()->findChildren<TfrmKrAboutForm*>().size(), 1);
}

void TestFrameworkDialogs::aboutWithoutLinks() {
    GlobalSettings()->SetSettingBool(QStringLiteral("about.showlink"), false);
    TfrmKrAboutForm about(Main());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(!Child<QPushButton>(&about, "btnEULA")->isVisible());
    QVERIFY(!Child<QPushButton>(&about, "btnPrivaryPolicy")->isVisible());
    QVERIFY(Child<QPushButton>(&about, "lblSupport")->isVisible());
    // Enter answers OK even on a link, which opens nothing then; Escape closes the box too.
    const QString strOpened = Opened();
    QTest::keyClick(Child<QPushButton>(&about, "lblSupport"), Qt::Key_Return);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
    QCOMPARE(Opened(), strOpened);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
    GlobalSettings()->SetSettingBool(QStringLiteral("about.showlink"), true);
}

// With no opener to hand the page to, the click says so instead of doing nothing.
void TestFrameworkDialogs::linkThatCannotOpenSaysSo() {
    TfrmKrAboutForm about(Main());
    const QString strEula = Child<QPushButton>(&about, "btnEULA")->toolTip();
    QVERIFY2(strEula.startsWith(QStringLiteral("https://halvex.example.org/")),
             qPrintable(strEula));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(Sandbox().Root() + QStringLiteral("nothing")));
    TKrMessageDlg::ClearLastText();
    TKrMessageDlg::SetNextAnswer(KrDlg::KResultOk);
    QTest::mouseClick(Child<QPushButton>(&about, "btnEULA"), Qt::LeftButton);
    qputenv("PATH", path);
    QCOMPARE(TKrMessageDlg::LastText(),
             QStringLiteral("The page could not be opened. Its address is ") + strEula);
}

void TestFrameworkDialogs::splashPicture_data() {
    QTest::addColumn<bool>("oem");
    QTest::newRow("the program's own") << false;
    QTest::newRow("a vendor's picture comes first") << true;
}

void TestFrameworkDialogs::splashPicture() {
    QFETCH(bool, oem);
    const QString strOem = ProgramFolder() + QStringLiteral("oem.splash.png");
    QFile::remove(strOem);
    if (oem) {
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QVERIFY(picture.save(strOem));
    }
    QCOMPARE(TfrmKrSplashForm::PictureFile(),
             oem ? strOem : ProgramFolder() + QStringLiteral("res/images/splash.png"));
    TfrmKrSplashForm splash;
    QCOMPARE(splash.size(), oem ? QSize(40, 30) : QSize(440, 280));
    // Transparent where the picture is: its corners let the desktop through.
    QVERIFY(splash.Picture().hasAlphaChannel());
    QCOMPARE(qAlpha(splash.Picture().toImage().pixel(0, 0)), 0);
    QFile::remove(strOem);
}

void TestFrameworkDialogs::splashClosesWhenStartedHidden() {
    const auto splash = TfrmKrSplashForm::ShowAtStart();
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    // A main window started hidden never takes the focus; the end of the start closes it.
    QWidget hiddenMain;
    splash->StartEnded(&hiddenMain);
    QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), kWaitMs);
}

void TestFrameworkDialogs::splashClosesWhenMainWindowTakesFocus() {
    const auto splash = TfrmKrSplashForm::ShowAtStart();  // App.Splash is on
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(splash->geometry().center().x(), screen.center().x());
    Main()->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), kWaitMs);

    // Without a picture it closes at once.
    const QString strPicture = ProgramFolder() + QStringLiteral("res/images/splash.png");
    QVERIFY(QFile::rename(strPicture, strPicture + QStringLiteral(".away")));
    const auto bare = TfrmKrSplashForm::ShowAtStart();
    QTRY_VERIFY(!bare->isVisible());
    QVERIFY(QFile::rename(strPicture + QStringLiteral(".away"), strPicture));
}

void TestFrameworkDialogs::optionsLoad() {
    TKrSettings* settings = GlobalSettings();
    settings->SetSettingBool(QStringLiteral("Settings.AutoRun"), true);
    settings->SetSettingBool(QStringLiteral("Update.AutoCheck"), false);
    settings->SetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask"), true);
    settings->SetMessageShowAgainResult(24, 2);
    Main()->Downloader()->SetMaxTasks(3);
    TfrmSettings options(*Main()->Downloader(), Main());
    options.show();
    QVERIFY(QTest::qWaitForWindowExposed(&options));
    QCOMPARE(options.windowTitle(), QStringLiteral("Options"));
    // Taller than the original 307: the Service page holds the stream resolver too.
    QCOMPARE(options.size(), QSize(425, 450));
    QVERIFY(Child<QCheckBox>(&options, "cbAutoRun")->isChecked());
    QVERIFY(!Child<QCheckBox>(&options, "cbAutoUpdate")->isChecked());
    QVERIFY(Child<QCheckBox>(&options, "cbShowAddTask")->isChecked());
    QVERIFY(!Child<QCheckBox>(&options, "cbRestart")->isChecked());
    QCOMPARE(Child<QSpinBox>(&options, "edtMaxTasks")->value(), 3);
    QCOMPARE(Child<QPushButton>(&options, "btnClearShowAgainFlag")->text(),
             QStringLiteral("Show all hidden messages again"));
}

void TestFrameworkDialogs::optionsOkAndAutostartEntry() {
    const QString strEntry = Sandbox().Root() + QStringLiteral("config/autostart/Halvex.desktop");
    for (const bool on : {true, false}) {
        WithModal([on](QWidget* modal) {
            Child<QCheckBox>(modal, "cbAutoRun")->setChecked(on);
            Child<QCheckBox>(modal, "cbAutoUpdate")->setChecked(on);
            Child<QCheckBox>(modal, "cbRestart")->setChecked(on);
            Child<QCheckBox>(modal, "cbShowAddTask")->setChecked(on);
            Child<QSpinBox>(modal, "edtMaxTasks")->setValue(on ? 4 : 2);
            QTest::mouseClick(Child<QPushButton>(modal, "btnOk"), Qt::LeftButton);
        });
        QVERIFY(TriggerAction(QStringLiteral("actOption")));
        TKrSettings* settings = GlobalSettings();
        QCOMPARE(settings->GetSettingBool(QStringLiteral("Settings.AutoRun")), on);
        QCOMPARE(QFileInfo::exists(strEntry), on);
        QCOMPARE(settings->GetSettingBool(QStringLiteral("Update.AutoCheck")), on);
        QCOMPARE(settings->GetMessageShowAgainResult(24), on ? 1 : 2);
        QCOMPARE(settings->GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")), on);
        QCOMPARE(Main()->Downloader()->MaxTasks(), on ? 4 : 2);
        QCOMPARE(settings->GetSettingInteger(QStringLiteral("Settings.MaxTasks")), on ? 4 : 2);
        // The floating list window carries the same three choices and shows them anew.
        QWidget* list = Main()->DownloadListWindow();
        QCOMPARE(Child<QSpinBox>(list, "edtMaxTasks")->value(), on ? 4 : 2);
        QCOMPARE(Child<QCheckBox>(list, "cbRestart")->isChecked(), on);
        QCOMPARE(Child<QCheckBox>(list, "cbShowAddTask")->isChecked(), on);
    }
}

// The Service page: Test runs one search with the service being chosen and stores nothing; OK
// stores the choice as "halvex-cli service use" does, and refuses an address that is none.
void TestFrameworkDialogs::optionsServicePage() {
    TLoopbackHttpServer instance;
    instance.SetPage(
        QStringLiteral("/api/v1/search?type=video&q=music&page=1"),
        ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/tests/data/search/invidious/search.json")), 200,
        "application/json");
    // An address where nothing answers any more.
    QString strClosed;
    {
        TLoopbackHttpServer closed;
        strClosed = closed.BaseURL();
    }
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);
    const QString strSearch = GlobalSettings()->GetSettingString(QStringLiteral("SearchKeyURL"));

    auto options = std::make_unique<TfrmSettings>(*Main()->Downloader(), Main());
    options->show();
    QVERIFY(QTest::qWaitForWindowExposed(options.get()));
    auto* rbSample = Child<QRadioButton>(options.get(), "rbSample");
    auto* rbInvidious = Child<QRadioButton>(options.get(), "rbInvidious");
    auto* edtInstance = Child<QLineEdit>(options.get(), "edtInstance");
    auto* btnTest = Child<QPushButton>(options.get(), "btnTest");
    auto* lblTestResult = Child<QLabel>(options.get(), "lblTestResult");
    QCOMPARE(rbInvidious->text(), QStringLiteral("An Invidious instance"));
    QVERIFY(rbSample->isChecked());
    QVERIFY(!edtInstance->isEnabled());
    rbInvidious->click();
    QVERIFY(edtInstance->isEnabled());

    const struct {
        QString Address;
        QString Told;
    } KTries[] = {
        {QStringLiteral("inv.example"),
         QStringLiteral("This is not the address of an instance. It starts with https:// or "
                        "http://.")},
        {strClosed,
         QStringLiteral("The service could not be reached, or it answered with an error.")},
        {instance.BaseURL() + u'/', QStringLiteral("Works: 4 songs found.")},
    };
    for (const auto& attempt : KTries) {
        edtInstance->setText(attempt.Address);
        QTest::mouseClick(btnTest, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lblTestResult->text(), attempt.Told, kWaitMs);
        QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);
    }
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("SearchKeyURL")), strSearch);

    // OK on an address that just failed its Test asks first; No keeps the dialog and the service.
    edtInstance->setText(strClosed);
    QTest::mouseClick(btnTest, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lblTestResult->text().startsWith(QStringLiteral("The service could")),
                             kWaitMs);
    TKrMessageDlg::ClearLastText();
    TKrMessageDlg::SetNextAnswer(KrDlg::KResultNo);
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(TKrMessageDlg::LastText(),
             QStringLiteral("This service did not pass its test. Use it anyway?"));
    QVERIFY(options->isVisible());
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);

    // OK with an address that is none keeps the dialog open and the service as it was.
    edtInstance->setText(QStringLiteral("inv.example"));
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QVERIFY(options->isVisible());
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);

    edtInstance->setText(instance.BaseURL() + u'/');
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QVERIFY(!options->isVisible());
    QCOMPARE(TServiceProfile::InUse(), QStringLiteral("invidious"));
    QCOMPARE(TServiceProfile::InstanceInUse(), instance.BaseURL());
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("SearchKeyURL")),
             instance.URL(QStringLiteral("/api/v1/search?type=video&q=")));

    // The dialog shows the choice in use; the sample catalogue again takes the instance's keys out.
    options = std::make_unique<TfrmSettings>(*Main()->Downloader(), Main());
    options->show();
    QVERIFY(Child<QRadioButton>(options.get(), "rbInvidious")->isChecked());
    QCOMPARE(Child<QLineEdit>(options.get(), "edtInstance")->text(), instance.BaseURL());
    Child<QRadioButton>(options.get(), "rbSample")->click();
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("SearchKeyURL")), strSearch);

    // The way back finds the instance's address where it was: the sample catalogue in use does
    // not make the dialog forget it.
    options = std::make_unique<TfrmSettings>(*Main()->Downloader(), Main());
    options->show();
    QVERIFY(Child<QRadioButton>(options.get(), "rbSample")->isChecked());
    QCOMPARE(Child<QLineEdit>(options.get(), "edtInstance")->text(), instance.BaseURL());
    Child<QRadioButton>(options.get(), "rbInvidious")->click();
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(TServiceProfile::InUse(), QStringLiteral("invidious"));
    QCOMPARE(TServiceProfile::InstanceInUse(), instance.BaseURL());
    QVERIFY(TServiceProfile::UseSample());
}

// The Service page names the yt-dlp that resolves streams and its version, warns when it is old
// and takes another program, stored with OK; "Newest found" goes back to looking for it.
void TestFrameworkDialogs::optionsServicePageShowsTheResolver() {
    const auto standIn = [this](const QString& strPath, const QByteArray& version) {
        const QString strFile = Sandbox().WriteFile(
            strPath, QStringLiteral("#!/bin/sh\necho '%1'\n").arg(QString::fromLatin1(version)));
        QFile::setPermissions(strFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return strFile;
    };
    // On the search path that PrepareSandbox set; no ~/.local/bin of the real user's.
    const QString strOld = standIn(QStringLiteral("bin/yt-dlp"), "2023.03.04");
    const QString strOwn = standIn(QStringLiteral("own/resolver"), "2099.01.01");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", (Sandbox().Root() + QStringLiteral("home")).toUtf8());
    const auto open = [this] {
        auto options = std::make_unique<TfrmSettings>(*Main()->Downloader(), Main());
        options->show();
        return options;
    };
    // The version is asked in the background.
    const auto shown = [](QWidget* options) {
        auto* box = options->findChild<TResolverBox*>();
        return box != nullptr && box->Shown();
    };

    auto options = open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(options.get()), kWaitMs);
    auto* lblResolver = Child<QLabel>(options.get(), "lblResolver");
    auto* lblWarning = Child<QLabel>(options.get(), "lblResolverWarning");
    QCOMPARE(lblResolver->text(),
             QStringLiteral("Stream resolver: %1, version 2023.03.04").arg(strOld));
    QVERIFY(!lblWarning->isHidden());
    QVERIFY2(lblWarning->text().contains(QStringLiteral("pipx install yt-dlp")),
             qPrintable(lblWarning->text()));
    QVERIFY(!Child<QPushButton>(options.get(), "btnResolverAuto")->isEnabled());

    KrFileDialog::SetNextFileName(strOwn);
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnResolverChoose"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lblResolver->text(),
                              QStringLiteral("Stream resolver: %1, version 2099.01.01").arg(strOwn),
                              kWaitMs);
    QVERIFY(lblWarning->isHidden());
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("ExternalResolver")), QString());
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("ExternalResolver")), strOwn);

    options = open();
    QTRY_VERIFY_WITH_TIMEOUT(shown(options.get()), kWaitMs);
    QCOMPARE(Child<QLabel>(options.get(), "lblResolver")->text(),
             QStringLiteral("Stream resolver: %1, version 2099.01.01").arg(strOwn));
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnResolverAuto"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(options.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("ExternalResolver")), QString());
    qputenv("HOME", home);
}

// A first start asks where to look for music; each answer is stored as the Service page stores
// it, a wrong address keeps the question open, and "Ask me next time" stores nothing.
void TestFrameworkDialogs::firstStartQuestion() {
    TLoopbackHttpServer instance;
    instance.SetPage(
        QStringLiteral("/api/v1/search?type=video&q=music&page=1"),
        ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/tests/data/search/invidious/search.json")), 200,
        "application/json");
    QVERIFY(TServiceProfile::UseSample());
    QVERIFY(GlobalSettings()->ChangeSettings({QStringLiteral("Service.Chosen")}));
    QVERIFY(!TServiceProfile::Chosen());

    auto question = std::make_unique<TfrmFirstStart>(Main());
    question->show();
    QVERIFY(QTest::qWaitForWindowExposed(question.get()));
    auto* rbInvidious = Child<QRadioButton>(question.get(), "rbInvidious");
    auto* edtInstance = Child<QLineEdit>(question.get(), "edtInstance");
    auto* lblTestResult = Child<QLabel>(question.get(), "lblTestResult");
    QCOMPARE(Child<QLabel>(question.get(), "lblQuestion")->text(),
             QStringLiteral("Where should Halvex look for music?"));
    QVERIFY(Child<QRadioButton>(question.get(), "rbSample")->isChecked());
    QVERIFY(!edtInstance->isEnabled());
    QVERIFY(!Child<QLabel>(question.get(), "lblSampleNote")->text().isEmpty());

    rbInvidious->click();
    QVERIFY(edtInstance->isEnabled());
    edtInstance->setText(instance.BaseURL());
    QTest::mouseClick(Child<QPushButton>(question.get(), "btnTest"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lblTestResult->text(), QStringLiteral("Works: 4 songs found."),
                              kWaitMs);
    QVERIFY(!TServiceProfile::Chosen());

    edtInstance->setText(QStringLiteral("inv.example"));
    QTest::mouseClick(Child<QPushButton>(question.get(), "btnOk"), Qt::LeftButton);
    QVERIFY(question->isVisible());
    QVERIFY(!TServiceProfile::Chosen());

    edtInstance->setText(instance.BaseURL() + u'/');
    QTest::mouseClick(Child<QPushButton>(question.get(), "btnOk"), Qt::LeftButton);
    QCOMPARE(question->result(), int(QDialog::Accepted));
    QVERIFY(TServiceProfile::Chosen());
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KInvidious);
    QCOMPARE(TServiceProfile::InstanceInUse(), instance.BaseURL());

    // The sample catalogue is an answer too; closing the question is none.
    QVERIFY(TServiceProfile::UseSample());
    QVERIFY(GlobalSettings()->ChangeSettings({QStringLiteral("Service.Chosen")}));
    question = std::make_unique<TfrmFirstStart>(Main());
    question->show();
    QTest::mouseClick(Child<QPushButton>(question.get(), "btnCancel"), Qt::LeftButton);
    QVERIFY(!TServiceProfile::Chosen());
    question = std::make_unique<TfrmFirstStart>(Main());
    question->show();
    QTest::mouseClick(Child<QPushButton>(question.get(), "btnOk"), Qt::LeftButton);
    QVERIFY(TServiceProfile::Chosen());
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);
}

void TestFrameworkDialogs::optionsCancelAndClearShowAgainFlag() {
    TKrSettings* settings = GlobalSettings();
    settings->SetMessageShowAgainResult(24, 2);
    settings->SetMessageShowAgainFlag(19, false);
    settings->SetSettingBool(QStringLiteral("Settings.AutoRun"), false);
    // Changed behind the list window's back: its box shows the old limit until re-synchronised.
    Main()->Downloader()->SetMaxTasks(5);
    auto* listMaxTasks = Child<QSpinBox>(Main()->DownloadListWindow(), "edtMaxTasks");
    QVERIFY(listMaxTasks->value() != 5);
    WithModal([](QWidget* modal) {
        Child<QCheckBox>(modal, "cbAutoRun")->setChecked(true);
        Child<QSpinBox>(modal, "edtMaxTasks")->setValue(9);
        QTest::mouseClick(Child<QPushButton>(modal, "btnClearShowAgainFlag"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(modal, "btnCancel"), Qt::LeftButton);
    });
    QVERIFY(TriggerAction(QStringLiteral("actOption")));
    // The flags are forgotten at once, whatever the dialog's answer; nothing else changed.
    QVERIFY(settings->GetMessageShowAgainFlag(19));
    QCOMPARE(settings->GetMessageShowAgainResult(24), 1);
    QVERIFY(!settings->GetSettingBool(QStringLiteral("Settings.AutoRun")));
    QCOMPARE(Main()->Downloader()->MaxTasks(), 5);
    // The list window follows the engine and the forgotten restart answer all the same.
    QCOMPARE(listMaxTasks->value(), 5);
    QVERIFY(Child<QCheckBox>(Main()->DownloadListWindow(), "cbRestart")->isChecked());
}

// A file-size limit fails the writes of the settings file as a full disk would: the user is told
// once, with the file and the reason, and the file keeps what it held.
void TestFrameworkDialogs::failedSettingsWriteIsShownOnce() {
    TKrSettings* settings = GlobalSettings();
    const QString settingFile = settings->UserDataPath() + QStringLiteral("setting.dat");
    const QByteArray before = ReadAll(settingFile);
    TKrMessageDlg::ClearLastText();
    TKrMessageDlg::SetNextAnswer(KrDlg::KResultOk);
    {
        const TFileSizeLimit limit(4096);
        settings->SetSettingstring(QStringLiteral("Notes"), QString(64 * 1024, u'n'));
        settings->SetSettingstring(QStringLiteral("Notes2"), QString(64 * 1024, u'n'));
    }
    QCOMPARE(ReadAll(settingFile), before);
    QTRY_VERIFY_WITH_TIMEOUT(TKrMessageDlg::LastText().contains(QStringLiteral("setting.dat")),
                             kWaitMs);
    QVERIFY2(
        TKrMessageDlg::LastText().startsWith(QStringLiteral("The settings could not be saved")),
        qPrintable(TKrMessageDlg::LastText()));
    TKrMessageDlg::ClearLastText();
    QVERIFY(settings->ChangeSettings({QStringLiteral("Notes"), QStringLiteral("Notes2")}));
    QCoreApplication::processEvents();
    QVERIFY(TKrMessageDlg::LastText().isEmpty());  // one report for both writes
}

HALVEX_GUI_TEST_MAIN(TestFrameworkDialogs)
#include "tst_FrameworkDialogs.moc"
