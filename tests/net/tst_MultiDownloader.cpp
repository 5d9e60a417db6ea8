/*
 * Drives TMultiDownloader against a local HTTP server whose routes can serve pages, generated
 * bytes or faults (stall, cut-off, reset, missing length, odd range answers), and checks
 * scheduling against a slot limit, failures, resumed transfers, stream re-resolution, stopping and
 * restarting, handler decisions, progress reporting and list editing. Each test builds its own
 * engine, appends tasks pointing at routes on the shared FServer, calls Resume, then waits with
 * QTRY on task states, signal spies or the requests the server recorded. TStateLog keeps every
 * state event as (index, state), so whole sequences and their order across tasks can be compared.
 * Files get numbered names in a sandbox folder, and cleanup releases stalled answers and waits
 * until no transfer thread is left, so no worker outlives its test.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "net/HttpDownloadThread.h"
#include "net/MultiDownloader.h"
#include "net/TransferThread.h"
#include "net/YoutubeFLVGet.h"

using EFault = TLoopbackHttpServer::EFault;
using S = EDownloadState;

namespace {

// Every state event of an engine, as (index, state).
class TStateLog {
public:
    // The engine is the connection's context, so the connection ends when the engine is destroyed;
    // only events after construction are logged, which is why several tests create the log after
    // Resume to see just the steps they trigger.
    explicit TStateLog(TMultiDownloader& md) {
        QObject::connect(&md, &TMultiDownloader::OnStateChanged, &md,
                         [this](TDownloadList*, int iIndex, EDownloadState state) {
                             Events.append({iIndex, state});
                         });
    }
    // The states of one task in the order they were raised, taken from the log shared by all
    // tasks.
    QList<EDownloadState> Of(int iIndex) const {
        QList<EDownloadState> states;
        for (const auto& [index, state] : Events) {
            if (index == iIndex) {
                states.append(state);
            }
        }
        return states;
    }
    // Position of the first event of a task in a state, or -1.
    qsizetype Position(int iIndex, EDownloadState state) const {
        // Looks for an exact (index, state) pair and gives the first match, so order between tasks
        // can be checked by comparing positions.
        return Events.indexOf(QPair<int, EDownloadState>(iIndex, state));
    }
    // Events of all tasks in the order they were raised; tests also read its size directly to show
    // that no further event came.
    QList<QPair<int, EDownloadState>> Events;
};

// A task counts as running only in these two states; ready, finished, failed and aborted tasks
// hold no slot.
bool IsActive(EDownloadState state) {
    return state == S::KBeforeConnecting || state == S::KDownloading;
}

}  // namespace

class TestMultiDownloader : public QObject {
    Q_OBJECT

private:
    // The sandbox folder that every task file sits in; Root() ends with a separator, as the paths
    // built from it show.
    TTestSandbox FSandbox;
    // One server for all tests, so routes set in one test stay in place for later ones; tests use
    // fresh paths or reset a path before relying on it.
    TLoopbackHttpServer FServer;
    // Raised for every new file and also used to give routes unique paths, so data rows never meet
    // a partial file or a route from an earlier row.
    int FFileNumber = 0;

    QString NewFile() {
        // The counter is raised before use, so the first call gives Root() +
        // "downloads/file1.bin".
        return FSandbox.Root() + QStringLiteral("downloads/file%1.bin").arg(++FFileNumber);
    }
    QString Url(const QString& strPath) const { return FServer.URL(strPath); }
    // Items gives nullptr for an index with no task, as listOperations checks.
    static TDownloadItem* Item(TMultiDownloader& md, int iIndex) {
        return md.DownloadList()->Items(iIndex);
    }
    // Points every task's resolver at the loopback service.
    void ConfigureResolvers(TMultiDownloader& md) {
        // Each task's stream resolver gets its settings from this callback, aimed at the loopback
        // server.
        md.SetResolverConfigSource([this] {
            TResolverConfig config;
            // With KFromWatch the tests serve the stream at GetVideoURI with the ID and "&t=" plus
            // the token found between "swfHTML" and the pattern's end; e.g. the page
            // "swfHTML&t=OLD&embed>\";" for exp1 leads to "/media?video_id=exp1&t=OLD".
            config.Method = TYoutubeFLVGetMethod::KFromWatch;
            config.WatchURI = Url(QStringLiteral("/watch?v="));
            config.GetInfoURI = Url(QStringLiteral("/info?video_id="));
            config.GetVideoURI = Url(QStringLiteral("/media?video_id="));
            config.WatchPattern = QStringLiteral("swfHTML(.*)embed>\";");
            return config;
        });
    }

private slots:
    void initTestCase() {
        // Every test needs the server; this stops the run at once if it did not start.
        QVERIFY(FServer.IsRunning());
        // A body that hangs partway until ReleaseStalls; tests use it to keep a task running as
        // long as they need.
        FServer.SetFault(QStringLiteral("/stall"), QByteArray(100000, 's'), EFault::KStall);
        // 50000 generated bytes served in full, for tasks that must finish.
        FServer.SetGenerated(QStringLiteral("/small"), 50000);
    }

    void cleanup() {
        // Stalled answers are released first, so hung workers can see their connection end and
        // their threads stop.
        FServer.ReleaseStalls();
        // Waiting for no live transfer thread keeps one test's workers out of the next test's
        // counts and files.
        QTRY_COMPARE_WITH_TIMEOUT(TTransferThread::LiveCount(), 0, 10000);
    }

    // Which tasks a Resume starts, from a list of task states: R queued, F finished, X failed.
    void scheduling_data() {
        QTest::addColumn<int>("maxTasks");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("started");
        QTest::newRow("two slots, five queued") << 2 << "RRRRR"
                                                << "SS...";
        // E.g. "FRFRR" with 2 slots: the finished tasks 0 and 2 are skipped, tasks 1 and 3 start,
        // task 4 waits.
        QTest::newRow("finished tasks hold no slot") << 2 << "FRFRR"
                                                     << ".S.S.";
        QTest::newRow("failed tasks hold no slot") << 1 << "XRR"
                                                   << ".S.";
        // With no slots Resume starts nothing at all.
        QTest::newRow("no slots") << 0 << "RRR"
                                  << "...";
        QTest::newRow("more slots than tasks") << 10 << "RFR"
                                               << "S.S";
    }
    void scheduling() {
        QFETCH(int, maxTasks);
        QFETCH(QString, states);
        QFETCH(QString, started);
        TMultiDownloader md;
        md.SetMaxTasks(maxTasks);
        for (int i = 0; i < states.size(); ++i) {
            // Stalling addresses keep every started task running while the states are read.
            QVERIFY(md.Append(Url(QStringLiteral("/stall?n=%1").arg(i)), NewFile(), false,
                              ERedirectTheme::KDirect, QString()));
            if (states[i] != u'R') {
                // RestoreState sets the state without running anything, as a task list loaded from
                // disk would.
                Item(md, i)->RestoreState(states[i] == u'F' ? S::KFinished : S::KFailed);
            }
        }
        // Before any Resume, the engine reports downloading exactly when the list holds a failed
        // task; the rows with an X are the only ones where this holds.
        QCOMPARE(md.IsDownloading(), states.contains(u'X'));
        md.Resume();
        QString actual;
        for (int i = 0; i < states.size(); ++i) {
            // States are read right after Resume, with no wait, so Resume must start tasks before
            // it returns.
            actual += IsActive(Item(md, i)->DownloadState()) ? u'S' : u'.';
        }
        QCOMPARE(actual, started);
        // Ready and failed tasks count as unfinished, finished ones do not: "FRFRR" gives 5 - 2 =
        // 3.
        QCOMPARE(md.UnfinishedTasksCount(), int(states.size() - states.count(u'F')));
        // Stops the stalled transfers so their workers can end in cleanup.
        md.StopAll();
    }

    // Resume also stops running tasks that no longer fit the slots in list order.
    void taskMovedToTheTopDisplacesTheLastRunning() {
        TMultiDownloader md;
        md.SetMaxTasks(2);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(md.Append(Url(QStringLiteral("/stall?m=%1").arg(i)), NewFile(), false,
                              ERedirectTheme::KDirect, QString()));
        }
        // With 2 slots, tasks 0 and 1 start and task 2 waits.
        md.Resume();
        TDownloadItem* moved = Item(md, 2);
        TDownloadItem* displaced = Item(md, 1);
        // MoveUp(2) then MoveUp(1) carries the waiting task to the top: the order becomes old 2,
        // old 0, old 1.
        md.DownloadList()->MoveUp(2);
        md.DownloadList()->MoveUp(1);
        QCOMPARE(Item(md, 0), moved);
        // The second Resume starts the moved task and keeps old 0, now at index 1, running; old 1
        // drops to third place and is sent back to KReady.
        md.Resume();
        QVERIFY(IsActive(moved->DownloadState()));
        QVERIFY(IsActive(Item(md, 1)->DownloadState()));
        QCOMPARE(displaced->DownloadState(), S::KReady);

        // Without slots every running task goes back to the queue.
        md.SetMaxTasks(0);
        // With the limit at zero, Resume puts all three tasks back into the queue.
        md.Resume();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(Item(md, i)->DownloadState(), S::KReady);
        }
    }

    void finishingTaskStartsTheNext() {
        TMultiDownloader md;
        md.SetMaxTasks(2);
        TStateLog log(md);
        QSignalSpy finished(&md, &TMultiDownloader::OnFinishedEvent);
        // After every state event, the number of running tasks is counted and its highest value
        // kept, so a moment with three running tasks would be caught.
        int iMostActive = 0;
        connect(&md, &TMultiDownloader::OnStateChanged, this, [&] {
            int iActive = 0;
            for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
                iActive += IsActive(Item(md, i)->DownloadState());
            }
            iMostActive = qMax(iMostActive, iActive);
        });
        QStringList files;
        for (int i = 0; i < 5; ++i) {
            files.append(NewFile());
            QVERIFY(md.Append(Url(QStringLiteral("/small?f=%1").arg(i)), files.last(), false,
                              ERedirectTheme::KDirect, QString()));
        }
        md.Resume();
        // All five tasks end within 30 seconds, one slot freeing for the next.
        QTRY_COMPARE_WITH_TIMEOUT(md.UnfinishedTasksCount(), 0, 30000);
        // The limit is reached, not only kept: two tasks did run at the same time.
        QCOMPARE(iMostActive, 2);
        QCOMPARE(finished.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // Each task went through exactly connecting, downloading and finished, with no
            // repeated or failed step.
            QCOMPARE(log.Of(i), (QList<S>{S::KBeforeConnecting, S::KDownloading, S::KFinished}));
            QCOMPARE(Item(md, i)->ProgressPercent(), 100);
            // The file matches the generated bytes from offset 0 for 50000 bytes.
            QCOMPARE(ReadAll(files[i]), TLoopbackHttpServer::GeneratedBytes(0, 50000));
        }
        // The third task starts only once one of the first two finished.
        QVERIFY(log.Position(2, S::KBeforeConnecting) > log.Position(0, S::KFinished) ||
                log.Position(2, S::KBeforeConnecting) > log.Position(1, S::KFinished));
        // Finished-event arguments: [1] the task index, [2] the file it wrote, [3] an empty text
        // result for a file transfer, [4] the size in bytes.
        for (const QList<QVariant>& args : std::as_const(finished)) {
            QCOMPARE(args[2].toString(), files[args[1].toInt()]);
            QCOMPARE(args[3].toString(), QString());
            QCOMPARE(args[4].toLongLong(), 50000);
        }
    }

    // A file transfer that does not bring the whole file fails; a partial file stays. A server
    // that breaks every answer off wears out the retries.
    void fileTransferFailures_data() {
        // leftOnDisk is the size the file must have afterwards; -1 means the file must not exist
        // and -2 means its size is not checked.
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("leftOnDisk");
        const QByteArray body(40000, 'b');
        // The routes are set here so they exist before the test function reads its row.
        FServer.SetPage(QStringLiteral("/404"), "<h1>missing</h1>", 404);
        FServer.SetFault(QStringLiteral("/nolength"), body, EFault::KNoContentLength);
        FServer.SetFault(QStringLiteral("/cut"), body, EFault::KCutOff);
        FServer.SetFault(QStringLiteral("/reset"), body, EFault::KReset);
        FServer.SetPage(QStringLiteral("/empty"), QByteArray());
        // An error status fails the task before any file is written.
        QTest::newRow("error status") << "/404" << qint64(-1);
        // All 40000 bytes arrive and stay on disk, yet with no Content-Length the task still
        // fails.
        QTest::newRow("no content length") << "/nolength" << qint64(40000);
        // The answer is cut off after 20000 bytes, half the body; those bytes stay on disk.
        QTest::newRow("cut short") << "/cut" << qint64(20000);
        // A reset may lose bytes in flight, so the size left is not checked.
        QTest::newRow("reset") << "/reset" << qint64(-2);
        // A 200 answer with an empty body fails the task and leaves an empty file.
        QTest::newRow("empty answer") << "/empty" << qint64(0);
    }
    void fileTransferFailures() {
        QFETCH(QString, path);
        QFETCH(qint64, leftOnDisk);
        TMultiDownloader md;
        TStateLog log(md);
        QSignalSpy errors(&md, &TMultiDownloader::OnErrorEvent);
        QSignalSpy finished(&md, &TMultiDownloader::OnFinishedEvent);
        const QString strFile = NewFile();
        QVERIFY(md.Append(Url(path), strFile, false, ERedirectTheme::KDirect, QString()));
        md.Resume();
        // Waits up to 20 seconds, which includes any retries before the task gives up.
        QTRY_COMPARE_WITH_TIMEOUT(Item(md, 0)->DownloadState(), S::KFailed, 20000);
        QCOMPARE(log.Of(0).first(), S::KBeforeConnecting);
        QCOMPARE(log.Of(0).last(), S::KFailed);
        // Exactly one error event and no finished event, however many retries came before.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(finished.size(), 0);
        if (leftOnDisk == -1) {
            QVERIFY(!QFile::exists(strFile));
        } else if (leftOnDisk >= 0) {
            QCOMPARE(QFileInfo(strFile).size(), leftOnDisk);
        }
    }

    // A transfer that breaks after bytes arrived asks for the rest and ends byte for byte like
    // the source; an answer that would not continue the file correctly fails the task and adds
    // nothing to the file.
    void brokenTransferResumes_data() {
        // fault is where the answer breaks, cutPercent the share of the body sent before the
        // break, rangeAnswer how the server treats a Range request, faultRequests how many
        // requests get the fault (-1 for all), finishes whether the task ends well, requests how
        // many requests reach this route.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("cutPercent");
        QTest::addColumn<int>("rangeAnswer");
        QTest::addColumn<int>("faultRequests");
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<int>("requests");
        using R = TLoopbackHttpServer::ERangeAnswer;
        const int kHonour = int(R::KHonour);
        QTest::newRow("cut at 10 %") << int(EFault::KCutOff) << 10 << kHonour << 1 << true << 2;
        QTest::newRow("cut at 90 %") << int(EFault::KCutOff) << 90 << kHonour << 1 << true << 2;
        QTest::newRow("reset") << int(EFault::KReset) << 50 << kHonour << 1 << true << 2;
        QTest::newRow("stall") << int(EFault::KStall) << 50 << kHonour << 1 << true << 2;
        // Two broken answers then a good one make three requests.
        QTest::newRow("broken twice") << int(EFault::KCutOff) << 30 << kHonour << 2 << true << 3;
        QTest::newRow("no range support: starts over")
            << int(EFault::KCutOff) << 50 << int(R::KIgnore) << 1 << true << 2;
        QTest::newRow("another part than asked")
            << int(EFault::KCutOff) << 50 << int(R::KOtherPart) << 1 << false << 2;
        QTest::newRow("broken every time") << int(EFault::KCutOff) << 50 << kHonour << -1 << false
                                           << 1 + THttpDownloadThread::KMaxTries;
    }
    void brokenTransferResumes() {
        QFETCH(int, fault);
        QFETCH(int, cutPercent);
        QFETCH(int, rangeAnswer);
        QFETCH(int, faultRequests);
        QFETCH(bool, finishes);
        QFETCH(int, requests);
        const qint64 iSize = 600000;
        // E.g. the 10 % row: 600000 × 10 / 100 = 60000, so the second request must ask for
        // "bytes=60000-".
        const qint64 iCut = iSize * cutPercent / 100;
        // A fresh path for each row, so the server's request records for one row cannot be mixed
        // with those of another.
        const QString strPath = QStringLiteral("/broken%1").arg(++FFileNumber);
        TLoopbackHttpServer::TRoute route;
        route.ContentType = "application/octet-stream";
        route.GeneratedSize = iSize;
        route.Fault = EFault(fault);
        route.CutAfter = iCut;
        route.FaultRequests = faultRequests;
        route.RangeAnswer = TLoopbackHttpServer::ERangeAnswer(rangeAnswer);
        FServer.SetRoute(strPath, route);

        TMultiDownloader md;
        // Short timeouts, so the stall row breaks off and resumes well within the 20-second wait.
        md.SetTimeouts(5000, 2000);
        TStateLog log(md);
        QSignalSpy errors(&md, &TMultiDownloader::OnErrorEvent);
        QList<qint64> readed;
        // Every progress count is kept, to check that counts never go back.
        connect(&md, &TMultiDownloader::OnProgress, this,
                [&](TDownloadList*, int, qint64, qint64 iReaded) { readed.append(iReaded); });
        const QString strFile = NewFile();
        QVERIFY(md.Append(Url(strPath), strFile, false, ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!IsActive(Item(md, 0)->DownloadState()), 20000);

        // Only requests to this row's path count; header names are looked up in lower case.
        const QList<TLoopbackHttpServer::TRecordedRequest> sent = FServer.Requests();
        QList<QByteArray> ranges;
        for (const auto& request : sent) {
            if (request.Target == strPath.toUtf8()) {
                ranges.append(request.Headers.value("range"));
            }
        }
        QCOMPARE(ranges.size(), requests);
        // The first request asks for the whole body, with no Range header.
        QCOMPARE(ranges.first(), QByteArray());
        // Bytes in flight when the connection is reset may be lost; the rest is asked for anew.
        if (EFault(fault) == EFault::KReset) {
            QVERIFY(ranges[1].startsWith("bytes="));
        } else {
            QCOMPARE(ranges[1], "bytes=" + QByteArray::number(iCut) + '-');
        }
        // Counts never fall, not even when the server ignores the range and the task starts over.
        QVERIFY(std::is_sorted(readed.begin(), readed.end()));
        if (finishes) {
            QCOMPARE(log.Of(0), (QList<S>{S::KBeforeConnecting, S::KDownloading, S::KFinished}));
            // A finished task holds exactly the generated body, byte for byte, and its last count
            // is the full size.
            QCOMPARE(ReadAll(strFile), TLoopbackHttpServer::GeneratedBytes(0, iSize));
            QCOMPARE(readed.last(), iSize);
            QCOMPARE(errors.size(), 0);
        } else {
            QCOMPARE(log.Of(0).last(), S::KFailed);
            // A failed task keeps exactly the bytes before the break: nothing of the refused
            // answer was appended.
            QCOMPARE(ReadAll(strFile), TLoopbackHttpServer::GeneratedBytes(0, iCut));
            QCOMPARE(errors.size(), 1);
        }
    }

    // A stream address that expired while its transfer was broken is resolved once more, and the
    // new address continues the file.
    // The last bytes before a stall arrive shortly after a progress report, too soon for one of
    // their own; the count they reached is shown while the connection hangs, not only once it
    // moves again.
    void progressReachesAStalledTransfersCount() {
        // 2000000 bytes, stalling after a quarter, 500000; the 20 ms pause before the stall puts
        // the last bytes just after a progress report.
        const qint64 iSize = 2000000;
        TLoopbackHttpServer::TRoute route;
        route.ContentType = "application/octet-stream";
        route.GeneratedSize = iSize;
        route.Fault = EFault::KStall;
        route.CutAfter = iSize / 4;
        route.PauseBeforeCutMs = 20;
        const QString strPath = QStringLiteral("/burst");
        FServer.SetRoute(strPath, route);

        TMultiDownloader md;
        qint64 iShown = 0;
        connect(&md, &TMultiDownloader::OnProgress, this,
                [&](TDownloadList*, int, qint64, qint64 iReaded) { iShown = iReaded; });
        QVERIFY(md.Append(Url(strPath), NewFile(), false, ERedirectTheme::KDirect, QString()));
        md.Resume();
        // The count must reach exactly 500000 within 60 seconds while the connection still hangs.
        QTRY_COMPARE_WITH_TIMEOUT(iShown, iSize / 4, 60000);
        // The task is still running, so the count was reported during the stall and not after the
        // connection moved on.
        QVERIFY(IsActive(Item(md, 0)->DownloadState()));
    }

    void expiredStreamAddressIsResolvedAgain_data() {
        QTest::addColumn<bool>("newAddressWorks");
        QTest::newRow("new address continues") << true;
        QTest::newRow("new address refused too") << false;
    }
    void expiredStreamAddressIsResolvedAgain() {
        QFETCH(bool, newAddressWorks);
        // Each row has its own ID, so the request counts for its watch page and stream addresses
        // are not shared with the other row.
        const QString strId = newAddressWorks ? QStringLiteral("exp1") : QStringLiteral("exp2");
        const qint64 iSize = 400000;
        const QString strWatch = QStringLiteral("/watch?v=") + strId;
        const QString strOld = QStringLiteral("/media?video_id=%1&t=OLD").arg(strId);
        const QString strNew = QStringLiteral("/media?video_id=%1&t=NEW").arg(strId);
        // The download page for the page step; the watch page at first hands out the OLD token.
        FServer.SetPage(QStringLiteral("/dl?v=") + strId, "page");
        FServer.SetPage(strWatch, "swfHTML&t=OLD&embed>\";");
        TLoopbackHttpServer::TRoute stream;
        stream.ContentType = "application/octet-stream";
        stream.GeneratedSize = iSize;
        stream.Fault = EFault::KStall;
        // The stream stalls after half its body, 200000 bytes, until ReleaseStalls.
        stream.CutAfter = iSize / 2;
        FServer.SetRoute(strOld, stream);

        TMultiDownloader md;
        ConfigureResolvers(md);
        TStateLog log(md);
        QSignalSpy progress(&md, &TMultiDownloader::OnProgress);
        const QString strFile = NewFile();
        // true asks for a page step first, and KYouTube sends the task through stream resolution
        // afterwards.
        QVERIFY(md.Append(Url(QStringLiteral("/dl?v=") + strId), strFile, true,
                          ERedirectTheme::KYouTube, QString()));
        md.Resume();
        // Waits until the last progress report shows 200000 bytes, i.e. the task sits at the
        // stall.
        QTRY_VERIFY_WITH_TIMEOUT(
            !progress.isEmpty() && progress.constLast()[3].toLongLong() == iSize / 2, 15000);

        // Meanwhile the old address expired and the watch page hands out a new one.
        FServer.SetPage(strOld, "expired", 403);
        // The watch page now hands out the NEW token, and the row decides whether that address
        // serves the body or refuses it too.
        FServer.SetPage(strWatch, "swfHTML&t=NEW&embed>\";");
        if (newAddressWorks) {
            FServer.SetGenerated(strNew, iSize);
        } else {
            FServer.SetPage(strNew, "expired", 403);
        }
        // Releasing the stall lets the old transfer end; what follows is driven by the new routes
        // set above.
        FServer.ReleaseStalls();
        QTRY_VERIFY_WITH_TIMEOUT(!IsActive(Item(md, 0)->DownloadState()), 15000);

        // The watch page was fetched twice, once for each address, and the new address only once.
        QCOMPARE(FServer.RequestCount(strWatch), 2);
        QCOMPARE(FServer.RequestCount(strNew), 1);
        // The last request asks for the rest from 200000 on, so the new address continues the file
        // instead of starting it over.
        QCOMPARE(FServer.Requests().constLast().Headers.value("range"),
                 "bytes=" + QByteArray::number(iSize / 2) + '-');
        if (newAddressWorks) {
            QCOMPARE(Item(md, 0)->DownloadState(), S::KFinished);
            QVERIFY(!log.Of(0).contains(S::KFailed));
            QCOMPARE(ReadAll(strFile), TLoopbackHttpServer::GeneratedBytes(0, iSize));
        } else {
            QCOMPARE(Item(md, 0)->DownloadState(), S::KFailed);
            // When the new address is refused too, the task fails and the first half stays on disk
            // untouched.
            QCOMPARE(ReadAll(strFile), TLoopbackHttpServer::GeneratedBytes(0, iSize / 2));
        }
    }

    // A stopped worker must not write into a file that a new start of its task already rewrote.
    void stoppedWorkerWritesNothingMore() {
        const QString strPath = QStringLiteral("/rewritten");
        TLoopbackHttpServer::TRoute first;
        // 200000 'a' bytes, stalling after 100000.
        first.Body = QByteArray(200000, 'a');
        first.Fault = EFault::KStall;
        first.CutAfter = 100000;
        FServer.SetRoute(strPath, first);
        TMultiDownloader md;
        QSignalSpy progress(&md, &TMultiDownloader::OnProgress);
        const QString strFile = NewFile();
        QVERIFY(md.Append(Url(strPath), strFile, false, ERedirectTheme::KDirect, QString()));
        md.Resume();
        // Waits until 100000 bytes are reported, so the worker is hanging at the stall with data
        // written.
        QTRY_VERIFY(!progress.isEmpty() && progress.constLast()[3].toLongLong() == 100000);

        // Another body (another length), so the new start cannot continue the old one's bytes.
        Item(md, 0)->Abort();
        // The route now serves 150000 'b' bytes with a normal status, a body of another length
        // than the one written so far.
        FServer.SetPage(strPath, QByteArray(150000, 'b'), 200, "application/octet-stream");
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFinished);
        // The aborted worker has to end even though its stall was never released.
        QTRY_COMPARE_WITH_TIMEOUT(TTransferThread::LiveCount(), 0, 10000);
        // The file is the new body alone; no 'a' byte from the stopped worker got into it.
        QCOMPARE(ReadAll(strFile), QByteArray(150000, 'b'));
    }

    // A task restored with part of its file on disk asks only for the rest, as a broken transfer
    // does; a server that will not continue that body gets the file fetched whole.
    void restoredTaskContinuesItsFile_data() {
        // rangeAnswer is how the server treats a Range request, held how many bytes already sit on
        // disk, ranges the Range header of each request in order, empty for none.
        QTest::addColumn<int>("rangeAnswer");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<QList<QByteArray>>("ranges");
        using R = TLoopbackHttpServer::ERangeAnswer;
        QTest::newRow("continued")
            << int(R::KHonour) << qint64(300000) << QList<QByteArray>{"bytes=300000-"};
        QTest::newRow("no range support: whole body")
            << int(R::KIgnore) << qint64(300000) << QList<QByteArray>{"bytes=300000-"};
        QTest::newRow("another part: starts over")
            << int(R::KOtherPart) << qint64(300000) << QList<QByteArray>{"bytes=300000-", ""};
        QTest::newRow("longer than the body: starts over")
            << int(R::KHonour) << qint64(700000) << QList<QByteArray>{""};
    }
    void restoredTaskContinuesItsFile() {
        QFETCH(int, rangeAnswer);
        QFETCH(qint64, held);
        QFETCH(QList<QByteArray>, ranges);
        const qint64 iSize = 600000;
        // A fresh path for each row, so the recorded requests belong to this row alone.
        const QString strPath = QStringLiteral("/restored%1").arg(++FFileNumber);
        TLoopbackHttpServer::TRoute route;
        route.ContentType = "application/octet-stream";
        route.GeneratedSize = iSize;
        route.RangeAnswer = TLoopbackHttpServer::ERangeAnswer(rangeAnswer);
        FServer.SetRoute(strPath, route);
        const QString strFile = NewFile();
        QByteArray partial = TLoopbackHttpServer::GeneratedBytes(0, qMin(held, iSize));
        // The held bytes are the real body up to the body's size, padded with 'x'; e.g. 700000
        // gives 600000 body bytes and 100000 'x'.
        partial.append(QByteArray(held - partial.size(), 'x'));
        // WriteBytes takes a path relative to the sandbox, so the Root() prefix is cut off.
        FSandbox.WriteBytes(strFile.mid(FSandbox.Root().size()), partial);

        TMultiDownloader md;
        QVERIFY(md.Append(Url(strPath), strFile, false, ERedirectTheme::KDirect, QString()));
        Item(md, 0)->SetResumeTotal(iSize);  // as the task list file restores it
        md.Resume();
        QTRY_VERIFY_WITH_TIMEOUT(!IsActive(Item(md, 0)->DownloadState()), 20000);
        QCOMPARE(Item(md, 0)->DownloadState(), S::KFinished);
        QCOMPARE(ReadAll(strFile), TLoopbackHttpServer::GeneratedBytes(0, iSize));
        QList<QByteArray> sent;
        for (const auto& request : FServer.Requests()) {
            if (request.Target == strPath.toUtf8()) {
                sent.append(request.Headers.value("range"));
            }
        }
        QCOMPARE(sent, ranges);
        // The stored total stays the body's size after the task finished.
        QCOMPARE(Item(md, 0)->ResumeTotal(), iSize);
    }

    // A task's state after its own finished or error event is what the handlers left.
    void eventHandlersDecideWhatFollows_data() {
        // path is where the task starts, pageStep whether that address is fetched as a page first,
        // event which signal gets the handler, action what the handler does, events the task's
        // expected state sequence.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("pageStep");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<S>>("events");
        TLoopbackHttpServer::TRoute reset;
        reset.Body = QByteArray(1000, 'r');
        reset.Fault = EFault::KReset;
        // CutAfter 0 resets the connection before any byte, so the page step itself fails.
        reset.CutAfter = 0;
        FServer.SetRoute(QStringLiteral("/reset-page"), reset);
        FServer.SetPage(QStringLiteral("/missing-file"), "no", 404);
        QTest::newRow("page step fails, error handler aborts")
            << "/reset-page" << true << "error"
            << "abort" << QList<S>{S::KBeforeConnecting, S::KAbort, S::KReady};
        QTest::newRow("file fails, error handler aborts")
            << "/missing-file" << false << "error"
            << "abort" << QList<S>{S::KBeforeConnecting, S::KAbort, S::KReady};
        QTest::newRow("file done, finished handler downloads again")
            << "/small?again=1" << false << "finished"
            << "redownload" << QList<S>{S::KBeforeConnecting, S::KDownloading, S::KReady};
    }
    void eventHandlersDecideWhatFollows() {
        QFETCH(QString, path);
        QFETCH(bool, pageStep);
        QFETCH(QString, event);
        QFETCH(QString, action);
        QFETCH(QList<S>, events);
        TMultiDownloader md;
        TStateLog log(md);
        // Runs inside the signal, while the engine is still handling the task's end.
        const auto act = [&] {
            TDownloadItem* item = Item(md, 0);
            action == QLatin1String("abort") ? item->Abort() : item->ReDownload();
        };
        if (event == QLatin1String("error")) {
            connect(&md, &TMultiDownloader::OnErrorEvent, this, act);
        } else {
            connect(&md, &TMultiDownloader::OnFinishedEvent, this, act);
        }
        // The redirect the page step plans must not run after the handler stopped the task.
        QVERIFY(md.Append(Url(path), NewFile(), pageStep, ERedirectTheme::KDirect,
                          Url(QStringLiteral("/small?redirected=1"))));
        md.Resume();
        // First wait for at least as many events as expected, then for all workers to end, then
        // 100 ms more for anything late, before the whole sequence is compared.
        QTRY_VERIFY(log.Events.size() >= events.size());
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QTest::qWait(100);
        QCOMPARE(log.Of(0), events);
        // The task ends ready, neither failed nor finished, whichever handler ran.
        QCOMPARE(Item(md, 0)->DownloadState(), S::KReady);
        QCOMPARE(FServer.RequestCount(QStringLiteral("/small?redirected=1")), 0);
    }

    // "Download again" on a running task starts it afresh at once, later tasks too, and the
    // detached worker's end never reaches the task.
    void redownloadOfARunningTaskStartsAfresh() {
        // Only the first request to /again stalls; the second gets the body in full.
        TLoopbackHttpServer::TRoute once;
        once.GeneratedSize = 100000;
        once.Fault = EFault::KStall;
        once.FaultRequests = 1;
        FServer.SetRoute(QStringLiteral("/again"), once);
        TMultiDownloader md;
        // One slot, so the second task waits behind the stalled first one.
        md.SetMaxTasks(1);
        QVERIFY(md.Append(Url(QStringLiteral("/again")), NewFile(), false, ERedirectTheme::KDirect,
                          QString()));
        QVERIFY(md.Append(Url(QStringLiteral("/small?later=1")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KDownloading);
        // The log starts here, so it holds only the events from ReDownload on.
        TStateLog log(md);
        md.SetMaxTasks(2);
        // ReDownload on a running task puts it back to KReady at once, leaving the old worker
        // detached.
        Item(md, 0)->ReDownload();
        // With two slots now, Resume starts both tasks before returning, as the checks without
        // waiting show.
        md.Resume();
        QVERIFY(IsActive(Item(md, 0)->DownloadState()));
        QVERIFY(IsActive(Item(md, 1)->DownloadState()));
        QTRY_COMPARE(md.UnfinishedTasksCount(), 0);
        // The old worker's stall is released only after both tasks finished; its end must not
        // change the task.
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QCoreApplication::processEvents();
        // One single run after ReDownload: ready, connecting, downloading, finished, with nothing
        // from the detached worker.
        QCOMPARE(log.Of(0),
                 (QList<S>{S::KReady, S::KBeforeConnecting, S::KDownloading, S::KFinished}));
        // Two requests: the stalled one and the fresh one.
        QCOMPARE(FServer.RequestCount(QStringLiteral("/again")), 2);
    }

    void failedTaskWaitsForResumeToStartTheNext() {
        FServer.SetPage(QStringLiteral("/gone"), "no", 404);
        TMultiDownloader md;
        md.SetMaxTasks(1);
        QVERIFY(md.Append(Url(QStringLiteral("/gone")), NewFile(), false, ERedirectTheme::KDirect,
                          QString()));
        QVERIFY(md.Append(Url(QStringLiteral("/small?after=fail")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFailed);
        QCoreApplication::processEvents();
        // After the failure, the second task is not started without a call to Resume.
        QCOMPARE(Item(md, 1)->DownloadState(), S::KReady);
        // A failed task keeps the engine reporting that it is downloading.
        QVERIFY(md.IsDownloading());
        md.Resume();
        QTRY_COMPARE(Item(md, 1)->DownloadState(), S::KFinished);
    }

    // The road of a song: page step, stream resolution, file transfer, finish, next task.
    void songPath() {
        const qint64 iStreamSize = 300000;
        FServer.SetPage(QStringLiteral("/dl?v=song1"), "<html>download page</html>");
        FServer.SetPage(QStringLiteral("/dl?v=song2"), "<html>download page</html>");
        // The token in the page is percent-encoded: "TOKEN%2D1" leads to the stream address with
        // "TOKEN-1".
        FServer.SetPage(QStringLiteral("/watch?v=song1"),
                        "<script>swfHTML = 'video_id=song1&t=TOKEN%2D1&fmt=18' embed>\";</script>");
        FServer.SetPage(QStringLiteral("/watch?v=song2"),
                        "<script>swfHTML = 'video_id=song2&t=TOKEN2&x=' embed>\";</script>");
        FServer.SetGenerated(QStringLiteral("/media?video_id=song1&t=TOKEN-1"), iStreamSize);
        FServer.SetGenerated(QStringLiteral("/media?video_id=song2&t=TOKEN2"), 1000);

        TMultiDownloader md;
        // One slot, so song2 starts only after song1 finished.
        md.SetMaxTasks(1);
        ConfigureResolvers(md);
        TStateLog log(md);
        QSignalSpy progress(&md, &TMultiDownloader::OnProgress);
        QSignalSpy finished(&md, &TMultiDownloader::OnFinishedEvent);
        const QString strFile1 = NewFile();
        const QString strFile2 = NewFile();
        QVERIFY(md.Append(Url(QStringLiteral("/dl?v=song1")), strFile1, true,
                          ERedirectTheme::KYouTube, QString()));
        QVERIFY(md.Append(Url(QStringLiteral("/dl?v=song2")), strFile2, true,
                          ERedirectTheme::KYouTube, QString()));
        md.Resume();
        QTRY_COMPARE_WITH_TIMEOUT(md.UnfinishedTasksCount(), 0, 30000);

        // Two connecting and downloading steps per song: the first pair is the page step, the
        // second the stream transfer.
        const QList<S> songStates{S::KBeforeConnecting, S::KDownloading, S::KBeforeConnecting,
                                  S::KDownloading, S::KFinished};
        QCOMPARE(log.Of(0), songStates);
        QCOMPARE(log.Of(1), songStates);
        QVERIFY(log.Position(1, S::KBeforeConnecting) > log.Position(0, S::KFinished));
        TDownloadItem* song = Item(md, 0);
        QCOMPARE(song->YouTubeId(), QStringLiteral("song1"));
        // URL becomes the resolved stream, URLOrg keeps the address the task was appended with,
        // and ResultString holds the download page's text.
        QCOMPARE(song->URL(), Url(QStringLiteral("/media?video_id=song1&t=TOKEN-1")));
        QCOMPARE(song->URLOrg(), Url(QStringLiteral("/dl?v=song1")));
        QCOMPARE(song->ResultString(), QStringLiteral("<html>download page</html>"));
        QCOMPARE(ReadAll(strFile1), TLoopbackHttpServer::GeneratedBytes(0, iStreamSize));

        // Progress is reported for the stream only, never for the page step.
        QVERIFY(!progress.isEmpty());
        for (const QList<QVariant>& args : std::as_const(progress)) {
            // Each reported total is one of the two stream sizes, 300000 or 1000, never the length
            // of a page.
            QVERIFY(args[2].toLongLong() == iStreamSize || args[2].toLongLong() == 1000);
        }
        QCOMPARE(finished.size(), 2);
        // Finished-event argument 1 is the task index, 2 the file name, 4 the size.
        QCOMPARE(finished[0][1].toInt(), 0);
        QCOMPARE(finished[0][2].toString(), strFile1);
        QCOMPARE(finished[0][4].toLongLong(), iStreamSize);
    }

    void resolverFailureFailsTheTask() {
        FServer.SetPage(QStringLiteral("/dl?v=nothing"), "page");
        // The watch page holds nothing the pattern matches and the info page reports failure, so
        // no stream address can be found.
        FServer.SetPage(QStringLiteral("/watch?v=nothing"), "no player");
        FServer.SetPage(QStringLiteral("/info?video_id=nothing"), "status=fail");
        TMultiDownloader md;
        ConfigureResolvers(md);
        TStateLog log(md);
        QVERIFY(md.Append(Url(QStringLiteral("/dl?v=nothing")), NewFile(), true,
                          ERedirectTheme::KYouTube, QString()));
        md.Resume();
        // Wait for the failure, then for the workers to end and posted events to arrive, before
        // the whole sequence is read.
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFailed);
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QCoreApplication::processEvents();
        // Failed once, after the fallback, never before it.
        QCOMPARE(log.Of(0), (QList<S>{S::KBeforeConnecting, S::KDownloading, S::KFailed}));
    }

    // After a KCustom redirect the task stays a page transfer: its handler's target arrives as
    // text, not as a file.
    void directAndCustomRedirects_data() {
        // theme is the redirect theme, withHandler whether a redirect handler is set, endState the
        // state the task must end in, asFile whether the result is written to the file or handed
        // over as text.
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("withHandler");
        QTest::addColumn<int>("endState");
        QTest::addColumn<bool>("asFile");
        QTest::newRow("direct") << int(ERedirectTheme::KDirect) << false << int(S::KFinished)
                                << true;
        QTest::newRow("custom") << int(ERedirectTheme::KCustom) << true << int(S::KFinished)
                                << false;
        QTest::newRow("custom without handler")
            << int(ERedirectTheme::KCustom) << false << int(S::KFailed) << false;
        // A theme value outside the enum makes the task fail.
        QTest::newRow("theme out of range") << 7 << false << int(S::KFailed) << false;
    }
    void directAndCustomRedirects() {
        QFETCH(int, theme);
        QFETCH(bool, withHandler);
        QFETCH(int, endState);
        QFETCH(bool, asFile);
        // The page text names the target after "=", here "/small?via=page".
        FServer.SetPage(QStringLiteral("/page"), "target=/small?via=page");
        TMultiDownloader md;
        QSignalSpy finished(&md, &TMultiDownloader::OnFinishedEvent);
        QString strSeen;
        if (withHandler) {
            md.SetOnRedirectEvent([&](TDownloadItem*, const QString& strContent, QString& strURL,
                                      TRedirOptions& options) {
                strSeen = strContent;
                // The handler sees an empty redirect address in its options, though Append was
                // given one.
                QVERIFY(options.RedirectURL.isEmpty());
                // The text after the first "=" is taken as the path: "target=/small?via=page"
                // gives "/small?via=page".
                strURL = Url(strContent.sliced(strContent.indexOf(u'=') + 1));
                // The handler replaces the options, asking for no further redirect.
                options = TRedirOptions{false, ERedirectTheme::KDirect, QString()};
            });
        }
        const QString strFile = NewFile();
        QVERIFY(md.Append(Url(QStringLiteral("/page")), strFile, true, ERedirectTheme(theme),
                          Url(QStringLiteral("/small?via=direct"))));
        md.Resume();
        // Waits until the task is neither running nor busy, so a redirect step that is still on
        // its way is not missed.
        QTRY_VERIFY(!IsActive(Item(md, 0)->DownloadState()) && !Item(md, 0)->Busy());
        QCOMPARE(int(Item(md, 0)->DownloadState()), endState);
        QCOMPARE(finished.size(), endState == int(S::KFinished) ? 1 : 0);
        if (!finished.isEmpty()) {
            QCOMPARE(finished[0][2].toString(), asFile ? strFile : QString());
            // A text result is the 50000 bytes as a string; a file result leaves the text empty.
            QCOMPARE(finished[0][3].toString().size(), asFile ? 0 : 50000);
            QCOMPARE(finished[0][4].toLongLong(), 50000);
            // Only the direct case writes the file; after the custom handler the file holds
            // nothing.
            QCOMPARE(ReadAll(strFile).size(), asFile ? 50000 : 0);
        }
        if (withHandler) {
            QCOMPARE(strSeen, QStringLiteral("target=/small?via=page"));
        }
    }

    void abortAndResetSequences_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<S>>("events");
        // Abort goes through KAbort to KReady; Reset and ReDownload go straight to KReady.
        QTest::newRow("abort") << "abort" << QList<S>{S::KAbort, S::KReady};
        QTest::newRow("reset") << "reset" << QList<S>{S::KReady};
        QTest::newRow("redownload") << "redownload" << QList<S>{S::KReady};
    }
    void abortAndResetSequences() {
        QFETCH(QString, operation);
        QFETCH(QList<S>, events);
        TMultiDownloader md;
        QVERIFY(md.Append(Url(QStringLiteral("/stall?op=") + operation), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        md.Resume();
        TDownloadItem* item = Item(md, 0);
        QSignalSpy progress(&md, &TMultiDownloader::OnProgress);
        // Everything before the stall has arrived: no chunk is on its way any more.
        QTRY_VERIFY(!progress.isEmpty() && progress.constLast()[3].toLongLong() == 50000);
        // The log and spies start here, so they see only what the operation and its aftermath
        // raise.
        TStateLog log(md);
        QSignalSpy finished(&md, &TMultiDownloader::OnFinishedEvent);
        QSignalSpy errors(&md, &TMultiDownloader::OnErrorEvent);
        if (operation == QLatin1String("abort")) {
            item->Abort();
        } else if (operation == QLatin1String("reset")) {
            item->Reset();
        } else {
            item->ReDownload();
        }
        // The events are there right after the call returns: stopping a task changes its state at
        // once.
        QCOMPARE(log.Of(0), events);
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        // processEvents delivers anything the ended worker posted before the second comparison.
        QCoreApplication::processEvents();
        // The stopped transfer is never heard of again.
        QCOMPARE(log.Of(0), events);
        QCOMPARE(errors.size(), 0);
        QCOMPARE(finished.size(), 0);
    }

    void finishedTaskIgnoresAbortButRedownloads() {
        TMultiDownloader md;
        QVERIFY(md.Append(Url(QStringLiteral("/small?done=1")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFinished);
        TStateLog log(md);
        // Abort and Reset on a finished task raise no event at all.
        Item(md, 0)->Abort();
        Item(md, 0)->Reset();
        QCOMPARE(log.Events.size(), 0);
        Item(md, 0)->ReDownload();
        // ReDownload does reopen a finished task, as KReady.
        QCOMPARE(log.Of(0), QList<S>{S::KReady});
        md.Resume();
        // The task runs and finishes a second time.
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFinished);
    }

    // Stopping a task while its stream is being resolved drops that resolution: the task starts
    // afresh from its first address and plan.
    void abortDuringResolutionStartsAfresh() {
        FServer.SetPage(QStringLiteral("/dl?v=slow"), "page");
        // The watch page stalls, so the task sits in stream resolution until the stall is
        // released.
        FServer.SetFault(QStringLiteral("/watch?v=slow"), QByteArray(5000, 'w'), EFault::KStall);
        FServer.SetGenerated(QStringLiteral("/media?video_id=slow&t=T"), 2000);
        TMultiDownloader md;
        ConfigureResolvers(md);
        QVERIFY(md.Append(Url(QStringLiteral("/dl?v=slow")), NewFile(), true,
                          ERedirectTheme::KYouTube, QString()));
        TDownloadItem* item = Item(md, 0);
        md.Resume();
        // The watch page was requested, so the resolver is waiting on it.
        QTRY_COMPARE(FServer.RequestCount(QStringLiteral("/watch?v=slow")), 1);
        QVERIFY(item->FLVGet()->Busy());
        TStateLog log(md);
        item->Abort();
        QCOMPARE(log.Of(0), (QList<S>{S::KAbort, S::KReady}));
        // Abort puts the task back to the address it was appended with, not the download page's
        // redirect target.
        QCOMPARE(item->URL(), Url(QStringLiteral("/dl?v=slow")));
        QCOMPARE(item->RedirectOptions(), item->OrgRedirectOptions());
        // The restored options still ask for a page step, so the next start repeats the whole
        // plan.
        QVERIFY(item->RedirectOptions().YesINeedRedirect);
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QCoreApplication::processEvents();
        // Still two events after the stall was released: the dropped resolution reports nothing.
        QCOMPARE(log.Events.size(), 2);

        // Now the watch page answers with a token the stream route serves.
        FServer.SetPage(QStringLiteral("/watch?v=slow"), "swfHTML&t=T&embed>\";");
        md.Resume();
        QTRY_COMPARE(item->DownloadState(), S::KFinished);
        // The download page was fetched a second time, so the task did start again from its first
        // address.
        QCOMPARE(FServer.RequestCount(QStringLiteral("/dl?v=slow")), 2);
    }

    void appendRefusals() {
        TMultiDownloader md;
        const QString strFile = FSandbox.Root() + QStringLiteral("refusal/Song.mp3.mtd");
        QVERIFY(md.Append(Url(QStringLiteral("/stall?a=1")), strFile, false,
                          ERedirectTheme::KDirect, QString()));
        // The same file name in upper case is refused, so file names are compared without regard
        // to case.
        QVERIFY(!md.Append(Url(QStringLiteral("/other")), strFile.toUpper(), false,
                           ERedirectTheme::KDirect, QString()));
        md.Resume();
        // An unfinished task that began with the address refuses it again.
        QVERIFY(!md.Append(Url(QStringLiteral("/stall?a=1")), NewFile(), false,
                           ERedirectTheme::KDirect, QString()));
        // Both refusals left the list with its one task.
        QCOMPARE(md.DownloadList()->ItemCount(), 1);
        md.StopAll();
        // StopAll puts the running task back to KReady.
        QCOMPARE(Item(md, 0)->DownloadState(), S::KReady);
    }

    // Sizes beyond 32 bits are reported exactly.
    void largeContentLength() {
        // 3 × 2^30 = 3221225472 bytes, above 2147483647, the largest signed 32-bit value.
        const qint64 iSize = qint64(3) << 30;
        TLoopbackHttpServer::TRoute route;
        route.GeneratedSize = iSize;
        route.Fault = EFault::KStall;
        // The transfer stalls after 65536 bytes, so the test never downloads the whole size.
        route.CutAfter = 65536;
        FServer.SetRoute(QStringLiteral("/huge"), route);
        TMultiDownloader md;
        QSignalSpy progress(&md, &TMultiDownloader::OnProgress);
        QVERIFY(md.Append(Url(QStringLiteral("/huge")), NewFile(), false, ERedirectTheme::KDirect,
                          QString()));
        md.Resume();
        QTRY_VERIFY(!progress.isEmpty() && progress.constLast()[3].toLongLong() == 65536);
        // The total in the last report is the full size, unshortened.
        QCOMPARE(progress.constLast()[2].toLongLong(), iSize);
        // 65536 of 3221225472 bytes is far below 1 %, so the percent is 0.
        QCOMPARE(Item(md, 0)->ProgressPercent(), 0);
        md.StopAll();
    }

    void progressPercentReachesExactly100_data() {
        // Sizes from a single byte to sizes around 16384 and an odd 99999, so the last percent
        // cannot land at 100 by chance of rounding.
        QTest::addColumn<qint64>("size");
        QTest::newRow("1 byte") << qint64(1);
        QTest::newRow("one chunk") << qint64(16384);
        QTest::newRow("chunk and a byte") << qint64(16385);
        QTest::newRow("odd size") << qint64(99999);
    }
    void progressPercentReachesExactly100() {
        QFETCH(qint64, size);
        const QString strPath = QStringLiteral("/sized?%1").arg(size);
        FServer.SetGenerated(strPath, size);
        TMultiDownloader md;
        QList<int> percents;
        // The slot takes only the first two signal arguments and reads the percent from the task
        // itself.
        connect(&md, &TMultiDownloader::OnProgress, this, [&](TDownloadList* list, int iIndex) {
            percents.append(list->Items(iIndex)->ProgressPercent());
        });
        QVERIFY(md.Append(Url(strPath), NewFile(), false, ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFinished);
        // Percents never go back, and the last one is exactly 100.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);
    }

    // What a view relies on: the counts only grow, the whole size arrives before the finish,
    // and the task is downloading before its first count and finished after its last.
    void progressOrderAgainstStates() {
        // A body of 3000000 bytes, large enough for several progress reports.
        const qint64 iSize = 3000000;
        FServer.SetGenerated(QStringLiteral("/ordered"), iSize);
        TMultiDownloader md;
        QStringList events;
        qint64 iLast = 0;
        bool bGrows = true;
        connect(&md, &TMultiDownloader::OnProgress, this,
                [&](TDownloadList*, int, qint64 iTotal, qint64 iReaded) {
                    // Each count must be larger than the one before, the total must always be the
                    // full size, and no count may arrive once "state 5" is logged.
                    bGrows = bGrows && iReaded > iLast && iTotal == iSize &&
                             events.constLast() != QStringLiteral("state 5");
                    iLast = iReaded;
                });
        connect(&md, &TMultiDownloader::OnStateChanged, this,
                [&](TDownloadList*, int, EDownloadState state) {
                    events.append(QStringLiteral("state %1").arg(int(state)));
                });
        connect(&md, &TMultiDownloader::OnFinishedEvent, this,
                [&] { events.append(QStringLiteral("finished at %1").arg(iLast)); });
        QVERIFY(md.Append(Url(QStringLiteral("/ordered")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        md.Resume();
        QTRY_COMPARE(Item(md, 0)->DownloadState(), S::KFinished);
        QVERIFY(bGrows);
        // Later counts may all have come with the first one.
        events.removeAll(QStringLiteral("progress"));
        // The engine raises the two running states, then the finished event with the full count
        // already reported, then the last state event.
        QCOMPARE(events, (QStringList{QStringLiteral("state 3"), QStringLiteral("state 4"),
                                      QStringLiteral("finished at %1").arg(iSize),
                                      QStringLiteral("state 5")}));
    }

    void listOperations() {
        TMultiDownloader md;
        TDownloadList* list = md.DownloadList();
        // Four tasks, of which tasks 1 and 3 are then marked finished.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(md.Append(Url(QStringLiteral("/ops?%1").arg(i)), NewFile(), false,
                              ERedirectTheme::KDirect, QString()));
        }
        QList<TDownloadItem*> items;
        for (int i = 0; i < 4; ++i) {
            items.append(list->Items(i));
        }
        items[1]->RestoreState(S::KFinished);
        items[3]->RestoreState(S::KFinished);
        // Items are kept by pointer, so their places can be checked after the moves; MoveDown(0)
        // then MoveUp(1) give the first order back.
        list->MoveDown(0);
        list->MoveUp(1);
        list->MoveDown(3);
        // Two exchanges of the same places cancel out, leaving the appended order, as IndexOf
        // confirms for items[2].
        list->Exchange(0, 3);
        list->Exchange(0, 3);
        QCOMPARE(list->IndexOf(items[2]), 2);
        // The second argument decides whether finished tasks are found: task 1 is finished, so
        // only true finds it.
        QCOMPARE(list->GetIndexByURL(Url(QStringLiteral("/ops?1")), false), -1);
        QCOMPARE(list->GetIndexByURL(Url(QStringLiteral("/ops?1")), true), 1);
        // The stored name is found in upper case too.
        QVERIFY(list->IsSaveFileNameExists(items[3]->FileName().toUpper()));
        // The two finished tasks go; the two unfinished ones keep their order.
        list->ClearCompleted();
        QCOMPARE(list->ItemCount(), 2);
        QCOMPARE(list->Items(0), items[0]);
        QCOMPARE(list->Items(1), items[2]);
        list->RemoveByIndex(5);
        // The remaining unfinished tasks go too, leaving the list empty, where Items gives
        // nullptr.
        list->ClearInCompleted();
        QCOMPARE(list->ItemCount(), 0);
        QVERIFY(list->Items(0) == nullptr);
    }

    // The download pipeline removes a task from inside the task's own events.
    void removingATaskFromItsOwnEvent() {
        TMultiDownloader md;
        // The task is removed and the engine resumed from inside the task's own finished event.
        connect(&md, &TMultiDownloader::OnFinishedEvent, this,
                [&](TDownloadList* list, int iIndex) {
                    list->RemoveByIndex(iIndex);
                    md.Resume();
                });
        QVERIFY(md.Append(Url(QStringLiteral("/small?remove=1")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        QVERIFY(md.Append(Url(QStringLiteral("/small?remove=2")), NewFile(), false,
                          ERedirectTheme::KDirect, QString()));
        // One slot, so the second task starts only from the handler's Resume.
        md.SetMaxTasks(1);
        md.Resume();
        // Both tasks end and are removed.
        QTRY_COMPARE(md.DownloadList()->ItemCount(), 0);
    }

    // The running transfer ends with the engine: it raises nothing more, and its worker goes.
    void destroyingTheEngineWhileTasksRun() {
        // On the heap, so it can be deleted while its transfer runs.
        auto* md = new TMultiDownloader;
        QVERIFY(md->Append(Url(QStringLiteral("/stall?destroy=1")), NewFile(), false,
                           ERedirectTheme::KDirect, QString()));
        md->Resume();
        // The task is downloading and hangs at the stall before the counting connections are made.
        QTRY_COMPARE(md->DownloadList()->Items(0)->DownloadState(), S::KDownloading);
        int iEvents = 0;
        const auto count = [&iEvents] { ++iEvents; };
        connect(md, &TMultiDownloader::OnStateChanged, this, count);
        connect(md, &TMultiDownloader::OnFinishedEvent, this, count);
        connect(md, &TMultiDownloader::OnErrorEvent, this, count);
        // The engine goes while its worker still waits on the stalled answer.
        delete md;
        // Releasing the stall lets the worker finish what it was doing and its thread end.
        FServer.ReleaseStalls();
        QTRY_COMPARE(TTransferThread::LiveCount(), 0);
        QTest::qWait(50);  // whatever the worker posted has been delivered by now
        QCOMPARE(iEvents, 0);
    }
};

// Runs the cases under a QCoreApplication without a GUI, whose event loop carries the signals from
// the transfer threads.
QTEST_GUILESS_MAIN(TestMultiDownloader)
#include "tst_MultiDownloader.moc"
