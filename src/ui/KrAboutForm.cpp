/*
 * Builds the About dialog from top to bottom: a logo panel sized by the shared logo rule, an info
 * panel with the composed text lines and two optional links, and a bottom row with the support
 * link and OK. Its texts come from the engine's about info when the dialog is constructed. The
 * links are flat buttons that open their address through the engine. AppAbout keeps one box as a
 * direct child of its owner and runs it modally.
 */
#include "ui/KrAboutForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/KrAboutInfo.h"
#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "ui/KrDialogParts.h"
#include "ui/frmMain.h"

namespace {

constexpr int kWidth = 373;
constexpr int kHeight = 293;
constexpr int kLogoHeight = 65;
constexpr int kBottomHeight = 44;

}  // namespace

TfrmKrAboutForm::TfrmKrAboutForm(QWidget* owner) : QDialog(owner) {
    using namespace KrDialogParts;
    setObjectName(QStringLiteral("frmKrAboutForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const TKrAboutInfo info = TKrAboutInfo::Compose(*GlobalEngine());
    setWindowTitle(info.Caption);

    // This call also fixes the dialog's size, so the panels added below must fit the client area
    // it leaves.
    QWidget* pnlLogo =
        NewLogoPanel(this, QStringLiteral("about.png"), kWidth, kHeight, kLogoHeight);

    QWidget* pnlInfo = NewPanel(this, "pnlInfo");
    lbInfo = NewTextLabel(pnlInfo, "lbInfo");
    // The label shows plain text, so any markup characters in the version or translator lines
    // appear as they stand.
    lbInfo->setText(info.Lines.join(u'\n'));
    lbInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnEULA = NewLink(pnlInfo, "btnEULA", info.EulaURL);
    btnPrivaryPolicy = NewLink(pnlInfo, "btnPrivaryPolicy", info.PrivacyURL);
    // A hidden link stays in the layout order but takes up no space.
    btnEULA->setVisible(info.ShowLinks);
    btnPrivaryPolicy->setVisible(info.ShowLinks);
    auto* infoLayout = new QVBoxLayout(pnlInfo);
    infoLayout->setContentsMargins(16, 12, 16, 4);
    infoLayout->addWidget(lbInfo);
    infoLayout->addSpacing(6);
    infoLayout->addWidget(btnEULA, 0, Qt::AlignLeft);
    infoLayout->addWidget(btnPrivaryPolicy, 0, Qt::AlignLeft);
    infoLayout->addStretch();

    QWidget* pnlBottom = NewPanel(this, "pnlBottom");
    pnlBottom->setFixedHeight(kBottomHeight);
    lblSupport = NewLink(pnlBottom, "lblSupport", info.SupportURL);
    lblSupport->setText(info.SupportCaption);
    btnOK = new QPushButton(info.OkCaption, pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    // OK gets the focus first, so the first key press goes to it rather than to a link.
    btnOK->setFocus();
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottomRow = new QHBoxLayout(pnlBottom);
    bottomRow->setContentsMargins(16, 0, 16, 0);
    bottomRow->addWidget(lblSupport);
    bottomRow->addStretch();
    bottomRow->addWidget(btnOK);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pnlLogo);
    column->addWidget(pnlInfo, 1);
    column->addWidget(pnlBottom);

    // The link captions come from the window's own section of the language tables.
    new TKrMultiLang(this, GlobalEngine()->LanguageData());
    // frmMain() may return null, and then the box keeps its unskinned look.
    if (TfrmMain* main = frmMain()) {
        main->ApplySkinToForm(this);
    }
}

QPushButton* TfrmKrAboutForm::NewLink(QWidget* parent, const char* strName, const QString& strURL) {
    auto* link = new QPushButton(parent);
    link->setObjectName(QLatin1String(strName));
    link->setFlat(true);
    // Enter answers the box with OK even while a link has the focus.
    link->setAutoDefault(false);
    // A short caption starts where the long ones do, not centred in the button's least width.
    link->setStyleSheet(QStringLiteral("text-align: left;"));
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(strURL);
    // The address is captured by value, so the button still works after the caller's string is
    // gone.
    connect(link, &QPushButton::clicked, this, [strURL] { GlobalEngine()->ShowPageByURL(strURL); });
    return link;
}

void TfrmKrAboutForm::AppAbout(QWidget* owner) {
    // Only direct children are searched, so a box owned by one of the owner's child windows is not
    // reused.
    auto* about = owner->findChild<TfrmKrAboutForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (about == nullptr) {
        about = new TfrmKrAboutForm(owner);
    }
    // exec() blocks until the box closes. A visible box is already running its own loop, so it is
    // not run a second time.
    if (!about->isVisible()) {
        about->exec();
    }
}
