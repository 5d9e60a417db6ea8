#include "playback/PlayerFrame.h"

#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "net/PictureFetch.h"
#include "net/YoutubeFLVGet.h"
#include "playback/MovieHost.h"
#include "search/CurrentInfo.h"

namespace {

const QString kCallbackVar = QStringLiteral("callbackvar");

// Seconds from the page as milliseconds; no time at all for what is not a time (a stream of
// unknown length reports an infinite one), and none beyond a bound that no song reaches.
qint64 PageMs(double dSeconds) {
    constexpr double kLongestSeconds = 1e9;
    if (!std::isfinite(dSeconds) || dSeconds <= 0) {
        return 0;
    }
    return qint64(std::min(dSeconds, kLongestSeconds) * 1000);
}

QString PageNumber(double dValue) {
    return QString::number(dValue, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

TPlayerFrame::TPlayerFrame(TCurrentInfo& info, IMovieHost* host, QObject* parent)
    : QObject(parent),
      FCurrentInfo(info),
      FHost(host),
      flv(new TYoutubeFLVGet(this)),
      FPicture(new TPictureFetch(this)),
      tmrFSCommand(new QTimer(this)) {
    tmrFSCommand->setInterval(KCommandDelayMs);
    tmrFSCommand->setSingleShot(true);
    connect(tmrFSCommand, &QTimer::timeout, this, &TPlayerFrame::tmrFSCommandTimer);
    connect(flv, &TYoutubeFLVGet::OnBeforeGet, this, &TPlayerFrame::flvBeforeGet);
    connect(flv, &TYoutubeFLVGet::OnURIGot, this, &TPlayerFrame::flvURIGot);
    connect(flv, &TYoutubeFLVGet::OnBadResponse, this, &TPlayerFrame::flvBadResponse);
    connect(flv, &TYoutubeFLVGet::OnExternalFailed, this,
            [this](EExternalFailure failure, const QString& strDetail) {
                FResolverFailure = TExternalResolver::FailureText(
                    *GlobalEngine(), failure, flv->ExternalResolver(), strDetail);
            });
    connect(FPicture, &TPictureFetch::OnPicture, this, &TPlayerFrame::PictureGot);
}

TPlayerFrame::~TPlayerFrame() = default;

void TPlayerFrame::SetPlaylist(const TSearchResult& result) {
    FPlaylist = result;
    // A new playlist changes whether there is a next and a previous song.
    emit OnPlayStateChanged();
}

// ---- into the page --------------------------------------------------------------------------

void TPlayerFrame::SetFlashVar(const QString& aVar, const QString& aValue) {
    FHost->SetVariable(aVar, aValue);
}

void TPlayerFrame::SetCallbackVariable(const QString& strValue) {
    SetFlashVar(kCallbackVar, strValue);
}

void TPlayerFrame::PlayFlv(const QString& aURL) {
    SetCallbackVariable(QStringLiteral("Play,") + aURL);
}

void TPlayerFrame::Stop() {
    SetCallbackVariable(QStringLiteral("Stop"));
}

void TPlayerFrame::SetRepeatMode(int aMode) {
    SetCallbackVariable(QStringLiteral("RepeatMode,") + QString::number(aMode));
}

void TPlayerFrame::Pause() {
    SetCallbackVariable(QStringLiteral("Pause"));
}

void TPlayerFrame::Resume() {
    SetCallbackVariable(QStringLiteral("Resume"));
}

void TPlayerFrame::PlayPause() {
    if (FPlayState == KPlaying) {
        Pause();
    } else {
        Resume();
    }
}

void TPlayerFrame::Next() {
    PlayNext();
}

void TPlayerFrame::Previous() {
    if (FCurrentInfo.PID > 0) {
        Play(FCurrentInfo.PID - 1, KBackward);
    }
}

bool TPlayerFrame::CanGoNext() const {
    return HasSearchResult();
}

bool TPlayerFrame::CanGoPrevious() const {
    return HasSearchResult() && FCurrentInfo.PID > 0;
}

void TPlayerFrame::SetPlayState(const QString& strState) {
    EPlayState state = FPlayState;
    if (strState == QLatin1String("playing")) {
        state = KPlaying;
    } else if (strState == QLatin1String("paused")) {
        state = KPaused;
    } else if (strState == QLatin1String("stopped")) {
        state = KStopped;
    }
    if (state != FPlayState) {
        FPlayState = state;
        if (state == KStopped) {
            FPosition.Reset();
        } else {
            FPosition.SetRunning(state == KPlaying);
        }
        emit OnPlayStateChanged();
    }
}

// ---- where the song is, and how loud ---------------------------------------------------------

void TPlayerFrame::SetPlayPosition(double dSeconds, double dLength, bool bJumped) {
    const qint64 iOldLength = LengthMs();
    FPosition.SetLength(PageMs(dLength));
    FPosition.Report(PageMs(dSeconds), FPlayState == KPlaying);
    if (bJumped) {
        emit OnSeeked(FPosition.Ms());
    }
    if (LengthMs() != iOldLength) {
        emit OnPlayStateChanged();
    }
}

qint64 TPlayerFrame::LengthMs() const {
    if (FPosition.LengthMs() > 0) {
        return FPosition.LengthMs();
    }
    return qMax<qint64>(0, FCurrentPlayingURLInfo.Long) * 1000;
}

bool TPlayerFrame::CanSeek() const {
    return FPlayState != KStopped && LengthMs() > 0;
}

void TPlayerFrame::SeekTo(qint64 iMs) {
    if (!CanSeek()) {
        return;
    }
    iMs = qBound<qint64>(0, iMs, LengthMs());
    // Taken at once, so that the position read right after the seek is the new one; the page
    // reports where its player really went.
    FPosition.Report(iMs, FPlayState == KPlaying);
    SetCallbackVariable(QStringLiteral("Seek,") + PageNumber(iMs / 1000.0));
}

void TPlayerFrame::SetPlayVolume(double dVolume) {
    if (std::isnan(dVolume)) {
        return;
    }
    dVolume = std::clamp(dVolume, 0.0, 1.0);
    if (dVolume != FVolume) {
        FVolume = dVolume;
        emit OnPlayStateChanged();
    }
}

void TPlayerFrame::SetVolume(double dVolume) {
    if (std::isnan(dVolume)) {
        return;
    }
    dVolume = std::clamp(dVolume, 0.0, 1.0);
    SetCallbackVariable(QStringLiteral("Volume,") + PageNumber(dVolume));
    SetPlayVolume(dVolume);
}

// ---- previews -------------------------------------------------------------------------------

void TPlayerFrame::Play(const TUrlInfo& info) {
    GetFlv(info.Id);
}

void TPlayerFrame::GetFlv(const QString& aID) {
    FCurrentPlayingURLInfo = FCurrentInfo.URLInfo;
    FPictureData.clear();
    FAskedExternal = false;
    FResolverFailure.clear();
    FPosition.Reset();
    emit OnPlayStateChanged();
    flv->SetYoutubeID(aID);
    flv->Get();
    // The page drops the last song's picture with its title; this song's follows when it
    // arrives.
    FPicture->Abort();
    if (!FCurrentPlayingURLInfo.Picture.isEmpty()) {
        FPicture->Start(FCurrentPlayingURLInfo.Picture);
    }
    // A preview that replaces one still resolving keeps the text already shown, so that the
    // status line gets back what it showed before the first.
    if (!FStatusShown) {
        FStatusShown = true;
        emit OnStatusText(GlobalEngine()->GetAppString(LangKeys::StatusConnectingPlayOnline));
    }
}

void TPlayerFrame::Play(int aIndex, EDirection aDirection) {
    Q_UNUSED(aDirection);
    if (!HasSearchResult()) {
        return;
    }
    if (aIndex < 0 || aIndex >= ResultCount()) {
        aIndex = 0;
    }
    // The song as the page's own Play link hands it over.
    const TUrlInfo request =
        FPlaylist.Songs[aIndex].Request(UA_PLAY, FPlaylist.SearchKey, FPlaylist.Page, aIndex);
    FCurrentInfo.PID = aIndex;
    emit OnPlayRequest(request);
}

void TPlayerFrame::PictureGot(const QString& strURL, const QByteArray& picture) {
    const QString strMime = TPictureFetch::PictureMime(picture);
    if (strURL != FCurrentPlayingURLInfo.Picture || strMime.isEmpty()) {
        return;
    }
    // Handed over as a data address, so the page loads nothing from the network itself.
    SetCallbackVariable(QStringLiteral("Picture,data:") + strMime + QStringLiteral(";base64,") +
                        QString::fromLatin1(picture.toBase64()));
    FPictureData = picture;
    emit OnPlayStateChanged();
}

void TPlayerFrame::flvBeforeGet(TYoutubeFLVGet* sender) {
    sender->LoadSettings();
}

void TPlayerFrame::flvURIGot(const QString& aURL, int aBestFMT) {
    Q_UNUSED(aBestFMT);
    RestoreStatus();
    if (aURL.isEmpty()) {
        ShowCannotPlay(GlobalEngine()->GetAppString(LangKeys::StatusPreviewNoStream));
    } else {
        PlayFlv(aURL);
    }
}

void TPlayerFrame::flvBadResponse(const QString& aMsg) {
    Q_UNUSED(aMsg);
    RestoreStatus();
    ShowCannotPlay(FResolverFailure.isEmpty()
                       ? GlobalEngine()->GetAppString(LangKeys::StatusPreviewNoStream)
                       : FResolverFailure);
}

void TPlayerFrame::ShowCannotPlay(const QString& strReason) {
    // The page would otherwise wait for a stream that never comes; the user may pick another
    // song or press Play to try this one again. The reason is one line below the headline.
    QString strLine = strReason;
    strLine.replace(u'\n', u' ');
    SetCallbackVariable(QStringLiteral("Fail,") +
                        GlobalEngine()->GetAppString(LangKeys::StatusPreviewFailed) + u'\n' +
                        strLine);
}

void TPlayerFrame::StreamFailed() {
    if (flv->YoutubeID().isEmpty() || flv->Busy()) {
        return;
    }
    if (FAskedExternal || flv->ExternalWatchURL().isEmpty()) {
        ShowCannotPlay(FResolverFailure.isEmpty()
                           ? GlobalEngine()->GetAppString(LangKeys::StatusPreviewStreamFailed)
                           : FResolverFailure);
        return;
    }
    FAskedExternal = true;
    SetCallbackVariable(QStringLiteral("Wait,"));
    if (!FStatusShown) {
        FStatusShown = true;
        emit OnStatusText(GlobalEngine()->GetAppString(LangKeys::StatusConnectingPlayOnline));
    }
    flv->Get(true);
}

void TPlayerFrame::RestoreStatus() {
    if (FStatusShown) {
        FStatusShown = false;
        emit OnStatusRestore();
    }
}

void TPlayerFrame::PlayNext() {
    if (FCurrentInfo.PID >= 0) {
        Play(FCurrentInfo.PID + 1, KForward);
    } else if (HasSearchResult()) {
        Play(0, KForward);
    }
}

// ---- from the page --------------------------------------------------------------------------

void TPlayerFrame::FSCommand(const QString& aCommand, const QString& aArgs) {
    command = aCommand;
    args = aArgs;
    tmrFSCommand->start();
}

bool TPlayerFrame::CommandPending() const {
    return tmrFSCommand->isActive();
}

void TPlayerFrame::tmrFSCommandTimer() {
    tmrFSCommand->stop();
    const int pid = FCurrentInfo.PID;
    if (command == QLatin1String("DOWNLOAD")) {
        if (args == QLatin1String("CURRENT") && !flv->YoutubeID().isEmpty()) {
            emit OnDownload(FCurrentPlayingURLInfo);
        }
    } else if (command == QLatin1String("REPEATMODE")) {
        const int mode = KrUtils::StrToIntDefault(args, 0);
        if (args.size() == 1 && mode >= KRepeatOff && mode <= KRepeatAll) {
            emit OnRepeatMode(mode);
        }
    } else if (command == QLatin1String("PLAY")) {
        if (args == QLatin1String("NEXT")) {
            PlayNext();
        } else if (args == QLatin1String("NEXTTOEND")) {
            if (ResultCount() <= pid + 1) {
                Stop();
            } else {
                PlayNext();
            }
        } else if (args == QLatin1String("PREV")) {
            Previous();
        } else if (args == QLatin1String("PLAYNOW")) {
            // The page has no song loaded: none was played yet, the list played to its end
            // or the song could not be played.
            if (pid < 0 && HasSearchResult()) {
                Play(0, KForward);
            } else if (!FCurrentPlayingURLInfo.Id.isEmpty() && !FStatusShown) {
                // The song played last, again; a copy, as the request replaces it.
                const TUrlInfo again = FCurrentPlayingURLInfo;
                emit OnPlayRequest(again);
            }
        }
    } else if (command == QLatin1String("DOWNLOADLIST")) {
        emit OnDownloadList();
    } else if (command == QLatin1String("STREAMERROR")) {
        StreamFailed();
    }
    command.clear();
    args.clear();
}
