// Start-up and idle memory of the desktop program beside a bare web view window, in one run.
//   bench_gui [rounds]                 (default 5; the median of the rounds is shown)
// Each round starts the program as a user would (against a fresh data folder) and times it from
// the start to its first painted main window; then, once it is idle, it sums the proportional
// set size (PSS) of the program and every process it started (the web engine's helpers). The
// reference is this same program in its "--bare" role: an application with one QWebEngineView
// window showing an empty page. Both run on the platform QT_QPA_PLATFORM names, else on the
// display when there is one (run it under Xvfb), else offscreen.
// Then, in a process of its own, the time from Enter in the search box to the painted result
// page beside the fetch of the answer alone:
//   bench_gui search [rounds]          (that figure only)

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QWebEngineView>
#include <algorithm>

#include "SearchToPaint.h"

namespace {

constexpr char kFirstPaint[] = "First paint";
constexpr int kIdleMs = 5000;

// The bare reference window tells its first paint on standard error, as the program's debug
// log does. The view paints through a child widget, so the whole application is watched.
class TFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FPainted) {
            FPainted = true;
            QTextStream(stderr) << kFirstPaint << Qt::endl;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FPainted = false;
};

int RunBare(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TFirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QWebEngineView view;
    view.resize(600, 500);
    view.setHtml(QStringLiteral("<html><body></body></html>"));
    view.show();
    return QApplication::exec();
}

QList<qint64> Descendants(qint64 pid) {
    QList<qint64> all{pid};
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QDir task(QStringLiteral("/proc/%1/task").arg(all[i]));
        for (const QString& strThread : task.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(task.filePath(strThread) + QStringLiteral("/children"));
            if (children.open(QIODevice::ReadOnly)) {
                for (const QByteArray& child : children.readAll().split(' ')) {
                    if (!child.trimmed().isEmpty()) {
                        all.append(child.trimmed().toLongLong());
                    }
                }
            }
        }
    }
    return all;
}

// kB
qint64 PssOfTree(qint64 pid) {
    qint64 total = 0;
    for (qint64 member : Descendants(pid)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(member));
        if (!rollup.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    return total;
}

struct TSample {
    double StartMs = 0;
    qint64 PssKb = 0;
};

bool Measure(const QString& strProgram, const QStringList& arguments, TSample& sample) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVEX_USER_DATA_HOME"), home.path());
    env.insert(QStringLiteral("HALVEX_COMMON_DATA_HOME"), home.path() + QStringLiteral("/c"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !env.contains(QStringLiteral("DISPLAY"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(strProgram, arguments);
    QByteArray log;
    const QDeadlineTimer deadline(60000);
    while (!log.contains(kFirstPaint)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            QTextStream(stderr) << strProgram << " did not paint:\n" << log << Qt::endl;
            process.kill();
            process.waitForFinished();
            return false;
        }
        process.waitForReadyRead(5);
        log += process.readAllStandardError();
    }
    sample.StartMs = double(clock.nsecsElapsed()) / 1e6;
    QThread::msleep(kIdleMs);
    sample.PssKb = PssOfTree(process.processId());
    process.kill();
    process.waitForFinished();
    return true;
}

template <class T>
T Median(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) {
        return RunBare(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "search") == 0) {
        return RunSearchToPaint(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const int iRounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    const QString strFolder = QCoreApplication::applicationDirPath();
    const QString strProgram = strFolder + QStringLiteral("/halvex");
    if (!QFile::exists(strProgram)) {
        QTextStream(stderr) << "Build the halvex target first: " << strProgram << Qt::endl;
        return 1;
    }

    QList<double> programStart, bareStart;
    QList<qint64> programPss, barePss;
    for (int i = 0; i < iRounds; ++i) {
        TSample sample;
        if (!Measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}, sample)) {
            return 1;
        }
        bareStart.append(sample.StartMs);
        barePss.append(sample.PssKb);
        if (!Measure(strProgram, {QStringLiteral("-d")}, sample)) {
            return 1;
        }
        programStart.append(sample.StartMs);
        programPss.append(sample.PssKb);
    }

    QTextStream out(stdout);
    const double fProgramStart = Median(programStart), fBareStart = Median(bareStart);
    const double fProgramPss = Median(programPss) / 1024.0, fBarePss = Median(barePss) / 1024.0;
    out << "Platform: "
        << qEnvironmentVariable("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY")
                                                       ? QStringLiteral("xcb")
                                                       : QStringLiteral("offscreen"))
        << ", " << iRounds << " rounds, medians\n";
    out << QStringLiteral(
               "Start to first paint: halvex %1 ms, bare web view %2 ms, ratio %3 "
               "(goal <= 1.5)\n")
               .arg(fProgramStart, 0, 'f', 0)
               .arg(fBareStart, 0, 'f', 0)
               .arg(fProgramStart / fBareStart, 0, 'f', 2);
    out << QStringLiteral(
               "Idle PSS after %1 s: halvex %2 MiB, bare web view %3 MiB, ratio %4 "
               "(goal <= 2)\n")
               .arg(kIdleMs / 1000)
               .arg(fProgramPss, 0, 'f', 1)
               .arg(fBarePss, 0, 'f', 1)
               .arg(fProgramPss / fBarePss, 0, 'f', 2);
    out.flush();

    QProcess search;
    search.setProcessChannelMode(QProcess::ForwardedChannels);
    search.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("search"), QString::number(iRounds)});
    search.waitForFinished(-1);
    return search.exitStatus() == QProcess::NormalExit ? search.exitCode() : 1;
}
