/*
 * Places an editable keyword combo box in a frame and forwards its focus, key, drop-down and pick
 * events as signals to a TSearchFrame logic object. The logic drives the box back through this
 * frame's ISearchBox methods. The constructor creates the logic with this frame as its box,
 * connects the signals and only then calls Init. The list methods keep the typed text across list
 * changes.
 */
#include "ui/frmSearchFrame.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "search/SearchFrame.h"

namespace {

// Maps both Return and keypad Enter to TSearchFrame::KEnterKey, so the logic sees a single Enter
// code; other Qt key codes pass through unchanged.
int VirtualKey(int iQtKey) {
    return iQtKey == Qt::Key_Return || iQtKey == Qt::Key_Enter ? TSearchFrame::KEnterKey : iQtKey;
}

}  // namespace

void TKeywordComboBox::showPopup() {
    emit OnDropDown();
    QComboBox::showPopup();
}

void TKeywordComboBox::focusInEvent(QFocusEvent* event) {
    emit OnEnter();
    QComboBox::focusInEvent(event);
}

void TKeywordComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    emit OnExit();
}

void TKeywordComboBox::keyPressEvent(QKeyEvent* event) {
    // Emitted before the base handler, so the logic sees the key before the box acts on it.
    emit OnKeyDown(VirtualKey(event->key()));
    QComboBox::keyPressEvent(event);
}

TfrmSearchFrame::TfrmSearchFrame(QWidget* parent)
    : QWidget(parent), cbKeyword(new TKeywordComboBox(this)) {
    setObjectName(QStringLiteral("frmSearchFrame"));
    cbKeyword->setObjectName(QStringLiteral("cbKeyword"));
    cbKeyword->setEditable(true);
    cbKeyword->setInsertPolicy(QComboBox::NoInsert);
    cbKeyword->setMaxVisibleItems(8);
    // Inline, case-insensitive completion fills the edit from the list items as the user types.
    cbKeyword->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cbKeyword->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cbKeyword);

    // Created after the box exists and connected before Init, so whatever Init does through the
    // ISearchBox methods finds the box ready.
    FLogic = new TSearchFrame(this, this);
    connect(cbKeyword, &TKeywordComboBox::OnEnter, FLogic, &TSearchFrame::Enter);
    connect(cbKeyword, &TKeywordComboBox::OnExit, FLogic, &TSearchFrame::Exit);
    connect(cbKeyword, &TKeywordComboBox::OnKeyDown, FLogic, &TSearchFrame::KeyDown);
    connect(cbKeyword, &TKeywordComboBox::OnDropDown, FLogic, &TSearchFrame::DropDown);
    connect(cbKeyword, &QComboBox::textActivated, FLogic, &TSearchFrame::ItemPicked);
    FLogic->Init();
}

QString TfrmSearchFrame::Text() const {
    return cbKeyword->currentText();
}

void TfrmSearchFrame::SetText(const QString& strText) {
    cbKeyword->setEditText(strText);
}

// iColor is read as a QRgb, 0xAARRGGBB, and fromRgb ignores the alpha byte; for example,
// 0x00FF0000 gives opaque red.
void TfrmSearchFrame::SetTextColor(int iColor) {
    QPalette palette = cbKeyword->lineEdit()->palette();
    palette.setColor(QPalette::Text, QColor::fromRgb(QRgb(iColor)));
    cbKeyword->lineEdit()->setPalette(palette);
}

int TfrmSearchFrame::ItemCount() const {
    return cbKeyword->count();
}

QString TfrmSearchFrame::Item(int iIndex) const {
    return cbKeyword->itemText(iIndex);
}

void TfrmSearchFrame::ClearItems() {
    // Clearing the list would also clear the edit; the box keeps its text.
    const QString strText = cbKeyword->currentText();
    cbKeyword->clear();
    cbKeyword->setEditText(strText);
}

// Keeps the typed text, because adding the first item to an empty box would make that item current
// and replace the text.
void TfrmSearchFrame::AddItem(const QString& strItem) {
    const QString strText = cbKeyword->currentText();
    cbKeyword->addItem(strItem);
    cbKeyword->setEditText(strText);
}
