#pragma once

#include <QComboBox>
#include <QWidget>

#include "search/SearchBox.h"

class TSearchFrame;

// The keyword box: an editable drop-down that reports its focus changes, keys and drop-downs.
class TKeywordComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void OnDropDown();
    void OnEnter();
    void OnExit();
    void OnKeyDown(int iKey);

protected:
    // The box's edit passes its focus to the box, so focus and keys are the box's events.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The search box's frame: the keyword box filling it, over the search box logic.
class TfrmSearchFrame : public QWidget, public ISearchBox {
    Q_OBJECT
public:
    explicit TfrmSearchFrame(QWidget* parent = nullptr);

    TSearchFrame* Logic() const { return FLogic; }
    QComboBox* KeywordBox() const { return cbKeyword; }

    // ISearchBox
    QString Text() const override;
    void SetText(const QString& strText) override;
    void SetTextColor(int iColor) override;
    int ItemCount() const override;
    QString Item(int iIndex) const override;
    void ClearItems() override;
    void AddItem(const QString& strItem) override;

private:
    TKeywordComboBox* cbKeyword;
    TSearchFrame* FLogic;
};
