/*
 * Builds the center view: three web views and an advanced search form stacked in a tab widget with
 * its tabs hidden, and a TCenterView that holds the logic. Each web view asks
 * FLogic->BeforeNavigate before it navigates. FLogic's OnPageChanged signal sets the visible tab
 * and is passed on as this widget's own signal. SetActivePage goes through the logic, and the only
 * call here that changes the tab is the one made on that signal. Return or Enter in any form field
 * runs the same search as the button.
 */
#include "ui/frmCenterView.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrMultiLang.h"
#include "framework/KrSettings.h"
#include "search/CenterView.h"
#include "ui/WebHtmlView.h"

namespace {

// Sets the object name and hands the pointer back, so making a widget and naming it fit in one
// expression.
template <class TWidget>
TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

// The texts in list order, one per item.
QStringList TKrItemsComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i) {
        items.append(itemText(i));
    }
    return items;
}

// Keeps the old position where it still exists, or else the nearest one. For example, index 5 with
// three new items gives qBound(0, 5, 2) = 2, and index -1 (nothing selected) becomes 0.
void TKrItemsComboBox::SetItems(const QStringList& items) {
    const int index = currentIndex();
    clear();
    addItems(items);
    setCurrentIndex(qBound(0, index, int(items.size()) - 1));
}

TfrmCenterView::TfrmCenterView(TCurrentInfo& info, TSearchFrame* searchFrame,
                               IPreviewPlayer* player, TKrMultiLangData* languageData,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmCenterView"));
    const QString strProgramFolder = GlobalSettings()->ConstDataPath();
    wbMain = Named(new TWebHtmlView(strProgramFolder), "wbMain");
    wbHome = Named(new TWebHtmlView(strProgramFolder), "wbHome");
    wbCategory = Named(new TWebHtmlView(strProgramFolder), "wbCategory");
    // Only the category view blocks text selection.
    wbCategory->DisableTextSelection();

    pcMain = Named(new QTabWidget(this), "pcMain");
    pcMain->setDocumentMode(true);
    // Pages change only by the program, never by the user.
    pcMain->tabBar()->hide();
    // The logic's page numbers are used directly as tab indices (OnPageChanged, ActivePage), so
    // this order of adding has to match them: result, home, category, advanced.
    pcMain->addTab(MakeBrowserPage(QStringLiteral("tsResult"), wbMain), QString());
    pcMain->addTab(MakeBrowserPage(QStringLiteral("tsHome"), wbHome), QString());
    pcMain->addTab(MakeBrowserPage(QStringLiteral("tsCategory"), wbCategory), QString());
    pcMain->addTab(MakeAdvancedPage(), QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);

    // The logic is made only after the three views exist, because it is given all of them.
    FLogic = new TCenterView(info, {wbMain, wbHome, wbCategory}, searchFrame, player, this);
    for (TWebHtmlView* view : {wbMain, wbHome, wbCategory}) {
        // Each view gets the logic's answer back for every navigation, whether in the main frame
        // or a sub-frame.
        view->SetBeforeNavigate(
            [this](const QString& strURL, ENavigationKind kind, bool bMainFrame) {
                return FLogic->BeforeNavigate(strURL, kind, bMainFrame);
            });
    }
    connect(FLogic, &TCenterView::OnMessage, this,
            [](const QString& strKey, const QStringList& args, KrDlg::EDlgType type) {
                GlobalEngine()->ShowMessageEx(strKey, args, 0, type, KrDlg::KOk);
            });
    connect(FLogic, &TCenterView::OnPageChanged, this, [this](int iPage) {
        pcMain->setCurrentIndex(iPage);
        emit OnPageChanged(iPage);
    });
    // The labels, tabs and button are made here without text; without language data, nothing here
    // gives them any.
    if (languageData) {
        new TKrMultiLang(this, languageData);
    }
}

QWidget* TfrmCenterView::MakeBrowserPage(const QString& strName, TWebHtmlView* view) {
    auto* page = new QWidget;
    page->setObjectName(strName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    return page;
}

QWidget* TfrmCenterView::MakeAdvancedPage() {
    // The form sits in the middle 4 of 6 width shares, with stretch 1 above and 2 below, so it
    // stays in the upper part of the page.
    auto* page = Named(new QWidget, "tsAdv");
    auto* center = Named(new QWidget(page), "pnlAdvCenter");
    auto* form = new QFormLayout(center);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* heading = Named(new QLabel(center), "lblAdv");
    heading->setAlignment(Qt::AlignCenter);
    form->addRow(heading);
    edtArtist = Named(new QLineEdit(center), "edtArtist");
    edtTitle = Named(new QLineEdit(center), "edtTitle");
    edtAlbum = Named(new QLineEdit(center), "edtAlbum");
    cbbEdition = Named(new TKrItemsComboBox(center), "cbbEdition");
    form->addRow(Named(new QLabel(center), "lblArtist"), edtArtist);
    form->addRow(Named(new QLabel(center), "lblTitle"), edtTitle);
    form->addRow(Named(new QLabel(center), "lblAlbum"), edtAlbum);
    form->addRow(Named(new QLabel(center), "lblEdition"), cbbEdition);
    btnAdvSearch = Named(new QPushButton(center), "btnAdvSearch");
    form->addRow(btnAdvSearch);
    for (QWidget* input :
         std::initializer_list<QWidget*>{edtArtist, edtTitle, edtAlbum, cbbEdition}) {
        // These filters let Enter in any field start the search; see eventFilter.
        input->installEventFilter(this);
    }
    connect(btnAdvSearch, &QPushButton::clicked, this, &TfrmCenterView::btnAdvSearchClick);

    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(center, 4);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(2);
    return page;
}

void TfrmCenterView::SetActivePage(int aPage) {
    // The tab does not change here; it follows when the logic emits OnPageChanged.
    FLogic->SetActivePage(TCenterView::ECenterPage(aPage));
}

int TfrmCenterView::ActivePage() const {
    return pcMain->currentIndex();
}

// The advanced page, and any other number, has no web view and gives null.
TWebHtmlView* TfrmCenterView::View(int aPage) const {
    switch (aPage) {
        case TCenterView::KResultPage:
            return wbMain;
        case TCenterView::KHomePage:
            return wbHome;
        case TCenterView::KCategoryPage:
            return wbCategory;
        default:
            return nullptr;
    }
}

void TfrmCenterView::btnAdvSearchClick() {
    // The edition goes to the logic both as a position and as its shown text.
    FLogic->AdvSearch(edtArtist->text(), edtTitle->text(), edtAlbum->text(),
                      cbbEdition->currentIndex(), cbbEdition->currentText());
}

bool TfrmCenterView::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled, and Return or Enter is used up, so the field never gets it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnAdvSearchClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
