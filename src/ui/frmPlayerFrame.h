#pragma once

#include <QWidget>

class TCurrentInfo;
class TPlayerFrame;
class TWebMovieHost;

// The preview player's frame: hosts the player page at the player's size and wires it to the
// player logic, which is the preview player the center view drives.
class TfrmPlayerFrame : public QWidget {
    Q_OBJECT
public:
    TfrmPlayerFrame(TCurrentInfo& info, QWidget* parent = nullptr);

    TPlayerFrame* Player() const { return FPlayer; }
    TWebMovieHost* MovieHost() const { return FlashPlayer; }

private:
    void LoadPlayer(const TCurrentInfo& info);

    TWebMovieHost* FlashPlayer = nullptr;
    TPlayerFrame* FPlayer;
};
