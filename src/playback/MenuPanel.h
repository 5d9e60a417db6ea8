#pragma once

#include <QObject>
#include <QString>

class TCenterView;

// What the menu strip does: its page reports a button with the command "MENU" and the button's
// name, both in any letter case, and the panel carries it out at once.
class TMenuPanel : public QObject {
    Q_OBJECT
public:
    explicit TMenuPanel(TCenterView* centerView, QObject* parent = nullptr);

    void FSCommand(const QString& aCommand, const QString& aArgs);

signals:
    // The main window shows its search panel and the current result or the welcome page.
    void OnShowSearch();
    void OnOptions();

private:
    TCenterView* FCenterView;
};
