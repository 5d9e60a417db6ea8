// Command-line search at scale: "halvex-cli search" against a loopback server that answers with a
// generated page of 20 ... 10,000 songs in the sample service's markup, and curl fetching the same
// page as the reference in the same run. Prints the median wall time of each; exits non-zero when
// a run fails or the 5,000-song page takes longer than 0.3 s.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int KRuns = 7;
constexpr double KGoalSeconds = 0.3;
constexpr int KGoalSongs = 5000;

// A search answer in the sample service's markup with n songs, each with an artist and a picture.
QByteArray Answer(int n) {
    QString answer = QStringLiteral("<html><body><ol class=\"results\">\n");
    for (int i = 0; i < n; ++i) {
        answer += QStringLiteral(
                      "<li class=\"song\">\n<img class=\"song-picture\" src=\"/pic/%1.jpg\">\n"
                      "<a class=\"song-title\" href=\"/watch?v=vid%1\">Song <b>number</b> %1 "
                      "&amp; friends</a>\n<span class=\"song-artist\">Artist %2</span>\n"
                      "<div class=\"song-stats\"><span class=\"song-length\">3:%3</span> "
                      "<span class=\"song-views\">1,234,%4 views</span></div>\n</li>\n")
                      .arg(i)
                      .arg(i % 97)
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 1000, 3, 10, QLatin1Char('0'));
    }
    answer += QStringLiteral(
        "</ol><nav><a class=\"page current\" href=\"#\">1</a>"
        "<a class=\"page\" href=\"#\">2</a></nav></body></html>\n");
    return answer.toUtf8();
}

// Answers every request with the current page, then closes the connection.
class TPageServer : public QTcpServer {
public:
    QByteArray Page;

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n")) {
                return;
            }
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                "Connection: close\r\nContent-Length: " +
                QByteArray::number(Page.size()) + "\r\n\r\n" + Page);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// Runs a program to its end while the server keeps answering; false when it failed.
bool Run(const QString& strProgram, const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(strProgram, args);
    loop.exec();
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double MedianSeconds(const std::function<bool()>& run) {
    std::vector<double> times;
    for (int i = 0; i < KRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            return -1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TPageServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        out << "cannot listen on the loopback address\n";
        return 1;
    }
    // The program reads const.dat from its own folder: a copy of it, aimed at this server.
    QTemporaryDir temp;
    qputenv("HALVEX_USER_DATA_HOME", (temp.path() + QStringLiteral("/user")).toUtf8());
    qputenv("HALVEX_COMMON_DATA_HOME", (temp.path() + QStringLiteral("/common")).toUtf8());
    const QString strProgram = temp.path() + QStringLiteral("/program/");
    const QString strCli = strProgram + QStringLiteral("halvex-cli");
    QFile constDat(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat"));
    QFile target(strProgram + QStringLiteral("const.dat"));
    if (!QDir().mkpath(strProgram) ||
        !QFile::copy(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-cli"), strCli) ||
        !constDat.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly)) {
        out << "cannot prepare the program folder\n";
        return 1;
    }
    target.write(constDat.readAll().replace(
        "127.0.0.1:47815", "127.0.0.1:" + QByteArray::number(server.serverPort())));
    target.close();
    const QString strPage =
        QStringLiteral("http://127.0.0.1:%1/results?search_query=bench").arg(server.serverPort());

    out << QStringLiteral("wall time, median of %1 runs\n").arg(KRuns);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("songs"), 6)
               .arg(QStringLiteral("bytes"), 10)
               .arg(QStringLiteral("halvex-cli search"), 18)
               .arg(QStringLiteral("curl (same page)"), 17);
    bool bOk = true;
    for (const int n : {20, 2000, KGoalSongs, 10000}) {
        server.Page = Answer(n);
        const QString strLast = QStringLiteral("\n%1 ").arg(n);
        const double cli = MedianSeconds([&] {
            QByteArray output;
            // Every song listed, the last one too.
            return Run(strCli, {QStringLiteral("search"), QStringLiteral("bench")}, &output) &&
                   output.contains(strLast.toUtf8());
        });
        const double curl = MedianSeconds([&] {
            return Run(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"),
                                                QStringLiteral("/dev/null"), strPage});
        });
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(n, 6)
                   .arg(server.Page.size(), 10)
                   .arg(QStringLiteral("%1 s").arg(cli, 0, 'f', 3), 18)
                   .arg(QStringLiteral("%1 s").arg(curl, 0, 'f', 3), 17);
        out.flush();
        bOk = bOk && cli > 0 && curl > 0 && (n != KGoalSongs || cli <= KGoalSeconds);
    }
    out << QStringLiteral("goal: %1 songs in at most %2 s: %3\n")
               .arg(KGoalSongs)
               .arg(KGoalSeconds)
               .arg(bOk ? QStringLiteral("met") : QStringLiteral("MISSED"));
    return bOk ? 0 : 1;
}
