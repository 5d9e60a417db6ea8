/*
 * Builds the player's frame: the page host is made and laid out first, then the player logic is
 * given that host and receives its commands, play state, position and volume signals.
 */
#include "ui/frmPlayerFrame.h"

#include <QVBoxLayout>

#include "playback/PlayerFrame.h"
#include "search/CurrentInfo.h"
#include "ui/WebMovieHost.h"

TfrmPlayerFrame::TfrmPlayerFrame(TCurrentInfo& info, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmPlayerFrame"));
    // This must run before the logic is created, because TPlayerFrame is handed the host this step
    // sets.
    LoadPlayer(info);
    FPlayer = new TPlayerFrame(info, FlashPlayer, this);
    connect(FlashPlayer, &TWebMovieHost::OnFSCommand, FPlayer, &TPlayerFrame::FSCommand);
    connect(FlashPlayer, &TWebMovieHost::OnPlayState, FPlayer, &TPlayerFrame::SetPlayState);
    connect(FlashPlayer, &TWebMovieHost::OnPlayPosition, FPlayer, &TPlayerFrame::SetPlayPosition);
    connect(FlashPlayer, &TWebMovieHost::OnPlayVolume, FPlayer, &TPlayerFrame::SetPlayVolume);
}

void TfrmPlayerFrame::LoadPlayer(const TCurrentInfo& info) {
    FlashPlayer = new TWebMovieHost(QStringLiteral("player.html"), this);
    FlashPlayer->setObjectName(QStringLiteral("FlashPlayer"));
    // The player's design size is its smallest; it grows with the window.
    FlashPlayer->setMinimumSize(info.FlashPlayerWidth, info.FlashPlayerHeight);
    // A layout without margins lets the host fill the whole frame as the window grows.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FlashPlayer);
}
