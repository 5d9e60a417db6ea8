/*
 * Exposes a TPlayerFrame on the session bus as an MPRIS media player, translating bus requests
 * into calls on the player and its milliseconds into the interface's microseconds. The two
 * adaptors built in the constructor are parented to this object and exported with it in Register,
 * which must succeed before anything is sent on the bus. Each play-state change from the player
 * runs Announce. Announce refreshes the cover file through UpdateArt, compares a fresh
 * PlayerProperties snapshot with FAnnounced, and sends only the entries that differ in one
 * PropertiesChanged signal.
 */
#include "desktop/MprisPlayer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "desktop/BusText.h"
#include "desktop/MprisAdaptors.h"
#include "framework/KrAtomicFile.h"
#include "framework/KrUtils.h"
#include "playback/PlayerFrame.h"

const QString TMprisPlayer::KObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
// Register tries this name first and adds an ".instance<pid>" suffix only when it is taken.
const QString TMprisPlayer::KServiceName = QStringLiteral("org.mpris.MediaPlayer2.halvex");

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Reported as the track id whenever the player has no current video id, both in Metadata and in
// CurrentTrackId.
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// The player counts milliseconds and the interface microseconds, so 1500 ms goes out as 1 500 000.
constexpr qint64 kMicrosecondsPerMs = 1000;

}  // namespace

TMprisPlayer::TMprisPlayer(TPlayerFrame* player, const QString& strDesktopEntry, QObject* parent)
    : QObject(parent),
      FPlayer(player),
      FDesktopEntry(strDesktopEntry),
      FConnection(QStringLiteral("")) {
    // Both adaptors take this object as parent, so they are destroyed with it.
    new TMprisRootAdaptor(this);
    new TMprisPlayerAdaptor(this);
    // Only play-state changes trigger Announce, but it recomputes every property, so metadata, art
    // and capability changes go out along with that signal.
    connect(FPlayer, &TPlayerFrame::OnPlayStateChanged, this, &TMprisPlayer::Announce);
    // A jump to 2000 ms is emitted as Seeked with 2 000 000.
    connect(FPlayer, &TPlayerFrame::OnSeeked, this,
            [this](qint64 iMs) { emit OnSeeked(iMs * kMicrosecondsPerMs); });
}

TMprisPlayer::~TMprisPlayer() {
    // FServiceName is set only after both the object and a name were registered, so only then is
    // there anything to release.
    if (!FServiceName.isEmpty()) {
        FConnection.unregisterObject(KObjectPath);
        FConnection.unregisterService(FServiceName);
    }
}

bool TMprisPlayer::Register(const QDBusConnection& connection) {
    // FServiceName doubles as the registered flag, so a second call after success is refused.
    if (!connection.isConnected() || !FServiceName.isEmpty()) {
        return false;
    }
    FConnection = connection;
    // If no name can be claimed below, this export is undone, and Register can be called again.
    if (!FConnection.registerObject(KObjectPath, this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    // The interface's rule for more than one instance: the name with ".instance<pid>" added.
    const QStringList names{KServiceName, KServiceName + QStringLiteral(".instance") +
                                              QString::number(QCoreApplication::applicationPid())};
    // The first free name wins: with the plain name taken, a process with pid 4242 gets the name
    // ending in ".instance4242".
    for (const QString& strName : names) {
        if (FConnection.registerService(strName)) {
            FServiceName = strName;
            // This is the baseline snapshot, so the first Announce sends only what changed after
            // registration.
            FAnnounced = PlayerProperties();
            return true;
        }
    }
    FConnection.unregisterObject(KObjectPath);
    return false;
}

// Any state other than playing or paused, including a value the switch does not list, reports
// Stopped.
QString TMprisPlayer::PlaybackStatus() const {
    switch (FPlayer->PlayState()) {
        case TPlayerFrame::KPlaying:
            return QStringLiteral("Playing");
        case TPlayerFrame::KPaused:
            return QStringLiteral("Paused");
        case TPlayerFrame::KStopped:
            break;
    }
    return QStringLiteral("Stopped");
}

// Hex-encoding the UTF-8 bytes keeps any id within object-path characters: the id "ab" gives bytes
// 0x61 0x62, so the path ends in "v6162".
QString TMprisPlayer::TrackId(const QString& strVideoId) {
    return QStringLiteral("/app/halvex/Halvex/track/v") +
           QString::fromLatin1(strVideoId.toUtf8().toHex());
}

QString TMprisPlayer::CurrentTrackId() const {
    const QString& strId = FPlayer->CurrentPlayingURLInfo().Id;
    return strId.isEmpty() ? kNoTrack : TrackId(strId);
}

QVariantMap TMprisPlayer::Metadata() const {
    const TUrlInfo& song = FPlayer->CurrentPlayingURLInfo();
    if (song.Id.isEmpty()) {
        // With no current video only the NoTrack id is sent, without title, length, art or artist.
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    }
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId(song.Id)))},
        {QStringLiteral("xesam:title"), BusText::Line(song.Title)},
    };
    // The length is sent only when known: 215 000 ms becomes 215 000 000 µs as a 64-bit integer.
    if (FPlayer->LengthMs() > 0) {
        metadata.insert(QStringLiteral("mpris:length"),
                        qlonglong(FPlayer->LengthMs() * kMicrosecondsPerMs));
    }
    // FArtUrl is set only after UpdateArt has written a cover file.
    if (!FArtUrl.isEmpty()) {
        metadata.insert(QStringLiteral("mpris:artUrl"), FArtUrl);
    }
    if (!song.Artist.isEmpty()) {
        // xesam:artist is a list of strings, so the single artist goes out as a one-element list.
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{BusText::Line(song.Artist)});
    }
    return metadata;
}

bool TMprisPlayer::CanGoNext() const {
    return FPlayer->CanGoNext();
}

bool TMprisPlayer::CanGoPrevious() const {
    return FPlayer->CanGoPrevious();
}

bool TMprisPlayer::CanPlay() const {
    // True while a song is playing or paused, or, when stopped, if the player reports a next song.
    return FPlayer->PlayState() != TPlayerFrame::KStopped || FPlayer->CanGoNext();
}

bool TMprisPlayer::CanPause() const {
    return FPlayer->PlayState() == TPlayerFrame::KPlaying;
}

void TMprisPlayer::Play() {
    // A Play request while already playing is ignored; from paused or stopped it goes to Resume.
    if (FPlayer->PlayState() != TPlayerFrame::KPlaying) {
        FPlayer->Resume();
    }
}

void TMprisPlayer::Pause() {
    FPlayer->Pause();
}

void TMprisPlayer::PlayPause() {
    FPlayer->PlayPause();
}

void TMprisPlayer::Stop() {
    FPlayer->Stop();
}

void TMprisPlayer::Next() {
    FPlayer->Next();
}

void TMprisPlayer::Previous() {
    FPlayer->Previous();
}

qlonglong TMprisPlayer::Position() const {
    return FPlayer->PositionMs() * kMicrosecondsPerMs;
}

bool TMprisPlayer::CanSeek() const {
    return FPlayer->CanSeek();
}

void TMprisPlayer::Seek(qlonglong iOffset) {
    if (!CanSeek()) {
        return;
    }
    // The offset may be negative, and division truncates toward zero. At 10 000 ms an offset of
    // -15 000 000 gives -5000, which is clamped to 0. With a length of 200 000 ms, an offset of
    // +195 000 000 gives 205 000, which is past the end, so Next runs.
    const qint64 iTarget = FPlayer->PositionMs() + iOffset / kMicrosecondsPerMs;
    if (iTarget > FPlayer->LengthMs()) {
        Next();
    } else {
        FPlayer->SeekTo(qMax<qint64>(0, iTarget));
    }
}

void TMprisPlayer::SetPosition(const QString& strTrackId, qlonglong iPosition) {
    // A position meant for the song before (the desktop's slider was late) is dropped.
    if (!CanSeek() || strTrackId != CurrentTrackId() || iPosition < 0 ||
        iPosition > FPlayer->LengthMs() * kMicrosecondsPerMs) {
        return;
    }
    // The microseconds are truncated: 1 234 567 µs seeks to 1234 ms.
    FPlayer->SeekTo(iPosition / kMicrosecondsPerMs);
}

double TMprisPlayer::Volume() const {
    return FPlayer->Volume();
}

void TMprisPlayer::SetVolume(double dVolume) {
    FPlayer->SetVolume(dVolume);
}

// Announce compares only these entries, so a property left out here is never announced; Position
// is absent and jumps in it go out through Seeked.
QVariantMap TMprisPlayer::PlayerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
        {QStringLiteral("Volume"), Volume()},
    };
}

void TMprisPlayer::UpdateArt() {
    const QByteArray& picture = FPlayer->CurrentPicture();
    // Without a picture the URL is cleared so Metadata sends no art; the last cover file stays on
    // disk until a later picture replaces it.
    if (picture.isEmpty()) {
        FArtUrl.clear();
        return;
    }
    // The same bytes as the file already written keep the current URL and write nothing.
    if (picture == FArtWritten && !FArtUrl.isEmpty()) {
        return;
    }
    // The URL is cleared first, so any failure below leaves Metadata without art rather than
    // pointing at an older picture.
    FArtUrl.clear();
    // A private folder (0700, a name nobody can guess) that goes with the player.
    if (!FArtFolder) {
        // The folder is created on first use and owned by FArtFolder, so it lives as long as this
        // object.
        FArtFolder = std::make_unique<QTemporaryDir>(KrUtils::RuntimeFolder() +
                                                     QStringLiteral("halvex-cover-XXXXXX"));
    }
    if (!FArtFolder->isValid()) {
        return;
    }
    // Each picture under a name of its own: a desktop that keeps pictures by address shows the
    // new one.
    const QString strOld = FArtFolder->filePath(QStringLiteral("cover%1").arg(FArtCount));
    const QString strNew = FArtFolder->filePath(QStringLiteral("cover%1").arg(++FArtCount));
    // On a failed write the counter has already advanced, and the old file is kept but no longer
    // announced.
    if (!TKrAtomicFile::WriteFile(strNew, picture)) {
        return;
    }
    // The old file is removed only after the new one is fully in place.
    QFile::remove(strOld);
    FArtWritten = picture;
    FArtUrl = QUrl::fromLocalFile(strNew).toString(QUrl::FullyEncoded);
}

void TMprisPlayer::Announce() {
    // Art is refreshed before the snapshot so that Metadata carries the new artUrl.
    UpdateArt();
    if (FServiceName.isEmpty()) {
        return;
    }
    const QVariantMap current = PlayerProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // A key missing from FAnnounced yields an invalid QVariant, which differs from any real
        // value, so a new property counts as changed.
        if (FAnnounced.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    FAnnounced = current;
    if (changed.isEmpty()) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(KObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The signal carries the interface name, the changed map and an empty list of invalidated
    // properties.
    signal << kPlayerInterface << changed << QStringList();
    FConnection.send(signal);
}
