#pragma once

#include <QString>

class QWidget;

// The folder and file choosers. Tests give the next answer in advance (an empty text answers as
// a cancelled dialog), so that no modal dialog waits for a user.
namespace KrFileDialog {

QString GetExistingDirectory(QWidget* parent, const QString& strCaption, const QString& strFolder);
QString GetOpenFileName(QWidget* parent, const QString& strCaption, const QString& strFolder,
                        const QString& strFilter = QString());
QString GetSaveFileName(QWidget* parent, const QString& strCaption, const QString& strFileName,
                        const QString& strFilter = QString());

void SetNextDirectory(const QString& strFolder);
void SetNextFileName(const QString& strFileName);

}  // namespace KrFileDialog
