/*
 * Shows a modal message box built on each call from an icon for the kind, a plain-text message, an
 * optional show-again check box and the requested buttons, with captions taken from the skin's
 * text table. Execute first records the text. When an answer has been prepared, it returns that
 * answer without showing any window. Buttons come from a fixed table in dialog order, each mapping
 * a button flag to the number Execute returns. The first Yes or OK becomes the default, and Escape
 * or the close button gives the answer chosen by EscapeAnswer.
 */
#include "ui/KrMessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/KrSkinManager.h"
#include "ui/SkinTextKeys.h"

namespace {

// A one-shot prepared answer for the next Execute: bSet marks it as present, and bTick is the
// check box state to report.
struct TNextAnswer {
    bool bSet = false;
    int iAnswer = 0;
    bool bTick = false;
};
TNextAnswer g_NextAnswer;
// Holds the text of the most recent Execute, including calls answered by a prepared answer.
QString g_LastText;

struct TButtonEntry {
    int Button;
    int Answer;
    QLatin1String Name;     // object name of the push button
    QLatin1String TextKey;  // caption in the skin's text table
};

// In the order they stand in the dialog. All, No to all, Yes to all, Help and Close answer with
// the numbers the system's other dialogs use for them.
constexpr TButtonEntry kButtons[] = {
    {KrDlg::KYes, KrDlg::KResultYes, QLatin1String("btnYes"), SkinTextKeys::ButtonYes},
    {KrDlg::KYesToAll, 14, QLatin1String("btnYesToAll"), SkinTextKeys::ButtonYesToAll},
    {KrDlg::KNo, KrDlg::KResultNo, QLatin1String("btnNo"), SkinTextKeys::ButtonNo},
    {KrDlg::KNoToAll, 13, QLatin1String("btnNoToAll"), SkinTextKeys::ButtonNoToAll},
    {KrDlg::KOk, KrDlg::KResultOk, QLatin1String("btnOk"), SkinTextKeys::ButtonOk},
    {KrDlg::KAll, 12, QLatin1String("btnAll"), SkinTextKeys::ButtonAll},
    {KrDlg::KAbort, KrDlg::KResultAbort, QLatin1String("btnAbort"), SkinTextKeys::ButtonAbort},
    {KrDlg::KRetry, KrDlg::KResultRetry, QLatin1String("btnRetry"), SkinTextKeys::ButtonRetry},
    {KrDlg::KIgnore, KrDlg::KResultIgnore, QLatin1String("btnIgnore"), SkinTextKeys::ButtonIgnore},
    {KrDlg::KCancel, KrDlg::KResultCancel, QLatin1String("btnCancel"), SkinTextKeys::ButtonCancel},
    {KrDlg::KClose, 8, QLatin1String("btnClose"), SkinTextKeys::ButtonClose},
    {KrDlg::KHelp, 9, QLatin1String("btnHelp"), SkinTextKeys::ButtonHelp},
};

// Error, Information and Confirmation have their own icons; every other kind, including Warning,
// shows the warning icon.
QStyle::StandardPixmap KindIcon(int iDlgType) {
    switch (iDlgType) {
        case KrDlg::KError:
            return QStyle::SP_MessageBoxCritical;
        case KrDlg::KInformation:
            return QStyle::SP_MessageBoxInformation;
        case KrDlg::KConfirmation:
            return QStyle::SP_MessageBoxQuestion;
        default:
            return QStyle::SP_MessageBoxWarning;
    }
}

// Escape and the window's close button answer as the set's Cancel, else No, else OK would.
int EscapeAnswer(int iButtons) {
    // The checks run in this order. With Yes, No and Cancel, Escape gives Cancel; with Yes and No
    // it gives No; with OK alone it gives OK.
    if (iButtons & KrDlg::KCancel) {
        return KrDlg::KResultCancel;
    }
    if (iButtons & KrDlg::KNo) {
        return KrDlg::KResultNo;
    }
    return KrDlg::KResultOk;
}

}  // namespace

TKrMessageDlg::TKrMessageDlg(QWidget* owner, TKrSkinManager* skins)
    : FOwner(owner), FSkins(skins) {}

void TKrMessageDlg::SetNextAnswer(int iAnswer, bool bTickShowAgain) {
    g_NextAnswer = {true, iAnswer, bTickShowAgain};
}

QString TKrMessageDlg::LastText() {
    return g_LastText;
}

void TKrMessageDlg::ClearLastText() {
    g_LastText.clear();
}

int TKrMessageDlg::Execute(const QString& strText, const QString& strCaption, int iDlgType,
                           int iButtons, bool bShowAgainBox, bool& bShowAgainTicked) {
    g_LastText = strText;
    if (g_NextAnswer.bSet) {
        // Taking the answer also resets it, so only this one call is answered without a window.
        const TNextAnswer next = std::exchange(g_NextAnswer, {});
        // The tick only counts when the check box would have been shown.
        bShowAgainTicked = bShowAgainBox && next.bTick;
        return next.iAnswer;
    }
    // Help on its own counts as no buttons, so iButtons = KHelp becomes KHelp | KOk.
    if ((iButtons & ~(KrDlg::KHelp)) == 0) {
        iButtons |= KrDlg::KOk;  // a box without a button to press could never be left
    }

    // The dialog lives on the stack; every widget below is parented to it and is freed when
    // Execute returns.
    QDialog dialog(FOwner);
    dialog.setObjectName(QStringLiteral("frmKrMessage"));
    dialog.setWindowTitle(strCaption);

    auto* imgIcon = new QLabel(&dialog);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    // The icon size follows the style's own message-box metric.
    const int iIconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    imgIcon->setPixmap(dialog.style()->standardIcon(KindIcon(iDlgType)).pixmap(iIconSize));
    imgIcon->setAlignment(Qt::AlignTop);

    auto* lblMessage = new QLabel(strText, &dialog);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setTextFormat(Qt::PlainText);  // texts quote titles from the service
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(280);
    lblMessage->setMaximumWidth(460);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* cbShowAgain = new QCheckBox(FSkins->SkinText(SkinTextKeys::ShowAgain), &dialog);
    cbShowAgain->setObjectName(QStringLiteral("cbShowAgain"));
    cbShowAgain->setVisible(bShowAgainBox);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    // This starts as the escape answer and only a button click replaces it, so Escape, the close
    // button and any other reject leave this value.
    int iAnswer = EscapeAnswer(iButtons);
    bool bHasDefault = false;
    for (const TButtonEntry& entry : kButtons) {
        if ((iButtons & entry.Button) == 0) {
            continue;
        }
        auto* button = new QPushButton(FSkins->SkinText(entry.TextKey), &dialog);
        button->setObjectName(entry.Name);
        // Yes comes before OK in the table, so when both are present Yes becomes the default and
        // later matches are ignored.
        if (!bHasDefault && (entry.Button == KrDlg::KYes || entry.Button == KrDlg::KOk)) {
            button->setDefault(true);
            bHasDefault = true;
        }
        // The lambda captures the local dialog and iAnswer by reference. Both still exist while
        // exec() below runs the loop that delivers the clicks.
        QObject::connect(button, &QPushButton::clicked, &dialog,
                         [&dialog, &iAnswer, answer = entry.Answer] {
                             iAnswer = answer;
                             // done() closes the box with the same number, but Execute returns
                             // iAnswer, not the result of exec().
                             dialog.done(answer);
                         });
        buttonRow->addWidget(button);
    }

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(imgIcon);
    body->addWidget(lblMessage, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    layout->addLayout(body);
    layout->addWidget(cbShowAgain);
    layout->addLayout(buttonRow);
    // The box takes its layout's size hint and cannot be resized; the message wraps between its
    // 280 and 460 pixel widths.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    FSkins->ApplySkinToForm(&dialog);
    dialog.exec();
    // The check box is read after the loop ends and before the dialog, which owns it, is
    // destroyed.
    bShowAgainTicked = bShowAgainBox && cbShowAgain->isChecked();
    return iAnswer;
}
