#pragma once

#include <QString>

// File names and file moves of a song on its way into the music folder.
namespace SongFiles {

// The most bytes a file name may take on the usual Linux file systems.
inline constexpr qsizetype KMaxNameBytes = 255;

// strName cut to at most iMaxBytes bytes of UTF-8, between two characters, keeping its extension
// (the part from the last dot) and its beginning, such as the "(n)" of a numbered name.
QString FitFileName(const QString& strName, qsizetype iMaxBytes = KMaxNameBytes);
// strPath with its file name part fitted by FitFileName.
QString FitFilePath(const QString& strPath);
// The n-th name tried for a file that is to be strPath: strPath itself for 0, then (1)name,
// (2)name ... beside it, each fitted by FitFileName.
QString NumberedPath(const QString& strPath, int n);

// A song is converted and tagged in a hidden folder of its own beside its target, before it takes
// the target's place; whatever a cut-off run leaves in there goes with the folder.

// A name for such a folder beside strTarget that nothing has yet; the folder is not created, so
// that its name can be recorded first.
QString NewPartFolder(const QString& strTarget);
// Creates the folder; false when anything of that name exists or it cannot be made.
bool CreatePartFolder(const QString& strFolder);
// The file inside the folder that the song is written to.
QString PartFile(const QString& strFolder);
// Whether strFolder is named as NewPartFolder names one for strTarget: beside it, with the part
// folders' own prefix and suffix.
bool IsPartFolderOf(const QString& strFolder, const QString& strTarget);
// Removes the folder and the song files in it. Only a folder named like a part folder that is
// ours (a real folder, not a link, owned by this user) is touched, and in it only the song and
// the temporaries of its tag rewrite: a folder that holds anything else stays with that.
void RemovePartFolder(const QString& strFolder);
// Gives strPart the name strTarget in one step, never over a file that is there: when strTarget
// is taken, the first free one of (1)name, (2)name ... beside it. The part file keeps its own name
// as well (a second link) until its folder goes, so that a run cut off before it recorded the
// outcome finds the song by PlacedCopy instead of making it twice. The path the song got, or
// empty when it could not be placed.
QString PutInPlace(const QString& strPart, const QString& strTarget);
// The file beside strTarget that strPart was linked to by PutInPlace, or empty.
QString PlacedCopy(const QString& strPart, const QString& strTarget);

}  // namespace SongFiles
