#include "framework/SampleService.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "framework/KrFileLock.h"
#include "framework/KrLog.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceProfile.h"

namespace {

const QString kLogTag = QStringLiteral("SampleService");
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
// A service started under a sanitizer or on a busy machine takes a while to listen.
constexpr int kStartMs = 20000;
constexpr int kPollMs = 50;

QString LockFile(int iPort, const char* suffix) {
    return KrUtils::RuntimeFolder() +
           QStringLiteral("halvex-sample-%1.%2.lock").arg(iPort).arg(QLatin1String(suffix));
}

}  // namespace

const QString TSampleService::KProgram = QStringLiteral("halvex-sample-service");

int TSampleService::PortToStart(const QString& strSearchURL) {
    if (qEnvironmentVariableIntValue(KNoStartVariable) == 1 ||
        TServiceProfile::InUse() != TServiceProfile::KSample) {
        return 0;
    }
    const QUrl url(strSearchURL, QUrl::StrictMode);
    if (url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1")) {
        return 0;
    }
    return qMax(url.port(), 0);
}

TSampleService::EState TSampleService::Ensure(const QString& strSearchURL) {
    const int iPort = PortToStart(strSearchURL);
    return iPort > 0 ? Ensure(iPort, KrUtils::ProgramFolder()) : EState::KNotNeeded;
}

TSampleService::EState TSampleService::Ensure(int iPort, const QString& strProgramFolder) {
    // Held first: a service that finds no user from here on ends, one that is ending has
    // taken the lock and lets go of it only as it exits.
    HoldUsersLock(LockFile(iPort, "users"));
    // One program at a time looks and starts, so the desktop and the command-line program
    // never start two.
    const TKrFileLock starting(LockFile(iPort, "start"), kStartMs);
    switch (Probe(iPort)) {
        case EAnswer::KOurs:
            return EState::KRunning;
        case EAnswer::KForeign:
            TKrLog::Write(
                QStringLiteral("Another program listens on port ") + QString::number(iPort),
                kLogTag);
            return EState::KForeign;
        case EAnswer::KNothing:
            break;
    }
    const QString strProgram = strProgramFolder + KProgram;
    if (!QFileInfo(strProgram).isExecutable()) {
        return EState::KMissing;
    }
    QProcess process;
    process.setProgram(strProgram);
    process.setArguments({QStringLiteral("--port"), QString::number(iPort),
                          QLatin1String("--") + KUsersOption, LockFile(iPort, "users")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        return EState::KMissing;
    }
    TKrLog::Write(QStringLiteral("Started on port ") + QString::number(iPort), kLogTag);
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        switch (Probe(iPort)) {
            case EAnswer::KOurs:
                return EState::KRunning;
            case EAnswer::KForeign:
                // Someone took the port first; ours ends by itself when it cannot listen.
                return EState::KForeign;
            case EAnswer::KNothing:
                break;
        }
        // A service that could not listen has ended.
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            return EState::KFailed;
        }
        QThread::msleep(kPollMs);
    }
    return EState::KFailed;
}

QLatin1String TSampleService::ProblemText(EState state) {
    switch (state) {
        case EState::KMissing:
            return LangKeys::SampleMissing;
        case EState::KForeign:
            return LangKeys::SampleForeign;
        case EState::KFailed:
            return LangKeys::SampleFailed;
        case EState::KNotNeeded:
        case EState::KRunning:
            break;
    }
    return QLatin1String();
}

TSampleService::EAnswer TSampleService::Probe(int iPort) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(iPort));
    if (!socket.waitForConnected(kConnectMs)) {
        return socket.error() == QAbstractSocket::SocketTimeoutError ? EAnswer::KForeign
                                                                     : EAnswer::KNothing;
    }
    socket.write(QByteArrayLiteral("GET ") +
                 QByteArray(KIdentityPath.data(), KIdentityPath.size()) +
                 QByteArrayLiteral(" HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
    // Only the first few hundred bytes matter; a foreign server may send anything.
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerMs);
    while (answer.size() < 4096 && !deadline.hasExpired() &&
           socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            break;
        }
        answer += socket.read(4096 - answer.size());
    }
    answer += socket.read(qMax<qint64>(0, 4096 - answer.size()));
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
    const bool bIdentified =
        answer.startsWith("HTTP/1.") && answer.indexOf(" 200 ") == 8 && bodyAt > 0 &&
        answer.mid(bodyAt + 4).trimmed() == QByteArray(KIdentity.data(), KIdentity.size());
    return bIdentified && ListenerIsOurs(iPort) ? EAnswer::KOurs : EAnswer::KForeign;
}

bool TSampleService::ListenerIsOurs(int iPort) {
    // Columns: number, local address (hex address:hex port), remote address, state (0A is
    // listening), queues, timer, retransmits, owner uid, ...
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray port = QByteArray::number(iPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray uid = QByteArray::number(getuid());
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 8 || fields[3] != "0A") {
            continue;
        }
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() == 2 && local[1] == port &&
            (local[0] == "0100007F" || local[0] == "00000000") && fields[7] != uid) {
            return false;
        }
    }
    return true;
}

bool TSampleService::HoldUsersLock(const QString& strPath) {
    // Kept open to the end of the process: the kernel lets go of the lock however it ends.
    static QStringList held;
    if (held.contains(strPath)) {
        return true;
    }
    const int fd =
        open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const QDeadlineTimer deadline(kStartMs);
    while (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            close(fd);
            return false;
        }
        QThread::msleep(kPollMs);
    }
    held.append(strPath);
    return true;
}
