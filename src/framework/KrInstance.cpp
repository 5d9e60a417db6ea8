/*
 * Carries the requests between two instances of the program over a local socket. A second instance
 * calls Request, which connects, sends one length-framed message holding the request name and
 * UTF-8 text, and waits for a single qint32 answer. The helpers built on it first use
 * FindAppWindow to check that the listener reports the same App.ID. The first instance runs
 * TKrInstanceServer, which accepts only peers of the same user, reads a frame once it is complete
 * and answers through IKrInstanceHost. TakeInstanceLock combines the instance lock with that check
 * to decide whether this process starts.
 */
#include "framework/KrInstance.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"

namespace {

const QString kTag = QStringLiteral("KrInstance");
// A request larger than this is not one of ours; the connection is dropped.
constexpr qint64 kMaxRequestSize = 64 * 1024;

// The login name from USER; when that is unset or empty, the numeric user id is used instead, so
// the server name still differs between users.
QString UserName() {
    const QByteArray name = qgetenv("USER");
    return name.isEmpty() ? QString::number(getuid()) : QString::fromLocal8Bit(name);
}

// Whether the process at the other end of a connection runs as this user. The socket's folder
// keeps others out already; this holds even where that folder could not be made private.
bool PeerIsThisUser(QLocalSocket* socket) {
    // SO_PEERCRED fills ucred with the peer's credentials as the kernel recorded them; a failed
    // getsockopt counts as another user, so the connection is refused.
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == geteuid();
}

}  // namespace

namespace KrInstance {

QString ServerName() {
    // Hashed, so that any GUID and user name give a short, safe socket path.
    const QByteArray key = GlobalSettings()->GetSettingString(SettingKeys::AppGUID).toUtf8() +
                           '\n' + UserName().toUtf8();
    // Example: the 40 hex digits of the SHA-1 are cut to their first 20, giving the runtime folder
    // followed by "kr-", 20 hex digits and ".sock".
    return KrUtils::RuntimeFolder() + QStringLiteral("kr-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
               .left(20) +
           QStringLiteral(".sock");
}

bool Request(const QString& strServer, const char* strRequest, const QString& strText,
             int& iAnswer) {
    QLocalSocket socket;
    socket.connectToServer(strServer);
    if (!socket.waitForConnected(KRequestTimeoutMs)) {
        return false;
    }
    // The fields go into an inner byte array, and that array is streamed again, so the frame
    // starts with a 32-bit big-endian length the server can check and wait on until the whole
    // message has arrived.
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << QByteArray(strRequest) << strText.toUtf8();
    QByteArray frame;
    QDataStream framing(&frame, QIODevice::WriteOnly);
    framing << message;
    socket.write(frame);
    // A frame not written within the timeout means the listener is not reading; the request counts
    // as unanswered.
    if (!socket.waitForBytesWritten(KRequestTimeoutMs)) {
        return false;
    }
    // One deadline covers the whole wait for the four-byte answer, so repeated partial reads
    // cannot stretch it beyond KRequestTimeoutMs.
    const QDeadlineTimer deadline(KRequestTimeoutMs);
    while (socket.bytesAvailable() < qint64(sizeof(qint32))) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            TKrLog::Write(QStringLiteral("No answer to ") + QLatin1String(strRequest), kTag);
            return false;
        }
    }
    // The answer is the bare qint32 the server streams, read in QDataStream's default big-endian
    // order to match.
    qint32 answer = 0;
    QDataStream in(&socket);
    in >> answer;
    iAnswer = answer;
    return true;
}

bool FindAppWindow(const QString& strServer) {
    int iAppID = 0;
    // Both must hold: a listener answering with a different App.ID is treated like no instance at
    // all.
    return Request(strServer, KGetAppID, QString(), iAppID) &&
           iAppID == GlobalSettings()->GetSettingInteger(SettingKeys::AppID);
}

void CloseRunningApp(const QString& strServer) {
    int iAnswer = 0;
    if (FindAppWindow(strServer)) {
        Request(strServer, KCloseApp, QString(), iAnswer);
    }
}

void ActivateRunningApp(const QString& strServer) {
    int iAnswer = 0;
    // Nothing is done when no instance answers, when the busy query goes unanswered, or when it
    // reports 1 because start-up is still running.
    if (!FindAppWindow(strServer) || !Request(strServer, KIfBusy, QString(), iAnswer) ||
        iAnswer == 1) {
        return;
    }
    // BringToFront answers 1 when it restored the window from the tray; only otherwise is the
    // Foreground request sent.
    if (Request(strServer, KBringtoFront, QString(), iAnswer) && iAnswer != 1) {
        Request(strServer, KForeground, QString(), iAnswer);
    }
}

void SendCmdParam(const QString& strServer, const QString& strText) {
    int iAnswer = 0;
    if (FindAppWindow(strServer)) {
        Request(strServer, KCopyData, strText, iAnswer);
    }
}

bool TakeInstanceLock(const QString& strLockName, const QString& strServer, int iWaitMs) {
    // The lock was free and this process now holds it.
    if (KrUtils::CreateInstanceLock(strLockName)) {
        return true;
    }
    // A holder that answers is a live instance; false tells the caller a running instance has the
    // lock.
    if (FindAppWindow(strServer)) {
        return false;
    }
    // Nobody answers for the holder: it is ending, and the kernel frees a killed process's lock
    // a little after its socket. Starting now beats handing over to nobody and quitting.
    const QDeadlineTimer deadline(iWaitMs);
    while (!deadline.hasExpired()) {
        // Polls every 20 ms; with the default KLockWaitMs of 2000 that is about 100 attempts.
        QThread::msleep(20);
        if (KrUtils::CreateInstanceLock(strLockName)) {
            TKrLog::Write(QStringLiteral("The lock came free after the holder had gone"), kTag);
            return true;
        }
    }
    return false;
}

}  // namespace KrInstance

TKrInstanceServer::TKrInstanceServer(IKrInstanceHost* host, QObject* parent)
    : QObject(parent), FHost(host), FServer(new QLocalServer(this)) {
    // UserAccessOption limits the socket file to its owner; Accept still checks each peer's user.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TKrInstanceServer::Accept);
}

TKrInstanceServer::~TKrInstanceServer() {
    FServer->close();
}

bool TKrInstanceServer::Listen(const QString& strServer) {
    // Without removing a leftover socket file of this name, listen would fail after an instance
    // was killed.
    QLocalServer::removeServer(strServer);
    if (!FServer->listen(strServer)) {
        TKrLog::Write(QStringLiteral("Cannot listen on ") + strServer + QStringLiteral(": ") +
                          FServer->errorString(),
                      kTag);
        return false;
    }
    return true;
}

void TKrInstanceServer::Accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            TKrLog::Write(QStringLiteral("Refused a connection of another user"), kTag);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket is a child of the server and freed by deleteLater on disconnect; the lambda's
        // context object keeps Read from running once the server is gone.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TKrInstanceServer::Read(QLocalSocket* socket) {
    quint32 iDeclared = 0;
    // peek leaves the four length bytes queued for the transaction below; a declared length above
    // 64 KiB aborts without waiting for the rest.
    if (socket->peek(reinterpret_cast<char*>(&iDeclared), sizeof(iDeclared)) ==
            qint64(sizeof(iDeclared)) &&
        qFromBigEndian(iDeclared) > kMaxRequestSize) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    // The transaction rolls an incomplete read back, so the bytes stay queued and the next
    // readyRead retries from the start of the frame.
    in.startTransaction();
    QByteArray message;
    in >> message;
    if (!in.commitTransaction()) {
        return;  // wait for the rest of the request
    }
    QByteArray request;
    QByteArray text;
    QDataStream fields(message);
    fields >> request >> text;
    // The message must hold two byte arrays; a truncated or malformed body leaves the status not
    // Ok and the connection is dropped unanswered.
    if (fields.status() != QDataStream::Ok) {
        socket->abort();
        return;
    }
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    // Example: KIfBusy during start-up is answered with qint32 1, the four bytes 00 00 00 01.
    out << qint32(Answer(request, QString::fromUtf8(text)));
    socket->write(answer);
    socket->flush();
}

// Unknown request names are answered 0, the same as the action requests.
int TKrInstanceServer::Answer(const QByteArray& request, const QString& strText) {
    if (request == KrInstance::KGetAppID) {
        return FHost->AppID();
    }
    if (request == KrInstance::KIfBusy) {
        return FHost->Busy() ? 1 : 0;
    }
    if (request == KrInstance::KCloseApp) {
        FHost->CloseApp();
        return 0;
    }
    if (request == KrInstance::KBringtoFront) {
        return FHost->BringToFront() ? 1 : 0;
    }
    if (request == KrInstance::KForeground) {
        FHost->ForceForeground();
        return 0;
    }
    if (request == KrInstance::KCopyData) {
        FHost->ReceiveCmdParam(strText);
        return 0;
    }
    return 0;
}
