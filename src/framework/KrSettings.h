#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "framework/KrIniFile.h"

#include <functional>

// The one configuration store of the process. Reads search, in order: the engine's override
// list, the user file setting.dat, oem.const.dat, const.dat, the engine's default list. Writes go
// to the user file only and reach the disk at once, atomically. When the user folder cannot be
// written, values stay in memory and reads still see them.
//
// Other processes write the same user file (a second start counting RunTimes, halvex-cli), so a
// write never puts this process's whole memory on disk: under the file's lock it reads the file
// as it is now, changes there only what this process changed since its last write, writes that
// and keeps it as its memory.
class TKrSettings {
public:
    // strSettingFile names the user file and, with "setting" replaced by "const", the fixed file;
    // empty means setting.dat and const.dat. strProgramFolder defaults to the executable's folder.
    explicit TKrSettings(const QString& strSettingFile = QString(),
                         const QString& strProgramFolder = QString());
    TKrSettings(const TKrSettings&) = delete;
    TKrSettings& operator=(const TKrSettings&) = delete;

    QString GetSettingString(const QString& strName) const;
    int GetSettingInteger(const QString& strName) const;
    double GetSettingFloat(const QString& strName) const;
    bool GetSettingBool(const QString& strName) const;
    void SetSettingstring(const QString& strName, const QString& strValue);
    void SetSettingInteger(const QString& strName, int iValue);
    void SetSettingFloat(const QString& strName, double fValue);
    void SetSettingBool(const QString& strName, bool bValue);
    // Several values in one write of the user file, so that a set that belongs together (a
    // service's addresses and patterns) is never half stored. When a name could not be stored,
    // nothing is and the answer is false.
    bool SetSettingStrings(const QList<QPair<QString, QString>>& values);
    // The same, first taking removedNames out of the user file (the fixed files speak for them
    // again), all in one write.
    bool ChangeSettings(const QStringList& removedNames,
                        const QList<QPair<QString, QString>>& values = {});

    bool GetMessageShowAgainFlag(int iNumber) const;
    void SetMessageShowAgainFlag(int iNumber, bool bValue);
    int GetMessageShowAgainResult(int iNumber) const;
    void SetMessageShowAgainResult(int iNumber, int iValue);
    void ClearShowAgainFlag();

    // Writes this process's changes into the user file; false (and a log entry) when the disk
    // refused it, in which case they stay pending for the next write.
    bool UpdateSettingINI();
    // Why the user file could not be written, with its path; empty once every change reached it.
    QString WriteError() const { return FWriteError; }
    // Called with WriteError() when a write of the user file fails after the last one succeeded:
    // a full disk is reported once, not at every change. It runs with the file's lock held, so it
    // must not wait for the user.
    void SetWriteFailureHandler(std::function<void(const QString&)> handler) {
        FWriteFailureHandler = std::move(handler);
    }
    // Removes the temporaries that a killed write of the user file or UserFlag.ini left behind.
    // Any running program may be writing these files right now, so only those left unchanged
    // for a minute go.
    void RemoveStaleTemporaries() const;
    int GetRunDays() const;

    bool AllUser() const { return FAllUser; }
    // Re-targets the user file to the all-users (true) or per-user folder and loads it.
    void SetAllUser(bool bAllUser);
    QString UserDataPath() const { return FUserDataPath; }
    QString UserDataPathCurrentUser() const { return FUserDataPathCurrentUser; }
    QString UserDataPathAllUsers() const { return FUserDataPathAllUsers; }
    QString ConstDataPath() const { return FConstDataPath; }
    QString ConfigPathWord() const { return FConfigPathWord; }
    int RunTimes() const { return FRunTimes; }

    bool IsAllUserFlagExists() const;
    bool GetAllUserFlag() const;
    void SetAllUserFlag(bool bValue);
    bool IsAllUserPathWriteable() const;

private:
    // One change of the user file, kept until it has reached the disk.
    struct TUserChange {
        enum EKind { KWrite, KDelete, KEraseSection };
        EKind Kind;
        QString Section;
        QString Name;
        QString Value;

        // False when the ini refused a name (KWrite only).
        bool ApplyTo(TKrIniFile& ini) const;
        // Whether this change makes an earlier one of the same file pointless.
        bool Supersedes(const TUserChange& earlier) const;
    };

    QString UserFlagFile() const;
    QString SettingFilePath() const { return FUserDataPath + FSettingFilename; }
    QString SettingLockPath() const;
    void WriteUserValue(const QString& strSection, const QString& strName, const QString& strValue);
    // Applies the change in memory and keeps it for the next write; false when refused.
    bool ChangeUserFile(const TUserChange& change);
    void RememberChange(const TUserChange& change);
    // UpdateSettingINI's work, for a caller that holds the lock already.
    bool SaveChanges();
    // Reads RunTimes and writes it counted up, both under the lock, so that two starts at the
    // same moment count twice.
    void CountRun();

    bool FAllUser = false;
    TKrIniFile FConstValueIni;
    TKrIniFile FOemValueIni;
    TKrIniFile FSettingIni;
    QString FConstDataPath;
    QString FUserDataPath;
    QString FUserDataPathCurrentUser;
    QString FUserDataPathAllUsers;
    int FRunTimes = 0;
    QString FConfigPathWord;
    QString FSettingFilename;
    QList<TUserChange> FPendingChanges;
    QString FWriteError;
    std::function<void(const QString&)> FWriteFailureHandler;
};

// The process's store, created on first use.
TKrSettings* GlobalSettings();
// Creates the process's store from another program folder (tests, tools), replacing any.
TKrSettings* CreateGlobalSettings(const QString& strProgramFolder);
void FreeGlobalSettings();
