#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class QLabel;
class QMenu;
class QSizeGrip;
class QToolButton;
class QWidget;
class TKrSkinManager;

// The caption buttons' commands of a skinned window frame.
enum class EKrSkinCommand { KClose, KMinimize, KMaximize, KRollUp, KSystemMenu };

// A window that takes part in its skinned frame: it may take over a caption command and offers
// the frame's system menu and roll-up button. Windows without it get the plain behaviour.
class IKrSkinnedForm {
public:
    virtual ~IKrSkinnedForm() = default;
    // Sets bCancel to stop the frame's own handling of the command.
    virtual void SkinFrameCommand(EKrSkinCommand command, bool& bCancel) = 0;
    virtual QMenu* SkinSystemMenu() = 0;
    virtual bool SkinHasRollUp() const = 0;
};

// The window frame that a ".skn" skin draws over a frameless top-level window: a caption with
// the system menu button, the title and the roll-up, minimise and close buttons, a one-pixel
// border and, for a resizable window, a size grip. The window's layout moves inside the frame by
// its contents margins, so any form can be framed without knowing it. Destroying the frame gives
// the window back its system frame and its margins.
class TKrSkinFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int KCaptionHeight = 30;

    TKrSkinFrame(QWidget* form, TKrSkinManager* skins);
    ~TKrSkinFrame() override;

    QWidget* Form() const { return FForm; }
    // Runs a caption command as its button does: the window may cancel it first.
    void Command(EKrSkinCommand command);
    void UpdateTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* AddButton(const char* strName, EKrSkinCommand command);
    void Arrange();
    void SetFrameless(bool bFrameless);
    void DefaultCommand(EKrSkinCommand command);

    QPointer<QWidget> FForm;
    TKrSkinManager* FSkins;
    QMargins FOldMargins;
    QWidget* pnlSkinCaption;
    QToolButton* btnSkinSysMenu;
    QLabel* lblSkinCaption;
    QToolButton* btnSkinRollUp;
    QToolButton* btnSkinMinimize;
    QToolButton* btnSkinClose;
    QWidget* pnlSkinBorder;
    QSizeGrip* FSizeGrip = nullptr;
};
