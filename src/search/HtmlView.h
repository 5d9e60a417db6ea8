#pragma once

#include <QString>

// How a navigation of a web view came about. The web view passes its engine's type one to one
// (QWebEnginePage::NavigationType: LinkClicked, Typed, FormSubmitted, BackForward, Reload,
// Redirect, Other). A meta refresh, a server redirect, a form and a script that sets the location
// while the page loads arrive as anything but KLinkClicked. The engine itself reports a script
// that follows a link after the page has loaded as a click; the web view reports KLinkClicked and
// KFormSubmitted only when the user clicked or pressed a key in it just before, KOther otherwise.
enum class ENavigationKind {
    KLinkClicked,
    KTyped,
    KFormSubmitted,
    KBackForward,
    KReload,
    KRedirect,
    KOther
};

// An embedded HTML view as the center view drives it. The GUI implements it over its web view
// and reports every navigation to TCenterView::BeforeNavigate before it happens, with the
// address exactly as written in the page (QUrl::FullyEncoded), its kind and whether it is the
// main frame's (QWebEnginePage::acceptNavigationRequest's isMainFrame).
class IHtmlView {
public:
    virtual ~IHtmlView() = default;
    virtual void Navigate(const QString& strURL) = 0;
    // Shows a document given as text; its links and files resolve against the program folder.
    virtual void LoadHtml(const QString& strHtml) = 0;
    // Runs a script statement in the loaded document; failures are ignored.
    virtual void RunScript(const QString& strScript) = 0;
};
