#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "GuiTestBase.h"
#include "framework/KrSettings.h"
#include "framework/LangKeys.h"
#include "ui/KrMessageDlg.h"
#include "ui/KrSkinFrame.h"
#include "ui/KrSkinManager.h"

namespace {

// Acts on the next modal dialog from inside its own loop, as a user would.
void OnNextModal(std::function<void(QDialog*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start(20);
}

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
            if (item->text() == strName) {
                item->trigger();
                return;
            }
        }
        Main()->Engine()->SetSkin(strName);  // a name the menu does not offer
    }

private slots:
    void skinMenuListsTheSkinFolder() {
        QMenu* skins = Find<QMenu>("mniSkins");
        QStringList names;
        for (QAction* item : skins->actions()) {
            names.append(item->text());
        }
        QCOMPARE(names, (QStringList{"Default", "Daylight", "Midnight"}));
        QVERIFY(skins->menuAction()->isVisible());
        QVERIFY(Main()->SystemMenu()->actions().contains(skins->menuAction()));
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
        QCOMPARE(GlobalSettings()->GetSettingString("Skin"), stored);
        QCOMPARE(Main()->Skins()->FrameOf(Main()) != nullptr, ownFrame);
        QCOMPARE(Main()->windowFlags().testFlag(Qt::FramelessWindowHint), ownFrame);
        QCOMPARE(qApp->styleSheet().isEmpty(), !styled);
        QCOMPARE(FindObject<QWidget>("pnlSkinCaption") != nullptr, ownFrame);
        QVERIFY(Main()->isVisible());
        for (QAction* item : Find<QMenu>("mniSkins")->actions()) {
            QCOMPARE(item->isChecked(), item->text() == stored);
        }
        if (ownFrame) {
            QCOMPARE(Find<QLabel>("lblSkinCaption")->text(), Main()->windowTitle());
            QCOMPARE(Find<QWidget>("pnlClient")->geometry().top(),
                     TKrSkinFrame::KCaptionHeight + 1);
        } else {
            QCOMPARE(Find<QWidget>("pnlClient")->geometry().top(), 0);
        }
    }

    // The skinned frame's buttons: close goes out of sight but stays in reach, roll-up is
    // always-on-top with the menus' check marks.
    void captionButtons() {
        ChooseSkin("Midnight");
        auto* rollUp = Find<QToolButton>("btnSkinRollUp");
        QVERIFY(rollUp->isVisible());
        QTest::mouseClick(rollUp, Qt::LeftButton);
        QVERIFY(Main()->AlwaysOnTop());
        QVERIFY(Main()->Action("actAlwaysOnTop")->isChecked());
        QTRY_VERIFY(Find<QToolButton>("btnSkinRollUp")->isChecked());
        QTest::mouseClick(Find<QToolButton>("btnSkinRollUp"), Qt::LeftButton);
        QVERIFY(!Main()->AlwaysOnTop());

        QTest::mouseClick(Find<QToolButton>("btnSkinClose"), Qt::LeftButton);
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
        OnNextModal([&](QDialog* dialog) {
            names = ButtonNames(dialog);
            strText = dialog->findChild<QLabel*>("lblMessage")->text();
            bFramed = dialog->findChild<QWidget*>("pnlSkinCaption") != nullptr;
            QVERIFY(!dialog->findChild<QCheckBox*>("cbShowAgain")->isVisible());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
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
            return engine->ShowMessageEx(LangKeys::MsgTerminateDown, {}, 19, KrDlg::KConfirmation,
                                         KrDlg::KOk | KrDlg::KCancel);
        };
        QCOMPARE(ask(), int(KrDlg::KResultCancel));
        QCOMPARE(strCancelText, QStringLiteral("Abbrechen"));
        QVERIFY(!GlobalSettings()->GetMessageShowAgainFlag(19));

        TKrMessageDlg::ClearLastText();
        QCOMPARE(ask(), int(KrDlg::KResultCancel));
        QVERIFY(TKrMessageDlg::LastText().isEmpty());  // the dialog was not asked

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
