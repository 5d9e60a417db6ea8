/*
 * Runs the sample service as a child process on a system-chosen port and learns its address from
 * what it prints. Start launches it with "--port 0", reads output lines until one holds a loopback
 * address, and stores that for BaseURL and ConstDat. The destructor asks a running child to end
 * and waits up to 30 seconds.
 */
#include "SampleServiceRunner.h"

#include <QRegularExpression>

#include "TestSupport.h"

namespace {

const int kWaitMs = 30000;

}  // namespace

TSampleServiceRunner::~TSampleServiceRunner() {
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        FProcess.waitForFinished(kWaitMs);
    }
}

bool TSampleServiceRunner::Start(const QStringList& extraArguments) {
    // Error output goes straight to the test's own, so only standard output is searched for the
    // address.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
    if (!FProcess.waitForStarted(kWaitMs)) {
        FError = FProcess.errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
    QRegularExpressionMatch match;
    while (!match.hasMatch()) {
        // A line may already be buffered, so the program waits only when none is complete. Each
        // wait lasts up to 30 seconds, and lines without an address keep the loop going.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(kWaitMs)) {
            FError = QStringLiteral("the service printed no address");
            return false;
        }
        match = listening.match(QString::fromUtf8(FProcess.readLine()));
    }
    FBase = match.captured(1);
    return true;
}

QString TSampleServiceRunner::ConstDat() const {
    return QString::fromUtf8(ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat")))
        .replace(QStringLiteral("http://127.0.0.1:47815"), FBase);
}
