#include "pipeline/ReplacementFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t KCopyChunk = 1 << 20;
const QString KLeftoverPrefix = QStringLiteral(".halvex-tag-");

bool WriteAll(int iFd, const char* data, size_t iSize) {
    while (iSize > 0) {
        const ssize_t iWritten = ::write(iFd, data, iSize);
        if (iWritten < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += iWritten;
        iSize -= static_cast<size_t>(iWritten);
    }
    return true;
}

bool IsTemplateChar(QChar c) {
    return c.isLetterOrNumber() && c.unicode() < 0x80;
}

// Errors by which the kernel declines an in-kernel copy between these two files.
bool CopyUnsupported(int iError) {
    return iError == EXDEV || iError == EINVAL || iError == ENOSYS || iError == EOPNOTSUPP;
}

}  // namespace

TReplacementFile::TReplacementFile(const QString& strTarget) {
    const QString strReal = QFileInfo(strTarget).canonicalFilePath();
    FTarget = strReal.isEmpty() ? strTarget : strReal;
}

TReplacementFile::~TReplacementFile() {
    if (FFd >= 0) {
        ::close(FFd);
    }
    if (FCreated) {
        ::unlink(QFile::encodeName(FPath).constData());
    }
}

bool TReplacementFile::Open(mode_t mode, uid_t owner, gid_t group) {
    if (FFd >= 0) {
        return false;
    }
    // A fixed-length name, so that it fits beside a song whose name is as long as names can be.
    // mkostemp creates it exclusively (never through a link) and readable by us alone.
    QByteArray path = QFile::encodeName(QFileInfo(FTarget).path() + u'/' + KLeftoverPrefix +
                                        QStringLiteral("XXXXXX"));
    FFd = ::mkostemp(path.data(), O_CLOEXEC);
    if (FFd < 0) {
        return false;
    }
    FPath = QFile::decodeName(path);
    FCreated = true;
    // The owner may stay the writer's when it may not be given away; the song is still whole.
    if (::fchown(FFd, owner, group) != 0) {
        errno = 0;
    }
    return ::fchmod(FFd, mode & 07777) == 0;
}

bool TReplacementFile::Write(const QByteArray& bytes) {
    return FFd >= 0 && WriteAll(FFd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool TReplacementFile::CopyFrom(int iSourceFd, qint64 iOffset, qint64 iLength) {
    if (FFd < 0) {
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
            return CopyUnsupported(errno) && CopyByReading(iSourceFd, iFrom, iLeft);
        }
        if (iCopied == 0) {
            return false;  // the source is shorter than it was
        }
        iLeft -= iCopied;
    }
    return true;
}

bool TReplacementFile::CopyByReading(int iSourceFd, qint64 iOffset, qint64 iLength) {
    std::vector<char> buffer(KCopyChunk);
    while (iLength > 0) {
        const ssize_t iRead =
            ::pread(iSourceFd, buffer.data(), std::min<size_t>(buffer.size(), iLength), iOffset);
        if (iRead < 0 && errno == EINTR) {
            continue;
        }
        if (iRead <= 0 || !WriteAll(FFd, buffer.data(), static_cast<size_t>(iRead))) {
            return false;
        }
        iOffset += iRead;
        iLength -= iRead;
    }
    return true;
}

// No fsync before the rename: the rename alone is what keeps the old file whole when the
// program fails, and ext4 (the platform's default) writes a file's data before a rename that
// replaces another one takes effect. Syncing would double the cost of every tag rewrite.
bool TReplacementFile::Commit() {
    if (FFd < 0) {
        return false;
    }
    const bool bClosed = ::close(FFd) == 0;
    FFd = -1;
    if (!bClosed || ::rename(QFile::encodeName(FPath).constData(),
                             QFile::encodeName(FTarget).constData()) != 0) {
        return false;
    }
    FCreated = false;
    return true;
}

void TReplacementFile::RemoveLeftovers(const QString& strFolder) {
    QDir folder(strFolder);
    const QStringList names = folder.entryList({KLeftoverPrefix + u'*'},
                                               QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QString& strName : names) {
        // Exactly the names Open makes: the prefix and six characters of mkostemp's.
        const QStringView suffix = QStringView(strName).sliced(KLeftoverPrefix.size());
        if (suffix.size() == 6 && std::all_of(suffix.cbegin(), suffix.cend(), IsTemplateChar)) {
            folder.remove(strName);
        }
    }
}
