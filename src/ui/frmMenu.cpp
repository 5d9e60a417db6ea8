/*
 * Builds the menu strip's frame around its menu logic; each LoadPlayer call replaces the hosted
 * page and routes its commands to that logic.
 */
#include "ui/frmMenu.h"

#include "playback/MenuPanel.h"
#include "ui/WebMovieHost.h"

TfrmMenu::TfrmMenu(TCenterView* centerView, QWidget* parent)
    : QWidget(parent), FPanel(new TMenuPanel(centerView, this)) {
    setObjectName(QStringLiteral("frmMenu"));
}

void TfrmMenu::LoadPlayer(const QString& aSwf) {
    // Deleting the old host also drops its signal connection, so the panel never gets a command
    // twice.
    delete FlashPlayer;
    FlashPlayer = new TWebMovieHost(aSwf, this);
    FlashPlayer->setObjectName(QStringLiteral("FlashPlayer"));
    FlashPlayer->setGeometry(0, 0, KWidth, KHeight);
    FlashPlayer->show();
    connect(FlashPlayer, &TWebMovieHost::OnFSCommand, FPanel, &TMenuPanel::FSCommand);
    FPanel->SetMovieHost(FlashPlayer);
}
