// The player and menu pages in real web views, joined to their logic over the web channel.
#include <QApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "LoopbackHttpServer.h"
#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "WebTestUtils.h"
#include "playback/MenuPanel.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"
#include "ui/WebMovieHost.h"
#include "ui/frmMenu.h"
#include "ui/frmPlayerFrame.h"

namespace {

// Every wait below ends at its event; this only bounds a wait for one that never comes. A loaded
// machine slows the web engine's start and the audio several times over, so it is generous.
const int kWaitMs = 120000;

// A two-second tone as MP3, made by the ffmpeg program.
QByteArray MakeTone(const QString& strFolder) {
    // The tone is written into the given folder, which must end with a separator. -y overwrites an
    // existing tone.mp3, -v error keeps ffmpeg quiet but for errors, and the lavfi sine source
    // gives a 440 Hz signal two seconds long, encoded at 64 kbit/s.
    const QString strFile = strFolder + QStringLiteral("tone.mp3");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-b:a"),
                  QStringLiteral("64k"), strFile});
    // Waits at most 60 s; if ffmpeg is missing or fails, the isEmpty check in initTestCase is what
    // stops the test.
    ffmpeg.waitForFinished(60000);
    return ReadAll(strFile);
}

// Waits until the page listens on its channel: values set now reach it at once.
bool WaitUntilListening(TWebMovieHost* host) {
    // Listening is polled every 20 ms through qWait, which runs the event loop so the web channel
    // can connect; after kWaitMs the function gives up and returns false.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        if (host->Bridge()->Listening()) {
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

}  // namespace

// A plain QObject test: the player frame is built on its own over a TSearchFixture with the
// shipped templates, and the menu frame over recording fakes. The slots share FPlayer and FInfo,
// so each case first puts the player into the state it relies on.
class TestMovieFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playerShowsTitleAsText();
    void playerPlaysStream();
    void playerButtonsSendCommands_data();
    void playerButtonsSendCommands();
    void endOfSong_data();
    void endOfSong();
    void unresolvableSongStopsWaiting();
    void missingPage();
    void menuButtons();

private:
    // The fixture provides the sandbox, the program folder with the shipped pages, and the
    // recorded dialogs that missingPage reads.
    std::unique_ptr<TSearchFixture> FFixture;
    // Serves the ffmpeg tone at /tone.mp3 on the loopback interface; it is the only stream the
    // playback cases play.
    TLoopbackHttpServer FServer;
    // One player frame shared by every slot but missingPage, which builds its own.
    std::unique_ptr<TfrmPlayerFrame> FPlayer;
    // The current info handed to the shared player frame.
    TCurrentInfo FInfo;
};

// Order matters: the fixture's sandbox must exist before the tone is written into it, and the
// route must be set before any case plays it. The page must be loaded once the frame is shown and
// then listening, which every later case assumes.
void TestMovieFrames::initTestCase() {
    FFixture = std::make_unique<TSearchFixture>(TSearchFixture::KShippedTemplates);
    TLoopbackHttpServer::TRoute media;
    media.ContentType = "audio/mpeg";
    media.Body = MakeTone(FFixture->Framework.Sandbox.Root());
    QVERIFY(!media.Body.isEmpty());
    FServer.SetRoute(QStringLiteral("/tone.mp3"), media);
    FPlayer = std::make_unique<TfrmPlayerFrame>(FInfo);
    FPlayer->show();
    QVERIFY(FPlayer->MovieHost()->Loaded());
    QVERIFY(WaitUntilListening(FPlayer->MovieHost()));
    // 599 by 66 is the host's expected size; its context menu must be switched off.
    QCOMPARE(FPlayer->MovieHost()->size(), QSize(599, 66));
    QCOMPARE(FPlayer->MovieHost()->contextMenuPolicy(), Qt::NoContextMenu);
}

// A title holding markup that would set window.pwned if it were parsed must come back verbatim as
// textContent, entity included, with no image or script element added to the player.
void TestMovieFrames::playerShowsTitleAsText() {
    TPlayerFrame* player = FPlayer->Player();
    TWebMovieHost* host = FPlayer->MovieHost();
    const QString strTitle = QStringLiteral(
        "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=2</script>"
        "Rock &amp; Roll, \"Live\"");
    // Commands go to the page as "name,argument" strings through SetCallbackVariable; Stop clears
    // the player, Title sets the text and Wait leaves the player in the waiting state checked
    // later.
    player->SetCallbackVariable(QStringLiteral("Stop,"));
    player->SetCallbackVariable(QStringLiteral("Title,") + strTitle);
    player->SetCallbackVariable(QStringLiteral("Wait,"));
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('title').textContent")),
        QVariant(strTitle), kWaitMs);
    // Nothing but the page's own cover picture element.
    QCOMPARE(Eval(host, QStringLiteral("document.querySelectorAll('#player img:not(#cover), "
                                       "#player script').length")),
             QVariant(0));
    // The cover takes only a PNG or JPEG picture handed over whole, never an address to load.
    const QString strPng = QStringLiteral(
        "data:image/"
        "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
        "pLvAAAAAElFTkSuQmCC");
    // Of the four picture values only the PNG data address may be shown; an http address, a
    // javascript address and an SVG data address must leave the cover hidden, which the script
    // reads as an empty string. The loop ends on the PNG so the next step starts with a picture
    // shown.
    for (const QString& strPicture :
         {QStringLiteral("http://127.0.0.1:9/cover.png"), QStringLiteral("javascript:alert(1)"),
          QStringLiteral("data:image/svg+xml;base64,PHN2Zy8+"), strPng}) {
        player->SetCallbackVariable(QStringLiteral("Picture,") + strPicture);
        const bool bShown = strPicture == strPng;
        QTRY_COMPARE_WITH_TIMEOUT(
            Eval(host, QStringLiteral("var c = document.getElementById('cover');"
                                      "c.hidden ? '' : c.getAttribute('src')")),
            QVariant(bShown ? strPng : QString()), kWaitMs);
    }
    // A new song's title drops the last song's picture.
    player->SetCallbackVariable(QStringLiteral("Title,Next"));
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('cover').hidden")).toBool(), kWaitMs);
    // After the title and picture steps, pwned must still be undefined and the player still
    // waiting, so neither Title nor Picture changed the state Wait set.
    player->SetCallbackVariable(QStringLiteral("Title,") + strTitle);
    QCOMPARE(Eval(host, QStringLiteral("typeof window.pwned")),
             QVariant(QStringLiteral("undefined")));
    QVERIFY(Eval(host, QStringLiteral("document.getElementById('player').className"))
                .toString()
                .contains(QStringLiteral("waiting")));
    // An address that is not a web stream is not played, a local file no more than a script.
    for (const QString& strAddress :
         {QStringLiteral("javascript:window.pwned=3"), QStringLiteral("file:///etc/hostname"),
          QStringLiteral("FILE:///etc/hostname"), QStringLiteral("data:audio/mpeg;base64,AAAA")}) {
        // Each address starts from the waiting state, so reaching idle shows PlayFlv refused it;
        // the upper-case FILE row checks the scheme is matched without regard to case.
        player->SetCallbackVariable(QStringLiteral("Wait,"));
        QTRY_VERIFY_WITH_TIMEOUT(
            Eval(host, QStringLiteral("document.getElementById('player').className"))
                .toString()
                .contains(QStringLiteral("waiting")),
            kWaitMs);
        player->PlayFlv(strAddress);
        QTRY_VERIFY_WITH_TIMEOUT(
            Eval(host, QStringLiteral("document.getElementById('player').className"))
                .toString()
                .contains(QStringLiteral("idle")),
            kWaitMs);
        // With pwned undefined and the audio's src empty, the concatenation is exactly the string
        // undefined; any src left by the address would make the string longer.
        QCOMPARE(Eval(host,
                      QStringLiteral("typeof window.pwned + document.getElementById('audio').src")),
                 QVariant(QStringLiteral("undefined")));
    }
}

// The loopback tone must play past 0.3 s, the player must reach the playing class, and the total
// time must read 0:02 for the two-second tone.
void TestMovieFrames::playerPlaysStream() {
    TWebMovieHost* host = FPlayer->MovieHost();
    FPlayer->Player()->SetCallbackVariable(QStringLiteral("Title,Tone"));
    FPlayer->Player()->PlayFlv(FServer.URL(QStringLiteral("/tone.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('audio').currentTime > 0.3")).toBool(),
        kWaitMs);
    // A starved machine may make the element wait for data again for a moment: the page shows
    // "waiting" then, and "playing" once it plays on.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('player').className")),
        QVariant(QStringLiteral("player playing")), kWaitMs);
    QCOMPARE(Eval(host, QStringLiteral("document.getElementById('total').textContent")),
             QVariant(QStringLiteral("0:02")));
    // "Stop" at the end of the list silences the player.
    FPlayer->Player()->Stop();
    // paused && className yields the class name only when the audio is paused, false otherwise, so
    // one comparison checks both.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('audio').paused && "
                                  "document.getElementById('player').className")),
        QVariant(QStringLiteral("player idle")), kWaitMs);
}

// Each row names a button id, the command and the argument the click must send. Play expects
// PLAYNOW because nothing is loaded after Stop; repeat expects 2 because the slot sets mode 1
// first and one click moves it on.
void TestMovieFrames::playerButtonsSendCommands_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("args");
    QTest::newRow("previous") << "prev"
                              << "PLAY"
                              << "PREV";
    QTest::newRow("next") << "next"
                          << "PLAY"
                          << "NEXT";
    QTest::newRow("play with nothing loaded") << "play"
                                              << "PLAY"
                                              << "PLAYNOW";
    QTest::newRow("download") << "download"
                              << "DOWNLOAD"
                              << "CURRENT";
    QTest::newRow("download list") << "list"
                                   << "DOWNLOADLIST"
                                   << "";
    QTest::newRow("repeat") << "repeat"
                            << "REPEATMODE"
                            << "2";
}

void TestMovieFrames::playerButtonsSendCommands() {
    QFETCH(QString, button);
    QFETCH(QString, command);
    QFETCH(QString, args);
    TWebMovieHost* host = FPlayer->MovieHost();
    // Every row starts with the player stopped and repeat at mode 1, whatever the row before it
    // did.
    FPlayer->Player()->Stop();
    FPlayer->Player()->SetRepeatMode(1);
    // The values travel over the web channel, the click as a script: the click waits until the
    // page has both, as a user's click would come after the page showed them.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('player').className + '|' + "
                                  "document.getElementById('repeat').dataset.mode")),
        QVariant(QStringLiteral("player idle|1")), kWaitMs);
    // The spy is created after the wait, so only the click's command is counted.
    QSignalSpy commands(host, &TWebMovieHost::OnFSCommand);
    Eval(host, QStringLiteral("document.getElementById('%1').click()").arg(button));
    QTRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, kWaitMs);
    // QSignalSpy records each emission as a list of its arguments, here the command and its
    // argument.
    QCOMPARE(commands.at(0), (QVariantList{command, args}));
}

// Modes 1, 2 and 3 are repeat off, one and all; an empty request means no command is expected and
// the song plays again on its own.
void TestMovieFrames::endOfSong_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("request");
    QTest::newRow("repeat off asks to go on to the end") << 1 << "NEXTTOEND";
    QTest::newRow("repeat one plays it again") << 2 << "";
    QTest::newRow("repeat all asks for the next") << 3 << "NEXT";
}

void TestMovieFrames::endOfSong() {
    QFETCH(int, mode);
    QFETCH(QString, request);
    TWebMovieHost* host = FPlayer->MovieHost();
    QSignalSpy commands(host, &TWebMovieHost::OnFSCommand);
    // The mode is set before PlayFlv, and the page's repeat button must show it once playback has
    // started.
    FPlayer->Player()->SetRepeatMode(mode);
    FPlayer->Player()->PlayFlv(FServer.URL(QStringLiteral("/tone.mp3")));
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('audio').currentTime > 0.2")).toBool(),
        kWaitMs);
    QCOMPARE(Eval(host, QStringLiteral("document.getElementById('repeat').dataset.mode")),
             QVariant(QString::number(mode)));
    // The script seeks to 0.3 s before the end and counts seeks landing under 0.5 s, which is how
    // a restart from the start shows; the listener is added in the same script, so no restart is
    // missed.
    Eval(host, QStringLiteral(
                   "var a = document.getElementById('audio'); a.currentTime = a.duration - 0.3;"
                   "window.loops = 0; a.addEventListener('seeked', function () {"
                   " if (a.currentTime < 0.5) { window.loops++; } });"));
    // Repeat one must restart the song on the page, keep it playing and send no command.
    if (request.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(Eval(host, QStringLiteral("window.loops")).toInt() >= 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            Eval(host, QStringLiteral("!document.getElementById('audio').paused")).toBool(),
            kWaitMs);
        QCOMPARE(commands.count(), 0);
    } else {
        // The other modes must send exactly one PLAY command carrying the expected request.
        QTRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, kWaitMs);
        QCOMPARE(commands.at(0), (QVariantList{QStringLiteral("PLAY"), request}));
    }
    // The player's answer to the request comes after its timer; the next case starts after it.
    QTRY_VERIFY_WITH_TIMEOUT(!FPlayer->Player()->CommandPending(), kWaitMs);
    // Stopping and waiting for idle return the player to the state the next row's PlayFlv starts
    // from.
    FPlayer->Player()->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("document.getElementById('player').className")),
        QVariant(QStringLiteral("player idle")), kWaitMs);
}

void TestMovieFrames::unresolvableSongStopsWaiting() {
    TWebMovieHost* host = FPlayer->MovieHost();
    // The state reads as class, headline and reason joined by bars, so one comparison checks all
    // three.
    const auto state = [host] {
        return Eval(host, QStringLiteral("document.getElementById('player').className + '|' +"
                                         " document.getElementById('state').textContent + '|' +"
                                         " document.getElementById('reason').textContent"))
            .toString();
    };
    // The fixture's service does not answer: the stream cannot be resolved.
    FPlayer->Player()->SetCallbackVariable(QStringLiteral("Wait,"));
    // In the waiting state the headline is Connecting with an ellipsis character and the reason is
    // empty.
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("player waiting|Connecting\u2026|"), kWaitMs);
    // GetFlv asks the fixture's service for a stream it cannot name, which must end in the failed
    // state below.
    FPlayer->Player()->GetFlv(QStringLiteral("nowhere"));
    // The headline and, below it, why; the seek line gives way to the reason.
    QTRY_COMPARE_WITH_TIMEOUT(
        state(),
        QStringLiteral(
            "player failed|This song cannot be played|The service named no stream for it."),
        kWaitMs);
    // In the failed state the seek line is hidden by style, leaving its room to the reason.
    QCOMPARE(Eval(host, QStringLiteral("getComputedStyle(document.querySelector('.seek-line'))"
                                       ".display")),
             QVariant(QStringLiteral("none")));
    // Play then asks for the song again.
    QSignalSpy commands(host, &TWebMovieHost::OnFSCommand);
    // Play after a failure must send PLAY PLAYNOW, and the wait after it lets the player's answer
    // finish before the next slot.
    Eval(host, QStringLiteral("document.getElementById('play').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, kWaitMs);
    QCOMPARE(commands.at(0), (QVariantList{QStringLiteral("PLAY"), QStringLiteral("PLAYNOW")}));
    QTRY_VERIFY_WITH_TIMEOUT(!FPlayer->Player()->CommandPending(), kWaitMs);
}

// The player page is moved aside so a new frame finds no page: the host must keep the page's path,
// stay unloaded and show exactly one dialog with the path followed by File Error!. The page is put
// back at the end for the slots after this one.
void TestMovieFrames::missingPage() {
    const QString strPath = FFixture->ProgramFolder() + QStringLiteral("res/player.html");
    QVERIFY(QFile::rename(strPath, strPath + QStringLiteral(".away")));
    auto& shown = FFixture->Framework.Dialog.Shown;
    // The recorded dialogs are cleared first, so the count of one is this frame's dialog alone.
    shown.clear();
    {
        TCurrentInfo info;
        TfrmPlayerFrame frame(info);
        QCOMPARE(frame.MovieHost()->MoviePath(), strPath);
        QVERIFY(!frame.MovieHost()->Loaded());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].Text, strPath + QStringLiteral(" File Error!"));
        // The player carries on without its page.
        frame.Player()->SetCallbackVariable(QStringLiteral("Stop,"));
    }
    QVERIFY(QFile::rename(strPath + QStringLiteral(".away"), strPath));
}

// The centre view is built over three recording HTML views, a recording search box and a recording
// player, so the menu's clicks can be checked through view.ActivePage and the TMenuPanel signals
// without the main window.
void TestMovieFrames::menuButtons() {
    TRecordingHtmlView main, home, category;
    TRecordingSearchBox box;
    TRecordingPlayer player;
    TCurrentInfo info;
    TSearchFrame searchFrame(&box);
    TCenterView view(info, {&main, &home, &category}, &searchFrame, &player);
    TfrmMenu menu(&view);
    menu.show();
    menu.LoadPlayer(QStringLiteral("menu2.html"));
    // The second LoadPlayer must reuse the first host, leaving one TWebMovieHost child.
    menu.LoadPlayer(QStringLiteral("menu2.html"));
    QCOMPARE(menu.findChildren<TWebMovieHost*>().size(), 1);
    TWebMovieHost* host = menu.MovieHost();
    // The host takes the menu frame's KWidth by KHeight, and the page must be listening before any
    // click.
    QCOMPARE(host->size(), QSize(TfrmMenu::KWidth, TfrmMenu::KHeight));
    QVERIFY(WaitUntilListening(host));

    // OPTIONS and MP3SEARCH switch no centre page; they are checked through these two signals
    // instead.
    QSignalSpy options(menu.Panel(), &TMenuPanel::OnOptions);
    QSignalSpy search(menu.Panel(), &TMenuPanel::OnShowSearch);
    const auto click = [host](const char* name) {
        Eval(host, QStringLiteral("document.querySelector('[data-menu=%1]').click()")
                       .arg(QLatin1String(name)));
    };
    click("HOTSONGS");
    QTRY_COMPARE_WITH_TIMEOUT(view.ActivePage(), TCenterView::KHomePage, kWaitMs);
    click("CATEGORIES");
    QTRY_COMPARE_WITH_TIMEOUT(view.ActivePage(), TCenterView::KCategoryPage, kWaitMs);
    click("ADVANCESEARCH");
    QTRY_COMPARE_WITH_TIMEOUT(view.ActivePage(), TCenterView::KAdvPage, kWaitMs);
    click("OPTIONS");
    QTRY_COMPARE_WITH_TIMEOUT(options.count(), 1, kWaitMs);
    click("MP3SEARCH");
    QTRY_COMPARE_WITH_TIMEOUT(search.count(), 1, kWaitMs);
    // After MP3SEARCH, that button must carry the current class.
    QCOMPARE(Eval(host, QStringLiteral("document.querySelector('.current').dataset.menu")),
             QVariant(QStringLiteral("MP3SEARCH")));

    // A page reached without the strip (a link, the View menu) is marked all the same.
    view.ShowCategory();
    // Joining every button marked current must give CATEGORIES alone, so marking the page reached
    // from the view also takes the mark off MP3SEARCH.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(host, QStringLiteral("Array.from(document.querySelectorAll('.current'), "
                                  "function (b) { return b.dataset.menu; }).join()")),
        QVariant(QStringLiteral("CATEGORIES")), kWaitMs);
}

// The macro supplies main for this web-view test; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
HALVEX_WEB_TEST_MAIN(TestMovieFrames)
#include "tst_MovieFrames.moc"
