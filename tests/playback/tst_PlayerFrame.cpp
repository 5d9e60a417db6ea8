#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "LoopbackHttpServer.h"
#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "net/YoutubeFLVGet.h"
#include "playback/MovieHost.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"

namespace {

// The fixture's first title, "First &amp;quot;Song&quot;", with its references decoded once:
// what the result page shows, and so what the player shows.
const QString kFirstTitle = QStringLiteral("First &quot;Song\"");

const int kWaitMs = 20000;

class TRecordingMovieHost : public IMovieHost {
public:
    void SetVariable(const QString& aVar, const QString& aValue) override {
        QCOMPARE(aVar, QStringLiteral("callbackvar"));
        Values.append(aValue);
    }
    QStringList Values;
};

// The player wired to a center view whose search runs against a loopback service; the service
// also answers the resolver's information page: "aaa111" resolves, every other song fails.
struct TRig {
    // strExtra: more settings for the fixture's const.dat.
    explicit TRig(const QString& strExtra = QString()) {
        Server.SetPage(QStringLiteral("/search"),
                       ReadAll(QStringLiteral(HALVEX_TEST_DATA_DIR "/search/answer.html")));
        Server.SetPage(QStringLiteral("/info?id=aaa111"), "status=ok&token=T1");
        Server.SetPage(QStringLiteral("/info?id=bbb222"), "status=fail");
        const QString strConst =
            TSearchFixture::TestData(QStringLiteral("const.dat"))
                .replace(QStringLiteral("http://127.0.0.1:9"), Server.BaseURL()) +
            QStringLiteral("\nGetMethod=0\nGetInfoURL=%1/info?id=\nFLVGetVideoURI=%1/media?id=\n")
                .arg(Server.BaseURL()) +
            strExtra;
        Fixture = std::make_unique<TSearchFixture>(TSearchFixture::KFixtureTemplates, strConst);
        Frame = std::make_unique<TSearchFrame>(&Box);
        Player = std::make_unique<TPlayerFrame>(Info, &Host);
        View = std::make_unique<TCenterView>(Info, TCenterView::TViews{&Main, &Home, &Category},
                                             Frame.get(), Player.get());
        QObject::connect(View.get(), &TCenterView::OnSearchResultChanged, Player.get(),
                         &TPlayerFrame::SetPlaylist);
        QObject::connect(Player.get(), &TPlayerFrame::OnPlayRequest, View.get(),
                         &TCenterView::ProcessUrlInfo);
    }

    // A search whose result list holds songs 0 to 2.
    void Search() {
        View->StartSearch(QStringLiteral("song"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Main.Loaded.size(), 1, kWaitMs);
    }
    // Carries out a command of the page and waits until the timer has run it.
    void Command(const QString& strCommand, const QString& strArgs) {
        Player->FSCommand(strCommand, strArgs);
        QTRY_VERIFY_WITH_TIMEOUT(!Player->CommandPending(), kWaitMs);
    }

    // What the page was told, without what the resolver's outcome brings later: the stream
    // address or the news that the song cannot be played.
    QStringList Sent() const {
        QStringList values = Host.Values;
        values.removeIf([](const QString& s) {
            return s.startsWith(QLatin1String("Play,")) || s.startsWith(QLatin1String("Fail,"));
        });
        return values;
    }

    TLoopbackHttpServer Server;
    std::unique_ptr<TSearchFixture> Fixture;
    TRecordingHtmlView Main;
    TRecordingHtmlView Home;
    TRecordingHtmlView Category;
    TRecordingSearchBox Box;
    TRecordingMovieHost Host;
    TCurrentInfo Info;
    std::unique_ptr<TSearchFrame> Frame;
    std::unique_ptr<TPlayerFrame> Player;
    std::unique_ptr<TCenterView> View;
};

QStringList Preview(const QString& strTitle) {
    return {QStringLiteral("Stop,"), QStringLiteral("Title,") + strTitle, QStringLiteral("Wait,")};
}

}  // namespace

class TestPlayerFrame : public QObject {
    Q_OBJECT
private slots:
    void playlistCommands_data();
    void playlistCommands();
    void playlistWithoutSearch_data();
    void playlistWithoutSearch();
    void onlyTheLastCommandRuns();
    void repeatMode_data();
    void repeatMode();
    void downloadCurrent();
    void downloadList();
    void resolution();
    void pictureOfThePlayedSong();
    void playAfterTheListEnded();
    void streamThePageCannotPlay_data();
    void streamThePageCannotPlay();
};

void TestPlayerFrame::playlistCommands_data() {
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("pidAfter");
    const QStringList first = Preview(kFirstTitle);
    const QStringList second = Preview(QStringLiteral("Second Song"));
    const QStringList third = Preview(QStringLiteral("Third 'n' Last"));
    const QStringList none;
    QTest::newRow("next") << 0 << "PLAY"
                          << "NEXT" << second << 1;
    QTest::newRow("next on the last song plays the first") << 2 << "PLAY"
                                                           << "NEXT" << first << 0;
    QTest::newRow("next after a new search plays the first") << -1 << "PLAY"
                                                             << "NEXT" << first << 0;
    QTest::newRow("next to end") << 1 << "PLAY"
                                 << "NEXTTOEND" << third << 2;
    QTest::newRow("next to end on the last song stops") << 2 << "PLAY"
                                                        << "NEXTTOEND" << QStringList{"Stop"} << 2;
    QTest::newRow("next to end after a new search") << -1 << "PLAY"
                                                    << "NEXTTOEND" << first << 0;
    QTest::newRow("previous") << 2 << "PLAY"
                              << "PREV" << second << 1;
    QTest::newRow("previous on the first song") << 0 << "PLAY"
                                                << "PREV" << none << 0;
    QTest::newRow("play now after a new search") << -1 << "PLAY"
                                                 << "PLAYNOW" << first << 0;
    QTest::newRow("play now after a song") << 1 << "PLAY"
                                           << "PLAYNOW" << none << 1;
    QTest::newRow("command case counts") << 0 << "play"
                                         << "NEXT" << none << 0;
    QTest::newRow("argument case counts") << 0 << "PLAY"
                                          << "next" << none << 0;
    QTest::newRow("unknown command") << 0 << "JUMP"
                                     << "NEXT" << none << 0;
}

void TestPlayerFrame::playlistCommands() {
    QFETCH(int, pid);
    QFETCH(QString, command);
    QFETCH(QString, args);
    QFETCH(QStringList, sent);
    QFETCH(int, pidAfter);
    TRig rig;
    rig.Search();
    QCOMPARE(rig.View->SearchResult().Count(), 3);
    rig.Info.PID = pid;
    rig.Command(command, args);
    QCOMPARE(rig.Sent(), sent);
    QCOMPARE(rig.Info.PID, pidAfter);
    if (sent.size() > 1) {
        // The song request carries the entry, and the result page marks it.
        QCOMPARE(rig.Info.URLInfo.Action, UA_PLAY);
        QCOMPARE(rig.Info.URLInfo.PId, pidAfter);
        QCOMPARE(rig.Info.URLInfo.Id, (QStringList{"aaa111", "bbb222", "ccc333"}[pidAfter]));
        QCOMPARE(rig.Main.Scripts, QStringList{QStringLiteral("ShowIcon(%1);").arg(pidAfter)});
        QCOMPARE(rig.Player->Resolver()->YoutubeID(), rig.Info.URLInfo.Id);
    } else {
        QVERIFY(rig.Main.Scripts.isEmpty());
    }
}

void TestPlayerFrame::playlistWithoutSearch_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("next does nothing") << "NEXT" << QStringList();
    QTest::newRow("previous does nothing") << "PREV" << QStringList();
    QTest::newRow("play now does nothing") << "PLAYNOW" << QStringList();
    QTest::newRow("next to end stops") << "NEXTTOEND" << QStringList{"Stop"};
}

// A song previewed from the hot songs page before any search: there is no playlist to walk.
void TestPlayerFrame::playlistWithoutSearch() {
    QFETCH(QString, args);
    QFETCH(QStringList, sent);
    for (const int pid : {-1, 0, 3}) {
        TRig rig;
        rig.Info.PID = pid;
        rig.Command(QStringLiteral("PLAY"), args);
        QCOMPARE(rig.Host.Values, sent);
        QCOMPARE(rig.Info.PID, pid);
        QVERIFY(rig.Player->Resolver()->YoutubeID().isEmpty());
    }
}

void TestPlayerFrame::onlyTheLastCommandRuns() {
    TRig rig;
    rig.Search();
    rig.Info.PID = 1;
    rig.Player->FSCommand(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
    rig.Player->FSCommand(QStringLiteral("PLAY"), QStringLiteral("PREV"));
    QVERIFY(rig.Host.Values.isEmpty());  // nothing runs inside the page's event
    QTRY_VERIFY_WITH_TIMEOUT(!rig.Player->CommandPending(), kWaitMs);
    QCOMPARE(rig.Sent(), Preview(kFirstTitle));
    QCOMPARE(rig.Info.PID, 0);
    // The slot is empty afterwards: the timer running again carries out nothing.
    QTest::qWait(3 * TPlayerFrame::KCommandDelayMs);
    QCOMPARE(rig.Sent().size(), 3);
}

void TestPlayerFrame::repeatMode_data() {
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("off") << "1" << QStringList{"RepeatMode,1"};
    QTest::newRow("one") << "2" << QStringList{"RepeatMode,2"};
    QTest::newRow("all") << "3" << QStringList{"RepeatMode,3"};
    QTest::newRow("zero") << "0" << QStringList();
    QTest::newRow("four") << "4" << QStringList();
    QTest::newRow("hexadecimal") << "$2" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

// The main window's repeat actions answer the page's choice by calling SetRepeatMode.
void TestPlayerFrame::repeatMode() {
    QFETCH(QString, args);
    QFETCH(QStringList, sent);
    TRig rig;
    QObject::connect(rig.Player.get(), &TPlayerFrame::OnRepeatMode, rig.Player.get(),
                     &TPlayerFrame::SetRepeatMode);
    rig.Command(QStringLiteral("REPEATMODE"), args);
    QCOMPARE(rig.Host.Values, sent);
}

void TestPlayerFrame::downloadCurrent() {
    TRig rig;
    QSignalSpy downloads(rig.Player.get(), &TPlayerFrame::OnDownload);
    rig.Command(QStringLiteral("DOWNLOAD"), QStringLiteral("CURRENT"));
    QCOMPARE(downloads.count(), 0);  // nothing previewed yet

    rig.Search();
    rig.Info.PID = -1;
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("PLAYNOW"));
    const TUrlInfo previewed = rig.Info.URLInfo;
    // A later request (a download link, say) does not change the song being previewed.
    rig.Info.URLInfo = TUrlInfo{};
    rig.Command(QStringLiteral("DOWNLOAD"), QStringLiteral("OTHER"));
    QCOMPARE(downloads.count(), 0);
    rig.Command(QStringLiteral("DOWNLOAD"), QStringLiteral("CURRENT"));
    QCOMPARE(downloads.count(), 1);
    const auto info = downloads.at(0).at(0).value<TUrlInfo>();
    QCOMPARE(info, previewed);
    QCOMPARE(info.Id, QStringLiteral("aaa111"));
    QCOMPARE(info.Long, 187);
}

void TestPlayerFrame::downloadList() {
    TRig rig;
    QSignalSpy toggles(rig.Player.get(), &TPlayerFrame::OnDownloadList);
    rig.Command(QStringLiteral("DOWNLOADLIST"), QString());
    rig.Command(QStringLiteral("DOWNLOADLIST"), QStringLiteral("anything"));
    QCOMPARE(toggles.count(), 2);
}

void TestPlayerFrame::resolution() {
    TRig rig;
    QStringList status;
    QObject::connect(rig.Player.get(), &TPlayerFrame::OnStatusText, rig.Player.get(),
                     [&status](const QString& strText) { status.append(strText); });
    QObject::connect(rig.Player.get(), &TPlayerFrame::OnStatusRestore, rig.Player.get(),
                     [&status] { status.append(QStringLiteral("<restored>")); });
    rig.Search();

    // A song that resolves: the status shows while resolving, then the page gets the address
    // built from the settings' addresses.
    rig.Info.PID = -1;
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("PLAYNOW"));
    const QStringList shownAndRestored{QStringLiteral("Connecting to play online..."),
                                       QStringLiteral("<restored>")};
    QTRY_COMPARE_WITH_TIMEOUT(status, shownAndRestored, kWaitMs);
    QCOMPARE(rig.Host.Values.last(),
             QStringLiteral("Play,") + rig.Server.URL(QStringLiteral("/media?id=aaa111&t=T1")));

    // A song that fails: the status comes back and the page stops waiting, told why.
    rig.Host.Values.clear();
    status.clear();
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
    QTRY_COMPARE_WITH_TIMEOUT(status, shownAndRestored, kWaitMs);
    QCOMPARE(rig.Host.Values, Preview(QStringLiteral("Second Song")) << QStringLiteral(
                                  "Fail,This song cannot be played\nThe service named no stream "
                                  "for it."));

    // A second preview while the first resolves shows the status once and restores it once.
    status.clear();
    rig.Player->GetFlv(QStringLiteral("bbb222"));
    rig.Player->GetFlv(QStringLiteral("aaa111"));
    QTRY_COMPARE_WITH_TIMEOUT(status, shownAndRestored, kWaitMs);
    QTest::qWait(200);
    QCOMPARE(status, shownAndRestored);
}

// The song's picture reaches the page as a data address once fetched, only when its bytes are a
// picture and only while that song is still the one playing.
void TestPlayerFrame::pictureOfThePlayedSong() {
    TRig rig;
    const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, 'p');
    rig.Server.SetPage(QStringLiteral("/pic.png"), png, 200, "image/png");
    rig.Server.SetPage(QStringLiteral("/page.png"), "<html>no picture</html>", 200, "image/png");
    const QString shown = QStringLiteral("Picture,data:image/png;base64,") + png.toBase64();
    const auto play = [&rig](const QString& strId, const QString& strPicture) {
        TUrlInfo info;
        info.Action = UA_PLAY;
        info.Id = strId;
        info.Title = strId;
        info.Picture = strPicture;
        rig.View->ProcessUrlInfo(info);
    };

    play(QStringLiteral("aaa111"), rig.Server.URL(QStringLiteral("/pic.png")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.Host.Values.contains(shown), kWaitMs);
    QCOMPARE(rig.Host.Values.filter(QStringLiteral("Picture,")).size(), 1);

    // Bytes that are no picture, and a song without one, show none.
    rig.Host.Values.clear();
    play(QStringLiteral("bbb222"), rig.Server.URL(QStringLiteral("/page.png")));
    play(QStringLiteral("ccc333"), QString());
    // A song replaced before its picture came does not get it shown over the next one.
    play(QStringLiteral("aaa111"), rig.Server.URL(QStringLiteral("/pic.png")));
    play(QStringLiteral("bbb222"), QString());
    QTest::qWait(1000);
    QCOMPARE(rig.Host.Values.filter(QStringLiteral("Picture,")), QStringList());
}

void TestPlayerFrame::playAfterTheListEnded() {
    TRig rig;
    rig.Server.SetPage(QStringLiteral("/info?id=ccc333"), "status=ok&token=T3");
    QSignalSpy restored(rig.Player.get(), &TPlayerFrame::OnStatusRestore);
    rig.Search();
    // The last song plays; at its end the list has no more and the page is stopped.
    rig.Info.PID = 1;
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("NEXTTOEND"));
    QTRY_COMPARE_WITH_TIMEOUT(restored.count(), 1, kWaitMs);
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("NEXTTOEND"));
    QCOMPARE(rig.Host.Values.last(), QStringLiteral("Stop"));

    // Play on the stopped page plays that song again.
    rig.Host.Values.clear();
    rig.Main.Scripts.clear();
    rig.Command(QStringLiteral("PLAY"), QStringLiteral("PLAYNOW"));
    QCOMPARE(rig.Sent(), Preview(QStringLiteral("Third 'n' Last")));
    QCOMPARE(rig.Info.PID, 2);
    QCOMPARE(rig.Player->Resolver()->YoutubeID(), QStringLiteral("ccc333"));
    QCOMPARE(rig.Main.Scripts, QStringList{QStringLiteral("ShowIcon(2);")});
    QTRY_VERIFY_WITH_TIMEOUT(rig.Host.Values.last().startsWith(QLatin1String("Play,")), kWaitMs);
}

// The page could not play the stream the service named (a refused stream, say): as a download
// does, the external resolver is asked once; then the page is told why the song cannot be played.
void TestPlayerFrame::streamThePageCannotPlay_data() {
    QTest::addColumn<QByteArray>("resolver");
    QTest::addColumn<bool>("resolves");
    QTest::addColumn<QString>("why");
    QTest::newRow("the resolver finds another stream, which fails too")
        << QByteArray("echo 'https://cdn.example/again.m4a'\n") << true
        << QStringLiteral("Its stream could not be loaded or played.");
    QTest::newRow("the resolver's own error")
        << QByteArray(
               "echo 'WARNING: slow' >&2\n"
               "echo 'ERROR: [generic] aaa111: Unsupported URL' >&2\nexit 1\n")
        << false
        << QStringLiteral(
               "The stream resolver \"{resolver}\" found no stream: ERROR: [generic] "
               "aaa111: Unsupported URL");
}

void TestPlayerFrame::streamThePageCannotPlay() {
    QFETCH(QByteArray, resolver);
    QFETCH(bool, resolves);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString strResolver = dir.filePath(QStringLiteral("resolver"));
    QFile script(strResolver);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + resolver);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TRig rig(
        QStringLiteral("ExternalWatchURL=https://origin.example/watch?v=%s\nExternalResolver=") +
        strResolver + u'\n');
    rig.Player->GetFlv(QStringLiteral("aaa111"));
    QTRY_VERIFY_WITH_TIMEOUT(
        !rig.Host.Values.isEmpty() && rig.Host.Values.last().startsWith(QLatin1String("Play,")),
        kWaitMs);

    rig.Host.Values.clear();
    rig.Command(QStringLiteral("STREAMERROR"), QString());
    if (resolves) {
        const QStringList again{QStringLiteral("Wait,"),
                                QStringLiteral("Play,https://cdn.example/again.m4a")};
        QTRY_COMPARE_WITH_TIMEOUT(rig.Host.Values, again, kWaitMs);
        // That stream fails as well: no second try.
        rig.Host.Values.clear();
        rig.Command(QStringLiteral("STREAMERROR"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(rig.Host.Values.size(), 1, kWaitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(rig.Host.Values.size(), 2, kWaitMs);
        QCOMPARE(rig.Host.Values.first(), QStringLiteral("Wait,"));
    }
    QCOMPARE(rig.Host.Values.last(),
             QStringLiteral("Fail,This song cannot be played\n") +
                 QString(why).replace(QStringLiteral("{resolver}"), strResolver));
    QVERIFY(!rig.Player->Resolver()->Busy());
}

QTEST_GUILESS_MAIN(TestPlayerFrame)
#include "tst_PlayerFrame.moc"
