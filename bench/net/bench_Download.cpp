// Throughput and memory of the download task engine against curl, over a loopback server in
// this process. Usage: bench_net_download [single MiB (1024)] [parallel MiB (100)] [rounds (3)]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>

#include "LoopbackHttpServer.h"
#include "net/MultiDownloader.h"
#include "net/TransferThread.h"

namespace {

// One static stream shared by every report; each Report flushes it so the figures appear as they
// are made.
QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

// Returns the number after the field in /proc/self/status, e.g. "VmRSS:   123456 kB" gives 123456.
// Returns -1 when the file cannot be read or the field is absent. The field should include its
// colon.
qint64 StatusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
void ResetPeakRss() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Processor time of the calling thread only, e.g. 2 s and 5 ns give 2000000005.
qint64 ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// For example, 1 GiB in 2e9 ns gives 1024 / 2 = 512 MiB/s.
double MiBps(qint64 iBytes, qint64 iNs) {
    return double(iBytes) / (1 << 20) / (double(iNs) / 1e9);
}

// The server alone: a bare socket reader that parses nothing and keeps nothing.
qint64 RawDrainNs(int iPort, const QByteArray& path, qint64 iSize) {
    // The timer starts before the socket is created, so connect and the request are inside the
    // time.
    QElapsedTimer timer;
    timer.start();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(iPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // An HTTP/1.0 request, so the read loop can end when the server closes the connection after
    // the body.
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.constData(), size_t(request.size())) != request.size()) {
        close(fd);
        return -1;
    }
    // One 1 MiB buffer, reused and overwritten on each read; nothing is kept.
    std::vector<char> buffer(1 << 20);
    qint64 iTotal = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
        iTotal += n;
    }
    close(fd);
    // iTotal includes the headers, so reaching iSize means at least the body's length arrived; a
    // shorter read gives -1.
    return iTotal >= iSize ? timer.nsecsElapsed() : -1;
}

// The time includes starting the curl process. There is no timeout; a crash or a nonzero exit code
// gives -1.
qint64 CurlNs(const QStringList& args) {
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.setStandardErrorFile(QProcess::nullDevice());
    curl.start(QStringLiteral("curl"), args);
    const bool bOk = curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit &&
                     curl.exitCode() == 0;
    return bOk ? timer.nsecsElapsed() : -1;
}

// What one run of the task engine cost.
struct THalvexRun {
    // -1 means no successful run; KeepBest and Report rely on this.
    qint64 WallNs = -1;
    // Processor time of the main thread, which runs the engine and its events.
    qint64 MainCpuNs = 0;
    qint64 ProgressEvents = 0;
};

// Runs the tasks to their end with a progress handler attached; the time, or -1 on failure.
THalvexRun HalvexRun(const QStringList& urls, const QStringList& files, int iMaxTasks) {
    TMultiDownloader md;
    md.SetMaxTasks(iMaxTasks);
    qint64 iEvents = 0;
    qint64 iSeen = 0;
    QObject::connect(&md, &TMultiDownloader::OnProgress, &md,
                     [&](TDownloadList*, int, qint64, qint64 iReaded) {
                         ++iEvents;
                         iSeen = std::max(iSeen, iReaded);
                     });
    QEventLoop loop;
    bool bFailed = false;
    // Quits on the first failed state, or once no task is left unfinished.
    QObject::connect(&md, &TMultiDownloader::OnStateChanged, &loop,
                     [&](TDownloadList*, int, EDownloadState state) {
                         bFailed = bFailed || state == EDownloadState::KFailed;
                         if (bFailed || md.UnfinishedTasksCount() == 0) {
                             loop.quit();
                         }
                     });
    // All tasks are queued before the clocks start, so only Resume onward is timed.
    for (int i = 0; i < urls.size(); ++i) {
        md.Append(urls[i], files[i], false, ERedirectTheme::KDirect, QString());
    }
    QElapsedTimer timer;
    timer.start();
    // This thread runs the event loop that carries the engine's events, so its processor time is
    // the main thread's share.
    const qint64 iCpuBefore = ThreadCpuNs();
    md.Resume();
    loop.exec();
    THalvexRun run;
    run.MainCpuNs = ThreadCpuNs() - iCpuBefore;
    // A failed run records -1, so KeepBest passes it over.
    run.WallNs = bFailed ? -1 : timer.nsecsElapsed();
    run.ProgressEvents = iEvents;
    return run;
}

// Keeps the fastest run; the main thread's share is that of the same run.
void KeepBest(THalvexRun& best, const THalvexRun& run) {
    // From best.WallNs -1, a 3 s run is kept and a later 2.5 s run replaces it; runs that failed
    // are never kept.
    if (run.WallNs > 0 && (best.WallNs < 0 || run.WallNs < best.WallNs)) {
        best = run;
    }
}

// For example, 50 ms of processor time over 2 s of wall time gives 2.5 %.
double MainCpuPercent(const THalvexRun& run) {
    return run.WallNs > 0 ? 100.0 * double(run.MainCpuNs) / double(run.WallNs) : -1;
}

// The per-chunk progress report alone, without any transfer: its cost is the floor of the
// task's overhead over curl.
class TReportOnly : public TTransferThread {
public:
    static constexpr int KCount = 1000000;
    TReportOnly() : TTransferThread(THttpRequest()) {}

private:
    // Adds one byte per report, so the last count handed on equals KCount. A false return from
    // ReportProgress ends the work early.
    bool Work() override {
        for (int i = 0; i < KCount; ++i) {
            ++FBytesReaded;
            if (!ReportProgress()) {
                return false;
            }
        }
        return true;
    }
};

// Nanoseconds per report, and how many reports reached the main thread.
double ReportNanoseconds(qint64& iDelivered) {
    // Created on the heap and started with StartWork; the done handler ends the local loop.
    auto* thread = new TReportOnly;
    qint64 iLast = 0;
    iDelivered = 0;
    // Each delivered report raises iDelivered and keeps the latest count. iDelivered may be below
    // KCount, which the printout shows, but the result counts only when the final count reached
    // this thread.
    thread->SetChunkHandler([&](qint64, qint64 iReaded) {
        ++iDelivered;
        iLast = iReaded;
    });
    QEventLoop loop;
    thread->SetDoneHandler([&loop](TTransferThread*) { loop.quit(); });
    QElapsedTimer timer;
    timer.start();
    thread->StartWork();
    loop.exec();
    return iLast == TReportOnly::KCount ? double(timer.nsecsElapsed()) / double(TReportOnly::KCount)
                                        : -1;
}

// The smallest positive time, or -1 when none: {-1, 900, 700} gives 700.
qint64 Best(const QList<qint64>& times) {
    qint64 best = -1;
    for (qint64 t : times) {
        if (t > 0 && (best < 0 || t < best)) {
            best = t;
        }
    }
    return best;
}

// The negative width left-aligns the name in 44 columns; a failed time prints a rate of 0.
void Report(const QString& strName, qint64 iBytes, qint64 iNs) {
    Out() << QStringLiteral("  %1 %2 MiB/s (%3 s)\n")
                 .arg(strName, -44)
                 .arg(iNs > 0 ? MiBps(iBytes, iNs) : 0.0, 8, 'f', 1)
                 .arg(double(iNs) / 1e9, 0, 'f', 3);
    Out().flush();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A non-numeric argument reads as 0.
    const qint64 iSingleMiB = args.size() > 1 ? args[1].toLongLong() : 1024;
    const qint64 iParallelMiB = args.size() > 2 ? args[2].toLongLong() : 100;
    const int iRounds = args.size() > 3 ? args[3].toInt() : 3;
    // MiB to bytes: 1024 << 20 = 1073741824.
    const qint64 iSingle = iSingleMiB << 20;
    const qint64 iParallel = iParallelMiB << 20;

    TLoopbackHttpServer server;
    if (!server.IsRunning()) {
        return 1;
    }
    QTemporaryDir work;
    const QString strDir = work.path() + u'/';
    server.SetGenerated(QStringLiteral("/single"), iSingle);
    QStringList parallelUrls;
    QStringList parallelFiles;
    QStringList parallelNull;
    // Up to 10 transfers at once, over HTTP/1.0 like the raw reader.
    QStringList curlParallel{QStringLiteral("-s"), QStringLiteral("--parallel"),
                             QStringLiteral("--parallel-max"), QStringLiteral("10"),
                             QStringLiteral("--http1.0")};
    // Copied before the loop adds outputs, so the two lists differ only in their -o targets.
    QStringList curlParallelFiles = curlParallel;
    for (int i = 0; i < 10; ++i) {
        const QString strPath = QStringLiteral("/part%1").arg(i);
        server.SetGenerated(strPath, iParallel);
        parallelUrls.append(server.URL(strPath));
        parallelFiles.append(strDir + QStringLiteral("part%1.bin").arg(i));
        // Task files must differ, so each one is its own link to /dev/null.
        parallelNull.append(strDir + QStringLiteral("part%1.null").arg(i));
        // The links live in the temporary folder and go with it.
        QFile::link(QStringLiteral("/dev/null"), parallelNull.last());
        curlParallel << QStringLiteral("-o") << QStringLiteral("/dev/null") << server.URL(strPath);
        curlParallelFiles << QStringLiteral("-o") << parallelFiles.last() << server.URL(strPath);
    }
    const QString strSingleURL = server.URL(QStringLiteral("/single"));
    const QString strSingleFile = strDir + QStringLiteral("single.bin");

    Out() << QStringLiteral("One task, %1 MiB, best of %2 rounds:\n").arg(iSingleMiB).arg(iRounds);
    QList<qint64> raw, curlNull, curlFile;
    THalvexRun halvexFile;
    THalvexRun halvexNull;
    qint64 iPeakGrowthKiB = 0;
    // Each round runs all six measurements in the same order. The file is removed before the task
    // run, so each task writes a new file.
    for (int r = 0; r < iRounds; ++r) {
        raw.append(RawDrainNs(server.Port(), "/single", iSingle));
        curlNull.append(CurlNs({QStringLiteral("-s"), QStringLiteral("--http1.0"),
                                QStringLiteral("-o"), QStringLiteral("/dev/null"), strSingleURL}));
        curlFile.append(CurlNs({QStringLiteral("-s"), QStringLiteral("--http1.0"),
                                QStringLiteral("-o"), strSingleFile, strSingleURL}));
        QFile::remove(strSingleFile);
        // Growth is the new peak minus the RSS before: 40000 KiB before and a 70000 KiB peak give
        // 30000 KiB, about 29.3 MiB. The largest growth over all rounds is kept.
        const qint64 iRssBefore = StatusKiB("VmRSS:");
        ResetPeakRss();
        KeepBest(halvexFile, HalvexRun({strSingleURL}, {strSingleFile}, 1));
        iPeakGrowthKiB = std::max(iPeakGrowthKiB, StatusKiB("VmHWM:") - iRssBefore);
        QFile::remove(strSingleFile);
        KeepBest(halvexNull, HalvexRun({strSingleURL}, {QStringLiteral("/dev/null")}, 1));
    }
    Report(QStringLiteral("server alone (bare socket reader)"), iSingle, Best(raw));
    Report(QStringLiteral("curl -o /dev/null"), iSingle, Best(curlNull));
    Report(QStringLiteral("curl -o file"), iSingle, Best(curlFile));
    Report(QStringLiteral("Halvex task -> file"), iSingle, halvexFile.WallNs);
    Report(QStringLiteral("Halvex task -> /dev/null"), iSingle, halvexNull.WallNs);
    qint64 iDelivered = 0;
    // Measured once, after the rounds, not per round.
    const double reportNs = ReportNanoseconds(iDelivered);
    Out() << QStringLiteral(
                 "  progress report alone: %1 ns per chunk (%2 of %3 reached the main "
                 "thread)\n")
                 .arg(reportNs, 0, 'f', 1)
                 .arg(iDelivered)
                 .arg(TReportOnly::KCount);
    Out() << QStringLiteral(
                 "  progress events per transfer: %1; peak RSS growth: %2 MiB (goal < 64)\n")
                 .arg(halvexFile.ProgressEvents)
                 .arg(double(iPeakGrowthKiB) / 1024, 0, 'f', 1);
    Out() << QStringLiteral(
                 "  main thread processor time: %1 % of the wall time to file, %2 % to "
                 "/dev/null (goal < 5)\n")
                 .arg(MainCpuPercent(halvexFile), 0, 'f', 2)
                 .arg(MainCpuPercent(halvexNull), 0, 'f', 2);
    // Curl's time divided by the task's, so 1 means equal and more means the task was faster: curl
    // 2.0 s against the task's 2.2 s gives 0.91.
    Out() << QStringLiteral(
                 "  ratio Halvex/curl (goal >= 0.9): file/file %1, /dev/null//dev/null %2, "
                 "file//dev/null %3\n")
                 .arg(double(Best(curlFile)) / double(halvexFile.WallNs), 0, 'f', 2)
                 .arg(double(Best(curlNull)) / double(halvexNull.WallNs), 0, 'f', 2)
                 .arg(double(Best(curlNull)) / double(halvexFile.WallNs), 0, 'f', 2);

    Out() << QStringLiteral("Ten tasks of %1 MiB, MaxTasks 10, best of %2 rounds:\n")
                 .arg(iParallelMiB)
                 .arg(iRounds);
    QList<qint64> curlPar, curlParFiles;
    THalvexRun halvexPar;
    THalvexRun halvexParNull;
    // Deletes the part files between runs, so each run starts without them.
    const auto removeParts = [&] {
        for (const QString& strFile : std::as_const(parallelFiles)) {
            QFile::remove(strFile);
        }
    };
    for (int r = 0; r < iRounds; ++r) {
        curlPar.append(CurlNs(curlParallel));
        curlParFiles.append(CurlNs(curlParallelFiles));
        removeParts();
        KeepBest(halvexPar, HalvexRun(parallelUrls, parallelFiles, 10));
        removeParts();
        KeepBest(halvexParNull, HalvexRun(parallelUrls, parallelNull, 10));
    }
    // The total over all parts, e.g. 10 × 100 MiB = 1000 MiB.
    const qint64 iAll = 10 * iParallel;
    Report(QStringLiteral("curl --parallel -o /dev/null"), iAll, Best(curlPar));
    Report(QStringLiteral("curl --parallel -o files"), iAll, Best(curlParFiles));
    Report(QStringLiteral("Halvex 10 tasks -> files"), iAll, halvexPar.WallNs);
    Report(QStringLiteral("Halvex 10 tasks -> /dev/null"), iAll, halvexParNull.WallNs);
    Out() << QStringLiteral("  main thread processor time: %1 % to files, %2 % to /dev/null\n")
                 .arg(MainCpuPercent(halvexPar), 0, 'f', 2)
                 .arg(MainCpuPercent(halvexParNull), 0, 'f', 2);
    Out() << QStringLiteral(
                 "  ratio Halvex/curl (goal >= 0.8): files/files %1, /dev/null//dev/null "
                 "%2\n")
                 .arg(double(Best(curlParFiles)) / double(halvexPar.WallNs), 0, 'f', 2)
                 .arg(double(Best(curlPar)) / double(halvexParNull.WallNs), 0, 'f', 2);
    return 0;
}
