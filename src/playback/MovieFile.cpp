/*
 * Builds movie page paths under the data folder's "res/" subfolder and checks that a path names a
 * file, not a folder.
 */
#include "playback/MovieFile.h"

#include <QFileInfo>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"

namespace MovieFile {

QString Path(const QString& strName) {
    return KrUtils::JoinPath(GlobalSettings()->ConstDataPath(), QStringLiteral("res/") + strName);
}

bool Exists(const QString& strPath) {
    return QFileInfo(strPath).isFile();
}

}  // namespace MovieFile
