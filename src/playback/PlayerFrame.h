#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "playback/PlayPosition.h"
#include "search/PreviewPlayer.h"
#include "search/SearchResult.h"
#include "search/UrlInfo.h"

class IMovieHost;
class QTimer;
class TCurrentInfo;
class TPictureFetch;
class TYoutubeFLVGet;

// What the preview player does: it resolves a song's stream and hands it to the player page,
// walks the search result list as a playlist and carries out the page's commands. The page
// learns everything through its "callbackvar" variable; its commands arrive through FSCommand
// and the last one is carried out by a 100 ms timer.
class TPlayerFrame : public QObject, public IPreviewPlayer {
    Q_OBJECT
public:
    static constexpr int KCommandDelayMs = 100;
    enum ERepeatMode { KRepeatOff = 1, KRepeatOne = 2, KRepeatAll = 3 };
    enum EDirection { KForward = 0, KBackward = 1 };
    // What the page's player does, as it reports it.
    enum EPlayState { KStopped = 0, KPlaying = 1, KPaused = 2 };

    TPlayerFrame(TCurrentInfo& info, IMovieHost* host, QObject* parent = nullptr);
    ~TPlayerFrame() override;

    // The playlist: the songs of the last search answer, as the result page shows them.
    void SetPlaylist(const TSearchResult& result);

    // ---- into the page
    void SetFlashVar(const QString& aVar, const QString& aValue);
    void PlayFlv(const QString& aURL);
    void Stop();
    void SetRepeatMode(int aMode);
    // As the page's own buttons: pause the song; play it on, or the first song of the result
    // when none is loaded; play the next or the previous song of the result.
    void Pause();
    void Resume();
    void PlayPause();
    void Next();
    void Previous();
    bool CanGoNext() const;
    bool CanGoPrevious() const;

    // ---- what plays
    EPlayState PlayState() const { return FPlayState; }
    // The page reports its player's state ("playing", "paused", "stopped"); others are ignored.
    void SetPlayState(const QString& strState);

    // ---- where the song is, and how loud
    // The page reports its player's position and the song's length in seconds (0 while the
    // length is not known); bJumped when a seek moved the position rather than playing.
    void SetPlayPosition(double dSeconds, double dLength, bool bJumped);
    // Milliseconds into the current song.
    qint64 PositionMs() const { return FPosition.Ms(); }
    // The song's length in milliseconds: the player's own once it knows it, else the one the
    // result list gave; 0 when neither does.
    qint64 LengthMs() const;
    // A song with a length is loaded, playing or paused.
    bool CanSeek() const;
    // Moves the current song to a position, kept within the song; nothing without CanSeek.
    void SeekTo(qint64 iMs);
    // The page reports its player's volume, 0 to 1.
    void SetPlayVolume(double dVolume);
    double Volume() const { return FVolume; }
    // Sets the player's volume, kept within 0 to 1.
    void SetVolume(double dVolume);

    // ---- previews
    // Starts resolving the stream of a video identifier for the preview.
    void GetFlv(const QString& aID);
    // Plays entry aIndex of the search result list; out of range means the first entry.
    void Play(int aIndex, EDirection aDirection);
    const TUrlInfo& CurrentPlayingURLInfo() const { return FCurrentPlayingURLInfo; }
    // The current song's picture as fetched and checked (PNG or JPEG); empty while there is none.
    const QByteArray& CurrentPicture() const { return FPictureData; }
    TYoutubeFLVGet* Resolver() const { return flv; }

    // IPreviewPlayer
    void SetCallbackVariable(const QString& strValue) override;
    void Play(const TUrlInfo& info) override;

    // The configuration of every resolver, the preview's and the download tasks'.
    static void flvBeforeGet(TYoutubeFLVGet* sender);

    // ---- from the page: remembered, carried out by the timer; a newer command replaces it
    void FSCommand(const QString& aCommand, const QString& aArgs);
    bool CommandPending() const;

signals:
    // A song of the playlist is to be previewed: whoever shows the result page marks the song and
    // hands the request back to Play(const TUrlInfo&).
    void OnPlayRequest(const TUrlInfo& info);
    void OnDownload(const TUrlInfo& info);
    // The user chose a repeat mode in the page; the main window's action calls SetRepeatMode.
    void OnRepeatMode(int iMode);
    void OnDownloadList();
    // The status line shows a text and later gets back the one it replaced.
    void OnStatusText(const QString& strText);
    void OnStatusRestore();
    // The play state, the current song, its length, the volume or the playlist changed.
    void OnPlayStateChanged();
    // A seek moved the current song to this position (milliseconds).
    void OnSeeked(qint64 iPositionMs);

private:
    void tmrFSCommandTimer();
    void flvURIGot(const QString& aURL, int aBestFMT);
    void flvBadResponse(const QString& aMsg);
    // Shows the picture of the song being played, when it is the one fetched.
    void PictureGot(const QString& strURL, const QByteArray& picture);
    // "This song cannot be played" and why.
    void ShowCannotPlay(const QString& strReason);
    // The page could not play the stream it was given: the service may have refused it, so the
    // external resolver is asked once, as a download does.
    void StreamFailed();
    void PlayNext();
    void RestoreStatus();
    bool HasSearchResult() const { return !FPlaylist.IsEmpty(); }
    int ResultCount() const { return int(FPlaylist.Count()); }

    TCurrentInfo& FCurrentInfo;
    IMovieHost* FHost;
    TSearchResult FPlaylist;
    TYoutubeFLVGet* flv;
    TPictureFetch* FPicture;
    QByteArray FPictureData;
    QTimer* tmrFSCommand;
    QString command;
    QString args;
    TUrlInfo FCurrentPlayingURLInfo;
    bool FStatusShown = false;
    // The current song's stream came from the external resolver after the page failed on one.
    bool FAskedExternal = false;
    // What the external resolver said when it found no stream for the current song.
    QString FResolverFailure;
    EPlayState FPlayState = KStopped;
    TPlayPosition FPosition;
    // The page's own slider starts below full volume; its first report says where.
    double FVolume = 1.0;
};
