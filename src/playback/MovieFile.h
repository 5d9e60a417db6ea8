#pragma once

#include <QString>

namespace MovieFile {

// The path of a movie page in the program's "res/" folder.
QString Path(const QString& strName);
// Whether the movie page exists. When it does not, the window tells the user its path
// (LangKeys::MsgMovieFileError) and carries on without it.
bool Exists(const QString& strPath);

}  // namespace MovieFile
