/*
 * Drives TSingleDownloader against an in-process loopback HTTP server and checks how each fetch
 * ends. Each test registers routes on the server (pages, redirects, generated bodies, deliberately
 * broken answers), configures a downloader, and starts a text fetch (GetString) or a file fetch
 * (GetFile). The Fetch helper attaches signal spies and runs the event loop until an ending event
 * arrives, then reduces the result to one TOutcome. cleanup releases held answers and waits until
 * TTransferThread::LiveCount reaches zero, so no worker thread carries over into the next test.
 * Global settings that a test changes are put back by scope guards, and one test uses raw sockets
 * to fill a listen backlog.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "framework/KrSettings.h"
#include "net/NetSettingKeys.h"
#include "net/PictureFetch.h"
#include "net/SingleDownloader.h"
#include "net/TransferThread.h"

using EFault = TLoopbackHttpServer::EFault;

class TestSingleDownloader : public QObject {
    Q_OBJECT

private:
    // Root of the files the tests write. WriteBytes returns the full path of the file it wrote,
    // and that path is then handed to the downloader as the destination.
    TTestSandbox FSandbox;
    // Shared by every test for the whole run, so routes stay registered after the test that set
    // them. Data functions register their routes because they run before the rows of their test.
    TLoopbackHttpServer FServer;
    // What a file fetch's destination holds before the fetch.
    const QByteArray kPrevious = "the previous file";

    // initTestCase points TMPDIR here, so the answers test can check that this folder holds no
    // files after any fetch.
    QString TempFolder() const { return FSandbox.Root() + QStringLiteral("tmp/"); }

    // Runs one fetch to its end; returns which event ended it.
    enum class EEnd { KDoneString, KDoneFile, KError, KNothing };
    // End stays KNothing when no event arrives in time or when more than one arrives, so the
    // caller's comparison fails. Text is set only for KDoneString, and FileSize stays -1 unless
    // the fetch ends with KDoneFile.
    struct TOutcome {
        EEnd End = EEnd::KNothing;
        QString Text;
        qint64 FileSize = -1;
    };
    // The spies are attached before the fetch starts, so an event raised during the start call
    // itself is still counted.
    static TOutcome Fetch(TSingleDownloader& sd, bool bToFile) {
        QSignalSpy doneString(&sd, &TSingleDownloader::OnDoneString);
        QSignalSpy doneFile(&sd, &TSingleDownloader::OnDoneFile);
        QSignalSpy error(&sd, &TSingleDownloader::OnError);
        bToFile ? sd.GetFile() : sd.GetString();
        TOutcome outcome;
        // qWaitFor keeps the event loop running, which lets the signals that the worker queues
        // reach the spies; the fetch gets 20 s.
        if (!QTest::qWaitFor([&] { return doneString.size() + doneFile.size() + error.size() > 0; },
                             20000)) {
            return outcome;
        }
        // Exactly one event ends a fetch.
        if (doneString.size() + doneFile.size() + error.size() != 1) {
            // Returns the default outcome (KNothing) so the test fails instead of picking one of
            // several events.
            return outcome;
        }
        if (!doneString.isEmpty()) {
            outcome.End = EEnd::KDoneString;
            // Argument 0 is the sending downloader and argument 1 is the decoded text, matching
            // the handler signature used in handlerMayStartTheNextFetch.
            outcome.Text = doneString[0][1].toString();
        } else if (!doneFile.isEmpty()) {
            outcome.End = EEnd::KDoneFile;
            // The third argument of OnDoneFile, read as a 64-bit size, is compared with the
            // expected byte count.
            outcome.FileSize = doneFile[0][2].toLongLong();
        } else {
            outcome.End = EEnd::KError;
        }
        return outcome;
    }

private slots:
    void initTestCase() {
        QVERIFY(FServer.IsRunning());
        QDir().mkpath(TempFolder());
        // This is set once, before any fetch runs, so every worker sees the same temporary
        // location.
        qputenv("TMPDIR", TempFolder().toUtf8());
    }

    void cleanup() {
        // Without this, a route that holds its answer open would keep its worker alive, and the
        // LiveCount wait below would time out.
        FServer.ReleaseStalls();
        // Detached workers wind down on their own; none may outlive a test.
        QTRY_COMPARE_WITH_TIMEOUT(TTransferThread::LiveCount(), 0, 10000);
    }

    void decodesByCharset_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("expected");
        // Contains a character outside Latin-1, so a decoding that reads the bytes as 8-bit
        // characters would not reproduce it.
        const QString strUmlauts = QStringLiteral("Gr\u00FC\u00DFe \u266B");
        // With the KAnsi setting, bytes that form valid UTF-8 are still decoded as UTF-8.
        QTest::newRow("ansi utf-8 bytes")
            << strUmlauts.toUtf8() << int(THttpCharset::KAnsi) << strUmlauts;
        // A lone 0xE9 byte is not valid UTF-8, so KAnsi falls back to an 8-bit decoding in which
        // that byte becomes U+00E9.
        QTest::newRow("ansi legacy 8-bit bytes")
            << QByteArray("caf\xE9") << int(THttpCharset::KAnsi) << QStringLiteral("caf\u00E9");
        QTest::newRow("utf-8") << strUmlauts.toUtf8() << int(THttpCharset::KUTF8) << strUmlauts;
        // The five bytes form two little-endian pairs ('h' and U+00E9), and the last byte has no
        // partner, so it is dropped.
        QTest::newRow("utf-16le odd byte dropped")
            << QByteArray("h\0\xE9\0!", 5) << int(THttpCharset::KUnicode)
            << QStringLiteral("h\u00E9");
        // The three marker bytes decode to U+FEFF, which is kept at the start of the text and not
        // stripped.
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFx") << int(THttpCharset::KUTF8) << QStringLiteral("\uFEFFx");
    }
    void decodesByCharset() {
        QFETCH(QByteArray, body);
        QFETCH(int, charset);
        QFETCH(QString, expected);
        // The arguments after the body are the status code and the content type.
        FServer.SetPage(QStringLiteral("/text"), body, 200, "text/plain");
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(QStringLiteral("/text")));
        sd.SetHttpCharset(THttpCharset(charset));
        const TOutcome outcome = Fetch(sd, false);
        QCOMPARE(outcome.End, EEnd::KDoneString);
        QCOMPARE(outcome.Text, expected);
    }

    // How each kind of answer ends a text fetch and a file fetch.
    void answers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("expected");

        // The body is a 100000-byte generated block. The same bytes are expected from the text
        // rows, the file rows and the redirect rows.
        const QByteArray body = TLoopbackHttpServer::GeneratedBytes(0, 100000);
        FServer.SetPage(QStringLiteral("/plain"), body, 200, "application/octet-stream");
        FServer.SetPage(QStringLiteral("/empty"), QByteArray());
        FServer.SetFault(QStringLiteral("/nolength"), body, EFault::KNoContentLength);
        FServer.SetFault(QStringLiteral("/cut"), body, EFault::KCutOff);
        FServer.SetFault(QStringLiteral("/reset"), body, EFault::KReset);
        FServer.SetFault(QStringLiteral("/huge-header"), "x", EFault::KHugeHeader);
        FServer.SetPage(QStringLiteral("/missing"), "<h1>gone</h1>", 404);
        FServer.SetPage(QStringLiteral("/broken"), "<h1>oops</h1>", 500);
        // The chain mixes relative and absolute targets and the codes 301, 302 and 307; after
        // three hops it ends at /plain.
        FServer.SetRedirect(QStringLiteral("/hop1"), QStringLiteral("/hop2"), 301);
        FServer.SetRedirect(QStringLiteral("/hop2"), FServer.URL(QStringLiteral("/hop3")), 302);
        FServer.SetRedirect(QStringLiteral("/hop3"), QStringLiteral("/plain"), 307);
        // The route redirects to itself, so the fetch has to give up on its own.
        FServer.SetRedirect(QStringLiteral("/loop"), QStringLiteral("/loop"));

        // The end kinds are stored as int because this is the type the column was declared with.
        const int kString = int(EEnd::KDoneString);
        const int kFile = int(EEnd::KDoneFile);
        const int kError = int(EEnd::KError);
        QTest::newRow("text") << "/plain" << false << kString << body;
        QTest::newRow("file") << "/plain" << true << kFile << body;
        // Compare with the "empty file" row below: an empty answer is an error for a text fetch
        // but a valid zero-byte result for a file fetch.
        QTest::newRow("empty text is an error") << "/empty" << false << kError << QByteArray();
        // Without a length, a text fetch reads until the connection closes and succeeds, while the
        // file fetch below refuses the same answer.
        QTest::newRow("text without length") << "/nolength" << false << kString << body;
        // A failed file fetch leaves the destination as it was.
        QTest::newRow("file without length") << "/nolength" << true << kError << kPrevious;
        QTest::newRow("text cut short") << "/cut" << false << kError << QByteArray();
        QTest::newRow("file cut short") << "/cut" << true << kError << kPrevious;
        QTest::newRow("text reset") << "/reset" << false << kError << QByteArray();
        QTest::newRow("file reset") << "/reset" << true << kError << kPrevious;
        // The header sent for this route is oversized, and that alone must end the fetch with an
        // error.
        QTest::newRow("oversized header") << "/huge-header" << false << kError << QByteArray();
        // A text fetch hands the caller the error page; a file fetch never stores one.
        QTest::newRow("text 404 page")
            << "/missing" << false << kString << QByteArray("<h1>gone</h1>");
        QTest::newRow("file 404") << "/missing" << true << kError << kPrevious;
        QTest::newRow("file 500") << "/broken" << true << kError << kPrevious;
        // The file row of the chain must store the whole body, the same as a direct fetch of
        // /plain.
        QTest::newRow("redirect chain text") << "/hop1" << false << kString << body;
        QTest::newRow("redirect chain file") << "/hop1" << true << kFile << body;
        QTest::newRow("redirect loop") << "/loop" << false << kError << QByteArray();
        QTest::newRow("empty file") << "/empty" << true << kFile << QByteArray();
    }
    void answers() {
        QFETCH(QString, path);
        QFETCH(bool, toFile);
        QFETCH(int, end);
        QFETCH(QByteArray, expected);
        // Every row starts with the destination already holding kPrevious, inside a nested folder,
        // so a failed file fetch can be seen to leave it as it was.
        const QString strFile =
            FSandbox.WriteBytes(QStringLiteral("out/sub/answer.bin"), kPrevious);
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(path));
        sd.SetFileName(strFile);
        // Because the text is decoded as UTF-8, re-encoding it with toUtf8 gives bytes that can be
        // compared with the expected column.
        sd.SetHttpCharset(THttpCharset::KUTF8);
        const TOutcome outcome = Fetch(sd, toFile);
        QCOMPARE(int(outcome.End), end);
        if (outcome.End == EEnd::KDoneString) {
            QCOMPARE(outcome.Text.toUtf8(), expected);
        }
        if (outcome.End == EEnd::KDoneFile) {
            QCOMPARE(outcome.FileSize, qint64(expected.size()));
        }
        // For file rows the expected column already holds kPrevious when the fetch fails. A text
        // fetch never touches the destination.
        QCOMPARE(ReadAll(strFile), toFile ? expected : kPrevious);
        // The partial answer of a file fetch never stays behind.
        QCOMPARE(QDir(TempFolder()).entryList(QDir::Files), QStringList());
        // The destination folder must hold only the destination file, with no partial or temporary
        // file left next to it.
        QCOMPARE(QDir(QFileInfo(strFile).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("answer.bin")});
    }

    // A file-size limit fails writes past 4 KiB as a full disk would. The answer is small enough
    // to sit in a write buffer, so a writer that only checks its writes would not notice.
    void fileFetchOnAFullDiskKeepsTheOldFile() {
        // 6144 bytes is 2048 bytes over the 4096-byte limit set below.
        FServer.SetPage(QStringLiteral("/six-kib"), TLoopbackHttpServer::GeneratedBytes(0, 6144),
                        200, "application/octet-stream");
        const QString strFile = FSandbox.WriteBytes(QStringLiteral("full/answer.bin"), kPrevious);
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(QStringLiteral("/six-kib")));
        sd.SetFileName(strFile);
        // The limit object lives only inside this lambda, so it exists just while Fetch runs and
        // the reads that follow are not limited.
        const TOutcome outcome = [&] {
            const TFileSizeLimit limit(4096);
            return Fetch(sd, true);
        }();
        QCOMPARE(int(outcome.End), int(EEnd::KError));
        // The old contents must survive even though the failure showed up only when the buffered
        // data was written out.
        QCOMPARE(ReadAll(strFile), kPrevious);
        QCOMPARE(QDir(QFileInfo(strFile).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("answer.bin")});
    }

    // Progress arrives at most about every 50 ms with exact counts that only grow, and ends
    // with the whole size before the completion.
    void progressIsCoalescedAndMonotonic() {
        // 200000 bytes sent in 4000-byte pieces every 10 ms makes 50 pieces and at least about 500
        // ms, so the bound below allows roughly 500 / 50 + 2 = 12 notifications.
        const qint64 iSize = 200000;
        TLoopbackHttpServer::TRoute trickle;
        trickle.GeneratedSize = iSize;
        trickle.Fault = EFault::KSlowTrickle;
        trickle.TrickleBytes = 4000;
        trickle.TrickleDelayMs = 10;
        FServer.SetRoute(QStringLiteral("/trickle-file"), trickle);
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(QStringLiteral("/trickle-file")));
        sd.SetFileName(FSandbox.Root() + QStringLiteral("progress.bin"));
        QList<qint64> readed;
        bool bProgressAfterEnd = false;
        bool bEnded = false;
        connect(&sd, &TSingleDownloader::OnProgress, this,
                [&](TSingleDownloader* sender, qint64 iTotal, qint64 iReaded) {
                    QCOMPARE(sender, &sd);
                    QCOMPARE(iTotal, iSize);
                    readed.append(iReaded);
                    // Once set, the flag stays set, so a single late notification is enough to
                    // fail the check below.
                    bProgressAfterEnd = bProgressAfterEnd || bEnded;
                });
        // This handler is connected before Fetch adds its spies, so bEnded is already true when
        // any later progress notification would run.
        connect(&sd, &TSingleDownloader::OnDoneFile, this, [&] { bEnded = true; });
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(Fetch(sd, true).End, EEnd::KDoneFile);
        const qint64 iElapsedMs = timer.elapsed();
        QVERIFY(!readed.isEmpty());
        // greater_equal finds the first pair that is not strictly increasing, so reaching end()
        // means every count grew.
        QVERIFY(std::adjacent_find(readed.begin(), readed.end(), std::greater_equal<>()) ==
                readed.end());
        QCOMPARE(readed.last(), iSize);
        QVERIFY(!bProgressAfterEnd);
        // One notification per 50 ms at most, and the final one.
        QVERIFY2(readed.size() <= iElapsedMs / 50 + 2,
                 qPrintable(QStringLiteral("%1 in %2 ms").arg(readed.size()).arg(iElapsedMs)));
        // The counts alone prove nothing about the contents, so the stored file is compared byte
        // for byte.
        QCOMPARE(ReadAll(sd.FileName()), TLoopbackHttpServer::GeneratedBytes(0, iSize));
    }

    void sendsTheRequestFields() {
        FServer.SetPage(QStringLiteral("/headers"), "ok");
        TSingleDownloader sd;
        // The query part must reach the server unchanged in the request target.
        sd.SetURL(FServer.URL(QStringLiteral("/headers?q=1")));
        sd.SetAgent(QStringLiteral("HalvexTest/1.0"));
        sd.SetReferer(QStringLiteral("http://referrer.example/page"));
        // An empty accept list makes the downloader send "*", as the check below shows.
        sd.SetAcceptTypes(QString());
        sd.SetUserName(QStringLiteral("user"));
        sd.SetPassword(QStringLiteral("secret"));
        QCOMPARE(Fetch(sd, false).End, EEnd::KDoneString);
        // Requests() records requests in order, so constLast is the one this fetch made.
        const TLoopbackHttpServer::TRecordedRequest request = FServer.Requests().constLast();
        QCOMPARE(request.Target, QByteArray("/headers?q=1"));
        // The downloader speaks HTTP/1.0.
        QCOMPARE(request.Version, QByteArray("HTTP/1.0"));
        QCOMPARE(request.Headers.value("user-agent"), QByteArray("HalvexTest/1.0"));
        QCOMPARE(request.Headers.value("referer"), QByteArray("http://referrer.example/page"));
        QCOMPARE(request.Headers.value("accept"), QByteArray("*"));
        QCOMPARE(request.Headers.value("pragma"), QByteArray("no-cache"));
        // Basic authorization carries the base64 form of user name, colon and password.
        QCOMPARE(request.Headers.value("authorization"), QByteArray("Basic dXNlcjpzZWNyZXQ="));

        sd.SetUseCache(true);
        sd.SetAcceptTypes(QStringLiteral("text/html"));
        QCOMPARE(Fetch(sd, false).End, EEnd::KDoneString);
        QVERIFY(!FServer.Requests().constLast().Headers.contains("pragma"));
        QCOMPARE(FServer.Requests().constLast().Headers.value("accept"), QByteArray("text/html"));
    }

    void addressForms_data() {
        QTest::addColumn<QString>("url");
        // The port of the shared server, used to build addresses written in different forms.
        const QString strHostPort = QStringLiteral("127.0.0.1:") + QString::number(FServer.Port());
        // The scheme is matched without regard to case.
        QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://") + strHostPort + "/addr";
        // An address without a scheme is fetched over plain http.
        QTest::newRow("no scheme means http") << strHostPort + "/addr";
        // A second address inside the query must not be taken as the scheme or host to connect to.
        QTest::newRow("another address in the query")
            << QStringLiteral("http://") + strHostPort + "/addr?next=https://elsewhere.example/";
    }
    void addressForms() {
        QFETCH(QString, url);
        FServer.SetPage(QStringLiteral("/addr"), "reached");
        TSingleDownloader sd;
        sd.SetURL(url);
        const TOutcome outcome = Fetch(sd, false);
        QCOMPARE(outcome.End, EEnd::KDoneString);
        QCOMPARE(outcome.Text, QStringLiteral("reached"));
    }

    void https_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trustTestCA");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trusted, name matches") << "localhost" << true << true;
        // The certificate is checked against the host name, so reaching the same server by IP
        // address fails even with the authority trusted.
        QTest::newRow("trusted, name differs") << "127.0.0.1" << true << false;
        // Without SetCAFile the test authority is not trusted, so the handshake fails.
        QTest::newRow("unknown authority") << "localhost" << false << false;
    }
    void https() {
        QFETCH(QString, host);
        QFETCH(bool, trustTestCA);
        QFETCH(bool, ok);
        const QString strTls = QStringLiteral(HALVEX_TEST_DATA_DIR "/net/tls/");
        // Built with a certificate and key, this server speaks TLS on its own port and is
        // destroyed when the test returns.
        TLoopbackHttpServer server(strTls + "localhost.pem", strTls + "localhost.key");
        QVERIFY(server.IsRunning());
        server.SetPage(QStringLiteral("/secure"), "secret page");
        TSingleDownloader sd;
        sd.SetURL(QStringLiteral("https://%1:%2/secure").arg(host).arg(server.Port()));
        if (trustTestCA) {
            sd.SetCAFile(strTls + "ca.pem");
        }
        const TOutcome outcome = Fetch(sd, false);
        QCOMPARE(outcome.End, ok ? EEnd::KDoneString : EEnd::KError);
        if (ok) {
            QCOMPARE(outcome.Text, QStringLiteral("secret page"));
        }
    }

    void refusedConnectionFails() {
        TSingleDownloader sd;
        {
            // The server is destroyed as soon as its URL has been taken, so nothing listens on
            // that port when the fetch connects.
            TLoopbackHttpServer gone;
            sd.SetURL(gone.URL(QStringLiteral("/x")));
        }
        QCOMPARE(Fetch(sd, false).End, EEnd::KError);
    }

    // A server whose accept queue is full drops new connection attempts, so connecting would
    // wait for minutes of retries without the connect time-out.
    void connectTimeout() {
        // Binding to port 0 with the zeroed sin_port lets the system choose a port, which
        // getsockname reads back.
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        QVERIFY(bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        // A backlog of 0 lets only a minimal number of pending connections queue; the filler
        // connection below takes up that room.
        QVERIFY(listen(listener, 0) == 0);
        QVERIFY(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const int filler = socket(AF_INET, SOCK_STREAM, 0);
        // The filler connection is never accepted; it only keeps the queue full, so the
        // downloader's connection attempt gets no answer.
        QVERIFY(::connect(filler, reinterpret_cast<sockaddr*>(&address), length) == 0);

        TSingleDownloader sd;
        // 500 ms is far below Fetch's 20 s wait, so the error has to come from this connect
        // timeout.
        sd.SetConnectTimeout(500);
        sd.SetURL(QStringLiteral("http://127.0.0.1:%1/x").arg(ntohs(address.sin_port)));
        QCOMPARE(Fetch(sd, false).End, EEnd::KError);
        close(filler);
        close(listener);
    }

    void binaryDataRefusesAnswerWithoutLength() {
        // In binary mode an answer without a length is refused, even though a plain text fetch of
        // the same kind of answer succeeds.
        FServer.SetFault(QStringLiteral("/binary"), "abc", EFault::KNoContentLength);
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(QStringLiteral("/binary")));
        sd.SetBinaryData(true);
        QCOMPARE(Fetch(sd, false).End, EEnd::KError);
        // SetPage replaces the earlier route on the same path, and this time the answer carries a
        // length, so the same downloader succeeds.
        FServer.SetPage(QStringLiteral("/binary"), "abc");
        QCOMPARE(Fetch(sd, false).End, EEnd::KDoneString);
    }

    // A stalled answer fails after the receive time-out; a slow one that keeps delivering
    // does not, however long it takes in total.
    void receiveTimeout() {
        TLoopbackHttpServer::TRoute stall;
        // The route holds its answer open instead of finishing, so only the receive timeout can
        // end the fetch.
        stall.Body = QByteArray(1000, 's');
        stall.Fault = EFault::KStall;
        FServer.SetRoute(QStringLiteral("/stall"), stall);
        TLoopbackHttpServer::TRoute trickle;
        trickle.Body = QByteArray(3000, 't');
        trickle.Fault = EFault::KSlowTrickle;
        // 3000 bytes in 100-byte pieces every 100 ms takes about 3 s, twice the timeout in total,
        // yet no gap is longer than 100 ms.
        trickle.TrickleBytes = 100;
        trickle.TrickleDelayMs = 100;
        FServer.SetRoute(QStringLiteral("/trickle"), trickle);

        TSingleDownloader sd;
        // The timeout is 1500 ms. It applies to silence between data, not to the whole fetch.
        sd.SetReceiveTimeout(1500);
        sd.SetURL(FServer.URL(QStringLiteral("/stall")));
        QCOMPARE(Fetch(sd, false).End, EEnd::KError);
        sd.SetURL(FServer.URL(QStringLiteral("/trickle")));
        const TOutcome outcome = Fetch(sd, false);
        QCOMPARE(outcome.End, EEnd::KDoneString);
        QCOMPARE(outcome.Text, QString(3000, u't'));
    }

    // A server that sends a byte now and then, each in time for the receive time-out, holds no
    // text fetch and no picture for longer than its deadline; a song may take as long as it is.
    void wholeFetchHasADeadline_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("ok");
        TLoopbackHttpServer::TRoute dribble;
        dribble.Body = QByteArray(400, 'd');  // 80 s at a byte every 200 ms
        dribble.Fault = EFault::KSlowTrickle;
        dribble.TrickleBytes = 1;
        dribble.TrickleDelayMs = 200;
        FServer.SetRoute(QStringLiteral("/dribble"), dribble);
        // The route is reused with a shorter body and delay: 40 bytes at 50 ms takes about 2 s.
        dribble.Body = QByteArray(40, 's');  // 2 s: past the deadline, yet a song
        dribble.TrickleDelayMs = 50;
        FServer.SetRoute(QStringLiteral("/slow-song"), dribble);
        // The page is still trickling when the 1 s deadline passes, so the text fetch fails.
        QTest::newRow("page") << "/dribble" << false << false;
        // A file fetch is not bound by the text deadline and finishes after about 2 s.
        QTest::newRow("song") << "/slow-song" << true << true;
    }
    void wholeFetchHasADeadline() {
        QFETCH(QString, path);
        QFETCH(bool, toFile);
        QFETCH(bool, ok);
        // A one-second deadline for text fetches, reset to 0 by the guard when the test returns,
        // even through a failed comparison.
        GlobalSettings()->SetSettingInteger(NetSettingKeys::TextDeadlineSeconds, 1);
        const auto restore = qScopeGuard(
            [] { GlobalSettings()->SetSettingInteger(NetSettingKeys::TextDeadlineSeconds, 0); });
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(path));
        sd.SetFileName(FSandbox.Root() + QStringLiteral("out/dribble.bin"));
        QCOMPARE(Fetch(sd, toFile).End,
                 ok ? (toFile ? EEnd::KDoneFile : EEnd::KDoneString) : EEnd::KError);
    }

    void pictureFetchHasADeadline() {
        TLoopbackHttpServer::TRoute picture;
        picture.ContentType = "image/png";
        // The body is 408 bytes; at one byte every 200 ms the trickled route below would take
        // about 82 s.
        picture.Body = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(400, 'p');
        FServer.SetRoute(QStringLiteral("/cover.png"), picture);
        picture.Fault = EFault::KSlowTrickle;
        picture.TrickleBytes = 1;
        picture.TrickleDelayMs = 200;
        FServer.SetRoute(QStringLiteral("/dribbled.png"), picture);
        // The stop flag stays false throughout, so only the deadline can end the second fetch
        // early.
        const std::atomic_bool stop = false;
        // The same picture served without delay comes back whole, byte for byte.
        QCOMPARE(TPictureFetch::Fetch(FServer.URL(QStringLiteral("/cover.png")), stop, 1000),
                 picture.Body);
        // Given up at the deadline; without one the whole picture arrives after 80 s.
        QCOMPARE(TPictureFetch::Fetch(FServer.URL(QStringLiteral("/dribbled.png")), stop, 1000),
                 QByteArray());
    }

    void busyStartIsIgnoredAndAbortDetaches() {
        // The /slow route holds its answer open, so the first fetch stays running until Abort or
        // ReleaseStalls.
        FServer.SetFault(QStringLiteral("/slow"), QByteArray(1000, 'a'), EFault::KStall);
        FServer.SetPage(QStringLiteral("/fast"), "fast");
        TSingleDownloader sd;
        QSignalSpy doneString(&sd, &TSingleDownloader::OnDoneString);
        QSignalSpy error(&sd, &TSingleDownloader::OnError);
        QSignalSpy progress(&sd, &TSingleDownloader::OnProgress);
        sd.SetURL(FServer.URL(QStringLiteral("/slow")));
        sd.GetString();
        QVERIFY(sd.Busy());
        // Waiting until the server has seen the first request makes sure the fetch is really under
        // way before the second start.
        QTRY_COMPARE(FServer.RequestCount(QStringLiteral("/slow")), 1);
        sd.SetURL(FServer.URL(QStringLiteral("/fast")));
        // The downloader is busy, so this start for /fast is ignored.
        sd.GetString();
        // Waiting for progress gives an ignored start enough time to reach the server had it gone
        // out, so the zero count below means something.
        QTRY_VERIFY(!progress.isEmpty());
        QCOMPARE(FServer.RequestCount(QStringLiteral("/fast")), 0);

        // Abort detaches the running worker and leaves Busy false straight away, so a new fetch
        // can start while the old worker is still alive.
        sd.Abort();
        QVERIFY(!sd.Busy());
        const qsizetype iProgressBefore = progress.size();
        // The URL still points at /fast, so this start goes through.
        sd.GetString();
        QVERIFY(doneString.wait());
        QCOMPARE(doneString.constLast()[1].toString(), QStringLiteral("fast"));

        // The detached fetch ends on its own and is never heard of.
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        // This delivers anything the detached worker queued before it ended, so the counts below
        // include it if it was ever passed on.
        QCoreApplication::processEvents();
        QCOMPARE(doneString.size(), 1);
        QCOMPARE(error.size(), 0);
        // One chunk of the second fetch, none of the detached one.
        QCOMPARE(progress.size() - iProgressBefore, 1);
    }

    void waitThreadReturnsAfterTheEvent() {
        FServer.SetPage(QStringLiteral("/wait"), "waited");
        TSingleDownloader sd;
        // With the wait-thread setting, GetString returns only after the ending event, so the spy
        // can be read right away without waiting.
        sd.SetWaitThread(true);
        sd.SetURL(FServer.URL(QStringLiteral("/wait")));
        QSignalSpy doneString(&sd, &TSingleDownloader::OnDoneString);
        sd.GetString();
        QCOMPARE(doneString.size(), 1);
        // Busy has already been cleared when the call returns.
        QVERIFY(!sd.Busy());
    }

    void handlerMayStartTheNextFetch() {
        FServer.SetPage(QStringLiteral("/first"), "1");
        FServer.SetPage(QStringLiteral("/second"), "2");
        TSingleDownloader sd;
        QStringList results;
        connect(&sd, &TSingleDownloader::OnDoneString, this,
                [&](TSingleDownloader*, const QString& strResult) {
                    results.append(strResult);
                    // Starting the next fetch from inside the done handler requires the downloader
                    // to be idle by the time the event fires.
                    if (results.size() == 1) {
                        sd.SetURL(FServer.URL(QStringLiteral("/second")));
                        sd.GetString();
                    }
                });
        sd.SetURL(FServer.URL(QStringLiteral("/first")));
        sd.GetString();
        QTRY_COMPARE(results, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }

    void destroyingARunningFetcherRaisesNothing() {
        FServer.SetFault(QStringLiteral("/doomed"), QByteArray(1000, 'd'), EFault::KStall);
        // Allocated on the heap so it can be deleted while its fetch is still held open.
        auto* sd = new TSingleDownloader;
        int iEvents = 0;
        const auto count = [&iEvents] { ++iEvents; };
        connect(sd, &TSingleDownloader::OnDoneString, this, count);
        connect(sd, &TSingleDownloader::OnDoneFile, this, count);
        connect(sd, &TSingleDownloader::OnError, this, count);
        sd->SetURL(FServer.URL(QStringLiteral("/doomed")));
        sd->GetString();
        // The delete happens only after the server has the request, so it hits a fetch that is
        // running.
        QTRY_COMPARE(FServer.RequestCount(QStringLiteral("/doomed")), 1);
        // After the delete, no ending event may reach the handlers, even though the worker is
        // still alive.
        delete sd;
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QTest::qWait(50);  // whatever the worker posted has been delivered by now
        QCOMPARE(iEvents, 0);
    }

    // Text answers stop at the size limit with a reason the caller can show; songs do not.
    void textAnswersAreBounded_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("ok");
        constexpr qint64 kMiB = 1024 * 1024;
        TLoopbackHttpServer::TRoute endless;
        // 2^50 bytes with no length announced: the answer never ends within the test, so only the
        // size limit can stop a text fetch.
        endless.GeneratedSize = qint64(1) << 50;
        endless.Fault = EFault::KNoContentLength;
        FServer.SetRoute(QStringLiteral("/endless"), endless);
        // One byte over the limit, with the length announced, so the size can be rejected from the
        // header.
        FServer.SetGenerated(QStringLiteral("/over"), kMiB + 1);
        TLoopbackHttpServer::TRoute unannounced;
        unannounced.GeneratedSize = kMiB + 1;
        unannounced.Fault = EFault::KNoContentLength;
        FServer.SetRoute(QStringLiteral("/over-unannounced"), unannounced);
        // Exactly 1 MiB is allowed; the limit is reached but not exceeded.
        FServer.SetGenerated(QStringLiteral("/limit"), kMiB);
        // 3 MiB fetched to a file is not bound by the text limit.
        FServer.SetGenerated(QStringLiteral("/song"), 3 * kMiB);
        QTest::newRow("endless page") << "/endless" << false << false;
        QTest::newRow("announced beyond the limit") << "/over" << false << false;
        QTest::newRow("beyond the limit, no length") << "/over-unannounced" << false << false;
        QTest::newRow("exactly the limit") << "/limit" << false << true;
        QTest::newRow("a song has no limit") << "/song" << true << true;
    }
    void textAnswersAreBounded() {
        QFETCH(QString, path);
        QFETCH(bool, toFile);
        QFETCH(bool, ok);
        // The text limit is 1 MiB, set back to 0 by the guard when the test returns.
        GlobalSettings()->SetSettingInteger(NetSettingKeys::MaxTextMiB, 1);
        const auto restore =
            qScopeGuard([] { GlobalSettings()->SetSettingInteger(NetSettingKeys::MaxTextMiB, 0); });
        TSingleDownloader sd;
        sd.SetURL(FServer.URL(path));
        sd.SetFileName(FSandbox.Root() + QStringLiteral("out/song.bin"));
        const TOutcome outcome = Fetch(sd, toFile);
        QCOMPARE(outcome.End, ok ? (toFile ? EEnd::KDoneFile : EEnd::KDoneString) : EEnd::KError);
        // AnswerTooLarge is true for exactly the failing rows, which is the reason a caller can
        // show for the error.
        QCOMPARE(sd.AnswerTooLarge(), !ok);
        if (ok) {
            // A text row must return exactly 1 MiB of characters, and a song row must store
            // exactly 3 MiB.
            QCOMPARE(toFile ? outcome.FileSize : qint64(outcome.Text.size()),
                     qint64(toFile ? 3 : 1) * 1024 * 1024);
        }
    }

    // A page asked for over https is never taken from plain http on the way; songs may be.
    void redirectsKeepPagesSecure_data() {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("ok");
        // Each chain is a list of hops joined by '>', where s means the TLS server and p means the
        // shared plain server.
        QTest::newRow("https to http") << "s>p" << false << false;
        QTest::newRow("https to https") << "s>s" << false << true;
        QTest::newRow("http to https to http") << "p>s>p" << false << false;
        QTest::newRow("http to https") << "p>s" << false << true;
        QTest::newRow("a song from https to http") << "s>p" << true << true;
    }
    void redirectsKeepPagesSecure() {
        QFETCH(QString, chain);
        QFETCH(bool, toFile);
        QFETCH(bool, ok);
        const QString strTls = QStringLiteral(HALVEX_TEST_DATA_DIR "/net/tls/");
        TLoopbackHttpServer secure(strTls + "localhost.pem", strTls + "localhost.key");
        QVERIFY(secure.IsRunning());
        const QString strSecure = QStringLiteral("https://localhost:%1").arg(secure.Port());
        // For example, "p>s>p" gives the hops p, s and p, at /hop0, /hop1 and /hop2.
        const QStringList hops = chain.split(u'>');
        // Hop i is /hop<i> on the server its letter names; the last one answers.
        const auto address = [&](int i) -> QString {
            return (hops[i] == u"s" ? strSecure : FServer.BaseURL()) +
                   QStringLiteral("/hop%1").arg(i);
        };
        // Every hop except the last redirects to the address of the next hop; the last hop answers
        // with a page.
        for (int i = 0; i < hops.size(); ++i) {
            TLoopbackHttpServer& server = hops[i] == u"s" ? secure : FServer;
            const QString strPath = QStringLiteral("/hop%1").arg(i);
            if (i + 1 < hops.size()) {
                server.SetRedirect(strPath, address(i + 1));
            } else {
                server.SetPage(strPath, "arrived");
            }
        }
        // The shared server keeps routes and counts from earlier rows (/hop1 or /hop2 may already
        // have been fetched), so only the change during this row is checked.
        const int iPlainBefore =
            FServer.RequestCount(QStringLiteral("/hop%1").arg(hops.size() - 1));
        TSingleDownloader sd;
        // The test authority is trusted, so the https hops themselves succeed, and any failure
        // comes from the step down to plain http.
        sd.SetCAFile(strTls + "ca.pem");
        sd.SetURL(address(0));
        sd.SetFileName(FSandbox.Root() + QStringLiteral("out/redirected.bin"));
        const TOutcome outcome = Fetch(sd, toFile);
        QCOMPARE(outcome.End, ok ? (toFile ? EEnd::KDoneFile : EEnd::KDoneString) : EEnd::KError);
        if (!ok) {
            // Refused before the plain request went out.
            QCOMPARE(FServer.RequestCount(QStringLiteral("/hop%1").arg(hops.size() - 1)),
                     iPlainBefore);
        }
    }
};

// Runs the tests with a QCoreApplication and no GUI; its event loop is what the spies, the QTRY
// macros and the worker signals depend on.
QTEST_GUILESS_MAIN(TestSingleDownloader)
#include "tst_SingleDownloader.moc"
