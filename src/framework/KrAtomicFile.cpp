#include "framework/KrAtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <vector>

namespace {

constexpr int kNameTries = 100;
constexpr size_t kCopyChunk = 1 << 20;

QString RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString strSuffix;
    for (int i = 0; i < 6; ++i) {
        strSuffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    }
    return strSuffix;
}

// Errors by which the kernel declines an in-kernel copy between two files.
bool CopyUnsupported(int iError) {
    return iError == EXDEV || iError == EINVAL || iError == ENOSYS || iError == EOPNOTSUPP;
}

// The process's file-creation mask, read without changing it (umask() would, for a moment, for
// every thread).
mode_t CurrentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool bOk = false;
                const uint mask = line.sliced(6).trimmed().toUInt(&bOk, 8);
                if (bOk) {
                    return mode_t(mask & 0777);
                }
            }
        }
    }
    return 022;
}

// After a rename only the folder's own sync makes the new name survive a crash; a file
// system that cannot sync a folder has nothing more to do.
void SyncFolder(const QString& strFile) {
    const int fd = ::open(QFile::encodeName(QFileInfo(strFile).path()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

TKrAtomicFile::TKrAtomicFile(const QString& strTarget, const QString& strTempPrefix) {
    const QString strReal = QFileInfo(strTarget).canonicalFilePath();
    FTarget = strReal.isEmpty() ? strTarget : strReal;
    FPrefix = strTempPrefix.isEmpty() ? QFileInfo(FTarget).fileName() + u'.' : strTempPrefix;
}

TKrAtomicFile::~TKrAtomicFile() {
    RemoveTemporary();
}

bool TKrAtomicFile::Open() {
    return Create(0666, true);
}

bool TKrAtomicFile::Open(mode_t mode) {
    return Create(mode, false);
}

bool TKrAtomicFile::Create(mode_t mode, bool bKeepTargetMode) {
    if (FFd >= 0 || FCreated) {
        return false;
    }
    const QString strFolder = QFileInfo(FTarget).path() + u'/';
    for (int iTry = 0; iTry < kNameTries && FFd < 0; ++iTry) {
        const QString strPath = strFolder + FPrefix + RandomSuffix();
        // Private from the first moment: a descriptor another user opened while the file was
        // readable would outlive any later chmod and read the new content.
        FFd = ::open(QFile::encodeName(strPath).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd >= 0) {
            FPath = strPath;
        } else if (errno != EEXIST) {
            return SetError(errno);
        }
    }
    if (FFd < 0) {
        return SetError(EEXIST);
    }
    FCreated = true;
    mode_t final = mode & 07777;
    if (bKeepTargetMode) {
        struct stat target {};
        final = ::stat(QFile::encodeName(FTarget).constData(), &target) == 0
                    ? target.st_mode & 07777
                    : 0666 & ~CurrentUmask();
    }
    if (final != 0600 && ::fchmod(FFd, final) != 0) {
        return SetError(errno);
    }
    return true;
}

bool TKrAtomicFile::Write(QByteArrayView bytes) {
    if (FFd < 0 || !FError.isEmpty()) {
        return false;
    }
    const char* data = bytes.data();
    size_t iLeft = static_cast<size_t>(bytes.size());
    while (iLeft > 0) {
        const ssize_t iWritten = ::write(FFd, data, iLeft);
        if (iWritten < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SetError(errno);
        }
        data += iWritten;
        iLeft -= static_cast<size_t>(iWritten);
    }
    return true;
}

bool TKrAtomicFile::CopyFrom(int iSourceFd, qint64 iOffset, qint64 iLength) {
    if (FFd < 0 || !FError.isEmpty()) {
        return false;
    }
    loff_t iFrom = iOffset;
    qint64 iLeft = iLength;
    while (iLeft > 0) {
        const ssize_t iCopied =
            ::copy_file_range(iSourceFd, &iFrom, FFd, nullptr, static_cast<size_t>(iLeft), 0);
        if (iCopied < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CopyUnsupported(errno) ? CopyByReading(iSourceFd, iFrom, iLeft)
                                          : SetError(errno);
        }
        if (iCopied == 0) {
            return SetError(ENODATA);  // the source is shorter than it was
        }
        iLeft -= iCopied;
    }
    return true;
}

bool TKrAtomicFile::CopyByReading(int iSourceFd, qint64 iOffset, qint64 iLength) {
    std::vector<char> buffer(kCopyChunk);
    while (iLength > 0) {
        const ssize_t iRead =
            ::pread(iSourceFd, buffer.data(), std::min<size_t>(buffer.size(), iLength), iOffset);
        if (iRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SetError(errno);
        }
        if (iRead == 0) {
            return SetError(ENODATA);
        }
        if (!Write(QByteArrayView(buffer.data(), iRead))) {
            return false;
        }
        iOffset += iRead;
        iLength -= iRead;
    }
    return true;
}

void TKrAtomicFile::Fail(int iError) {
    SetError(iError);
}

// The sync is what turns a write the kernel only accepted into one that reached the disk: a
// file system that allocates late reports a full disk there, and a rename before it could put an
// empty file in the old one's place after a crash.
bool TKrAtomicFile::Commit() {
    if (FFd < 0) {
        if (FError.isEmpty()) {
            SetError(EBADF);
        }
        RemoveTemporary();
        return false;
    }
    if (FError.isEmpty() && ::fsync(FFd) != 0) {
        SetError(errno);
    }
    const int iClosed = ::close(FFd);
    FFd = -1;
    if (FError.isEmpty() && iClosed != 0) {
        SetError(errno);
    }
    if (FError.isEmpty() && ::rename(QFile::encodeName(FPath).constData(),
                                     QFile::encodeName(FTarget).constData()) != 0) {
        SetError(errno);
    }
    if (!FError.isEmpty()) {
        RemoveTemporary();
        return false;
    }
    FCreated = false;
    SyncFolder(FTarget);
    return true;
}

void TKrAtomicFile::Cancel() {
    RemoveTemporary();
}

bool TKrAtomicFile::SetError(int iError) {
    if (FError.isEmpty()) {
        FError = qt_error_string(iError);
    }
    return false;
}

void TKrAtomicFile::RemoveTemporary() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (FCreated) {
        ::unlink(QFile::encodeName(FPath).constData());
        FCreated = false;
    }
}

bool TKrAtomicFile::WriteFile(const QString& strPath, QByteArrayView bytes, QString* pstrError) {
    TKrAtomicFile file(strPath);
    const bool bWritten = file.Open() && file.Write(bytes) && file.Commit();
    if (!bWritten && pstrError != nullptr) {
        *pstrError = file.ErrorString();
    }
    return bWritten;
}
