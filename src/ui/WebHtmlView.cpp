#include "ui/WebHtmlView.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

// setHtml hands the document over as a data: address, which the engine limits to 2 MB and reads
// slowly: a result page of a few hundred songs shows about a quarter sooner from a file.
constexpr qsizetype KMaxInlineHtmlBytes = 64 * 1024;

}  // namespace

class TWebHtmlView::TPage : public QWebEnginePage {
public:
    TPage(TWebHtmlView* view) : QWebEnginePage(view), FView(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        const auto& handler = FView->FBeforeNavigate;
        return !(handler && handler(url.toString(QUrl::FullyEncoded), Kind(type), isMainFrame));
    }

private:
    static ENavigationKind Kind(NavigationType type) {
        switch (type) {
            case NavigationTypeLinkClicked:
                return ENavigationKind::KLinkClicked;
            case NavigationTypeTyped:
                return ENavigationKind::KTyped;
            case NavigationTypeFormSubmitted:
                return ENavigationKind::KFormSubmitted;
            case NavigationTypeBackForward:
                return ENavigationKind::KBackForward;
            case NavigationTypeReload:
                return ENavigationKind::KReload;
            case NavigationTypeRedirect:
                return ENavigationKind::KRedirect;
            default:
                return ENavigationKind::KOther;
        }
    }

    TWebHtmlView* FView;
};

TWebHtmlView::TWebHtmlView(const QString& strBaseFolder, QWidget* parent)
    : TWebPageView(parent), FBaseFolder(strBaseFolder) {
    setPage(new TPage(this));
    QWebEngineSettings* settings = page()->settings();
    // "qwz:" links must reach the before-navigate handler instead of being dropped.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // The welcome page frames the service's information page.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

TWebHtmlView::~TWebHtmlView() = default;

void TWebHtmlView::Navigate(const QString& strURL) {
    load(QUrl(strURL));
}

void TWebHtmlView::LoadHtml(const QString& strHtml) {
    const QByteArray html = strHtml.toUtf8();
    // A page that cannot go through a file still has its chance as a data: address.
    if (html.size() <= KMaxInlineHtmlBytes || !LoadFromFile(html)) {
        setHtml(strHtml, QUrl::fromLocalFile(FBaseFolder));
    }
}

bool TWebHtmlView::LoadFromFile(const QByteArray& html) {
    if (!FLargePageDir) {
        FLargePageDir = std::make_unique<QTemporaryDir>();
    }
    // A fresh name each time, so the engine never serves the previous document from its cache.
    if (!FLargePageFile.isEmpty()) {
        QFile::remove(FLargePageFile);
    }
    FLargePageFile = FLargePageDir->filePath(QStringLiteral("page%1.html").arg(++FLargePageCount));
    QFile file(FLargePageFile);
    if (!FLargePageDir->isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(html) != html.size()) {
        return false;
    }
    file.close();
    load(QUrl::fromLocalFile(file.fileName()));
    return true;
}

void TWebHtmlView::RunScript(const QString& strScript) {
    page()->runJavaScript(strScript);
}
