#pragma once

#include <QString>

namespace MovieFile {

// The path of a movie page in the program's "res/" folder.
QString Path(const QString& strName);
// Whether the movie page exists; when it does not, the user is told its path and the program
// carries on without it.
bool Check(const QString& strPath);

}  // namespace MovieFile
