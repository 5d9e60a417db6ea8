/*
 * Small builders for the framework's dialogs: named panels, a logo panel whose picture decides the
 * dialog's fixed size, and word-wrapped plain-text labels.
 */
#include "ui/KrDialogParts.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "framework/KrAboutInfo.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"

namespace KrDialogParts {

QWidget* NewPanel(QWidget* parent, const char* strName) {
    auto* panel = new QWidget(parent);
    // The object name lets findChild and style sheets address the panel.
    panel->setObjectName(QLatin1String(strName));
    return panel;
}

QWidget* NewLogoPanel(QWidget* dialog, const QString& strPicture, int iWidth, int iHeight,
                      int iPanelHeight) {
    QWidget* pnlLogo = NewPanel(dialog, "pnlLogo");
    auto* imgLogo = new QLabel(pnlLogo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    auto* layout = new QVBoxLayout(pnlLogo);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imgLogo);
    // A picture that does not load counts as none.
    const QPixmap picture(KrUtils::JoinPath(GlobalSettings()->ConstDataPath(),
                                            QStringLiteral("res/images/") + strPicture));
    imgLogo->setPixmap(picture);
    // The design size and panel height go in together with the picture's actual size. The result
    // gives the panel's height, its visibility and the dialog's client size.
    const TKrLogoLayout fit =
        TKrLogoLayout::Fit(QSize(iWidth, iHeight), iPanelHeight, picture.size());
    pnlLogo->setFixedHeight(fit.PanelHeight);
    pnlLogo->setVisible(fit.PanelVisible);
    // The dialog is held at exactly the fitted client area, so the caller's other panels must fit
    // inside it.
    dialog->setFixedSize(fit.ClientSize);
    return pnlLogo;
}

QLabel* NewTextLabel(QWidget* parent, const char* strName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(strName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Top-left alignment keeps short text at the top of a tall label instead of centring it.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace KrDialogParts
