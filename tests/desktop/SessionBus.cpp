/*
 * Runs a private dbus-daemon for a test and opens named connections to it. The constructor starts
 * the daemon and takes the bus address from its first line of output. The notification server
 * registers itself on such a connection under the standard notification name and path. It answers
 * capability queries and records each Notify call for the test to inspect.
 */
#include "SessionBus.h"

#include <QDeadlineTimer>
#include <QUuid>

TPrivateSessionBus::TPrivateSessionBus() {
    FDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--print-address"),
                   QStringLiteral("--nofork")});
    const QDeadlineTimer deadline(30000);
    QByteArray out;
    // Waits up to 30 s for the first line, stopping early if the daemon exits.
    while (!deadline.hasExpired() && !out.contains('\n') &&
           FDaemon.state() != QProcess::NotRunning) {
        FDaemon.waitForReadyRead(100);
        out += FDaemon.readAllStandardOutput();
    }
    FAddress = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
}

TPrivateSessionBus::~TPrivateSessionBus() {
    FDaemon.kill();
    FDaemon.waitForFinished(10000);
}

QDBusConnection TPrivateSessionBus::Connect(const QString& strName) const {
    return QDBusConnection::connectToBus(FAddress, strName);
}

bool TRecordingNotificationServer::Start(QDBusConnection connection, bool bBodyMarkup) {
    FBodyMarkup = bBodyMarkup;
    FConnection = connection;
    // Both the object path and the service name must register for Start to succeed.
    return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                     QDBusConnection::ExportAllSlots) &&
           connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

TRecordingNotificationServer::~TRecordingNotificationServer() {
    FConnection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    FConnection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList TRecordingNotificationServer::GetCapabilities() const {
    // body-markup is advertised only when Start asked for it.
    QStringList capabilities{QStringLiteral("body")};
    if (FBodyMarkup) {
        capabilities.append(QStringLiteral("body-markup"));
    }
    return capabilities;
}

uint TRecordingNotificationServer::Notify(const QString& app_name, uint, const QString& app_icon,
                                          const QString& summary, const QString& body,
                                          const QStringList&, const QVariantMap& hints, int) {
    // The returned id is the count after appending: 1 for the first call, 2 for the second.
    // Replaced id, actions and time-out are not kept.
    Received.append({app_name, app_icon, summary, body, hints});
    return uint(Received.size());
}
