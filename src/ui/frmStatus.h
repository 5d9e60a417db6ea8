#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// The status line's frame. It keeps the current and the previous text, so that a temporary
// message (the player's) can give way to what was shown before; the main window mirrors the
// current text into its own status strip.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    QString StatusInfo() const { return FStatusInfo; }
    QString BackInfo() const { return FBackInfo; }
    void SetStatusInfo(const QString& aInfo);
    // Shows the previous text again.
    void SetBackInfo();

signals:
    void StatusInfoChange();

private:
    void Show(const QString& strInfo);

    QLabel* lblStatusInfo;
    QString FStatusInfo;
    QString FBackInfo;
};

// The one status frame of the run, or nullptr.
TfrmStatus* frmStatus();
