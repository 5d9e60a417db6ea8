#include "ui/WebMovieHost.h"

#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/LangKeys.h"
#include "playback/MovieFile.h"
#include "ui/PageLook.h"

namespace {

// The movie page stays the document the program loaded: it goes nowhere else by itself or by a
// click, and hands no address to the desktop.
class TMoviePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (TWebPageView::IsEngineScheme(url) && (!isMainFrame || type == NavigationTypeTyped)) {
            return true;
        }
        TKrLog::Write(
            QStringLiteral("Movie page navigation refused: ") + url.toString(QUrl::FullyEncoded),
            QStringLiteral("WebView"));
        return false;
    }
};

// The channel's client script comes with Qt; it joins the page's world before the page's own
// scripts run, outside the page's content security policy.
QWebEngineScript ChannelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

void TMovieBridge::SetVariable(const QString& aVar, const QString& aValue) {
    if (FReady) {
        emit variableChanged(aVar, aValue);
    } else {
        FPending.append({aVar, aValue});
    }
}

void TMovieBridge::fsCommand(const QString& aCommand, const QString& aArgs) {
    emit OnFSCommand(aCommand, aArgs);
}

void TMovieBridge::playState(const QString& aState) {
    emit OnPlayState(aState);
}

void TMovieBridge::playPosition(double aSeconds, double aLength, bool aJumped) {
    emit OnPlayPosition(aSeconds, aLength, aJumped);
}

void TMovieBridge::playVolume(double aVolume) {
    emit OnPlayVolume(aVolume);
}

void TMovieBridge::ready() {
    FReady = true;
    const auto pending = std::exchange(FPending, {});
    for (const auto& [strVar, strValue] : pending) {
        emit variableChanged(strVar, strValue);
    }
}

TWebMovieHost::TWebMovieHost(const QString& strPageName, QWidget* parent)
    : TWebPageView(parent),
      FBridge(new TMovieBridge(this)),
      FMoviePath(MovieFile::Path(strPageName)) {
    setPage(new TMoviePage(this));
    TPageLook::Attach(page());
    QWebEngineSettings* settings = page()->settings();
    // The player page lies in the program folder and plays streams from the service, started
    // by the program rather than by a click in the page.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    auto* channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("movie"), FBridge);
    page()->setWebChannel(channel);
    page()->scripts().insert(ChannelScript());
    connect(FBridge, &TMovieBridge::OnFSCommand, this, &TWebMovieHost::OnFSCommand);
    connect(FBridge, &TMovieBridge::OnPlayState, this, &TWebMovieHost::OnPlayState);
    connect(FBridge, &TMovieBridge::OnPlayPosition, this, &TWebMovieHost::OnPlayPosition);
    connect(FBridge, &TMovieBridge::OnPlayVolume, this, &TWebMovieHost::OnPlayVolume);
    FLoaded = MovieFile::Exists(FMoviePath);
    if (!FLoaded) {
        GlobalEngine()->ShowMessageEx(LangKeys::MsgMovieFileError, {FMoviePath}, 0, KrDlg::KError,
                                      KrDlg::KOk);
    } else {
        load(QUrl::fromLocalFile(FMoviePath));
    }
}

void TWebMovieHost::SetVariable(const QString& aVar, const QString& aValue) {
    FBridge->SetVariable(aVar, aValue);
}
