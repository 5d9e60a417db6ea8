#include "framework/KrFileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "framework/KrLog.h"

namespace {

const QString kLogTag = QStringLiteral("KrFileLock");

}  // namespace

TKrFileLock::TKrFileLock(const QString& strLockFile, int iWaitMs) {
    // Read-only is enough for flock, and lets a lock file that another user created serve too.
    FHandle =
        open(QFile::encodeName(strLockFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (FHandle < 0) {
        TKrLog::Write(QStringLiteral("Cannot open the lock file ") + strLockFile, kLogTag);
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return;
        }
        if (waited.elapsed() >= iWaitMs) {
            TKrLog::Write(QStringLiteral("Still held, going on without it: ") + strLockFile,
                          kLogTag);
            return;
        }
        QThread::msleep(5);
    }
    FLocked = true;
}

TKrFileLock::~TKrFileLock() {
    if (FHandle >= 0) {
        close(FHandle);  // releases the lock with the descriptor
    }
}
