#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class QTemporaryDir;
class TPlayerFrame;

// The preview player on the session bus as a media player the desktop controls (its media
// keys, its sound menu): org.mpris.MediaPlayer2.halvex at /org/mpris/MediaPlayer2. Properties
// follow the player; every change is announced with PropertiesChanged.
class TMprisPlayer : public QObject {
    Q_OBJECT
public:
    static const QString KObjectPath;
    static const QString KServiceName;

    TMprisPlayer(TPlayerFrame* player, const QString& strDesktopEntry, QObject* parent = nullptr);
    ~TMprisPlayer() override;

    // Puts the player on the bus. False when there is no bus or it could not be registered;
    // the program runs on without it. A second running program takes a name of its own.
    bool Register(const QDBusConnection& connection = QDBusConnection::sessionBus());
    QString ServiceName() const { return FServiceName; }

    // ---- org.mpris.MediaPlayer2
    QString DesktopEntry() const { return FDesktopEntry; }
    void Raise() { emit OnRaise(); }
    void Quit() { emit OnQuit(); }

    // ---- org.mpris.MediaPlayer2.Player
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Positions and lengths in microseconds, as the interface counts them.
    qlonglong Position() const;
    bool CanSeek() const;
    // Moves the song by an offset; back past its start means to its start, on past its end
    // means the next song.
    void Seek(qlonglong iOffset);
    // Moves the song to a position; ignored unless the track is the one playing and the
    // position lies within it.
    void SetPosition(const QString& strTrackId, qlonglong iPosition);
    double Volume() const;
    // Values outside 0 to 1 are taken as the nearest end.
    void SetVolume(double dVolume);

    // The track id of a video: an object path of its own, the identifier hex-encoded.
    static QString TrackId(const QString& strVideoId);

signals:
    // The desktop asks to show the main window, or to end the program.
    void OnRaise();
    void OnQuit();
    // The song's position jumped (microseconds): the interface's Seeked.
    void OnSeeked(qlonglong iPosition);

private:
    // Compares the player's properties with those announced last and announces the changes.
    void Announce();
    // The song's picture as a file of our own for the desktop to show; none without a picture.
    void UpdateArt();
    QVariantMap PlayerProperties() const;
    QString CurrentTrackId() const;

    TPlayerFrame* FPlayer;
    QString FDesktopEntry;
    QDBusConnection FConnection;
    QString FServiceName;
    QVariantMap FAnnounced;
    std::unique_ptr<QTemporaryDir> FArtFolder;
    QByteArray FArtWritten;
    QString FArtUrl;
    int FArtCount = 0;
};
