#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QTcpSocket>

// A page of a running program's web engine as its remote debugger sees it (the program started
// with QTWEBENGINE_REMOTE_DEBUGGING): the test reads a page and arranges it with scripts, as a
// person looks at a page before clicking in it. Clicks themselves come from the window system.
class TDevToolsPage {
public:
    // The debugger's address of the page with this title; empty while there is none.
    static QString FindPage(quint16 iPort, const QString& strTitle);

    bool Open(const QString& strDebuggerUrl);
    // The value of an expression evaluated in the page; undefined when it failed.
    QJsonValue Evaluate(const QString& strExpression);

private:
    bool SendText(const QByteArray& text);
    // The next whole text message, or an empty array after the time-out.
    QByteArray ReadText(int iTimeoutMs);
    bool ReadBytes(qint64 iCount, int iTimeoutMs);

    QTcpSocket FSocket;
    QByteArray FBuffer;
    int FLastId = 0;
};
