/*
 * Wraps Qt's folder and file choosers with one-shot prepared answers. A stored answer is returned
 * and cleared on the next matching call; otherwise the real dialog runs. The open and save
 * choosers share the same stored file name, so whichever of them is called first uses it.
 */
#include "ui/KrFileDialog.h"

#include <QFileDialog>
#include <optional>

namespace {
std::optional<QString> g_NextDirectory;
std::optional<QString> g_NextFileName;
}  // namespace

namespace KrFileDialog {

QString GetExistingDirectory(QWidget* parent, const QString& strCaption, const QString& strFolder) {
    if (g_NextDirectory) {
        // std::exchange returns the stored text and empties the slot, so a prepared answer serves
        // exactly one call.
        return *std::exchange(g_NextDirectory, std::nullopt);
    }
    return QFileDialog::getExistingDirectory(parent, strCaption, strFolder);
}

QString GetOpenFileName(QWidget* parent, const QString& strCaption, const QString& strFolder,
                        const QString& strFilter) {
    if (g_NextFileName) {
        return *std::exchange(g_NextFileName, std::nullopt);
    }
    return QFileDialog::getOpenFileName(parent, strCaption, strFolder, strFilter);
}

QString GetSaveFileName(QWidget* parent, const QString& strCaption, const QString& strFileName,
                        const QString& strFilter) {
    if (g_NextFileName) {
        return *std::exchange(g_NextFileName, std::nullopt);
    }
    return QFileDialog::getSaveFileName(parent, strCaption, strFileName, strFilter);
}

// Setting an answer again before it is used replaces the earlier one; answers are not queued.
void SetNextDirectory(const QString& strFolder) {
    g_NextDirectory = strFolder;
}

void SetNextFileName(const QString& strFileName) {
    g_NextFileName = strFileName;
}

}  // namespace KrFileDialog
