#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

// The one way a file is replaced: its new content goes into a temporary file beside it, and only
// when every byte reached the disk (each write complete, the file synced and closed without an
// error) is the temporary renamed over the target, and the folder synced so that the new name
// survives a crash too. On any failure the target stays as it was,
// the temporary is removed and ErrorString() says why. A full disk or a file-size limit shows up
// at the first write that does not fit, not after the rename.
//
// The temporary is named after the target plus "." and six letters or digits, or after a prefix
// of the caller's, and is created exclusively, never through a link, so that no file of the
// user's is taken for it and one left by a killed run can be recognised by its name.
class TKrAtomicFile {
public:
    // A symbolic link is followed: the file it names is the one replaced. strTempPrefix is the
    // temporary's file name before its six random characters; empty means "<target name>.".
    explicit TKrAtomicFile(const QString& strTarget, const QString& strTempPrefix = QString());
    // Removes the temporary unless it was committed.
    ~TKrAtomicFile();
    TKrAtomicFile(const TKrAtomicFile&) = delete;
    TKrAtomicFile& operator=(const TKrAtomicFile&) = delete;

    // Creates the temporary, readable by the user alone until then, and gives it the permissions
    // of the target when it exists, else those a new file gets (0666 less the umask).
    bool Open();
    // Creates it with exactly these permission bits.
    bool Open(mode_t mode);
    bool IsOpen() const { return FFd >= 0; }
    // The open temporary's descriptor, for writers that fill it themselves; they report a failure
    // through Fail so that Commit refuses.
    int Handle() const { return FFd; }

    bool Write(QByteArrayView bytes);
    // Appends iLength bytes of the source, from iOffset on.
    bool CopyFrom(int iSourceFd, qint64 iOffset, qint64 iLength);
    // Marks the content as incomplete with the errno value that says why.
    void Fail(int iError);

    // Syncs and closes the temporary and renames it over the target; false (target unchanged)
    // when anything failed, now or before.
    bool Commit();
    // Gives up: the temporary goes, the target stays.
    void Cancel();

    QString TargetPath() const { return FTarget; }
    QString TempPath() const { return FPath; }
    // What went wrong first; empty when nothing did.
    QString ErrorString() const { return FError; }

    // Writes the whole of bytes to strPath through a temporary; false, with the reason in
    // pstrError, when it did not all reach the disk, in which case the old file is unchanged.
    static bool WriteFile(const QString& strPath, QByteArrayView bytes,
                          QString* pstrError = nullptr);

private:
    bool Create(mode_t mode, bool bKeepTargetMode);
    bool CopyByReading(int iSourceFd, qint64 iOffset, qint64 iLength);
    bool SetError(int iError);
    void RemoveTemporary();

    QString FTarget;
    QString FPrefix;
    QString FPath;
    QString FError;
    int FFd = -1;
    bool FCreated = false;
};
