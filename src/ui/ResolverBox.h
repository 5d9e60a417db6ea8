#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QPushButton;

// The Service page's stream resolver: which yt-dlp runs, its version, a warning with the way to
// a current one when it is old, and the choice of another program. The choice is stored by
// Save, with the dialog's other settings.
class TResolverBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TResolverBox(QWidget* parent = nullptr);

    // The program chosen here; empty: the newest yt-dlp found.
    QString Program() const { return FProgram; }
    void Save() const;
    // Whether the program and its version are shown (they are looked up in the background).
    bool Shown() const { return FShown; }

signals:
    void OnShown();

private:
    // Looks the program and its version up on a thread of its own; the page stays usable.
    void Describe();
    void ChooseProgram();

    QString FProgram;
    QLabel* lblResolver;
    QLabel* lblResolverWarning;
    QPushButton* btnResolverChoose;
    QPushButton* btnResolverAuto;
    bool FShown = false;
    // Tells the answer of the latest lookup from an earlier one.
    int FLookup = 0;
};
