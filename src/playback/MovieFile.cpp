#include "playback/MovieFile.h"

#include <QFileInfo>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"

namespace MovieFile {

QString Path(const QString& strName) {
    return KrUtils::JoinPath(GlobalSettings()->ConstDataPath(), QStringLiteral("res/") + strName);
}

bool Check(const QString& strPath) {
    if (QFileInfo(strPath).isFile()) {
        return true;
    }
    GlobalEngine()->ShowMessageEx(LangKeys::MsgMovieFileError, {strPath}, 0, KrDlg::KError,
                                  KrDlg::KOk);
    return false;
}

}  // namespace MovieFile
