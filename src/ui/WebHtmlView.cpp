#include "ui/WebHtmlView.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include "framework/KrLog.h"
#include "ui/PageLook.h"

namespace {

// setHtml hands the document over as a data: address, which the engine limits to 2 MB and reads
// slowly: a result page of a few hundred songs shows about a quarter sooner from a file.
constexpr qsizetype KMaxInlineHtmlBytes = 64 * 1024;

const QString kLogTag = QStringLiteral("WebView");

}  // namespace

class TWebHtmlView::TPage : public QWebEnginePage {
public:
    TPage(TWebHtmlView* view) : QWebEnginePage(view), FView(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return FView->AcceptNavigation(url, Kind(type), isMainFrame);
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
    TPageLook::Attach(page());
    QWebEngineSettings* settings = page()->settings();
    // "qwz:" links must reach the before-navigate handler instead of being dropped.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // The welcome page frames the service's information page.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool bOk) {
        // A cancelled navigation ends with false while the page it left stays.
        if (bOk) {
            FLoadStarted = false;
        }
    });
}

TWebHtmlView::~TWebHtmlView() = default;

bool TWebHtmlView::AcceptNavigation(const QUrl& url, ENavigationKind kind, bool bMainFrame) {
    const QString strURL = url.toString(QUrl::FullyEncoded);
    const auto refuse = [&strURL](const char* reason) {
        TKrLog::Write(QLatin1String(reason) + strURL, kLogTag);
        return false;
    };
    if (bMainFrame &&
        (kind == ENavigationKind::KLinkClicked || kind == ENavigationKind::KFormSubmitted)) {
        if (!TakeUserActivation()) {
            // A script's click, not the user's.
            kind = ENavigationKind::KOther;
        }
    }
    const bool bCommand = strURL.startsWith(QLatin1String("qwz:"), Qt::CaseInsensitive);
    if (bCommand && !IsLocalDocument(page()->url())) {
        return refuse("Command from a page of the service refused: ");
    }
    if (FBeforeNavigate && FBeforeNavigate(strURL, kind, bMainFrame)) {
        return false;
    }
    if (bCommand || !IsEngineScheme(url)) {
        // The engine would hand the address to the desktop's program for its scheme.
        return refuse("Address for another program refused: ");
    }
    if (!bMainFrame) {
        return true;
    }
    switch (kind) {
        case ENavigationKind::KTyped:
        case ENavigationKind::KLinkClicked:
        case ENavigationKind::KFormSubmitted:
            // The program's own load, or the user's click.
            FLoadStarted = true;
            AllowScripts(url);
            return true;
        case ENavigationKind::KRedirect:
            // A server's answer to that load; after it, a page's own refresh.
            if (FLoadStarted) {
                AllowScripts(url);
                return true;
            }
            return refuse("Page navigating by itself refused: ");
        default:
            return refuse("Page navigating by itself refused: ");
    }
}

void TWebHtmlView::AllowScripts(const QUrl& url) {
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, IsLocalDocument(url));
}

void TWebHtmlView::Navigate(const QString& strURL) {
    const QUrl url(strURL);
    AllowScripts(url);
    load(url);
}

void TWebHtmlView::LoadHtml(const QString& strHtml) {
    const QByteArray html = strHtml.toUtf8();
    // A page that cannot go through a file still has its chance as a data: address.
    AllowScripts(QUrl::fromLocalFile(FBaseFolder));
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
