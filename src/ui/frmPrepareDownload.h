#pragma once

#include <QComboBox>
#include <QDialog>

#include "pipeline/DownloadOptions.h"
#include "search/UrlInfo.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTimer;

// A combo box that tells before its list drops down, so the recent lists can offer "- Clear -".
class TRecentComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void PopupAboutToShow();
};

// The modal dialog that settles one song's file name, folder, bit rate and tags before it is
// queued. The choices and their rules live in TDownloadOptions; the dialog shows and edits them.
class TfrmPrepareDownload : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrepareDownload(QWidget* parent = nullptr);

    void SetInfo(const TUrlInfo& aInfo);
    QString GetSaveToFullPath(const QString& aTempExtName) const;
    const TDownloadOptions& Options() const { return FOptions; }
    void ShowTagEdit(bool bValue);

    // The dialog's client size with the tag section shown.
    static constexpr int KWidth = 508;
    static constexpr int KHeight = 256;
    static constexpr int KTagSectionHeight = 90;

public slots:
    void done(int iResult) override;

private:
    void CreateControls();
    void LoadControls();
    void ShowFileName();
    void ShowLengthHint();
    void Browse();
    void DownloadClick();
    void FillRecent(QComboBox* box, const QStringList& items);
    void OfferClearEntry(QComboBox* box);
    bool ChoseClearEntry(QComboBox* box, int iIndex);

    TDownloadOptions FOptions;
    bool FLoading = false;
    QLineEdit* edtFileName = nullptr;
    TRecentComboBox* cbSaveto = nullptr;
    QToolButton* btnBrowse = nullptr;
    QComboBox* cbbRate = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLabel* lblArtist = nullptr;
    TRecentComboBox* cbArtist = nullptr;
    QLabel* lblAlbum = nullptr;
    TRecentComboBox* cbAlbum = nullptr;
    QCheckBox* cbAutoRename = nullptr;
    QCheckBox* cbEmbedCover = nullptr;
    QPushButton* btnShowTagEdit = nullptr;
    QPushButton* btnHideTagEdit = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmHint = nullptr;
};
