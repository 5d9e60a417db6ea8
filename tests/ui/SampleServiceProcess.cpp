/*
 * Runs the sample service on port 0 so the system picks a free port, then reads the process's
 * output line by line until one names a loopback address, and keeps that address as the base URL.
 * ConstDat swaps the address built into the shipped constants for this one. The destructor asks
 * the process to end and kills it only if it has not ended in time.
 */
#include "SampleServiceProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include "TestSupport.h"

namespace {

const int kStartMs = 30000;
const QString kShippedBase = QStringLiteral("http://127.0.0.1:47815");

}  // namespace

TSampleServiceProcess::TSampleServiceProcess() {
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                   {QStringLiteral("--port"), QStringLiteral("0")});
    if (!FProcess.waitForStarted()) {
        return;
    }
    static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
    QElapsedTimer timer;
    timer.start();
    // Ends at the first match or after kStartMs in all; a failed wait for output leaves FBase
    // empty.
    while (FBase.isEmpty() && timer.elapsed() < kStartMs) {
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(kStartMs)) {
            return;
        }
        const QRegularExpressionMatch match =
            listening.match(QString::fromUtf8(FProcess.readLine()));
        if (match.hasMatch()) {
            FBase = match.captured(1);
        }
    }
}

TSampleServiceProcess::~TSampleServiceProcess() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(kStartMs)) {
        FProcess.kill();
        FProcess.waitForFinished();
    }
}

QString TSampleServiceProcess::ConstDat() const {
    return QString::fromUtf8(ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat")))
        .replace(kShippedBase, FBase);
}
