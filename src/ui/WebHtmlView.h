#pragma once

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "search/HtmlView.h"
#include "ui/WebPageView.h"

// One of the center view's web views. Every navigation, link clicks and loads alike, is first
// offered to the before-navigate handler, which may cancel it.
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

    // Writes the page to a file of its own and loads that; false when it could not be written.
    bool LoadFromFile(const QByteArray& html);

    QString FBaseFolder;
    TBeforeNavigate FBeforeNavigate;
    // Documents too large for the engine's quick in-memory loading go through a file here.
    std::unique_ptr<QTemporaryDir> FLargePageDir;
    QString FLargePageFile;
    int FLargePageCount = 0;
};
