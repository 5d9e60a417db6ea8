/*
 * Measures, inside this process, the time from an Enter in the main window's search box to a
 * painted result page, and the time the program's own page fetcher needs to get the same answer on
 * its own. TCannedServer serves fixed result markup for 20 and 500 songs on loopback from its own
 * thread, and stamps the wall-clock time when each found answer has been fully written.
 * TSearchBench types a keyword, sends Enter, and polls the page through JavaScript until the
 * expected heading, row count and paint entry appear. RunSearchToPaint gives the run a fresh data
 * folder and points the search settings at the server before the window exists. It waits for
 * start-up to finish, runs a warm-up round plus the given count for each size, and prints the
 * medians of the split times.
 */
#include "SearchToPaint.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"
#include "net/SingleDownloader.h"
#include "search/CenterView.h"
#include "search/SearchKeys.h"
#include "ui/WebHtmlView.h"
#include "ui/frmCenterView.h"
#include "ui/frmMain.h"
#include "ui/frmSearchFrame.h"

namespace {

// The answer sizes, run in this order; a keyword's "songsN" prefix tells the server which canned
// answer to send.
const int kSizes[] = {20, 500};
// A round that has not shown its page by then has failed (a message box, a lost answer).
constexpr int kRoundDeadlineMs = 60000;

// Wall-clock milliseconds: the one clock that this process and the page's renderer process
// (performance.timeOrigin + performance.now()) both read.
double NowMs() {
    // Fractional milliseconds since the epoch, so differences finer than a millisecond survive the
    // subtraction.
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Spins a nested event loop for iMs milliseconds, so timers, paints and JavaScript callbacks keep
// running while the caller waits; a plain sleep would freeze the window thread.
void Wait(int iMs) {
    QEventLoop loop;
    QTimer::singleShot(iMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sorts a copy; with an even count it takes the upper middle value, e.g. 5 values give index 2 and
// 4 values also give index 2, the third smallest.
double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A search answer of iSongs songs in the sample service's markup, which the shipped patterns cut.
QByteArray SearchAnswer(int iSongs) {
    QByteArray body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>songs - Sample Catalogue</title>\n</head>\n<body>\n<main>\n"
        "<h1>Results</h1>\n<ol class=\"results\">\n";
    // Song i varies its length and views so rows differ: song 7 gets 4:17 (2 + 7 % 5, 10 + 7 % 50)
    // and 1259 views (1000 + 37 * 7).
    for (int i = 0; i < iSongs; ++i) {
        const QByteArray n = QByteArray::number(i);
        body += "<li class=\"song\">\n<a class=\"song-title\" href=\"/watch?v=bench" + n +
                "\">Night <b>Songs</b> &amp; Morning Tunes, Part " + n +
                "</a>\n<div class=\"song-meta\"><span class=\"song-artist\">The Bench "
                "Players</span> &middot; <span class=\"song-album\">Loopback Sessions</span>"
                "</div>\n<div class=\"song-stats\"><span class=\"song-length\">" +
                QByteArray::number(2 + i % 5) + ":" + QByteArray::number(10 + i % 50) +
                "</span> <span class=\"song-views\">" + QByteArray::number(1000 + 37 * i) +
                " views</span></div>\n</li>\n";
    }
    // The pagination links stay the same whatever the song count.
    body +=
        "</ol>\n<nav class=\"pagination\"><span class=\"page current\">1</span>"
        "<a class=\"page\" href=\"/results?search_query=songs&amp;page=2\">2</a>"
        "<a class=\"page\" href=\"/results?search_query=songs&amp;page=3\">3</a></nav>\n"
        "</main>\n</body>\n</html>\n";
    return body;
}

// Answers "/results?search_query=songsN..." with the canned answer of N songs, on a thread of its
// own so that the window's thread does not serve it, and notes when each answer has left it.
class TCannedServer : public QObject {
public:
    // The answers are built on the constructing thread before the move; FServer is a child, so it
    // moves to FThread along with this object.
    TCannedServer() : FServer(new QTcpServer(this)) {
        for (int iSongs : kSizes) {
            FAnswers.insert(iSongs, SearchAnswer(iSongs));
        }
        moveToThread(&FThread);
        FThread.start();
        // Runs on the server thread so that the listening socket's notifiers belong there; the
        // blocking call means FPort is set before the constructor returns. Port 0 lets the system
        // pick a free port.
        QMetaObject::invokeMethod(
            this,
            [this] {
                connect(FServer, &QTcpServer::newConnection, this, [this] {
                    // One newConnection signal can stand for several waiting connections, so all
                    // of them are taken.
                    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
                        Serve(socket);
                    }
                });
                FServer->listen(QHostAddress::LocalHost, 0);
                FPort = FServer->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    // The server is closed on its own thread, and the thread is stopped before the members it uses
    // are destroyed.
    ~TCannedServer() override {
        QMetaObject::invokeMethod(
            this, [this] { FServer->close(); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }

    QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    // An unknown size gives an empty array, which Serve turns into a 404.
    QByteArray Answer(int iSongs) const { return FAnswers.value(iSongs); }
    // When the last search answer had been handed to the connection whole.
    double AnswerSentMs() const { return FAnswerSent.load(); }

private:
    // Gathers each socket's bytes until the blank line that ends the headers, matches only the
    // request line, then writes status, headers and body in one write.
    void Serve(QTcpSocket* socket) {
        // Each socket frees itself once the peer or disconnectFromHost closes it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            FRequests[socket] += socket->readAll();
            const QByteArray& request = FRequests[socket];
            // A request can arrive over several reads; the partial text waits in FRequests until
            // the header end is seen.
            if (!request.contains("\r\n\r\n")) {
                return;
            }
            // Only the digits right after "songs" count, so the keyword "songs500 round3" picks
            // the 500-song answer whatever follows it.
            static const QRegularExpression songs(QStringLiteral("search_query=songs(\\d+)"));
            const QRegularExpressionMatch match =
                songs.match(QString::fromLatin1(request.left(request.indexOf("\r\n"))));
            // Removed before answering, so FRequests holds only sockets that are still
            // mid-request.
            FRequests.remove(socket);
            // No match, or a size without an answer, gives an empty body: a 404 with
            // Content-Length 0.
            const QByteArray body = match.hasMatch() ? Answer(match.captured(1).toInt()) : "";
            const bool bFound = !body.isEmpty();
            socket->write((bFound ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ") +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // For a large answer, bytesWritten fires several times. Only when nothing is left to
            // write is the time stamped and the connection closed; 404 answers leave the stamp
            // alone.
            connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, bFound] {
                if (socket->bytesToWrite() == 0) {
                    if (bFound) {
                        FAnswerSent = NowMs();
                    }
                    socket->disconnectFromHost();
                }
            });
        });
    }

    QThread FThread;
    QTcpServer* FServer;
    quint16 FPort = 0;
    QMap<int, QByteArray> FAnswers;
    QHash<QTcpSocket*, QByteArray> FRequests;
    // Written on the server thread and read on the window thread, hence atomic.
    std::atomic<double> FAnswerSent{0};
};

// Three wall-clock stamps of one round; their differences give Enter to answer sent, and answer to
// paint.
struct TRound {
    double EnterMs = 0;
    double AnswerMs = 0;
    double PaintedMs = 0;
};

class TSearchBench {
public:
    // findChild takes the first matching widget, so the main window must already have built its
    // search frame and centre view.
    TSearchBench(TfrmMain& main, TCannedServer& server)
        : FServer(server),
          FBox(main.findChild<TfrmSearchFrame*>()->KeywordBox()),
          FView(main.findChild<TfrmCenterView*>()->View(TCenterView::KResultPage)) {}

    // Types the keyword, presses Enter and waits for the result page of iSongs songs.
    bool Search(int iSongs, const QString& strKeyword, TRound& round) {
        // sendEvent delivers the Return key synchronously, as if it were typed, so the search may
        // start before sendEvent returns.
        FBox->setEditText(strKeyword);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // A message box (the service unreachable, say) would hold the round for good.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // At the deadline this closes whatever modal widget is active, so that widget's own event
        // loop returns and the polling below can run out its time.
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();
            }
        });
        watchdog.start(kRoundDeadlineMs);
        // Stamped before sendEvent, because the search may run inside it.
        round.EnterMs = NowMs();
        QApplication::sendEvent(FBox, &enter);
        // The page's own record of its first contentful paint, which the engine takes when the
        // frame is presented, on the wall clock.
        const QString strPainted =
            QStringLiteral(
                "(function () {"
                " var head = document.querySelector('.page-head .sub');"
                " var paint = performance.getEntriesByName('first-contentful-paint')[0];"
                " return head && head.textContent.includes('\\u201c%2\\u201d') && paint &&"
                "  document.querySelectorAll('table.songs tbody tr').length === %1 ?"
                "  performance.timeOrigin + paint.startTime : 0; })()")
                .arg(iSongs)
                .arg(strKeyword);
        // Polls every 20 ms. Each Eval may itself wait up to 5 s, so one poll can take longer than
        // the interval.
        while (NowMs() - round.EnterMs < kRoundDeadlineMs) {
            round.PaintedMs = Eval(strPainted).toDouble();
            if (round.PaintedMs > 0) {
                // Rounds run one after another, so the server's latest found answer is this
                // round's.
                round.AnswerMs = FServer.AnswerSentMs();
                return true;
            }
            Wait(20);
        }
        return false;
    }

private:
    // runJavaScript is asynchronous and delivers its value through a callback on this thread's
    // event loop, so Eval spins short waits for up to 5 s. The shared pair outlives Eval if the
    // callback comes late. On a timeout Eval returns an invalid QVariant, which converts to 0.
    QVariant Eval(const QString& strScript) {
        auto answer = std::make_shared<std::pair<bool, QVariant>>();
        FView->page()->runJavaScript(strScript, QWebEngineScript::ApplicationWorld,
                                     [answer](const QVariant& value) {
                                         answer->first = true;
                                         answer->second = value;
                                     });
        const double fStart = NowMs();
        while (!answer->first && NowMs() - fStart < 5000) {
            Wait(2);
        }
        return answer->second;
    }

    TCannedServer& FServer;
    QComboBox* FBox;
    TWebHtmlView* FView;
};

// The program's own page fetcher getting the same answer, start to answer in hand.
double FetchAlone(const QString& strURL) {
    // The cache is off so the fetch reaches the server; the result is milliseconds from GetString
    // to the string, or -1 when OnError ends the loop first.
    TSingleDownloader fetcher;
    fetcher.SetAcceptTypes(QStringLiteral("*/*"));
    fetcher.SetUseCache(false);
    fetcher.SetHttpCharset(THttpCharset::KUTF8);
    fetcher.SetURL(strURL);
    double fDone = 0;
    QEventLoop loop;
    QObject::connect(&fetcher, &TSingleDownloader::OnDoneString, &loop, [&] {
        fDone = NowMs();
        loop.quit();
    });
    QObject::connect(&fetcher, &TSingleDownloader::OnError, &loop, &QEventLoop::quit);
    const double fStart = NowMs();
    fetcher.GetString();
    loop.exec();
    return fDone > 0 ? fDone - fStart : -1;
}

}  // namespace

int RunSearchToPaint(int argc, char* argv[]) {
    // argv[1] is "search", so the round count is argv[2]; a non-number reads as 0 and is raised to
    // 1.
    const int iRounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 5;
    // Qt requires this attribute before the QApplication is constructed when a web engine is used.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // A fresh user, as in the start-up figures.
    QTemporaryDir home;
    // These variables point into the temporary folder, which is deleted when home goes out of
    // scope at the end of the function.
    qputenv("HALVEX_USER_DATA_HOME", home.path().toUtf8());
    qputenv("HALVEX_COMMON_DATA_HOME", (home.path() + QStringLiteral("/c")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    CreateGlobalSettings(KrUtils::ProgramFolder());
    // Started before the settings are written, because its port appears in both URLs.
    TCannedServer server;
    GlobalSettings()->SetSettingStrings(
        {{SearchKeys::SearchKeyURL, server.BaseURL() + QStringLiteral("/results?search_query=")},
         {SettingKeys::URLPrefix + SearchKeys::InfoURL,
          server.BaseURL() + QStringLiteral("/info")}});

    QTextStream out(stdout);
    int iExit = 0;
    {
        // Scoped so that the window is destroyed before FreeGlobalSettings.
        TfrmMain main;
        main.show();
        // Start-up (the welcome page, the menu and player pages) is over before the first round.
        while (!main.Inited()) {
            Wait(50);
        }
        // An extra settling pause after start-up reports done.
        Wait(2000);
        TSearchBench bench(main, server);
        out << "Enter in the search box -> painted result page (median of " << iRounds
            << " rounds after one warm-up; the answer is canned and served on loopback):\n";
        for (int iSongs : kSizes) {
            QList<double> fetch, toAnswer, toPainted, total;
            // i runs 0..iRounds, so there are iRounds + 1 rounds; round 0 runs and fetches but is
            // not recorded. The round number in the keyword makes each page's heading distinct.
            for (int i = 0; i <= iRounds; ++i) {
                const QString strKeyword = QStringLiteral("songs%1 round%2").arg(iSongs).arg(i);
                TRound round;
                if (!bench.Search(iSongs, strKeyword, round)) {
                    QTextStream(stderr) << "No result page for " << strKeyword << Qt::endl;
                    iExit = 1;
                    break;
                }
                // The same URL the search used: the configured prefix plus the form-encoded
                // keyword.
                const double fFetch =
                    FetchAlone(GlobalSettings()->GetSettingString(SearchKeys::SearchKeyURL) +
                               KrUtils::FormEncode(strKeyword));
                if (i == 0) {
                    continue;
                }
                fetch.append(fFetch);
                // Per round, toAnswer plus toPainted equals total, but their medians need not add
                // up.
                toAnswer.append(round.AnswerMs - round.EnterMs);
                toPainted.append(round.PaintedMs - round.AnswerMs);
                total.append(round.PaintedMs - round.EnterMs);
            }
            // A failed round ends the remaining sizes too, and the run exits with 1.
            if (iExit != 0) {
                break;
            }
            // Goals for the answer-to-paint split: 150 ms for 20 songs, 400 ms for larger answers.
            const int iGoal = iSongs <= 20 ? 150 : 400;
            const double fToPainted = Median(toPainted);
            out << QStringLiteral(
                       "  %1 songs (%2 KiB answer): fetch alone %3 ms; Enter -> answer sent %4 "
                       "ms; answer -> painted %5 ms (goal <= %6, %7); Enter -> painted %8 ms\n")
                       .arg(iSongs)
                       .arg(server.Answer(iSongs).size() / 1024)
                       .arg(Median(fetch), 0, 'f', 1)
                       .arg(Median(toAnswer), 0, 'f', 1)
                       .arg(fToPainted, 0, 'f', 1)
                       .arg(iGoal)
                       .arg(fToPainted <= iGoal ? QStringLiteral("met") : QStringLiteral("missed"))
                       .arg(Median(total), 0, 'f', 1);
            out.flush();
        }
    }
    FreeGlobalSettings();
    return iExit;
}
