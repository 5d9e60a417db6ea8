/*
 * Exercises skin switching in the running main window: the skin menu, the stored setting, the own
 * or system window frame, the application style sheet, the web pages' colours, the skinned caption
 * buttons and the message dialog. ChooseSkin picks a skin through the menu as a user would and
 * falls back to the engine for names the menu lacks. The checks then find widgets by object name.
 * Rows of one data-driven test run in order against the same window, so each row starts from the
 * skin the previous row left. Dialog tests register an OnNextModal action before the call that
 * opens and blocks on the dialog.
 */
#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <functional>

#include "GuiTestBase.h"
#include "WebTestUtils.h"
#include "framework/KrSettings.h"
#include "framework/LangKeys.h"
#include "search/CenterView.h"
#include "ui/KrMessageDlg.h"
#include "ui/KrSkinFrame.h"
#include "ui/KrSkinManager.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmPlayerFrame.h"

namespace {

// Bounds each retry loop that waits for a web page to report a value.
const int kPageWaitMs = 30000;

// Acts on the next modal dialog from inside its own loop, as a user would.
void OnNextModal(std::function<void(QDialog*)> act) {
    // The dialog's exec loop blocks the caller, so the action has to run from a timer that fires
    // inside that loop. The timer has no parent and deletes itself once it has found a dialog; if
    // no modal dialog ever appears, it keeps polling.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        // Before the dialog shows, activeModalWidget is null. A modal widget that is not a QDialog
        // also gives null from qobject_cast, so polling continues.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, so an action that processes events cannot fire the
            // timer again for the same dialog.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(20);
}

// Names come in findChildren order, and the message box test compares that order, so it follows
// the order the dialog creates its buttons in.
QStringList ButtonNames(QDialog* dialog) {
    QStringList names;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        names.append(button->objectName());
    }
    return names;
}

}  // namespace

class TestSkins : public TGuiTestBase {
    Q_OBJECT

    void ChooseSkin(const QString& strName) {
        QMenu* skins = Find<QMenu>("mniSkins");
        for (QAction* item : skins->actions()) {
            if (item->data().toString() == strName) {
                item->trigger();
                return;
            }
        }
        // This path serves a name such as "Removed", whose skin file does not exist.
        Main()->Engine()->SetSkin(strName);  // a name the menu does not offer
    }

private slots:
    void skinMenuListsTheSkinFolder() {
        QMenu* skins = Find<QMenu>("mniSkins");
        QStringList names;
        for (QAction* item : skins->actions()) {
            names.append(item->data().toString());
        }
        // The menu's entries come from the skin folder's files, in this order.
        QCOMPARE(names, (QStringList{"Default", "Daylight", "Midnight"}));
        // The plain look in the user's words.
        QCOMPARE(skins->actions().first()->text(), QStringLiteral("&Default"));
        QVERIFY(skins->menuAction()->isVisible());
        QVERIFY(Main()->SystemMenu()->actions().contains(skins->menuAction()));
        // Before any switch, the plain skin is the checked one.
        QVERIFY(skins->actions().first()->isChecked());
    }

    void switchingSkins_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ownFrame");
        QTest::addColumn<bool>("styled");
        QTest::newRow("own frame") << "Midnight"
                                   << "Midnight" << true << true;
        QTest::newRow("system frame") << "Daylight"
                                      << "Daylight" << false << true;
        QTest::newRow("back to own frame") << "Midnight"
                                           << "Midnight" << true << true;
        // A skin whose file is gone falls back to Default: the setting stores Default, and there
        // is no frame and no style sheet.
        QTest::newRow("missing file") << "Removed"
                                      << "Default" << false << false;
        QTest::newRow("plain") << "Default"
                               << "Default" << false << false;
    }
    void switchingSkins() {
        QFETCH(QString, skin);
        QFETCH(QString, stored);
        QFETCH(bool, ownFrame);
        QFETCH(bool, styled);
        ChooseSkin(skin);
        // The stored name can differ from the chosen one, as the missing-file row shows.
        QCOMPARE(GlobalSettings()->GetSettingString("Skin"), stored);
        QCOMPARE(Main()->Skins()->FrameOf(Main()) != nullptr, ownFrame);
        QCOMPARE(Main()->windowFlags().testFlag(Qt::FramelessWindowHint), ownFrame);
        // A styled skin means a non-empty application style sheet, and a plain one means an empty
        // sheet.
        QCOMPARE(qApp->styleSheet().isEmpty(), !styled);
        QCOMPARE(FindObject<QWidget>("pnlSkinCaption") != nullptr, ownFrame);
        QVERIFY(Main()->isVisible());
        for (QAction* item : Find<QMenu>("mniSkins")->actions()) {
            QCOMPARE(item->isChecked(), item->data().toString() == stored);
        }
        if (ownFrame) {
            QCOMPARE(Find<QLabel>("lblSkinCaption")->text(), Main()->windowTitle());
            // Under the own frame, the client panel starts one pixel below the caption's height.
            // With the system frame it starts at the top.
            QCOMPARE(Find<QWidget>("pnlClient")->geometry().top(),
                     TKrSkinFrame::KCaptionHeight + 1);
        } else {
            QCOMPARE(Find<QWidget>("pnlClient")->geometry().top(), 0);
        }
    }

    // The pages and the player take the skin's colours, the open ones at once: no white page
    // under a dark frame.
    void pagesTakeTheSkinsColours_data() {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QColor>("paper");  // the pages' background
        QTest::addColumn<QColor>("shade");  // the player's
        // The colours are given as hex values and compared as CSS strings: css turns
        // QColor(0x1d2026) into "rgb(29, 32, 38)", the form getComputedStyle reports.
        QTest::newRow("dark") << "Midnight" << QColor(0x1d2026) << QColor(0x22262d);
        QTest::newRow("light") << "Daylight" << QColor(0xffffff) << QColor(0xf5f6f9);
        QTest::newRow("dark again") << "Midnight" << QColor(0x1d2026) << QColor(0x22262d);
    }
    void pagesTakeTheSkinsColours() {
        QFETCH(QString, skin);
        QFETCH(QColor, paper);
        QFETCH(QColor, shade);
        QWebEnginePage* welcome =
            Find<TfrmCenterView>("frmCenterView")->View(TCenterView::KResultPage)->page();
        QWebEnginePage* player = Find<TfrmPlayerFrame>("frmPlayerFrame")->MovieHost()->page();
        // Gives an empty string while the document has no body, so the retry loops keep trying
        // instead of failing.
        const auto background = [](QWebEnginePage* page) {
            return EvalInDocument(page, QStringLiteral("document.body ? getComputedStyle("
                                                       "document.body).backgroundColor : ''"))
                .toString();
        };
        const auto css = [](const QColor& colour) {
            return QStringLiteral("rgb(%1, %2, %3)")
                .arg(colour.red())
                .arg(colour.green())
                .arg(colour.blue());
        };
        // The wait for the welcome page comes first, so the colour read afterwards belongs to a
        // styled, loaded page and not to an empty one.
        QTRY_VERIFY_WITH_TIMEOUT(
            EvalInDocument(welcome, QStringLiteral("!!document.querySelector('main.welcome')"))
                .toBool(),
            kPageWaitMs);
        ChooseSkin(skin);
        QTRY_COMPARE_WITH_TIMEOUT(background(welcome), css(paper), kPageWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(background(player), css(shade), kPageWaitMs);
        // Before a page paints, the view shows the same paper, not a white flash.
        QCOMPARE(welcome->backgroundColor(), paper);
    }

    // A skin is a file anyone may edit: only custom property names with plain colour values
    // reach the pages.
    void pageColoursOfASkinFile_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("colours");  // name=value
        // @page lines are found even inside a comment block. Values are kept verbatim, commas and
        // spaces included.
        QTest::newRow("colours")
            << "/*\n@page --paper: #1d2026;\n@page --line: rgba(0, 0, 0, .5);\n*/"
            << QStringList{"--paper=#1d2026", "--line=rgba(0, 0, 0, .5)"};
        QTest::newRow("no colours") << "QWidget { color: red; }" << QStringList{};
        // A value that would break out of its declaration is dropped as a whole, not cut short.
        QTest::newRow("a declaration closed early")
            << "@page --paper: red; } body { background: red;" << QStringList{};
        QTest::newRow("a picture from elsewhere")
            << "@page --paper: url(http://127.0.0.1/x);" << QStringList{};
        QTest::newRow("not a custom property") << "@page background: red;" << QStringList{};
        QTest::newRow("quotes") << "@page --paper: \"red\";" << QStringList{};
    }
    void pageColoursOfASkinFile() {
        QFETCH(QString, sheet);
        QFETCH(QStringList, colours);
        QStringList parsed;
        // Each parsed pair is joined as name=value, so the comparison checks both the values and
        // their order.
        for (const auto& [strName, strValue] : TKrSkinManager::ParsePageColours(sheet)) {
            parsed.append(strName + u'=' + strValue);
        }
        QCOMPARE(parsed, colours);
    }

    // The skinned frame's buttons: close goes out of sight but stays in reach, roll-up is
    // always-on-top with the menus' check marks.
    void captionButtons() {
        // Only an own-frame skin has the caption buttons; the test ends on Default so that later
        // tests find the plain window.
        ChooseSkin("Midnight");
        auto* rollUp = Find<QToolButton>("btnSkinRollUp");
        QVERIFY(rollUp->isVisible());
        QTest::mouseClick(rollUp, Qt::LeftButton);
        QVERIFY(Main()->AlwaysOnTop());
        QVERIFY(Main()->Action("actAlwaysOnTop")->isChecked());
        // The button is looked up again by name, and the check is retried until the button's
        // checked state follows the window's setting.
        QTRY_VERIFY(Find<QToolButton>("btnSkinRollUp")->isChecked());
        QTest::mouseClick(Find<QToolButton>("btnSkinRollUp"), Qt::LeftButton);
        QVERIFY(!Main()->AlwaysOnTop());

        QTest::mouseClick(Find<QToolButton>("btnSkinClose"), Qt::LeftButton);
        // Closing may either minimise or hide the window, depending on whether a tray exists; the
        // test accepts both.
        QTRY_VERIFY(Main()->isMinimized() || !Main()->isVisible());
        QVERIFY(TriggerAction("actOpen"));
        QTRY_VERIFY(Main()->isVisible() && !Main()->isMinimized());
        ChooseSkin("Default");
    }

    void messageBoxButtonsAndTexts() {
        ChooseSkin("Midnight");
        QStringList names;
        QString strText;
        bool bFramed = false;
        // The action is registered before ShowMessageEx, which does not return until the dialog
        // closes.
        OnNextModal([&](QDialog* dialog) {
            names = ButtonNames(dialog);
            strText = dialog->findChild<QLabel*>("lblMessage")->text();
            bFramed = dialog->findChild<QWidget*>("pnlSkinCaption") != nullptr;
            QVERIFY(!dialog->findChild<QCheckBox*>("cbShowAgain")->isVisible());
            // Escape closes the dialog with the Cancel result checked below.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // With 0 as the third argument, the show-again box stays hidden, as the check inside the
        // dialog expects. The markup argument ends up in the label as literal text.
        const int answer = Main()->Engine()->ShowMessageEx(
            LangKeys::MsgPatternError, {"<b>x</b>"}, 0, KrDlg::KConfirmation,
            KrDlg::KYes | KrDlg::KNo | KrDlg::KCancel);
        QCOMPARE(answer, int(KrDlg::KResultCancel));
        QCOMPARE(names, (QStringList{"btnYes", "btnNo", "btnCancel"}));
        QVERIFY(strText.endsWith("(<b>x</b>)."));
        QVERIFY(bFramed);
        ChooseSkin("Default");
    }

    // Ticking the box through the real dialog: the answer is remembered and the box is not
    // shown again until the flags are cleared.
    void messageBoxShowAgain() {
        // German checks that the box and the buttons carry translated texts; the test switches
        // back to English at its end.
        Main()->Engine()->SetLanguage("German");
        QString strCancelText;
        OnNextModal([&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>("cbShowAgain");
            QVERIFY(box->isVisible());
            QCOMPARE(box->text(), QStringLiteral("Diese Meldung nicht mehr anzeigen"));
            QTest::mouseClick(box, Qt::LeftButton);
            auto* cancel = dialog->findChild<QPushButton*>("btnCancel");
            strCancelText = cancel->text();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        TKrEngine* engine = Main()->Engine();
        const auto ask = [engine] {
            // 19 ties this dialog to show-again flag 19, which the checks below read.
            return engine->ShowMessageEx(LangKeys::MsgTerminateDown, {}, 19, KrDlg::KConfirmation,
                                         KrDlg::KOk | KrDlg::KCancel);
        };
        QCOMPARE(ask(), int(KrDlg::KResultCancel));
        QCOMPARE(strCancelText, QStringLiteral("Abbrechen"));
        // Ticking the box cleared flag 19 and remembered Cancel as the answer.
        QVERIFY(!GlobalSettings()->GetMessageShowAgainFlag(19));

        TKrMessageDlg::ClearLastText();
        QCOMPARE(ask(), int(KrDlg::KResultCancel));
        // The remembered answer comes back without building a dialog, so no text was recorded.
        QVERIFY(TKrMessageDlg::LastText().isEmpty());  // the dialog was not asked

        // Once the flags are cleared, the dialog shows again and a fresh answer, OK, is returned.
        GlobalSettings()->ClearShowAgainFlag();
        OnNextModal([](QDialog* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        });
        QCOMPARE(ask(), int(KrDlg::KResultOk));
        Main()->Engine()->SetLanguage("English");
    }
};

HALVEX_GUI_TEST_MAIN(TestSkins)
#include "tst_Skins.moc"
