#pragma once

#include <QComboBox>
#include <QStringList>
#include <QWidget>

class IPreviewPlayer;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TCenterView;
class TCurrentInfo;
class TKrMultiLangData;
class TSearchFrame;
class TWebHtmlView;

// A list-only drop-down whose items the language tables set as one text ("Items").
class TKrItemsComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
public:
    using QComboBox::QComboBox;
    QStringList Items() const;
    // Keeps the selected position.
    void SetItems(const QStringList& items);
};

// The center view: a page control with the result, hot songs and categories web views and the
// advanced search page, over the center view logic that fills them.
class TfrmCenterView : public QWidget {
    Q_OBJECT
public:
    TfrmCenterView(TCurrentInfo& info, TSearchFrame* searchFrame, IPreviewPlayer* player,
                   TKrMultiLangData* languageData, QWidget* parent = nullptr);

    TCenterView* Logic() const { return FLogic; }
    void SetActivePage(int aPage);
    int ActivePage() const;
    TWebHtmlView* View(int aPage) const;

    void btnAdvSearchClick();

signals:
    void OnPageChanged(int iPage);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeBrowserPage(const QString& strName, TWebHtmlView* view);
    QWidget* MakeAdvancedPage();

    QTabWidget* pcMain;
    TWebHtmlView* wbMain;
    TWebHtmlView* wbHome;
    TWebHtmlView* wbCategory;
    QLineEdit* edtArtist = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLineEdit* edtAlbum = nullptr;
    TKrItemsComboBox* cbbEdition = nullptr;
    QPushButton* btnAdvSearch = nullptr;
    TCenterView* FLogic;
};
