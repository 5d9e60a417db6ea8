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

const QString KLeftoverPrefix = QStringLiteral(".halvex-tag-");

bool IsTemplateChar(QChar c) {
    return c.isLetterOrNumber() && c.unicode() < 0x80;
}

}  // namespace

// A fixed-length name, so that it fits beside a song whose name is as long as names can be.
TReplacementFile::TReplacementFile(const QString& strTarget) : FFile(strTarget, KLeftoverPrefix) {}

bool TReplacementFile::Open(mode_t mode, uid_t owner, gid_t group) {
    if (!FFile.Open(mode)) {
        return false;
    }
    // The owner may stay the writer's when it may not be given away; the song is still whole.
    // Giving it away clears set-id bits, so the mode is set again after it.
    if (::fchown(FFile.Handle(), owner, group) == 0) {
        ::fchmod(FFile.Handle(), mode & 07777);
    }
    errno = 0;
    return true;
}

bool TReplacementFile::Write(const QByteArray& bytes) {
    return FFile.Write(bytes);
}

bool TReplacementFile::CopyFrom(int iSourceFd, qint64 iOffset, qint64 iLength) {
    return FFile.CopyFrom(iSourceFd, iOffset, iLength);
}

bool TReplacementFile::Commit() {
    return FFile.Commit();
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
