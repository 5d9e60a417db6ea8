/*
 * Puts a skinned frame over a top-level window. It adds a caption bar, a border panel and, for a
 * resizable window, a size grip as plain children of the form, and moves the form's own layout
 * inward through its contents margins. The form is made frameless, and an event filter on it keeps
 * these parts placed and the title and icon current. Each caption button runs Command, which first
 * offers the command to the form through IKrSkinnedForm and then falls back to DefaultCommand. The
 * destructor removes the parts and restores the saved margins and the system frame.
 */
#include "ui/KrSkinFrame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include "ui/KrSkinManager.h"
#include "ui/SkinTextKeys.h"

namespace {

// A dynamic_cast that yields nullptr for a form without the interface; every caller treats nullptr
// as "plain behaviour".
IKrSkinnedForm* SkinnedForm(QWidget* form) {
    return dynamic_cast<IKrSkinnedForm*>(form);
}

// The caption drags its window: the window manager moves it, so it snaps and stays on screen.
class TCaptionBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // startSystemMove needs the native window handle, so a press before the window exists only
    // passes the event on; the base handler always runs.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
            window()->windowHandle()->startSystemMove();
        }
        QWidget::mousePressEvent(event);
    }
};

}  // namespace

TKrSkinFrame::TKrSkinFrame(QWidget* form, TKrSkinManager* skins)
    : QObject(form), FForm(form), FSkins(skins), FOldMargins(form->contentsMargins()) {
    setObjectName(QStringLiteral("KrSkinFrame"));
    // The caption bar is a direct child of the form and sits outside any layout; Arrange alone
    // gives it its geometry.
    pnlSkinCaption = new TCaptionBar(form);
    pnlSkinCaption->setObjectName(QStringLiteral("pnlSkinCaption"));
    pnlSkinCaption->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(pnlSkinCaption);
    row->setContentsMargins(6, 0, 4, 0);
    row->setSpacing(2);

    btnSkinSysMenu = AddButton("btnSkinSysMenu", EKrSkinCommand::KSystemMenu);
    btnSkinSysMenu->setIcon(form->windowIcon());
    lblSkinCaption = new QLabel(pnlSkinCaption);
    lblSkinCaption->setObjectName(QStringLiteral("lblSkinCaption"));
    lblSkinCaption->setTextFormat(Qt::PlainText);
    // The title lets mouse presses through to the caption bar beneath it, so dragging by the title
    // text moves the window too.
    lblSkinCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(btnSkinSysMenu);
    row->addSpacing(4);
    row->addWidget(lblSkinCaption, 1);
    btnSkinRollUp = AddButton("btnSkinRollUp", EKrSkinCommand::KRollUp);
    btnSkinRollUp->setCheckable(true);
    btnSkinMinimize = AddButton("btnSkinMinimize", EKrSkinCommand::KMinimize);
    btnSkinClose = AddButton("btnSkinClose", EKrSkinCommand::KClose);
    row->addWidget(btnSkinRollUp);
    row->addWidget(btnSkinMinimize);
    row->addWidget(btnSkinClose);

    // The roll-up button appears only when the form implements IKrSkinnedForm and asks for it; the
    // system menu button needs both the interface and a window icon.
    const IKrSkinnedForm* skinned = SkinnedForm(form);
    btnSkinRollUp->setVisible(skinned != nullptr && skinned->SkinHasRollUp());
    btnSkinSysMenu->setVisible(skinned != nullptr && !form->windowIcon().isNull());
    // A dialog has no minimise button of its own.
    btnSkinMinimize->setVisible((form->windowFlags() & Qt::WindowType_Mask) == Qt::Window);

    // The border covers the whole form and is drawn by the style sheet; because it ignores the
    // mouse, clicks reach the widgets under it.
    pnlSkinBorder = new QWidget(form);
    pnlSkinBorder->setObjectName(QStringLiteral("pnlSkinBorder"));
    pnlSkinBorder->setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlSkinBorder->setAttribute(Qt::WA_StyledBackground);

    // A fixed-size form has equal minimum and maximum sizes, so it gets no grip and FSizeGrip
    // stays nullptr.
    if (form->minimumSize() != form->maximumSize()) {
        FSizeGrip = new QSizeGrip(form);
        FSizeGrip->setObjectName(QStringLiteral("gripSkinSize"));
    }

    // The layout moves in by the 1-pixel border and the caption. For example, old margins of (9,
    // 9, 9, 9) become (10, 40, 10, 10), so the layout starts below the 30-pixel caption.
    form->setContentsMargins(FOldMargins + QMargins(1, KCaptionHeight + 1, 1, 1));
    // The frame is dropped before the parts are placed and shown; Arrange then lays them out for
    // the form's current size.
    SetFrameless(true);
    UpdateTexts();
    Arrange();
    pnlSkinCaption->show();
    pnlSkinBorder->show();
    if (FSizeGrip != nullptr) {
        FSizeGrip->show();
    }
    // The filter goes on last, so no Resize or Show event reaches Arrange before every part
    // exists.
    form->installEventFilter(this);
}

// FForm is a QPointer: if the form is already destroyed, its children went with it and there are
// no margins to restore.
TKrSkinFrame::~TKrSkinFrame() {
    if (!FForm) {
        return;
    }
    FForm->removeEventFilter(this);
    // The form lives on, so its frame parts must be deleted explicitly; deleting a null FSizeGrip
    // does nothing.
    delete pnlSkinCaption;
    delete pnlSkinBorder;
    delete FSizeGrip;
    FForm->setContentsMargins(FOldMargins);
    SetFrameless(false);
}

// Each button captures its command by value. NoFocus keeps a click from taking the keyboard focus
// away from the form's widgets.
QToolButton* TKrSkinFrame::AddButton(const char* strName, EKrSkinCommand command) {
    auto* button = new QToolButton(pnlSkinCaption);
    button->setObjectName(QLatin1String(strName));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 22);
    connect(button, &QToolButton::clicked, this, [this, command] { Command(command); });
    return button;
}

// The constructor calls this with true and the destructor with false.
void TKrSkinFrame::SetFrameless(bool bFrameless) {
    // Changing window flags hides a shown window; show it again in the same state.
    const bool bVisible = FForm->isVisible();
    FForm->setWindowFlag(Qt::FramelessWindowHint, bFrameless);
    if (bVisible) {
        FForm->show();
    }
}

// Tooltips come from the skin's text table, which returns the key itself when the table has no
// text for it. The button captions are fixed characters that do not depend on the language.
void TKrSkinFrame::UpdateTexts() {
    lblSkinCaption->setText(FForm->windowTitle());
    btnSkinSysMenu->setToolTip(FSkins->SkinText(SkinTextKeys::CaptionSystemMenu));
    btnSkinRollUp->setToolTip(FSkins->SkinText(SkinTextKeys::CaptionRollUp));
    btnSkinMinimize->setToolTip(FSkins->SkinText(SkinTextKeys::CaptionMinimize));
    btnSkinClose->setToolTip(FSkins->SkinText(SkinTextKeys::CaptionClose));
    btnSkinMinimize->setText(QStringLiteral("\u2013"));
    btnSkinClose->setText(QStringLiteral("\u2715"));
    btnSkinRollUp->setText(QStringLiteral("\u25B4"));
}

// For a form 400 wide, the caption goes to (1, 1) with width 398 and height 30, inside the 1-pixel
// border. The grip sits 1 pixel in from the bottom-right corner and is raised last, so it stays
// above the border.
void TKrSkinFrame::Arrange() {
    const int w = FForm->width();
    pnlSkinCaption->setGeometry(1, 1, w - 2, KCaptionHeight);
    pnlSkinBorder->setGeometry(FForm->rect());
    pnlSkinCaption->raise();
    pnlSkinBorder->raise();
    // The roll-up button's checked state is set from the form's stays-on-top flag each time the
    // frame is arranged.
    btnSkinRollUp->setChecked(FForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (FSizeGrip != nullptr) {
        const QSize size = FSizeGrip->sizeHint();
        FSizeGrip->setGeometry(w - size.width() - 1, FForm->height() - size.height() - 1,
                               size.width(), size.height());
        FSizeGrip->raise();
    }
}

// A ChildAdded event re-raises the frame parts, so widgets the form creates later do not cover
// them. The filter never consumes an event.
bool TKrSkinFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FForm) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::ChildAdded:
                Arrange();
                break;
            case QEvent::WindowTitleChange:
                lblSkinCaption->setText(FForm->windowTitle());
                break;
            case QEvent::WindowIconChange:
                btnSkinSysMenu->setIcon(FForm->windowIcon());
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// bCancel starts false, so the default action runs unless the form sets it.
void TKrSkinFrame::Command(EKrSkinCommand command) {
    bool bCancel = false;
    if (IKrSkinnedForm* skinned = SkinnedForm(FForm)) {
        skinned->SkinFrameCommand(command, bCancel);
    }
    if (!bCancel) {
        DefaultCommand(command);
    }
}

// KMaximize and KRollUp have no default action here. The system menu opens below the bottom-left
// corner of its button, and only when the form supplies one.
void TKrSkinFrame::DefaultCommand(EKrSkinCommand command) {
    switch (command) {
        case EKrSkinCommand::KClose:
            FForm->close();
            break;
        case EKrSkinCommand::KMinimize:
            FForm->showMinimized();
            break;
        case EKrSkinCommand::KSystemMenu:
            if (IKrSkinnedForm* skinned = SkinnedForm(FForm);
                skinned && skinned->SkinSystemMenu()) {
                skinned->SkinSystemMenu()->popup(
                    btnSkinSysMenu->mapToGlobal(QPoint(0, btnSkinSysMenu->height())));
            }
            break;
        case EKrSkinCommand::KMaximize:
        case EKrSkinCommand::KRollUp:
            break;
    }
}
