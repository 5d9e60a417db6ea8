#pragma once

#include <QString>

// An exclusive lock (flock) on a lock file, held while the object lives, so that the processes
// sharing a file take their turns at reading, changing and writing it. The lock file is separate
// from the file it guards because an atomic write replaces that file by another one. Holders keep
// the lock for a read and a write only; a waiter that is kept out longer than iWaitMs (a holder
// stopped in a debugger, say) goes on without it rather than hang the program.
class TKrFileLock {
public:
    // bPrivate: only this user may open the lock file (0600); a lock shared by all users of a
    // machine-wide file stays open to them (0644).
    explicit TKrFileLock(const QString& strLockFile, int iWaitMs = 2000, bool bPrivate = true);
    ~TKrFileLock();
    TKrFileLock(const TKrFileLock&) = delete;
    TKrFileLock& operator=(const TKrFileLock&) = delete;

    bool Locked() const { return FLocked; }

private:
    int FHandle = -1;
    bool FLocked = false;
};
