#pragma once

#include <QWebEngineView>

// A web view that behaves like part of the program rather than a browser: no context menu, no
// keyboard back-navigation or reload (Backspace, Shift and F5 never reach the page), and no new
// windows (Ctrl+N and scripts opening windows get none).
class TWebPageView : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebPageView(QWidget* parent = nullptr);

    // Whether a key press or release is kept from the page.
    static bool IsFilteredKey(int iKey, Qt::KeyboardModifiers modifiers);
    // Stops text selection in every document the view loads.
    void DisableTextSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
};
