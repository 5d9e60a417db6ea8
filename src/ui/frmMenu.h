#pragma once

#include <QWidget>

class TCenterView;
class TMenuPanel;
class TWebMovieHost;

// The menu strip's frame: hosts the menu page and hands its button commands to the menu logic.
class TfrmMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int KWidth = 472;
    static constexpr int KHeight = 30;

    TfrmMenu(TCenterView* centerView, QWidget* parent = nullptr);

    // (Re)creates the page's view with the page aSwf of the res/ folder.
    void LoadPlayer(const QString& aSwf);

    TMenuPanel* Panel() const { return FPanel; }
    TWebMovieHost* MovieHost() const { return FlashPlayer; }

private:
    TMenuPanel* FPanel;
    TWebMovieHost* FlashPlayer = nullptr;
};
