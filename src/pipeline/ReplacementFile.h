#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include "framework/KrAtomicFile.h"

// Builds the new content of a file beside it, in a temporary file of its own, and puts it in
// place with one rename once all of it reached the disk (TKrAtomicFile). Until then the old file
// is untouched; any failure removes only the new one. The temporary's name is made unique when it
// is created, so no file of the user's is ever taken for it, and it starts with a prefix of ours,
// so that one left by a killed run can be found.
class TReplacementFile {
public:
    // A symbolic link is followed: the file it names is the one replaced.
    explicit TReplacementFile(const QString& strTarget);
    // The new file goes unless it was committed.
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    QString TargetPath() const { return FFile.TargetPath(); }
    // The new file's path, once opened.
    QString Path() const { return FFile.TempPath(); }

    // Creates the new file with the given permission bits and owner.
    bool Open(mode_t mode, uid_t owner, gid_t group);
    bool Write(const QByteArray& bytes);
    // Appends iLength bytes of the source, from iOffset on.
    bool CopyFrom(int iSourceFd, qint64 iOffset, qint64 iLength);
    // Syncs and closes the new file and renames it over the target.
    bool Commit();
    // Why the replacement failed; empty when it did not.
    QString ErrorString() const { return FFile.ErrorString(); }

    // Removes the temporaries that replacements in strFolder left when their program was killed.
    // Only for a program that knows no replacement is running there now.
    static void RemoveLeftovers(const QString& strFolder);

private:
    TKrAtomicFile FFile;
};
