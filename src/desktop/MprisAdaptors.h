/*
 * Declares the adaptors for the root and player interfaces of the media-player bus object. Qt
 * exports their properties and public slots under the interface named in each Q_CLASSINFO, and
 * each method passes its call to the TMprisPlayer the adaptor is attached to. Values the player
 * does not supply, such as the rate, the track list and the quit and raise abilities, are fixed
 * here.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "desktop/MprisPlayer.h"

// The two interfaces of the media-player object, both answered by the player object they sit on.

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    // The player becomes the adaptor's parent, which is what attaches this interface to that
    // object once it is registered on the bus.
    explicit TMprisRootAdaptor(TMprisPlayer* player);

    // Quit and Raise are always offered and handed to the player; there is no track list
    // interface.
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const { return FPlayer->DesktopEntry(); }
    // Empty lists announce that no address or file type can be opened, which matches the OpenUri
    // that does nothing.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() { FPlayer->Raise(); }
    void Quit() { FPlayer->Quit(); }

private:
    TMprisPlayer* FPlayer;
};

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    // The player's seek signal is connected here, so Seeked is emitted only for jumps the player
    // reports.
    explicit TMprisPlayerAdaptor(TMprisPlayer* player);

    // The status string comes from the player as it is; the interface expects "Playing", "Paused"
    // or "Stopped".
    QString PlaybackStatus() const { return FPlayer->PlaybackStatus(); }
    // The preview plays at its own speed.
    double Rate() const { return 1.0; }
    // Writes to Rate are accepted and ignored, since minimum and maximum are both 1.0 and allow no
    // other value.
    void SetRate(double) {}
    double Volume() const { return FPlayer->Volume(); }
    void SetVolume(double dVolume) { FPlayer->SetVolume(dVolume); }
    // Not announced as it changes, as the interface asks: Seeked tells of jumps.
    qlonglong Position() const { return FPlayer->Position(); }
    QVariantMap Metadata() const { return FPlayer->Metadata(); }
    bool CanGoNext() const { return FPlayer->CanGoNext(); }
    bool CanGoPrevious() const { return FPlayer->CanGoPrevious(); }
    bool CanPlay() const { return FPlayer->CanPlay(); }
    bool CanPause() const { return FPlayer->CanPause(); }
    bool CanSeek() const { return FPlayer->CanSeek(); }
    // Always true, so clients keep showing the controls even when every Can flag from the player
    // is false.
    bool CanControl() const { return true; }

public slots:
    void Next() { FPlayer->Next(); }
    void Previous() { FPlayer->Previous(); }
    void Pause() { FPlayer->Pause(); }
    void PlayPause() { FPlayer->PlayPause(); }
    void Stop() { FPlayer->Stop(); }
    void Play() { FPlayer->Play(); }
    void Seek(qlonglong Offset) { FPlayer->Seek(Offset); }
    // The track id arrives as an object path; the player gets its path as a string.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        FPlayer->SetPosition(TrackId.path(), Position);
    }
    // Opening addresses is not supported; the call does nothing.
    void OpenUri(const QString&) {}

signals:
    // Carries the new position in microseconds, as the interface defines it, after a jump.
    void Seeked(qlonglong Position);

private:
    TMprisPlayer* FPlayer;
};
