#include "framework/KrFileLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/KrLog.h"

namespace {

const QString kLogTag = QStringLiteral("KrFileLock");

}  // namespace

TKrFileLock::TKrFileLock(const QString& strLockFile, int iWaitMs, bool bPrivate) {
    // Read-only is enough for flock. A private lock only its owner may open: any other user who
    // could would be able to hold it and keep every write of ours waiting.
    const mode_t mode = bPrivate ? 0600 : 0644;
    FHandle =
        open(QFile::encodeName(strLockFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, mode);
    if (FHandle < 0) {
        TKrLog::Write(QStringLiteral("Cannot open the lock file ") + strLockFile, kLogTag);
        return;
    }
    // Past the umask, and for a lock file an earlier version left open to all.
    struct stat info {};
    if (bPrivate && fstat(FHandle, &info) == 0 && info.st_uid == geteuid() &&
        (info.st_mode & 07777) != mode) {
        fchmod(FHandle, mode);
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
