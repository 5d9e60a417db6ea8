/*
 * Supplies the tests' shared helpers: a temporary sandbox whose folders the program finds through
 * environment variables, file write and read helpers, and a kernel-backed counter of file
 * replacements. The sandbox sets its variables in the constructor and removes them in the
 * destructor, so it must outlive every program run that relies on them.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/inotify.h>
#include <unistd.h>

TTestSandbox::TTestSandbox() {
    QDir().mkpath(ProgramFolder());
    QDir().mkpath(UserDataHome());
    QDir().mkpath(Root() + QStringLiteral("runtime"));
    qputenv("HALVEX_USER_DATA_HOME", UserDataHome().toUtf8());
    qputenv("HALVEX_COMMON_DATA_HOME", CommonDataHome().toUtf8());
    qputenv("HALVEX_REGISTRY_FILE", RegistryFile().toUtf8());
    qputenv("XDG_RUNTIME_DIR", (Root() + QStringLiteral("runtime")).toUtf8());
    qputenv("XDG_DATA_HOME", UserDataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", (Root() + QStringLiteral("config")).toUtf8());
    // Tests bring their own services on ports the system chooses.
    qputenv("HALVEX_NO_SAMPLE_START", "1");
}

// Removes every variable the constructor set.
TTestSandbox::~TTestSandbox() {
    for (const char* name :
         {"HALVEX_USER_DATA_HOME", "HALVEX_COMMON_DATA_HOME", "HALVEX_REGISTRY_FILE",
          "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "HALVEX_NO_SAMPLE_START"}) {
        qunsetenv(name);
    }
}

// Returns the path even when the file could not be opened, so callers see any failure only when
// they read the file.
QString TTestSandbox::WriteBytes(const QString& strRelativePath, const QByteArray& bytes) const {
    const QString strPath = Root() + strRelativePath;
    QDir().mkpath(QFileInfo(strPath).path());
    QFile file(strPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
    return strPath;
}

QString TTestSandbox::WriteFile(const QString& strRelativePath, const QString& strText) const {
    return WriteBytes(strRelativePath, strText.toUtf8());
}

QByteArray ReadAll(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TReplacementCounter::TReplacementCounter(const QString& strFolder, const QString& strFileName)
    : FName(QFile::encodeName(strFileName)) {
    // Non-blocking, so Count can drain the queue without waiting for further events.
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd >= 0 &&
        // The temporaries' own events keep the kernel from merging two replacements in a row.
        inotify_add_watch(FFd, QFile::encodeName(strFolder).constData(),
                          IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ::close(FFd);
        FFd = -1;
    }
}

TReplacementCounter::~TReplacementCounter() {
    if (FFd >= 0) {
        ::close(FFd);
    }
}

// Drains every pending event: read returns -1 once the queue is empty. Each record is a fixed
// header followed by len name bytes. Only arrivals under the watched name count, and the total
// accumulates across calls.
int TReplacementCounter::Count() {
    if (FFd < 0) {
        return -1;
    }
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t iRead = ::read(FFd, buffer, sizeof buffer);
        if (iRead <= 0) {
            break;
        }
        for (ssize_t i = 0; i < iRead;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + i);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && FName == QByteArray(event->name)) {
                ++FCount;
            }
            i += ssize_t(sizeof(struct inotify_event)) + event->len;
        }
    }
    return FCount;
}
