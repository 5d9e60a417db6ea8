#include "pipeline/SongFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <cstdio>

#include "framework/KrUtils.h"

namespace {

// Longer "extensions" are taken for part of the name.
constexpr qsizetype KMaxExtensionLength = 16;
const QString KPartPrefix = QStringLiteral(".halvex-");
const QString KPartSuffix = QStringLiteral(".part");

qsizetype Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest start of strText that takes at most iBudget bytes of UTF-8, whole characters only.
QString LeftBytes(const QString& strText, qsizetype iBudget) {
    qsizetype iUsed = 0;
    qsizetype i = 0;
    while (i < strText.size()) {
        const bool bPair = strText[i].isHighSurrogate() && i + 1 < strText.size() &&
                           strText[i + 1].isLowSurrogate();
        const char32_t c = bPair ? QChar::surrogateToUcs4(strText[i], strText[i + 1])
                                 : char32_t(strText[i].unicode());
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
    if (strName.toUtf8().size() <= iMaxBytes) {
        return strName;
    }
    const qsizetype iDot = strName.lastIndexOf(u'.');
    const QString strExt =
        iDot > 0 && strName.size() - iDot <= KMaxExtensionLength ? strName.sliced(iDot) : QString();
    const QString strStem = strName.chopped(strExt.size());
    return LeftBytes(strStem, qMax<qsizetype>(iMaxBytes - strExt.toUtf8().size(), 0)) + strExt;
}

QString FitFilePath(const QString& strPath) {
    const qsizetype iSlash = strPath.lastIndexOf(u'/');
    return strPath.left(iSlash + 1) + FitFileName(strPath.sliced(iSlash + 1));
}

QString NewPartFolder(const QString& strTarget) {
    const QString strFolder = KrUtils::WithTrailingSlash(QFileInfo(strTarget).path());
    QString strPath;
    do {
        strPath = strFolder + KPartPrefix +
                  QString::number(QRandomGenerator::global()->generate64(), 36) + KPartSuffix;
    } while (QFileInfo::exists(strPath) || QFileInfo(strPath).isSymLink());
    return strPath;
}

bool CreatePartFolder(const QString& strFolder) {
    return ::mkdir(QFile::encodeName(strFolder).constData(), 0700) == 0;
}

QString PartFile(const QString& strFolder) {
    return strFolder + QStringLiteral("/song");
}

void RemovePartFolder(const QString& strFolder) {
    const QFileInfo folder(strFolder);
    const QString strName = folder.fileName();
    if (!strName.startsWith(KPartPrefix) || !strName.endsWith(KPartSuffix) || folder.isSymLink() ||
        !folder.isDir()) {
        return;
    }
    QDir(strFolder).removeRecursively();
}

bool PutInPlace(const QString& strPart, const QString& strTarget) {
    return std::rename(QFile::encodeName(strPart).constData(),
                       QFile::encodeName(strTarget).constData()) == 0;
}

}  // namespace SongFiles
