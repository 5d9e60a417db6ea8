#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "framework/KrEngine.h"

class TKrSkinManager;

// The framework's message box as a real dialog: the kind's icon, the text (always plain text),
// the buttons of the set in a fixed order, and the show-again check box. Button and check box
// captions come from the skin's text table (the language tables' SkinRes section). Tests give
// the next answer in advance so that no modal dialog waits for a user.
class TKrMessageDlg : public IKrMessageDialog {
public:
    TKrMessageDlg(QWidget* owner, TKrSkinManager* skins);

    int Execute(const QString& strText, const QString& strCaption, int iDlgType, int iButtons,
                bool bShowAgainBox, bool& bShowAgainTicked) override;

    // The next Execute answers at once with iAnswer (ticking the show-again box if asked and
    // offered) instead of showing the dialog. Only for tests.
    static void SetNextAnswer(int iAnswer, bool bTickShowAgain = false);
    // The text of the last message asked, shown or answered in advance.
    static QString LastText();
    static void ClearLastText();

private:
    QPointer<QWidget> FOwner;
    TKrSkinManager* FSkins;
};
