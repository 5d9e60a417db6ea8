/*
 * Keeps the program's settings, read from a user file, an "oem." file and a fixed "const" file and
 * written only to the user file. Construction reads the fixed files from the program folder,
 * chooses between the per-user and the all-users data folder through a flag file, loads the user
 * file and counts the run. Each change is applied to the in-memory document and queued; saving
 * takes a file lock, re-reads the file from disk, replays the queued changes onto it and writes
 * it, so values another process saved meanwhile survive. A failed write keeps the values in memory
 * and reports the first failure to a handler. One global instance is created on demand.
 */
#include "framework/KrSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <unistd.h>

#include <memory>

#include "framework/KrEngine.h"
#include "framework/KrFileLock.h"
#include "framework/KrLog.h"
#include "framework/KrTextFile.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"

namespace {

// The user's own settings are no other user's business: 0600 whatever the umask. A replacement
// takes over the mode of the file it replaces, so an existing file is set before a write too.
void KeepPrivate(const QString& strPath) {
    // Owner read and write only; group and others lose all access.
    QFile::setPermissions(strPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

const QString kLogTag = QStringLiteral("KrSettings");
const QString kDefaultSettingFile = QStringLiteral("setting.dat");
const QString kUserFlagFile = QStringLiteral("UserFlag.ini");
const QString kFlagSection = QStringLiteral("Flag");
const QString kAllUsersKey = QStringLiteral("AllUsers");

std::unique_ptr<TKrSettings> g_Settings;

// Example: "mysetting.dat" gives "myconst.dat"; every occurrence is replaced, without regard to
// case.
QString FixedFileName(const QString& strSettingFile) {
    QString strName = strSettingFile;
    return strName.replace(QStringLiteral("setting"), QStringLiteral("const"), Qt::CaseInsensitive);
}

bool MakeFolder(const QString& strFolder) {
    return QDir().mkpath(strFolder);
}

bool SameName(const QString& strA, const QString& strB) {
    return strA.compare(strB, Qt::CaseInsensitive) == 0;
}

}  // namespace

TKrSettings::TKrSettings(const QString& strSettingFile, const QString& strProgramFolder) {
    FSettingFilename = strSettingFile.isEmpty() ? kDefaultSettingFile : strSettingFile;
    // An empty name gives setting.dat and const.dat.
    const QString strConstFile =
        strSettingFile.isEmpty() ? QStringLiteral("const.dat") : FixedFileName(strSettingFile);
    FConstDataPath = strProgramFolder.isEmpty() ? KrUtils::ProgramFolder()
                                                : KrUtils::WithTrailingSlash(strProgramFolder);

    FConstValueIni.LoadFromFile(FConstDataPath + strConstFile);
    // The second fixed file has the first's name with "oem." in front, in the same folder; a
    // missing file leaves that document empty.
    FOemValueIni.LoadFromFile(FConstDataPath + u"oem." + strConstFile);

    // Only the fixed files take part here: no user file is open yet.
    FConfigPathWord = FOemValueIni.ReadString(
        SettingKeys::Section, SettingKeys::AppConfigPath,
        FConstValueIni.ReadString(SettingKeys::Section, SettingKeys::AppConfigPath));
    if (FConfigPathWord.isEmpty()) {
        FConfigPathWord = KrUtils::ProgramFileName();
        // Example: a program file name "a:\b/c" gives the folder word "a__b_c".
        FConfigPathWord.replace(u'\\', u'_').replace(u':', u'_').replace(u'/', u'_');
    }
    FUserDataPathCurrentUser = KrUtils::UserDataHome() + FConfigPathWord + u'/';
    FUserDataPathAllUsers = KrUtils::CommonDataHome() + FConfigPathWord + u'/';

    bool bAllUser = false;
    const QString strNoAllUser = FOemValueIni.ReadString(
        SettingKeys::Section, SettingKeys::SettingNoAllUser,
        FConstValueIni.ReadString(SettingKeys::Section, SettingKeys::SettingNoAllUser));
    // A value other than 0 in SettingNoAllUser keeps this run in the per-user folder and leaves
    // the flag file alone.
    if (KrUtils::StrToIntDefault(strNoAllUser, 0) == 0) {
        // The AllUsers flag is created on the first run from whether the all-users folder can be
        // written; later runs only withdraw a set flag that no longer holds and never raise a
        // cleared one.
        if (IsAllUserFlagExists()) {
            if (GetAllUserFlag() && !IsAllUserPathWriteable()) {
                SetAllUserFlag(false);
            }
        } else {
            SetAllUserFlag(IsAllUserPathWriteable());
        }
        bAllUser = GetAllUserFlag();
    }
    // SetAllUser fixes the folder and loads the user file; CountRun needs that folder's lock and
    // file paths.
    SetAllUser(bAllUser);
    CountRun();
}

void TKrSettings::CountRun() {
    // The lock spans load and save, so two starts at once cannot both read N and both write N+1.
    const TKrFileLock lock(SettingLockPath(), 2000, !FAllUser);
    FSettingIni.LoadFromFile(SettingFilePath());
    // Example: RunTimes 4 on disk becomes 5; with no value anywhere it reads as 0 and 1 is
    // written.
    FRunTimes = GetSettingInteger(SettingKeys::RunTimes);
    ChangeUserFile({TUserChange::KWrite, SettingKeys::Section, SettingKeys::RunTimes,
                    QString::number(FRunTimes + 1)});
    // SaveChanges directly, not UpdateSettingINI, because the lock is already held here.
    SaveChanges();
}

QString TKrSettings::GetSettingString(const QString& strName) const {
    // Order: engine overrides, the user file, the "oem." file, the fixed file, then engine
    // defaults; the first that has the name wins, even with an empty value.
    const TKrEngine* engine = GlobalEngine();
    if (engine != nullptr && engine->SettingOverwrite().Contains(strName)) {
        return engine->SettingOverwrite().Value(strName);
    }
    for (const TKrIniFile* ini : {&FSettingIni, &FOemValueIni, &FConstValueIni}) {
        if (ini->ValueExists(SettingKeys::Section, strName)) {
            return ini->ReadString(SettingKeys::Section, strName);
        }
    }
    if (engine != nullptr && engine->SettingDefault().Contains(strName)) {
        return engine->SettingDefault().Value(strName);
    }
    // A name found nowhere is logged and reads as an empty text, which the numeric getters turn
    // into 0.
    TKrLog::Write(QStringLiteral("Setting Not Found :") + strName, kLogTag);
    return QString();
}

int TKrSettings::GetSettingInteger(const QString& strName) const {
    return KrUtils::StrToIntDefault(GetSettingString(strName), 0);
}

double TKrSettings::GetSettingFloat(const QString& strName) const {
    const QString strValue = GetSettingString(strName).trimmed();
    bool bOk = false;
    // The user's locale first, so "1,5" reads as 1.5 under a locale with a decimal comma; the C
    // locale catches text written with "."; text neither accepts gives 0.0.
    double value = QLocale::system().toDouble(strValue, &bOk);
    if (!bOk) {
        value = QLocale::c().toDouble(strValue, &bOk);
    }
    return bOk ? value : 0.0;
}

bool TKrSettings::GetSettingBool(const QString& strName) const {
    return GetSettingInteger(strName) != 0;
}

void TKrSettings::SetSettingstring(const QString& strName, const QString& strValue) {
    WriteUserValue(SettingKeys::Section, strName, strValue);
}

void TKrSettings::SetSettingInteger(const QString& strName, int iValue) {
    WriteUserValue(SettingKeys::Section, strName, QString::number(iValue));
}

void TKrSettings::SetSettingFloat(const QString& strName, double fValue) {
    // Written with "." whatever the locale, so that a file stays readable after a locale change;
    // reading accepts the user's separator too.
    WriteUserValue(SettingKeys::Section, strName, QString::number(fValue, 'g', 15));
}

void TKrSettings::SetSettingBool(const QString& strName, bool bValue) {
    WriteUserValue(SettingKeys::Section, strName,
                   bValue ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TKrSettings::SetSettingStrings(const QList<QPair<QString, QString>>& values) {
    // One save for all values: every value is applied, or none when one name is refused.
    return ChangeSettings({}, values);
}

bool TKrSettings::ChangeSettings(const QStringList& removedNames,
                                 const QList<QPair<QString, QString>>& values) {
    QList<TUserChange> changes;
    for (const QString& strName : removedNames) {
        changes.append({TUserChange::KDelete, SettingKeys::Section, strName, QString()});
    }
    for (const auto& [strName, strValue] : values) {
        changes.append({TUserChange::KWrite, SettingKeys::Section, strName, strValue});
    }
    // The changes are tried on a copy, so a refused name leaves FSettingIni and the pending queue
    // untouched.
    TKrIniFile changed = FSettingIni;
    for (const TUserChange& change : changes) {
        if (!change.ApplyTo(changed)) {
            return false;
        }
    }
    FSettingIni = changed;
    for (const TUserChange& change : changes) {
        RememberChange(change);
    }
    // A failed save still leaves the new values in memory and queued for the next one.
    return UpdateSettingINI();
}

bool TKrSettings::GetMessageShowAgainFlag(int iNumber) const {
    // Read from the user file alone; a number without an entry defaults to "1" and so reads as
    // true.
    return KrUtils::StrToIntDefault(
               FSettingIni.ReadString(SettingKeys::ShowAgainSection, QString::number(iNumber),
                                      QStringLiteral("1")),
               0) != 0;
}

void TKrSettings::SetMessageShowAgainFlag(int iNumber, bool bValue) {
    WriteUserValue(SettingKeys::ShowAgainSection, QString::number(iNumber),
                   bValue ? QStringLiteral("1") : QStringLiteral("0"));
}

int TKrSettings::GetMessageShowAgainResult(int iNumber) const {
    // Also from the user file alone, defaulting to 1 for a number without an entry.
    return KrUtils::StrToIntDefault(
        FSettingIni.ReadString(SettingKeys::ShowAgainResultSection, QString::number(iNumber),
                               QStringLiteral("1")),
        0);
}

void TKrSettings::SetMessageShowAgainResult(int iNumber, int iValue) {
    WriteUserValue(SettingKeys::ShowAgainResultSection, QString::number(iNumber),
                   QString::number(iValue));
}

void TKrSettings::ClearShowAgainFlag() {
    // Both sections are erased in memory and queued before one save writes them.
    for (const QString& strSection :
         {SettingKeys::ShowAgainSection, SettingKeys::ShowAgainResultSection}) {
        ChangeUserFile({TUserChange::KEraseSection, strSection, QString(), QString()});
    }
    UpdateSettingINI();
}

void TKrSettings::WriteUserValue(const QString& strSection, const QString& strName,
                                 const QString& strValue) {
    // A refused name changes nothing and starts no write.
    if (ChangeUserFile({TUserChange::KWrite, strSection, strName, strValue})) {
        UpdateSettingINI();
    }
}

bool TKrSettings::ChangeUserFile(const TUserChange& change) {
    if (!change.ApplyTo(FSettingIni)) {
        return false;
    }
    RememberChange(change);
    return true;
}

void TKrSettings::RememberChange(const TUserChange& change) {
    // A newer change removes the earlier ones it covers: writing A=1 then A=2 leaves only A=2; the
    // order of the rest is kept, so an erase followed by a write replays in that order.
    FPendingChanges.removeIf(
        [&change](const TUserChange& earlier) { return change.Supersedes(earlier); });
    FPendingChanges.append(change);
}

bool TKrSettings::UpdateSettingINI() {
    // The lock keeps another process from writing between SaveChanges' re-read and its write.
    const TKrFileLock lock(SettingLockPath(), 2000, !FAllUser);
    return SaveChanges();
}

bool TKrSettings::SaveChanges() {
    TKrIniFile current;
    // Re-reading and replaying the queue keeps values another process saved since the last load;
    // only the names changed here are overwritten.
    if (current.LoadFromFile(SettingFilePath())) {
        for (const TUserChange& change : FPendingChanges) {
            change.ApplyTo(current);
        }
    } else {
        // Nothing on disk to keep (the file is gone or unreadable): memory is the best there is.
        current = FSettingIni;
    }
    // Before the write, for the mode the replacement takes over; after it, for a file the save has
    // just created.
    if (!FAllUser) {
        KeepPrivate(SettingFilePath());
    }
    QString strError;
    if (!current.SaveToFile(SettingFilePath(), &strError)) {
        // The handler hears only the first of a run of failures; a successful save clears
        // FWriteError, so a later failure is reported again.
        const bool bFirstFailure = FWriteError.isEmpty();
        FWriteError = SettingFilePath() + QStringLiteral(": ") + strError;
        TKrLog::Write(QStringLiteral("Cannot write ") + FWriteError +
                          QStringLiteral("; the values are kept in memory"),
                      kLogTag);
        if (bFirstFailure && FWriteFailureHandler) {
            FWriteFailureHandler(FWriteError);
        }
        return false;
    }
    if (!FAllUser) {
        KeepPrivate(SettingFilePath());
    }
    // The merged document becomes the in-memory one, so values saved by other processes show here
    // too.
    FSettingIni = current;
    FPendingChanges.clear();
    FWriteError.clear();
    return true;
}

QString TKrSettings::SettingLockPath() const {
    // Example: folder ".../x/" and setting.dat give ".../x/setting.lock"; completeBaseName keeps
    // everything before the last dot.
    return FUserDataPath + QFileInfo(FSettingFilename).completeBaseName() + QStringLiteral(".lock");
}

bool TKrSettings::TUserChange::ApplyTo(TKrIniFile& ini) const {
    switch (Kind) {
        case KWrite:
            return ini.WriteString(Section, Name, Value);
        case KDelete:
            ini.DeleteKey(Section, Name);
            return true;
        case KEraseSection:
            ini.EraseSection(Section);
            return true;
    }
    return false;
}

// Example: erasing section S covers every earlier change in S; a write or delete of N covers only
// earlier writes and deletes of N in S, never an earlier erase, which must still replay first.
// Names compare without regard to case.
bool TKrSettings::TUserChange::Supersedes(const TUserChange& earlier) const {
    if (!SameName(Section, earlier.Section)) {
        return false;
    }
    return Kind == KEraseSection || (earlier.Kind != KEraseSection && SameName(Name, earlier.Name));
}

void TKrSettings::RemoveStaleTemporaries() const {
    // Both files written through SaveToFile are cleared of leftovers, with 60 seconds as the age
    // passed.
    constexpr int kSettledSeconds = 60;
    KrTextFile::RemoveLeftovers(SettingFilePath(), kSettledSeconds);
    KrTextFile::RemoveLeftovers(UserFlagFile(), kSettledSeconds);
}

// Whole days since the creation of the oldest of the three folders; a folder whose time cannot be
// read is skipped and none gives 0. Example: 36 hours gives 1.
int TKrSettings::GetRunDays() const {
    const QDateTime now = QDateTime::currentDateTime();
    qint64 days = 0;
    for (const QString& strFolder :
         {KrUtils::ProgramFolderNoSlash(), FUserDataPathCurrentUser, FUserDataPathAllUsers}) {
        QDateTime created;
        if (KrUtils::GetFileCreationTime(strFolder, created)) {
            days = qMax(days, created.secsTo(now) / 86400);
        }
    }
    return int(days);
}

void TKrSettings::SetAllUser(bool bAllUser) {
    FAllUser = bAllUser;
    const QString strFolder = bAllUser ? FUserDataPathAllUsers : FUserDataPathCurrentUser;
    // A folder that cannot be made is only logged; the paths are still set and later writes fail
    // and are reported.
    if (!MakeFolder(strFolder)) {
        TKrLog::Write(QStringLiteral("Cannot create ") + strFolder, kLogTag);
    }
    FUserDataPath = KrUtils::WithTrailingSlash(KrUtils::LongPathName(strFolder));
    // Everything from the previous folder is dropped, so pending changes never reach the other
    // folder's file.
    FSettingIni.Clear();
    FPendingChanges.clear();
    FWriteError.clear();
    // Under the lock: a second start creating the file at the same moment must not empty it
    // after the first has written to it.
    const TKrFileLock lock(SettingLockPath(), 2000, !FAllUser);
    if (!QFileInfo::exists(SettingFilePath())) {
        // Only a missing file is created, with one space as content; an existing file is never
        // overwritten here.
        KrUtils::WriteTextFile(QStringLiteral(" "), SettingFilePath());
        if (!bAllUser) {
            KeepPrivate(SettingFilePath());
        }
    }
    FSettingIni.LoadFromFile(SettingFilePath());
}

QString TKrSettings::UserFlagFile() const {
    // The flag file always lives in the current user's folder, even when settings go to the
    // all-users folder, since it decides which folder is used.
    return FUserDataPathCurrentUser + kUserFlagFile;
}

bool TKrSettings::IsAllUserFlagExists() const {
    // Each flag accessor re-reads the flag file from disk; the folder is made first so a first run
    // can write the file.
    MakeFolder(FUserDataPathCurrentUser);
    TKrIniFile flags;
    flags.LoadFromFile(UserFlagFile());
    return flags.ValueExists(kFlagSection, kAllUsersKey);
}

bool TKrSettings::GetAllUserFlag() const {
    MakeFolder(FUserDataPathCurrentUser);
    TKrIniFile flags;
    flags.LoadFromFile(UserFlagFile());
    // A missing or non-numeric value reads as false.
    return KrUtils::StrToIntDefault(flags.ReadString(kFlagSection, kAllUsersKey), 0) != 0;
}

void TKrSettings::SetAllUserFlag(bool bValue) {
    MakeFolder(FUserDataPathCurrentUser);
    TKrIniFile flags;
    flags.LoadFromFile(UserFlagFile());
    flags.WriteString(kFlagSection, kAllUsersKey,
                      bValue ? QStringLiteral("1") : QStringLiteral("0"));
    // A failed write is only logged.
    if (!flags.SaveToFile(UserFlagFile())) {
        TKrLog::Write(QStringLiteral("Cannot write ") + UserFlagFile(), kLogTag);
    }
}

bool TKrSettings::IsAllUserPathWriteable() const {
    // The folder must exist after mkpath, be a directory and pass a write-access check for this
    // process.
    return MakeFolder(FUserDataPathAllUsers) && QFileInfo(FUserDataPathAllUsers).isDir() &&
           KrUtils::HasAccess(W_OK, FUserDataPathAllUsers);
}

TKrSettings* GlobalSettings() {
    if (!g_Settings) {
        // Created on first use with the default file names and the program folder.
        g_Settings = std::make_unique<TKrSettings>();
    }
    return g_Settings.get();
}

TKrSettings* CreateGlobalSettings(const QString& strProgramFolder) {
    // The old instance goes before the new one's constructor reads and writes the same files.
    g_Settings.reset();
    g_Settings = std::make_unique<TKrSettings>(QString(), strProgramFolder);
    return g_Settings.get();
}

void FreeGlobalSettings() {
    // A later GlobalSettings call creates a fresh default instance.
    g_Settings.reset();
}
