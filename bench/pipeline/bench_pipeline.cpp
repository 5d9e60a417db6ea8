// Conversion and tag-rewrite speed against the command-line tools doing the same work, on the
// same input in one run, and one song fetched by id and made a tagged MP3 by halvex-cli against
// curl and the ffmpeg program. Prints each figure with its target; exits non-zero if a run failed.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "framework/KrUtils.h"
#include "framework/NameValueList.h"
#include "pipeline/AudioConvert.h"
#include "pipeline/ID3v1.h"
#include "pipeline/ID3v2.h"

namespace {

constexpr int KRuns = 5;

QStringList Args(const char* text) {
    return QString::fromLatin1(text).split(u' ');
}

bool Run(const QString& strProgram, const QStringList& args) {
    QProcess process;
    process.start(strProgram, args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The wall time of one run in milliseconds; -1 when it fails.
double TimedMs(const std::function<bool()>& run) {
    QElapsedTimer timer;
    timer.start();
    return run() ? timer.nsecsElapsed() / 1e6 : -1;
}

// The median wall time of a few runs, in milliseconds; -1 when a run fails.
double MedianMs(const std::function<bool()>& run) {
    std::vector<double> times;
    for (int i = 0; i < KRuns; ++i) {
        times.push_back(TimedMs(run));
        if (times.back() < 0) {
            return -1;
        }
    }
    return Median(times);
}

// The ffmpeg program converting each input, all at once, with the settings the pipeline uses.
bool RunFFmpegAll(const QStringList& inputs, const QString& strOutputFolder) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < inputs.size(); ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(
            QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                        QStringLiteral("-i"), inputs[i]} +
                Args("-vn -ac 2 -ar 44100 -b:a 192k -c:a libmp3lame") +
                QStringList{strOutputFolder + QStringLiteral("/cli%1.mp3").arg(i)});
    }
    bool bOk = true;
    for (const auto& process : processes) {
        bOk = process->waitForFinished(-1) && process->exitStatus() == QProcess::NormalExit &&
              process->exitCode() == 0 && bOk;
    }
    return bOk;
}

// CPU time this process has used, in milliseconds.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs the conversions at once and waits until every one has released its encoder.
bool ConvertAll(const QStringList& inputs, const QString& strOutputFolder) {
    QObject receiver;
    QEventLoop loop;
    int iPending = static_cast<int>(inputs.size());
    bool bOk = true;
    for (int i = 0; i < inputs.size(); ++i) {
        const bool bStarted = ConvertToAudio(
            inputs[i], strOutputFolder + QStringLiteral("/out%1.mp3").arg(i), QStringLiteral("mp3"),
            &receiver,
            [&](QObject* sender, const TTerminateInfo& info) {
                bOk = bOk && info.Finished;
                if (info.Finished) {
                    // Released at once: the release thread's wait is not conversion time.
                    sender->deleteLater();
                }
                if (--iPending == 0) {
                    loop.quit();
                }
            },
            0, 192);
        if (!bStarted) {
            return false;
        }
    }
    loop.exec();
    return bOk;
}

QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

void Report(QTextStream& out, const char* name, double dOurs, double dTheirs, double dLimit) {
    const double dRatio = dOurs / dTheirs;
    out << QString::asprintf("%-44s %9.1f ms vs %9.1f ms  ratio %.2f (target <= %.2f) %s\n", name,
                             dOurs, dTheirs, dRatio, dLimit, dRatio <= dLimit ? "met" : "NOT MET");
}

// ---- one song by id, from start to the tagged file -----------------------------------------

constexpr int KGetBitrate = 128;
// Near the longest song of the sample catalogue, so that transfer and conversion show.
const QString KGetKeyword = QStringLiteral("blue velvet morning");
const QString KShippedService = QStringLiteral("http://127.0.0.1:47815/");

QString ProgramPath(const QString& strName) {
    return QCoreApplication::applicationDirPath() + u'/' + strName;
}

// The sample catalogue service as a child process on a free loopback port.
class TSampleService {
public:
    TSampleService() = default;
    TSampleService(const TSampleService&) = delete;
    TSampleService& operator=(const TSampleService&) = delete;
    ~TSampleService() {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }

    // False when it did not come up within a few seconds.
    bool Start() {
        FProcess.setStandardErrorFile(QProcess::nullDevice());  // one log line per request
        FProcess.start(ProgramPath(QStringLiteral("halvex-sample-service")),
                       {QStringLiteral("--port"), QStringLiteral("0")});
        static const QRegularExpression listening(
            QStringLiteral(R"(listening on (http://127\.0\.0\.1:\d+/))"));
        QByteArray output;
        while (FProcess.waitForReadyRead(20000)) {
            output += FProcess.readAllStandardOutput();
            const QRegularExpressionMatch match = listening.match(QString::fromLatin1(output));
            if (match.hasMatch()) {
                FBase = match.captured(1);
                return true;
            }
        }
        return false;
    }
    QString Base() const { return FBase; }
    QString URL(const QString& strPath) const { return FBase + strPath; }

private:
    QProcess FProcess;
    QString FBase;
};

// What curl fetches from the address; empty when it fails.
QByteArray CurlBody(const QString& strURL) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("--fail"), strURL});
    const bool bOk = curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit &&
                     curl.exitCode() == 0;
    return bOk ? curl.readAllStandardOutput() : QByteArray();
}

// The service's video information, read as the stream resolver reads it.
TNameValueList VideoInfo(const TSampleService& service, const QString& strId) {
    TNameValueList params;
    KrUtils::ParseLinkParams(QString::fromUtf8(CurlBody(
                                 service.URL(QStringLiteral("get_video_info?&video_id=") + strId))),
                             params, true);
    return params;
}

struct TSong {
    QString Id;
    QString Title;
    QString Artist;
    QString Seconds;
};

// The first song the service finds for the keyword; an empty Id when there is none.
TSong FindSong(const TSampleService& service, const QString& strKeyword) {
    static const QRegularExpression watchLink(
        QStringLiteral(R"re(href="/watch\?v=([A-Za-z0-9_-]+)")re"));
    const QString strPage = QString::fromUtf8(CurlBody(service.URL(
        QStringLiteral("results?search_query=") + QString(strKeyword).replace(u' ', u'+'))));
    const QString strId = watchLink.match(strPage).captured(1);
    const TNameValueList info = VideoInfo(service, strId);
    if (strId.isEmpty() || info.Value(QStringLiteral("status")) != u"ok") {
        return {};
    }
    return {strId, info.Value(QStringLiteral("title")), info.Value(QStringLiteral("author")),
            info.Value(QStringLiteral("length_seconds"))};
}

// The wall time of each step of the reference, in milliseconds.
struct TReferenceTimes {
    double Fetch = -1;  // the stream address and the stream, by curl
    double Convert = -1;
    double Total() const { return Fetch < 0 || Convert < 0 ? -1 : Fetch + Convert; }
};

// By hand: curl asks the service for the stream address as the resolver does and fetches the
// stream; the ffmpeg program converts it at the same bit rate and writes the same tags.
TReferenceTimes ReferenceGet(const TSampleService& service, const TSong& song,
                             const QString& strFolder) {
    const QString strStream = strFolder + QStringLiteral("/stream.m4a");
    TReferenceTimes times;
    times.Fetch = TimedMs([&] {
        const QString strToken = VideoInfo(service, song.Id).Value(QStringLiteral("token"));
        return !strToken.isEmpty() &&
               Run(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("-o"), strStream,
                    service.URL(QStringLiteral("get_video?asv=3&video_id=") + song.Id +
                                QStringLiteral("&t=") + strToken)});
    });
    if (times.Fetch < 0) {
        return times;
    }
    times.Convert = TimedMs([&] {
        return Run(
            QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                        QStringLiteral("-i"), strStream} +
                Args("-vn -ac 2 -ar 44100 -c:a libmp3lame -id3v2_version 3 -write_id3v1 1") +
                QStringList{QStringLiteral("-b:a"), QStringLiteral("%1k").arg(KGetBitrate),
                            QStringLiteral("-metadata"), QStringLiteral("title=") + song.Title,
                            QStringLiteral("-metadata"), QStringLiteral("artist=") + song.Artist,
                            strFolder + QStringLiteral("/song.mp3")});
    });
    return times;
}

// A program folder of halvex-cli's own, whose const.dat points at the service; empty on failure.
QString PrepareCli(const QString& strFolder, const TSampleService& service) {
    const QString strCli = strFolder + QStringLiteral("/halvex-cli");
    QFile shipped(ProgramPath(QStringLiteral("const.dat")));
    if (!QDir().mkpath(strFolder) ||
        !QFile::copy(ProgramPath(QStringLiteral("halvex-cli")), strCli) ||
        !shipped.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString strConstDat = QString::fromUtf8(shipped.readAll());
    if (!strConstDat.contains(KShippedService)) {
        return {};
    }
    strConstDat.replace(KShippedService, service.Base());
    QFile constDat(strFolder + QStringLiteral("/const.dat"));
    return constDat.open(QIODevice::WriteOnly) && constDat.write(strConstDat.toUtf8()) > 0
               ? strCli
               : QString();
}

// halvex-cli fetching the song by id into a music folder, with data folders of its own below
// strFolder, as on a first start.
bool HalvexGet(const QString& strCli, const TSong& song, const QString& strFolder) {
    const QString strMusic = strFolder + QStringLiteral("/music");
    const QString strUser = strFolder + QStringLiteral("/user");
    const QString strRuntime = strFolder + QStringLiteral("/runtime");
    if (!QDir().mkpath(strUser) || !QDir().mkpath(strRuntime)) {
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVEX_USER_DATA_HOME"), strUser);
    environment.insert(QStringLiteral("HALVEX_COMMON_DATA_HOME"),
                       strFolder + QStringLiteral("/common"));
    environment.insert(QStringLiteral("HALVEX_REGISTRY_FILE"),
                       strFolder + QStringLiteral("/registry.ini"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRuntime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), strUser);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), strFolder + QStringLiteral("/config"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its reason, should it fail
    cli.start(strCli,
              {QStringLiteral("get"), QStringLiteral("--id"), song.Id, QStringLiteral("--bitrate"),
               QString::number(KGetBitrate), QStringLiteral("--to"), strMusic});
    return cli.waitForFinished(-1) && cli.exitStatus() == QProcess::NormalExit &&
           cli.exitCode() == 0 &&
           !QDir(strMusic).entryList({QStringLiteral("*.mp3")}, QDir::Files).isEmpty();
}

// halvex-cli get --id against curl and the ffmpeg program, one round of each in turn, so that
// the machine's load falls on both alike. False when a run failed.
bool MeasureGet(QTextStream& out) {
    TSampleService service;
    QTemporaryDir dir;
    if (!dir.isValid() || !service.Start()) {
        out << "could not start the sample service\n";
        return false;
    }
    const TSong song = FindSong(service, KGetKeyword);
    const QString strCli = PrepareCli(dir.filePath(QStringLiteral("program")), service);
    if (song.Id.isEmpty() || strCli.isEmpty()) {
        out << "could not find the sample song or prepare halvex-cli\n";
        return false;
    }
    out << "get --id of \"" << song.Title << "\" (" << song.Seconds
        << " s) from the sample service, MP3 " << KGetBitrate << " kbit/s; median of " << KRuns
        << " rounds after an untimed one\n";
    const QString strLoad = LoadAverage();
    std::vector<double> ours, theirs, fetches, conversions;
    // The first round is not timed: the service makes a song's audio on its first request.
    for (int i = 0; i <= KRuns; ++i) {
        QTemporaryDir reference;
        QTemporaryDir halvex;
        const TReferenceTimes times = ReferenceGet(service, song, reference.path());
        const double dOurs = TimedMs([&] { return HalvexGet(strCli, song, halvex.path()); });
        if (times.Total() < 0 || dOurs < 0) {
            out << "a round failed: " << (dOurs < 0 ? "halvex-cli" : "curl or ffmpeg") << "\n";
            return false;
        }
        if (i > 0) {
            ours.push_back(dOurs);
            theirs.push_back(times.Total());
            fetches.push_back(times.Fetch);
            conversions.push_back(times.Convert);
        }
    }
    Report(out, "halvex-cli get --id vs curl + ffmpeg", Median(ours), Median(theirs), 1.2);
    out << QString::asprintf(
        "  reference steps: curl %.1f ms, the ffmpeg program %.1f ms; load average at start: %s\n",
        Median(fetches), Median(conversions), qPrintable(strLoad));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString strInput = dir.filePath(QStringLiteral("song.m4a"));
    const QString strSecond = dir.filePath(QStringLiteral("song2.m4a"));
    const QString strBig = dir.filePath(QStringLiteral("big.mp3"));
    const QString strOut = dir.filePath(QStringLiteral("out"));
    QFile::remove(strOut);
    if (!dir.isValid() || !QDir().mkpath(strOut) ||
        !Run(QStringLiteral("ffmpeg"),
             Args("-y -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=240 "
                  "-ac 2 -c:a aac -b:a 128k") +
                 QStringList{strInput}) ||
        !QFile::copy(strInput, strSecond) ||
        !Run(QStringLiteral("ffmpeg"),
             Args("-y -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=262 "
                  "-ac 2 -c:a libmp3lame -b:a 320k -id3v2_version 0") +
                 QStringList{strBig})) {
        out << "could not prepare the inputs\n";
        return 1;
    }
    out << "input: 240 s AAC stereo; output MP3 192 kbit/s 44100 Hz; median of " << KRuns
        << " runs\n";

    const double dCli = MedianMs([&] { return RunFFmpegAll({strInput}, strOut); });
    const double dOne = MedianMs([&] { return ConvertAll({strInput}, strOut); });
    Report(out, "conversion vs the ffmpeg program", dOne, dCli, 1.0);

    const double dSequential =
        MedianMs([&] { return ConvertAll({strInput}, strOut) && ConvertAll({strSecond}, strOut); });
    // Cores busy while both run: near 2 when the machine has them free, near 1 when other
    // work holds one, which no parallel code can beat.
    double dCpu = 0;
    double dWall = 0;
    const double dTogether = MedianMs([&] {
        const double dCpuBefore = CpuMs();
        QElapsedTimer timer;
        timer.start();
        const bool bOk = ConvertAll({strInput, strSecond}, strOut);
        dWall += timer.nsecsElapsed() / 1e6;
        dCpu += CpuMs() - dCpuBefore;
        return bOk;
    });
    Report(out, "two conversions at once vs one after another", dTogether, dSequential, 0.6);
    // The same for the ffmpeg program: how much the machine lets two conversions overlap.
    const double dCliTogether = MedianMs([&] {
        return RunFFmpegAll({strInput, strSecond}, strOut);
    });
    const double dCliSequential = MedianMs(
        [&] { return RunFFmpegAll({strInput}, strOut) && RunFFmpegAll({strSecond}, strOut); });
    Report(out, "  reference: the ffmpeg program likewise", dCliTogether, dCliSequential, 0.6);
    out << QString::asprintf("  cores busy while both ran: %.2f; load average at start: %s\n",
                             dCpu / dWall, qPrintable(LoadAverage()));

    const QString strCopy = dir.filePath(QStringLiteral("copy.mp3"));
    const QString strTagged = dir.filePath(QStringLiteral("tagged.mp3"));
    QFile::copy(strBig, strTagged);
    const double dCp = MedianMs([&] {
        QFile::remove(strCopy);
        return Run(QStringLiteral("cp"), {strBig, strCopy});
    });
    int iRound = 0;
    const double dTags = MedianMs([&] {
        const QString strTitle = QStringLiteral("Title %1").arg(++iRound);
        TID3v1 v1;
        v1.ReadFromFile(strTagged);
        v1.SetTitle(strTitle);
        TID3v2 v2;
        v2.ReadFromFile(strTagged);
        v2.SetTitle(strTitle);
        v2.SetArtist(QStringLiteral("Artist"));
        return v1.SaveToFile(strTagged) && v2.SaveToFile(strTagged);
    });
    out << "tag file: " << QFileInfo(strBig).size() / 1e6 << " MB\n";
    Report(out, "tag rewrite vs cp", dTags, dCp, 1.5);
    const bool bGetMeasured = MeasureGet(out);
    out.flush();
    return dCli < 0 || dCliTogether < 0 || dCliSequential < 0 || dOne < 0 || dSequential < 0 ||
           dTogether < 0 || dCp < 0 || dTags < 0 || !bGetMeasured;
}
