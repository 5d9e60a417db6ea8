// The preview player as the desktop's media controls see it: a private session bus, the real
// player frame and its page in a real window against the sample service, and a client on its
// own connection that calls and reads what a desktop would.
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "SampleServiceProcess.h"
#include "SearchFixture.h"
#include "SessionBus.h"
#include "WebTestUtils.h"
#include "desktop/MprisPlayer.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmSearchFrame.h"

namespace {

// The upper bound in milliseconds, 30 seconds, for every wait in this test: each bus call in Call
// and each QTRY timeout.
const int kWaitMs = 30000;
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Passed to TMprisPlayer, which registers the bus name ending in it. nameAndIdentity expects it
// back as DesktopEntry.
const QString kAppId = QStringLiteral("halvex");

// D-Bus values as plain ones: a dictionary as a map, an object path as its text.
QVariant Plain(const QVariant& value) {
    // A dictionary such as Metadata arrives as an undemarshalled QDBusArgument. It is cast to a
    // QVariantMap and each entry is converted again, so nested object paths become text too.
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map = qdbus_cast<QVariantMap>(argument);
            for (auto it = map.begin(); it != map.end(); ++it) {
                it.value() = Plain(it.value());
            }
            return map;
        }
    }
    // Only a value whose type is exactly QDBusObjectPath becomes text. For example, a trackid
    // arrives as a path and comes out as "/org/mpris/MediaPlayer2/TrackList/NoTrack", which tests
    // compare with a QString.
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value;
}

// Records the player's PropertiesChanged announcements and its Seeked signals.
class TChangeRecorder : public QObject {
    Q_OBJECT
public:
    // One map per PropertiesChanged signal for the player interface, with values already passed
    // through Plain. Tests clear it so that later checks see only announcements made after that
    // point.
    QList<QVariantMap> Changes;
    // Positions delivered by Seeked, in microseconds, in the order they arrived.
    QList<qlonglong> Seeks;
    // Every value a property was announced with, in order.
    QVariantList Values(const QString& strProperty) const {
        QVariantList values;
        for (const QVariantMap& change : Changes) {
            if (change.contains(strProperty)) {
                values.append(change.value(strProperty));
            }
        }
        return values;
    }

public slots:
    // The signature matches PropertiesChanged: interface, changed values and invalidated names.
    // Invalidated names are ignored, and announcements for any interface other than the player
    // (such as the root interface) are skipped.
    void Changed(const QString& strInterface, const QVariantMap& changed, const QStringList&) {
        if (strInterface == kPlayer) {
            QVariantMap plain;
            for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
                plain.insert(it.key(), Plain(it.value()));
            }
            Changes.append(plain);
        }
    }
    void Seeked(qlonglong iPosition) { Seeks.append(iPosition); }
};

}  // namespace

// QtTest runs the private slots in the order they are declared, and all of them share one bus,
// rig, player and recorder. Each test therefore starts from the state the previous one left
// behind, for example the search result that busControlsTheRealPlayer loads.
class TestMpris : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nameAndIdentity();
    void busControlsTheRealPlayer();
    void seekingAndVolumeFollowThePlayer();
    void raiseAndQuitReachTheProgram();
    void secondPlayerTakesANameOfItsOwn();

private:
    // A method call from the client, waited for; the reply (or the error).
    QDBusMessage Call(const QString& strInterface, const QString& strMethod,
                      const QVariantList& args = {});
    // Reads one property through Properties.Get and returns it in plain form. An error reply is
    // logged and yields an invalid QVariant, so the caller's comparison fails.
    QVariant Property(const QString& strInterface, const QString& strName);
    QVariantMap Metadata() { return Property(kPlayer, QStringLiteral("Metadata")).toMap(); }
    QString Status() { return Property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    // MPRIS positions are microseconds held as a 64-bit integer.
    qlonglong Position() { return Property(kPlayer, QStringLiteral("Position")).toLongLong(); }
    // The page's audio clock is in seconds, so tests multiply by 1e6 to compare it with Position.
    double PageSeconds() {
        return Eval(FRig->Player->MovieHost(),
                    QStringLiteral("document.getElementById('audio').currentTime"))
            .toDouble();
    }
    // The HTML audio volume, which lies between 0 and 1.
    double PageVolume() {
        return Eval(FRig->Player->MovieHost(),
                    QStringLiteral("document.getElementById('audio').volume"))
            .toDouble();
    }
    // The value is wrapped in QDBusVariant so that Set receives it as a D-Bus variant. The Set
    // call must get a plain reply, not an error.
    void SetVolume(double dVolume) {
        QCOMPARE(
            Call(kProperties, QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(dVolume))})
                .type(),
            QDBusMessage::ReplyMessage);
    }
    QString PageTitle() {
        return Eval(FRig->Player->MovieHost(),
                    QStringLiteral("document.getElementById('title').textContent"))
            .toString();
    }
    // Requires playback to have actually advanced past 0.2 s, not merely started, so a play
    // request that never produces sound does not count.
    bool PagePlaying() {
        return Eval(FRig->Player->MovieHost(),
                    QStringLiteral("var a = document.getElementById('audio');"
                                   "!a.paused && a.currentTime > 0.2"))
            .toBool();
    }
    // If the audio is not paused, && yields false, and false never equals the expected string.
    // Otherwise it yields the player element's class, so both the audio and the page's player must
    // show paused.
    bool PagePaused() {
        return Eval(FRig->Player->MovieHost(),
                    QStringLiteral("document.getElementById('audio').paused && "
                                   "document.getElementById('player').className"))
                   .toString() == QStringLiteral("player paused");
    }

    // The private session bus. It is not reset in cleanupTestCase, so it goes last, when the test
    // object itself is destroyed.
    std::unique_ptr<TPrivateSessionBus> FBus;
    std::unique_ptr<TSampleServiceProcess> FService;
    std::unique_ptr<TSearchFixture> FFixture;
    // Passed by reference to the rig. It is declared before FRig, so it is destroyed after it.
    TCurrentInfo FInfo;
    std::unique_ptr<TBrowsingRig> FRig;
    std::unique_ptr<TMprisPlayer> FMpris;
    // Starts as an unconnected placeholder with an empty name and is replaced in initTestCase.
    QDBusConnection FClient{QString()};
    TChangeRecorder FRecorder;
};

// The order follows the dependencies. The fixture needs the service's const.dat, the rig needs the
// fixture's language data and FInfo, and the MPRIS player needs the rig's player. The player and
// the client each get their own bus connection, so every call really crosses the bus.
void TestMpris::initTestCase() {
    FBus = std::make_unique<TPrivateSessionBus>();
    // A private bus whose address is not a unix socket fails here, showing the address.
    QVERIFY2(FBus->Address().startsWith("unix:"), qPrintable(FBus->Address()));
    FService = std::make_unique<TSampleServiceProcess>();
    QVERIFY(!FService->BaseURL().isEmpty());
    FFixture =
        std::make_unique<TSearchFixture>(TSearchFixture::KShippedTemplates, FService->ConstDat());
    FRig = std::make_unique<TBrowsingRig>(FInfo, &FFixture->Framework.LanguageData);
    FRig->show();
    FRig->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FRig.get()));
    // Shows the welcome page in the centre view before any search is made.
    FRig->Center->Logic()->ShowWelcome();

    FMpris = std::make_unique<TMprisPlayer>(FRig->Player->Player(), kAppId);
    QVERIFY(FMpris->Register(FBus->Connect(QStringLiteral("program"))));
    // No other program holds the plain name, so it is taken without a suffix. Compare
    // secondPlayerTakesANameOfItsOwn.
    QCOMPARE(FMpris->ServiceName(), QStringLiteral("org.mpris.MediaPlayer2.halvex"));
    FClient = FBus->Connect(QStringLiteral("desktop"));
    QVERIFY(FClient.isConnected());
    // Subscribed before any test runs, so every announcement from the first call onward is
    // recorded.
    QVERIFY(FClient.connect(FMpris->ServiceName(), kPath, kProperties,
                            QStringLiteral("PropertiesChanged"), &FRecorder,
                            SLOT(Changed(QString, QVariantMap, QStringList))));
    QVERIFY(FClient.connect(FMpris->ServiceName(), kPath, kPlayer, QStringLiteral("Seeked"),
                            &FRecorder, SLOT(Seeked(qlonglong))));
}

// The MPRIS player goes before the rig whose player it wraps, and the fixture before the service
// it was built from.
void TestMpris::cleanupTestCase() {
    FMpris.reset();
    FRig.reset();
    FFixture.reset();
    FService.reset();
}

// Calls the player's bus name on the client connection.
QDBusMessage TestMpris::Call(const QString& strInterface, const QString& strMethod,
                             const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(FMpris->ServiceName(), kPath, strInterface, strMethod);
    call.setArguments(args);
    // The player object and its web page run in this same process. Polling with QTest::qWait keeps
    // this thread's event loop turning so they can answer. After kWaitMs the loop stops and
    // whatever the pending call holds is returned.
    QDBusPendingCall pending = FClient.asyncCall(call);
    QElapsedTimer timer;
    timer.start();
    while (!pending.isFinished() && timer.elapsed() < kWaitMs) {
        QTest::qWait(10);
    }
    return pending.reply();
}

// Get's reply holds one argument, a QDBusVariant, which is unwrapped and then made plain.
QVariant TestMpris::Property(const QString& strInterface, const QString& strName) {
    const QDBusMessage reply = Call(kProperties, QStringLiteral("Get"), {strInterface, strName});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "Get" << strName << reply.errorMessage();
        return {};
    }
    return Plain(reply.arguments().value(0).value<QDBusVariant>().variant());
}

// Checks the state before anything has been played: Stopped, the NoTrack id, and CanSeek false.
void TestMpris::nameAndIdentity() {
    QVERIFY(FClient.interface()->isServiceRegistered(FMpris->ServiceName()));
    QCOMPARE(Property(kRoot, "Identity"), QVariant(QStringLiteral("Halvex")));
    QCOMPARE(Property(kRoot, "DesktopEntry"), QVariant(kAppId));
    QCOMPARE(Property(kRoot, "CanQuit"), QVariant(true));
    QCOMPARE(Property(kRoot, "CanRaise"), QVariant(true));
    QCOMPARE(Property(kRoot, "HasTrackList"), QVariant(false));
    QCOMPARE(Status(), QStringLiteral("Stopped"));
    QCOMPARE(Metadata().value("mpris:trackid"),
             QVariant(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")));
    QCOMPARE(Property(kPlayer, "CanControl"), QVariant(true));
    QCOMPARE(Property(kPlayer, "CanSeek"), QVariant(false));
    QCOMPARE(Property(kPlayer, "Rate"), QVariant(1.0));

    // Everything a desktop asks for at once, each with the type the interface fixes.
    const QDBusMessage all = Call(kProperties, "GetAll", {kPlayer});
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    // GetAll returns one a{sv} argument, demarshalled here without Plain, since only key presence
    // and Position's type are checked.
    const QVariantMap properties = qdbus_cast<QVariantMap>(all.arguments().value(0));
    for (const char* name :
         {"PlaybackStatus", "Metadata", "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause",
          "CanSeek", "CanControl", "Volume", "Position", "Rate", "MinimumRate", "MaximumRate"}) {
        QVERIFY2(properties.contains(QLatin1String(name)), name);
    }
    // The interface fixes Position as a 64-bit integer, so another integer type would fail here.
    QCOMPARE(properties.value("Position").metaType(), QMetaType::fromType<qlonglong>());
}

// Play, Pause, PlayPause, Next, Previous and Stop from the bus act on the player page itself,
// and every change comes back as PropertiesChanged and in the properties.
void TestMpris::busControlsTheRealPlayer() {
    // Searches through the real keyword box the way a user types, and Return starts the search
    // against the sample service.
    QLineEdit* edit = FRig->Search->KeywordBox()->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("sessions"));
    QTest::keyClick(edit, Qt::Key_Return);
    TWebHtmlView* main = FRig->Center->View(TCenterView::KResultPage);
    // Waits for more than two result rows, since Next and Previous use titles[0] and titles[1].
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(main, QStringLiteral("document.querySelectorAll('td.title').length")).toInt() > 2,
        kWaitMs);
    const QStringList titles =
        Eval(main, QStringLiteral("Array.from(document.querySelectorAll('td.title'), "
                                  "function (c) { return c.textContent; })"))
            .toStringList();
    QCOMPARE(Property(kPlayer, "CanGoNext"), QVariant(true));
    // The comparison is against exactly {true}, so the recorder must hold a single CanGoNext
    // announcement, and a repeated one would fail.
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("CanGoNext"), QVariantList{true}, kWaitMs);
    // Cleared so that later uses of contains and last see only announcements about playback.
    FRecorder.Changes.clear();

    // Nothing loaded: Play starts the first song of the result.
    QCOMPARE(Call(kPlayer, "Play").type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PagePlaying(), kWaitMs);
    QCOMPARE(PageTitle(), titles[0]);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), kWaitMs);
    QVariantMap metadata = Metadata();
    QCOMPARE(metadata.value("xesam:title"), QVariant(titles[0]));
    // The length is in microseconds, so this asks for a song longer than one second.
    QVERIFY(metadata.value("mpris:length").toLongLong() > 1000000);
    QCOMPARE(metadata.value("xesam:artist").toStringList().size(), 1);
    QVERIFY(!metadata.value("xesam:artist").toStringList().first().isEmpty());
    const QString firstTrack = metadata.value("mpris:trackid").toString();
    // The track id is an object path under the program's own prefix, not the NoTrack path.
    QVERIFY2(firstTrack.startsWith("/app/halvex/Halvex/track/"), qPrintable(firstTrack));
    QTRY_VERIFY_WITH_TIMEOUT(FRecorder.Values("PlaybackStatus").contains("Playing"), kWaitMs);
    // The song's picture, as a file of the program's own that the desktop can show.
    QTRY_VERIFY_WITH_TIMEOUT(Metadata().contains("mpris:artUrl"), kWaitMs);
    // artUrl is a file URL, and toLocalFile gives the path that is opened.
    const QString art = QUrl(Metadata().value("mpris:artUrl").toString()).toLocalFile();
    QFile picture(art);
    QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(art));
    const QByteArray head = picture.read(4);
    // The first bytes must be a PNG or JPEG signature.
    QVERIFY(head.startsWith("\x89PNG") || head.startsWith("\xff\xd8"));
    // Masking the folder's permissions with group and other read bits must leave nothing, so only
    // the owner can read the picture's folder.
    QCOMPARE(QFileInfo(QFileInfo(art).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());
    QVERIFY(!FRecorder.Values("Metadata").isEmpty());
    QCOMPARE(FRecorder.Values("Metadata").last().toMap().value("xesam:title"), QVariant(titles[0]));

    QCOMPARE(Call(kPlayer, "Pause").type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PagePaused(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Paused"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("PlaybackStatus").last(), QVariant("Paused"),
                              kWaitMs);

    QCOMPARE(Call(kPlayer, "PlayPause").type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PagePlaying(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Playing"), kWaitMs);

    // Next moves to the second result row.
    QCOMPARE(Call(kPlayer, "Next").type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(PageTitle(), titles[1], kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(PagePlaying(), kWaitMs);
    metadata = Metadata();
    QCOMPARE(metadata.value("xesam:title"), QVariant(titles[1]));
    // Each song has its own track id.
    QVERIFY(metadata.value("mpris:trackid").toString() != firstTrack);
    QCOMPARE(Property(kPlayer, "CanGoPrevious"), QVariant(true));
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("Metadata").last().toMap().value("xesam:title"),
                              QVariant(titles[1]), kWaitMs);

    QCOMPARE(Call(kPlayer, "Previous").type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE_WITH_TIMEOUT(PageTitle(), titles[0], kWaitMs);
    // Returning to the first song gives the same id as before, so an id stays fixed for its song.
    QTRY_COMPARE_WITH_TIMEOUT(Metadata().value("mpris:trackid").toString(), firstTrack, kWaitMs);

    QCOMPARE(Call(kPlayer, "Stop").type(), QDBusMessage::ReplyMessage);
    // Stop leaves the page's player in its idle class, not merely paused.
    QTRY_COMPARE_WITH_TIMEOUT(Eval(FRig->Player->MovieHost(),
                                   QStringLiteral("document.getElementById('player').className")),
                              QVariant(QStringLiteral("player idle")), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("Stopped"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("PlaybackStatus").last(), QVariant("Stopped"),
                              kWaitMs);
    // A player that cannot seek ignores a seek, as the interface asks.
    QCOMPARE(Call(kPlayer, "Seek", {qlonglong(1000000)}).type(), QDBusMessage::ReplyMessage);
}

// The position is the page's player's own as the song plays and stands still while it is
// paused. Seek and SetPosition move the page's player (SetPosition only for the track that plays
// and within its length), each jump comes back as Seeked, the page's own included, and the
// volume is the page's, set from either side and kept within 0 to 1.
void TestMpris::seekingAndVolumeFollowThePlayer() {
    // Play after the Stop that ended the previous test. The song must actually be playing before
    // seeking is tried.
    QCOMPARE(Call(kPlayer, "Play").type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PagePlaying(), kWaitMs);
    // CanSeek turns true once a song plays.
    QTRY_COMPARE_WITH_TIMEOUT(Property(kPlayer, "CanSeek"), QVariant(true), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(FRecorder.Values("CanSeek").contains(true), kWaitMs);
    const qlonglong length = Metadata().value("mpris:length").toLongLong();
    // Longer than 21 s, so the jumps below fit inside the song: to 10 s, then +5 s to 15–17 s,
    // then the slider to 20 s.
    QVERIFY2(length > 21000000, qPrintable(QString::number(length)));
    // SetPosition takes the track id as an object path, so the text from Metadata is turned back
    // into one.
    const QVariant track =
        QVariant::fromValue(QDBusObjectPath(Metadata().value("mpris:trackid").toString()));

    const qlonglong first = Position();
    // Waits for at least half a second of advance, then requires the bus position to be within one
    // second of the page's clock.
    QTRY_VERIFY_WITH_TIMEOUT(Position() > first + 500000, kWaitMs);
    QVERIFY(qAbs(Position() - PageSeconds() * 1e6) < 1e6);

    FRecorder.Seeks.clear();
    // 10,000,000 µs is 10 s into the current track.
    QCOMPARE(Call(kPlayer, "SetPosition", {track, qlonglong(10000000)}).type(),
             QDBusMessage::ReplyMessage);
    // Read at once, the position is already the new one.
    QVERIFY(Position() >= 10000000 && Position() < 11000000);
    QTRY_VERIFY_WITH_TIMEOUT(PageSeconds() >= 10 && PageSeconds() < 12, kWaitMs);
    // Exactly one Seeked signal, reporting within half a second of 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Seeks.size(), 1, kWaitMs);
    QVERIFY(qAbs(FRecorder.Seeks[0] - 10000000) < 500000);

    // A relative seek: from about 10 s, +5 s lands the page between 15 and 17 s.
    QCOMPARE(Call(kPlayer, "Seek", {qlonglong(5000000)}).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PageSeconds() >= 15 && PageSeconds() < 17, kWaitMs);
    // Back past the start: the start.
    QCOMPARE(Call(kPlayer, "Seek", {qlonglong(-3600000000LL)}).type(), QDBusMessage::ReplyMessage);
    // An hour backwards is clamped to the start, so the page is under 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(PageSeconds() < 2, kWaitMs);

    // Dropped: a position for another track, past the end, before the start.
    const qlonglong before = Position();
    // A valid path that is not the playing track's id.
    const QVariant otherTrack =
        QVariant::fromValue(QDBusObjectPath(TMprisPlayer::TrackId("other")));
    // Each call still gets a plain reply, but the position stays within one second of where it
    // was. The cases are: another track, the length plus one second, and −1 µs.
    for (const QVariantList& args :
         {QVariantList{otherTrack, qlonglong(15000000)}, QVariantList{track, length + 1000000},
          QVariantList{track, qlonglong(-1)}}) {
        QCOMPARE(Call(kPlayer, "SetPosition", args).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(qAbs(Position() - before) < 1000000, qPrintable(args.last().toString()));
    }
    // The page's own slider: the jump reaches the desktop too.
    FRecorder.Seeks.clear();
    // Moves the page's own seek slider to 20 and fires its change event. The trailing true gives
    // Eval a plain result.
    Eval(FRig->Player->MovieHost(),
         QStringLiteral("var s = document.getElementById('seek'); s.value = 20;"
                        "s.dispatchEvent(new Event('change')); true"));
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Seeks.size(), 1, kWaitMs);
    // The jump made on the page is reported as Seeked within half a second of 20 s.
    QVERIFY(qAbs(FRecorder.Seeks[0] - 20000000) < 500000);

    // Paused, the position stands still.
    QCOMPARE(Call(kPlayer, "Pause").type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(PagePaused(), kWaitMs);
    // First waits for the bus position and the page clock to agree within 0.1 s, so the reading
    // below is the settled one.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(Position() - PageSeconds() * 1e6) < 100000, kWaitMs);
    const qlonglong paused = Position();
    QTest::qWait(1500);  // long enough for a clock that ran on to show it
    // After 1.5 s paused, the reading must be exactly equal.
    QCOMPARE(Position(), paused);

    // The page starts below full volume; the desktop reads and sets what it plays at.
    QTRY_COMPARE_WITH_TIMEOUT(Property(kPlayer, "Volume").toDouble(), PageVolume(), kWaitMs);
    QVERIFY(PageVolume() < 1.0);
    // Pairs of the volume asked for and the volume played: 7.0 is clamped to 1.0 and −1.0 to 0.0.
    const QList<QPair<double, double>> volumes{{0.25, 0.25}, {7.0, 1.0}, {-1.0, 0.0}};
    for (const auto& [dAsked, dPlayed] : volumes) {
        SetVolume(dAsked);
        QTRY_COMPARE_WITH_TIMEOUT(PageVolume(), dPlayed, kWaitMs);
        QCOMPARE(Property(kPlayer, "Volume").toDouble(), dPlayed);
        // Each setting is also announced through PropertiesChanged with the clamped value.
        QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("Volume").last().toDouble(), dPlayed, kWaitMs);
    }
    // The page's volume slider set to 0.5 by an input event must reach the bus property and its
    // announcement.
    Eval(FRig->Player->MovieHost(),
         QStringLiteral("var v = document.getElementById('volume'); v.value = 0.5;"
                        "v.dispatchEvent(new Event('input')); true"));
    QTRY_COMPARE_WITH_TIMEOUT(Property(kPlayer, "Volume").toDouble(), 0.5, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(FRecorder.Values("Volume").last().toDouble(), 0.5, kWaitMs);

    QCOMPARE(Call(kPlayer, "Stop").type(), QDBusMessage::ReplyMessage);
    // After Stop, seeking is no longer offered and the position reads 0.
    QTRY_COMPARE_WITH_TIMEOUT(Property(kPlayer, "CanSeek"), QVariant(false), kWaitMs);
    QCOMPARE(Position(), 0);
}

// The spies count right after Call returns, because Call keeps the event loop turning until the
// reply arrives, and the handler has run by then. Only the spy is attached to OnQuit here, so the
// run continues.
void TestMpris::raiseAndQuitReachTheProgram() {
    QSignalSpy raise(FMpris.get(), &TMprisPlayer::OnRaise);
    QSignalSpy quit(FMpris.get(), &TMprisPlayer::OnQuit);
    QCOMPARE(Call(kRoot, "Raise").type(), QDBusMessage::ReplyMessage);
    QCOMPARE(raise.count(), 1);
    QCOMPARE(Call(kRoot, "Quit").type(), QDBusMessage::ReplyMessage);
    QCOMPARE(quit.count(), 1);
}

// Another running program (several instances allowed) cannot have the name; it takes the
// name with its process number, and gives it up when it goes.
void TestMpris::secondPlayerTakesANameOfItsOwn() {
    // The name the second player is expected to take: the plain name plus this process's id.
    const QString strOwn = QStringLiteral("org.mpris.MediaPlayer2.halvex.instance%1")
                               .arg(QCoreApplication::applicationPid());
    {
        // Wraps the same player as FMpris but registers on its own connection, where the plain
        // name is already held.
        TMprisPlayer second(FRig->Player->Player(), kAppId);
        QVERIFY(second.Register(FBus->Connect(QStringLiteral("second"))));
        QCOMPARE(second.ServiceName(), strOwn);
        QVERIFY(FClient.interface()->isServiceRegistered(strOwn));
    }
    // The name's release is seen on the bus only after some delay, hence the wait after the second
    // player is destroyed at the end of the block.
    QTRY_VERIFY_WITH_TIMEOUT(!FClient.interface()->isServiceRegistered(strOwn), kWaitMs);
    // The first player keeps its name throughout.
    QVERIFY(FClient.interface()->isServiceRegistered(FMpris->ServiceName()));
}

HALVEX_WEB_TEST_MAIN(TestMpris)
#include "tst_Mpris.moc"
