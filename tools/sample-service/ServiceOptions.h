#pragma once

#include <QString>
#include <QStringList>

// What the command line chose for one run of the service.
struct TServiceOptions {
    // Whose addresses and page markup the service answers with.
    enum class ELayout { KSample, KInvidious };

    quint16 Port = 0;
    ELayout Layout = ELayout::KSample;
    // The Invidious layout refuses to pass streams through (403), as many public instances do;
    // the original service's watch page (/origin/watch) still names a stream.
    bool RefuseStreams = false;
    // The update answer's magic word and the version it announces.
    QString MagicWord;
    QString LatestVersion;
    // "key=value" settings every update answer asks the program to store.
    QStringList Modifications;
};
