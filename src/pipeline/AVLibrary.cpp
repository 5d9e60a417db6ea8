#include "pipeline/AVLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "framework/KrLog.h"

namespace {

const QString KLogTag = QStringLiteral("AVLibrary");
const QString KModuleName = QStringLiteral("libhalvex-av.so");

// Beside the program, as installed; a program of the build tree that lives elsewhere (a test)
// finds it in the build's program folder.
QStringList ModuleCandidates() {
    QStringList candidates;
    if (QCoreApplication::instance() != nullptr) {
        candidates.append(QDir(QCoreApplication::applicationDirPath()).filePath(KModuleName));
    }
    candidates.append(QDir(QStringLiteral(HALVEX_BUILD_PROGRAM_DIR)).filePath(KModuleName));
    return candidates;
}

IAVLibrary* Load() {
    const QStringList candidates = ModuleCandidates();
    for (const QString& strPath : candidates) {
        if (!QFile::exists(strPath)) {
            continue;
        }
        // Local binding keeps FFmpeg's many symbols out of everybody else's lookups.
        void* handle = dlopen(QFile::encodeName(strPath).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            TKrLog::Write(QString::fromLocal8Bit(dlerror()), KLogTag);
            continue;
        }
        const auto entry = reinterpret_cast<TAVLibraryEntry>(dlsym(handle, KAVLibraryEntry));
        if (entry == nullptr) {
            TKrLog::Write(strPath + QStringLiteral(": no entry point"), KLogTag);
            dlclose(handle);
            continue;
        }
        return entry();
    }
    TKrLog::Write(QStringLiteral("module not found: ") + candidates.join(u' '), KLogTag);
    return nullptr;
}

}  // namespace

IAVLibrary* AVLibrary() {
    static IAVLibrary* const library = Load();
    return library;
}
