#pragma once

#include <QObject>
#include <QString>

class IMovieHost;
class TCenterView;

// What the menu strip does: its page reports a button with the command "MENU" and the button's
// name, both in any letter case, and the panel carries it out at once. The page marks the button
// of the center view's page on view, however that page was reached (a link, the View menu).
class TMenuPanel : public QObject {
    Q_OBJECT
public:
    explicit TMenuPanel(TCenterView* centerView, QObject* parent = nullptr);

    void FSCommand(const QString& aCommand, const QString& aArgs);
    // The menu page, told at once which button to mark; nullptr when there is none.
    void SetMovieHost(IMovieHost* host);

signals:
    // The main window shows its search panel and the current result or the welcome page.
    void OnShowSearch();
    void OnOptions();

private:
    void ShowPage(int aPage);

    TCenterView* FCenterView;
    IMovieHost* FHost = nullptr;
};
