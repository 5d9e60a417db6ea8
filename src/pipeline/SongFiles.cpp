/*
 * Names a converted song's file and moves it into the music folder without ever writing over a
 * file that is there. FitFileName and FitFilePath keep names within the byte limit, and
 * NumberedPath builds the "(n)name" fallbacks. PutInPlace walks those fallbacks through
 * MoveIfFree, which prefers a hard link so the part file keeps its own name as well. A part folder
 * is named by NewPartFolder before CreatePartFolder makes it, written into through PartFile,
 * recognised by IsPartFolderOf and emptied by RemovePartFolder. PlacedCopy finds a link an earlier
 * run already made, by device and inode.
 */
#include "pipeline/SongFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "framework/KrUtils.h"

namespace {

// Longer "extensions" are taken for part of the name.
constexpr qsizetype KMaxExtensionLength = 16;
// The leading dot hides the folder; IsPartFolderOf and RemovePartFolder both check this prefix and
// the suffix below.
const QString KPartPrefix = QStringLiteral(".halvex-");
const QString KPartSuffix = QStringLiteral(".part");
const QString KPartFileName = QStringLiteral("song");
// The temporaries of a tag rewrite beside the song (TReplacementFile).
const QString KTagTemporaryPrefix = QStringLiteral(".halvex-tag-");
// Numbered names tried before giving up on a folder that holds them all.
constexpr int KMaxNumberedNames = 10000;

// Bytes UTF-8 needs for one code point: 'a' takes 1, U+00E9 takes 2, U+20AC takes 3, U+1F3B5 takes
// 4.
qsizetype Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest start of strText that takes at most iBudget bytes of UTF-8, whole characters only.
QString LeftBytes(const QString& strText, qsizetype iBudget) {
    qsizetype iUsed = 0;
    qsizetype i = 0;
    while (i < strText.size()) {
        // A surrogate without its partner is counted as its own 16-bit value, which is below
        // 0x10000 and so counts 3 bytes.
        const bool bPair = strText[i].isHighSurrogate() && i + 1 < strText.size() &&
                           strText[i + 1].isLowSurrogate();
        const char32_t c = bPair ? QChar::surrogateToUcs4(strText[i], strText[i + 1])
                                 : char32_t(strText[i].unicode());
        // With a budget of 5 and the text "a" U+00E9 U+20AC, the count reaches 1 and then 3; the
        // last character would make 6, so the loop stops and keeps the first two characters.
        if (iUsed + Utf8Length(c) > iBudget) {
            break;
        }
        iUsed += Utf8Length(c);
        i += bPair ? 2 : 1;
    }
    return strText.left(i);
}

}  // namespace

namespace SongFiles {

QString FitFileName(const QString& strName, qsizetype iMaxBytes) {
    // A name already within the limit comes back unchanged, extension and all.
    if (strName.toUtf8().size() <= iMaxBytes) {
        return strName;
    }
    // A dot at index 0 (a hidden name such as ".mp3") or a tail longer than 16 characters counts
    // as part of the stem. For "song.mp3" the extension is ".mp3".
    const qsizetype iDot = strName.lastIndexOf(u'.');
    const QString strExt =
        iDot > 0 && strName.size() - iDot <= KMaxExtensionLength ? strName.sliced(iDot) : QString();
    const QString strStem = strName.chopped(strExt.size());
    // qMax keeps the stem's budget from going below zero when the extension alone is longer than
    // the limit.
    return LeftBytes(strStem, qMax<qsizetype>(iMaxBytes - strExt.toUtf8().size(), 0)) + strExt;
}

QString FitFilePath(const QString& strPath) {
    const qsizetype iSlash = strPath.lastIndexOf(u'/');
    // With no slash, lastIndexOf gives -1, so the folder part is empty and the whole string is
    // fitted as a name.
    return strPath.left(iSlash + 1) + FitFileName(strPath.sliced(iSlash + 1));
}

QString NumberedPath(const QString& strPath, int n) {
    if (n == 0) {
        return FitFilePath(strPath);
    }
    const QFileInfo original(strPath);
    // The number goes in front of the name, so cutting a long name from its end keeps it. For
    // example "/music/Song.mp3" with n = 2 gives "/music/(2)Song.mp3".
    return FitFilePath(KrUtils::WithTrailingSlash(original.path()) + u'(' + QString::number(n) +
                       u')' + original.fileName());
}

QString NewPartFolder(const QString& strTarget) {
    const QString strFolder = KrUtils::WithTrailingSlash(QFileInfo(strTarget).path());
    QString strPath;
    do {
        // The random part is a 64-bit number written in base 36. exists() follows links, so a
        // dangling link reads as free; the isSymLink check rejects that name as well.
        strPath = strFolder + KPartPrefix +
                  QString::number(QRandomGenerator::global()->generate64(), 36) + KPartSuffix;
    } while (QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink());
    return strPath;
}

bool CreatePartFolder(const QString& strFolder) {
    // mkdir fails when the name is taken by anything, a link included, so an existing folder is
    // never adopted. Mode 0700 keeps the folder to this user.
    return ::mkdir(QFile::encodeName(strFolder).constData(), 0700) == 0;
}

QString PartFile(const QString& strFolder) {
    return strFolder + u'/' + KPartFileName;
}

bool IsPartFolderOf(const QString& strFolder, const QString& strTarget) {
    const QString strName = QFileInfo(strFolder).fileName();
    // A clean, absolute path is required, so "a/../b" or a relative path never matches. The name
    // must also have at least one character between the prefix and the suffix.
    return QDir::isAbsolutePath(strFolder) && QDir::cleanPath(strFolder) == strFolder &&
           strName.size() > KPartPrefix.size() + KPartSuffix.size() &&
           strName.startsWith(KPartPrefix) && strName.endsWith(KPartSuffix) &&
           QFileInfo(strFolder).path() == QDir::cleanPath(QFileInfo(strTarget).path());
}

void RemovePartFolder(const QString& strFolder) {
    const QString strName = QFileInfo(strFolder).fileName();
    // lstat does not follow a link, so a link named like a part folder fails the S_ISDIR test. The
    // owner must be the effective user.
    struct stat folder {};
    if (!strName.startsWith(KPartPrefix) || !strName.endsWith(KPartSuffix) ||
        ::lstat(QFile::encodeName(strFolder).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid()) {
        return;
    }
    const QDir dir(strFolder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only "song" and the tag temporaries are removed. Any other entry keeps the folder
        // non-empty, so the rmdir below fails and the folder stays.
        const bool bOurs =
            entry.fileName() == KPartFileName || entry.fileName().startsWith(KTagTemporaryPrefix);
        // A link is removed itself, never the file it points to.
        if (bOurs && (entry.isSymLink() || entry.isFile())) {
            QFile::remove(entry.filePath());
        }
    }
    ::rmdir(QFile::encodeName(strFolder).constData());
}

namespace {

// One try at strTarget: moved, taken, or failed for another reason.
enum class EPlaced { KMoved, KTaken, KFailed };

EPlaced MoveIfFree(const QByteArray& part, const QString& strTarget) {
    const QByteArray target = QFile::encodeName(strTarget);
    // A new link never replaces a name that is taken, and the song stays reachable under its
    // part name until the outcome is recorded.
    if (::link(part.constData(), target.constData()) == 0) {
        return EPlaced::KMoved;
    }
    if (errno == EEXIST) {
        return EPlaced::KTaken;
    }
    // Only these errors mean the file system refuses hard links. Any other error ends the whole
    // placement, with no numbered names tried.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
        return EPlaced::KFailed;
    }
    // A file system without links (FAT): the no-replace rename.
    if (::renameat2(AT_FDCWD, part.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return EPlaced::KMoved;
    }
    if (errno == EEXIST) {
        return EPlaced::KTaken;
    }
    // EINVAL or ENOSYS mean that renameat2 or its no-replace flag is not supported here.
    if (errno != EINVAL && errno != ENOSYS) {
        return EPlaced::KFailed;
    }
    // Nor that: a name that is free at this moment is the best there is.
    if (QFileInfo::exists(strTarget) || QFileInfo(strTarget).isSymLink()) {
        return EPlaced::KTaken;
    }
    return std::rename(part.constData(), target.constData()) == 0 ? EPlaced::KMoved
                                                                  : EPlaced::KFailed;
}

}  // namespace

QString PutInPlace(const QString& strPart, const QString& strTarget) {
    const QByteArray part = QFile::encodeName(strPart);
    // Tries the plain name first, then (1) to (9999). A taken name moves on to the next number,
    // and a failure stops at once.
    for (int n = 0; n < KMaxNumberedNames; ++n) {
        const QString strCandidate = NumberedPath(strTarget, n);
        switch (MoveIfFree(part, strCandidate)) {
            case EPlaced::KMoved:
                return strCandidate;
            case EPlaced::KFailed:
                return QString();
            case EPlaced::KTaken:
                break;
        }
    }
    return QString();
}

QString PlacedCopy(const QString& strPart, const QString& strTarget) {
    struct stat part {};
    // Fewer than two links means PutInPlace never linked this part file, so there is nothing to
    // search for.
    if (::lstat(QFile::encodeName(strPart).constData(), &part) != 0 || !S_ISREG(part.st_mode) ||
        part.st_nlink < 2) {
        return QString();
    }
    for (int n = 0; n < KMaxNumberedNames; ++n) {
        const QString strCandidate = NumberedPath(strTarget, n);
        struct stat candidate {};
        // Same device and inode means the candidate is another name of the part file itself, not
        // some other file that happens to share the name.
        if (::lstat(QFile::encodeName(strCandidate).constData(), &candidate) == 0 &&
            candidate.st_dev == part.st_dev && candidate.st_ino == part.st_ino) {
            return strCandidate;
        }
    }
    return QString();
}

}  // namespace SongFiles
