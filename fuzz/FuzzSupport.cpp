/*
 * Shared helpers for the fuzz targets, built around one work folder per process that every other
 * path here lives in. WorkFolder makes that folder on its first call, in /dev/shm when that folder
 * exists. UseShippedSettings fills the folder with the shipped data, points the data folder
 * variables into it and creates the global settings, so a target calls it from its initializer
 * before any code reads settings. Require ends the run on a broken property.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "framework/KrSettings.h"

namespace FuzzSupport {

QString WorkFolder() {
    // In memory where there is such a folder: every rewrite syncs its file and folder, which on a
    // disk would cost most of each run.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/halvex-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/halvex-fuzz-XXXXXX"));
    return folder.path() + u'/';
}

void UseShippedSettings() {
    // The lambda runs only on the first call, because a static is initialised once; later calls do
    // nothing.
    static const bool bDone = [] {
        const QString strProgram = WorkFolder() + QStringLiteral("program/");
        QDir().mkpath(strProgram + QStringLiteral("profiles"));
        QFile::copy(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat"),
                    strProgram + QStringLiteral("const.dat"));
        QFile::copy(QStringLiteral(HALVEX_SOURCE_DIR "/data/profiles/invidious.dat"),
                    strProgram + QStringLiteral("profiles/invidious.dat"));
        // Both variables are set before CreateGlobalSettings, so the settings it creates can see
        // them.
        qputenv("HALVEX_USER_DATA_HOME", (WorkFolder() + QStringLiteral("user")).toUtf8());
        qputenv("HALVEX_COMMON_DATA_HOME", (WorkFolder() + QStringLiteral("common")).toUtf8());
        CreateGlobalSettings(strProgram);
        return true;
    }();
    (void)bDone;
}

QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

void Require(bool bHolds, const char* strWhat) {
    if (!bHolds) {
        std::fprintf(stderr, "property broken: %s\n", strWhat);
        // The message names the property, so that a crash report says which check failed.
        std::abort();
    }
}

}  // namespace FuzzSupport
