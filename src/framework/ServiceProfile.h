#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A ready-made service configuration shipped as "profiles/<name>.dat" beside const.dat: the
// service keys of const.dat ([setting] section) for another service, whose address is written
// as "{INSTANCE}". Using a profile stores its keys, the address filled in, in the user settings,
// which outrank const.dat, so the desktop and the command-line program both follow; using the
// sample service takes them out again.
class TServiceProfile {
public:
    // The name that stands for const.dat's own service.
    static const QString KSample;
    // The shipped profile for an Invidious instance.
    static const QString KInvidious;

    // Reads "profiles/<strName>.dat" of the settings' program folder. False when there is no
    // such profile, it names no keys or the name is not a plain word.
    bool Load(const QString& strName);
    QString Name() const { return FName; }
    // The profile's keys with strInstance in place of "{INSTANCE}".
    QList<QPair<QString, QString>> Values(const QString& strInstance) const;

    // "http(s)://host[:port][/path]" with the trailing "/" removed; empty when strAddress is not
    // such an address (a query, a fragment, a user name, spaces or control characters are
    // refused, as the value ends up inside other addresses).
    static QString InstanceAddress(const QString& strAddress);

    // Stores the loaded profile for the instance in the user settings in one write, replacing
    // any other profile's keys.
    bool Use(const QString& strInstance) const;
    // Takes every profile's keys out of the user settings: const.dat's service again.
    static bool UseSample();
    // The profile in use (KSample when none) and its instance address.
    static QString InUse();
    static QString InstanceInUse();
    // Whether the user ever chose a service (here, on the Service page or at the first start).
    static bool Chosen();
    // The instance in use, else the one used last (an address, or empty).
    static QString LastInstance();

private:
    // The keys any shipped profile sets, so that a switch leaves none of another behind.
    static QStringList AllProfileKeys();
    static QString ProfileFolder();

    QString FName;
    QList<QPair<QString, QString>> FValues;
};
