#pragma once

#include <QString>

class QLabel;
class QWidget;

// Pieces the framework's dialogs share.
namespace KrDialogParts {

// A panel of the given name.
QWidget* NewPanel(QWidget* parent, const char* strName);
// The logo panel with the picture res/images/<strPicture> of the program folder, laid out by
// the logo rule: the dialog's client area takes the picture's width and grows or shrinks by the
// difference to the panel's height; without a picture the panel is hidden and the dialog loses
// its height. Sets the dialog's fixed size from its design size.
QWidget* NewLogoPanel(QWidget* dialog, const QString& strPicture, int iWidth, int iHeight,
                      int iPanelHeight);
// A word-wrapped label that shows its text as it stands, never as markup.
QLabel* NewTextLabel(QWidget* parent, const char* strName);

}  // namespace KrDialogParts
