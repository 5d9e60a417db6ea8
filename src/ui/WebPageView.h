#pragma once

#include <QElapsedTimer>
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

    // Whether the user clicked into the view or pressed an activation key in it a moment ago;
    // asking uses the click up. The engine reports a script's link.click() as a link click, so
    // only this tells a click of the user from one of a page.
    bool TakeUserActivation();
    // Whether the engine loads the address itself; any other scheme it would hand to the desktop.
    static bool IsEngineScheme(const QUrl& url);
    // Whether the address is one of the program's own documents (a file or a document string).
    static bool IsLocalDocument(const QUrl& url);

protected:
    // How long a click of the user stays good for the navigation it starts; the engine reports
    // that navigation within milliseconds, a loaded machine may take a little longer.
    static constexpr qint64 KUserActivationMs = 3000;

    bool eventFilter(QObject* watched, QEvent* event) override;
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    QElapsedTimer FUserActivation;
};
