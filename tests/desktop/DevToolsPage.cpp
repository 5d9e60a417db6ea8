/*
 * Talks to a web engine's remote debugger over a bare TCP socket, with no WebSocket library.
 * FindPage asks the debugger's HTTP endpoint for the page list and returns the socket address of
 * the page with a given title. Open performs the WebSocket upgrade on FSocket and leaves FBuffer
 * holding only frame bytes. Evaluate then sends Runtime.evaluate calls through SendText, which
 * wraps each call in a masked client frame. It reads answers through ReadText, which takes frames
 * from FBuffer and refills the buffer through ReadBytes.
 */
#include "DevToolsPage.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>

namespace {

// Used as the limit for connecting, for each HTTP exchange, for each write and for each
// evaluation.
const int kTimeoutMs = 30000;
const QString kHost = QStringLiteral("127.0.0.1");

// One WebSocket frame from the client: masked, as the protocol asks of every client frame.
QByteArray ClientFrame(const QByteArray& payload) {
    QByteArray frame;
    // 0x81 sets the final-fragment bit and opcode 1, text.
    frame.append(char(0x81));  // the whole message, as text
    const qint64 iSize = payload.size();
    // Length field: up to 125 fits in the second byte; otherwise 126 or 127 is followed by a
    // 16-bit or 64-bit big-endian length. A 300-byte payload gives 0xFE, 0x01, 0x2C: the mask bit
    // with 126, then 300 as 0x012C.
    if (iSize < 126) {
        frame.append(char(0x80 | iSize));
    } else if (iSize < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(iSize >> 8)).append(char(iSize & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(char((iSize >> shift) & 0xff));
        }
    }
    // Four random mask bytes follow the length, and each payload byte is XORed with mask[i % 4].
    const quint32 iMask = QRandomGenerator::global()->generate();
    char mask[4];
    std::memcpy(mask, &iMask, sizeof(mask));
    frame.append(mask, sizeof(mask));
    for (qint64 i = 0; i < iSize; ++i) {
        frame.append(char(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

}  // namespace

QString TDevToolsPage::FindPage(quint16 iPort, const QString& strTitle) {
    QTcpSocket socket;
    socket.connectToHost(kHost, iPort);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return {};
    }
    // The debugger answers HTTP/1.1 only, and keeps the connection: the length says the end.
    socket.write(QStringLiteral("GET /json HTTP/1.1\r\nHost: %1:%2\r\n\r\n")
                     .arg(kHost)
                     .arg(iPort)
                     .toLatin1());
    QByteArray answer;
    // Body offset stays -1 until the blank line ending the headers arrives.
    qsizetype iBody = -1;
    qsizetype iLength = 0;
    const QDeadlineTimer deadline(kTimeoutMs);
    // Reads on until the header is seen and its Content-Length bytes follow. A header ending at
    // index 100 gives a body offset of 104, and a length of 500 keeps reading until 604 bytes are
    // in. The loop also stops at the deadline or once the socket is no longer connected.
    while ((iBody < 0 || answer.size() < iBody + iLength) && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState) {
            break;
        }
        answer += socket.readAll();
        const qsizetype iEnd = answer.indexOf("\r\n\r\n");
        if (iBody < 0 && iEnd >= 0) {
            static const QRegularExpression length(
                QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                QRegularExpression::CaseInsensitiveOption);
            // The four bytes skipped are the CR LF CR LF that end the header.
            iBody = iEnd + 4;
            iLength = length.match(QString::fromLatin1(answer.left(iEnd))).captured(1).toLongLong();
        }
    }
    const QJsonArray pages = QJsonDocument::fromJson(answer.mid(iBody, iLength)).array();
    for (const QJsonValue& page : pages) {
        // The first entry whose title matches wins; without a match the result is empty and the
        // caller may try again.
        if (page[QStringLiteral("title")].toString() == strTitle) {
            return page[QStringLiteral("webSocketDebuggerUrl")].toString();
        }
    }
    return {};
}

bool TDevToolsPage::Open(const QString& strDebuggerUrl) {
    const QUrl url(strDebuggerUrl);
    FSocket.connectToHost(url.host(), quint16(url.port()));
    if (!FSocket.waitForConnected(kTimeoutMs)) {
        return false;
    }
    FSocket.write(QStringLiteral("GET %1 HTTP/1.1\r\nHost: %2:%3\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                 "Sec-WebSocket-Key: aGFsdmV4LWRldnRvb2xzIQ==\r\n\r\n")
                      .arg(url.path(), url.host())
                      .arg(url.port())
                      .toLatin1());
    const QDeadlineTimer deadline(kTimeoutMs);
    while (!FBuffer.contains("\r\n\r\n") && !deadline.hasExpired()) {
        if (!FSocket.waitForReadyRead(100) && FSocket.state() != QAbstractSocket::ConnectedState) {
            return false;
        }
        FBuffer += FSocket.readAll();
    }
    const qsizetype iEnd = FBuffer.indexOf("\r\n\r\n");
    // Only a 101 status counts as a completed upgrade.
    if (iEnd < 0 || !FBuffer.startsWith("HTTP/1.1 101")) {
        return false;
    }
    // Bytes after the header may already be a frame, so they stay in FBuffer for ReadText.
    FBuffer.remove(0, iEnd + 4);
    return true;
}

QJsonValue TDevToolsPage::Evaluate(const QString& strExpression) {
    // Ids start at 1. Event messages carry no id and read as 0 below, so they can never match a
    // call.
    const int iId = ++FLastId;
    const QJsonObject call{
        {QStringLiteral("id"), iId},
        {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
        {QStringLiteral("params"), QJsonObject{{QStringLiteral("expression"), strExpression},
                                               {QStringLiteral("returnByValue"), true}}}};
    if (!SendText(QJsonDocument(call).toJson(QJsonDocument::Compact))) {
        return QJsonValue::Undefined;
    }
    const QDeadlineTimer deadline(kTimeoutMs);
    while (!deadline.hasExpired()) {
        // One deadline covers every read, so a stream of unrelated messages cannot extend the
        // wait.
        const QByteArray text = ReadText(int(deadline.remainingTime()));
        if (text.isEmpty()) {
            break;
        }
        const QJsonObject answer = QJsonDocument::fromJson(text).object();
        // Answers to earlier calls and events are dropped.
        if (answer[QStringLiteral("id")].toInt() != iId) {
            continue;
        }
        const QJsonObject result = answer[QStringLiteral("result")].toObject();
        if (result.contains(QStringLiteral("exceptionDetails"))) {
            return QJsonValue::Undefined;
        }
        return result[QStringLiteral("result")][QStringLiteral("value")];
    }
    return QJsonValue::Undefined;
}

bool TDevToolsPage::SendText(const QByteArray& text) {
    FSocket.write(ClientFrame(text));
    // waitForBytesWritten also reports false when nothing was pending, so an emptied write queue
    // counts as success.
    return FSocket.waitForBytesWritten(kTimeoutMs) || FSocket.bytesToWrite() == 0;
}

bool TDevToolsPage::ReadBytes(qint64 iCount, int iTimeoutMs) {
    const QDeadlineTimer deadline(iTimeoutMs);
    // Polls in 100 ms steps. At the deadline or on disconnect, one last read takes whatever
    // already arrived before giving up.
    while (FBuffer.size() < iCount) {
        if (deadline.hasExpired() || (!FSocket.waitForReadyRead(100) &&
                                      FSocket.state() != QAbstractSocket::ConnectedState)) {
            FBuffer += FSocket.readAll();
            return FBuffer.size() >= iCount;
        }
        FBuffer += FSocket.readAll();
    }
    return true;
}

QByteArray TDevToolsPage::ReadText(int iTimeoutMs) {
    QByteArray message;
    for (;;) {
        if (!ReadBytes(2, iTimeoutMs)) {
            return {};
        }
        const bool bFinal = (uchar(FBuffer[0]) & 0x80) != 0;
        const int iOpcode = uchar(FBuffer[0]) & 0x0f;
        // Server frames carry no mask key, so the header is two bytes plus any extended length.
        qint64 iSize = uchar(FBuffer[1]) & 0x7f;
        qint64 iHeader = 2;
        // Extended length is big-endian: 126 followed by 0x01 0x2C gives 300 with a four-byte
        // header.
        if (iSize == 126 || iSize == 127) {
            const int iBytes = iSize == 126 ? 2 : 8;
            if (!ReadBytes(2 + iBytes, iTimeoutMs)) {
                return {};
            }
            iSize = 0;
            for (int i = 0; i < iBytes; ++i) {
                iSize = (iSize << 8) | uchar(FBuffer[2 + i]);
            }
            iHeader += iBytes;
        }
        if (!ReadBytes(iHeader + iSize, iTimeoutMs)) {
            return {};
        }
        const QByteArray payload = FBuffer.mid(iHeader, iSize);
        // The frame is consumed before its opcode is checked, so control frames are dropped and
        // reading goes on.
        FBuffer.remove(0, iHeader + iSize);
        // Text and its continuations make the message; the server sends nothing else unasked.
        if (iOpcode == 0x1 || iOpcode == 0x0) {
            message += payload;
            if (bFinal) {
                return message;
            }
        }
    }
}
