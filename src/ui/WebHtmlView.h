#pragma once

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "search/HtmlView.h"
#include "ui/WebPageView.h"

// One of the center view's web views. Every navigation, link clicks and loads alike, is first
// offered to the before-navigate handler, which may cancel it.
//
// What a page may do depends on where it came from. The program's own documents (files and
// document strings) run their scripts; pages from the service run none. "qwz:" commands reach
// the handler only from the program's own documents; a link or form counts as clicked only when
// the user really clicked or pressed a key. The main frame goes only where the program sends it
// (and the server redirects that load) or where the user clicks. No address of another scheme
// is ever handed to the desktop.
class TWebHtmlView : public TWebPageView, public IHtmlView {
    Q_OBJECT
public:
    // Gets the address exactly as the page wrote it, how the navigation came about and whether
    // it is the main frame's; true cancels it.
    using TBeforeNavigate =
        std::function<bool(const QString& strURL, ENavigationKind kind, bool bMainFrame)>;

    TWebHtmlView(const QString& strBaseFolder, QWidget* parent = nullptr);
    ~TWebHtmlView() override;

    void SetBeforeNavigate(TBeforeNavigate handler) { FBeforeNavigate = std::move(handler); }

    // IHtmlView
    void Navigate(const QString& strURL) override;
    void LoadHtml(const QString& strHtml) override;
    void RunScript(const QString& strScript) override;

private:
    class TPage;

    // The engine's question whether a navigation may go ahead.
    bool AcceptNavigation(const QUrl& url, ENavigationKind kind, bool bMainFrame);
    // Scripts run in the program's own documents only; set before each document arrives.
    void AllowScripts(const QUrl& url);

    // Writes the page to a file of its own and loads that; false when it could not be written.
    bool LoadFromFile(const QByteArray& html);

    QString FBaseFolder;
    TBeforeNavigate FBeforeNavigate;
    // A load the program or the user started has not finished yet: its server redirects are
    // followed. Once it has, nothing but a click moves the page.
    bool FLoadStarted = false;
    // Documents too large for the engine's quick in-memory loading go through a file here.
    std::unique_ptr<QTemporaryDir> FLargePageDir;
    QString FLargePageFile;
    int FLargePageCount = 0;
};
