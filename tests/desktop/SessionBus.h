#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A session bus of the test's own: a dbus-daemon started for it and ended with it.
class TPrivateSessionBus {
public:
    TPrivateSessionBus();
    ~TPrivateSessionBus();

    // Empty when the daemon did not start.
    QString Address() const { return FAddress; }
    // A connection of its own to the bus under that name.
    QDBusConnection Connect(const QString& strName) const;

private:
    QProcess FDaemon;
    QString FAddress;
};

// A notification server as small as the desktop's is large: it records every Notify call.
class TRecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNotification {
        QString AppName;
        QString Icon;
        QString Summary;
        QString Body;
        QVariantMap Hints;
    };

    // Takes the notification service's name on the connection; false when it could not.
    bool Start(QDBusConnection connection, bool bBodyMarkup);
    // Gives the name up again.
    ~TRecordingNotificationServer() override;

    QList<TNotification> Received;

public slots:
    QStringList GetCapabilities() const;
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);

private:
    bool FBodyMarkup = false;
    QDBusConnection FConnection{QString()};
};
