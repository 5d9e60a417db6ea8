/*
 * Loads a shipped profile file, fills its "{INSTANCE}" placeholder and writes its keys into the
 * user settings. Use and UseSample both pass the keys of every shipped profile as the ones to
 * replace, so a switch leaves none of another profile behind. InUse, InstanceInUse and
 * LastInstance read back what was stored, and an empty profile setting means the sample service.
 */
#include "framework/ServiceProfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/SettingKeys.h"

namespace {

const QString KInstancePlaceholder = QStringLiteral("{INSTANCE}");
const QString KProfileExtension = QStringLiteral(".dat");

}  // namespace

const QString TServiceProfile::KSample = QStringLiteral("sample");
const QString TServiceProfile::KInvidious = QStringLiteral("invidious");

QString TServiceProfile::ProfileFolder() {
    return GlobalSettings()->ConstDataPath() + QStringLiteral("profiles/");
}

bool TServiceProfile::Load(const QString& strName) {
    // Cleared first, so a failed Load leaves an empty profile rather than the previous one's
    // values.
    FName.clear();
    FValues.clear();
    // A word only: the name becomes part of a path.
    static const QRegularExpression KWord(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The sample name is refused in any case, because it stands for const.dat's own service.
    if (!KWord.match(strName).hasMatch() || strName.compare(KSample, Qt::CaseInsensitive) == 0) {
        return false;
    }
    TKrIniFile ini;
    // The name is lowercased, so "MyProfile" and "myprofile" read the same file, and FName holds
    // the lowercase form.
    if (!ini.LoadFromFile(ProfileFolder() + strName.toLower() + KProfileExtension)) {
        return false;
    }
    for (const TKrIniFile::TEntry& entry : ini.SectionEntries(SettingKeys::Section)) {
        FValues.append({entry.Name, entry.Value});
    }
    // A file with no keys in the [setting] section counts as no profile.
    if (FValues.isEmpty()) {
        return false;
    }
    FName = strName.toLower();
    return true;
}

QList<QPair<QString, QString>> TServiceProfile::Values(const QString& strInstance) const {
    QList<QPair<QString, QString>> values = FValues;
    for (auto& value : values) {
        value.second.replace(KInstancePlaceholder, strInstance);
    }
    return values;
}

QString TServiceProfile::InstanceAddress(const QString& strAddress) {
    for (const QChar c : strAddress) {
        // Checked on the raw text, before parsing: a space or control character anywhere refuses
        // the address.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
            return QString();
        }
    }
    const QUrl url(strAddress, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() ||
        !url.userInfo().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        return QString();
    }
    QString strInstance = url.toString(QUrl::FullyEncoded);
    while (strInstance.endsWith(u'/')) {
        strInstance.chop(1);
    }
    return strInstance;
}

QStringList TServiceProfile::AllProfileKeys() {
    QStringList keys{SettingKeys::ServiceProfile, SettingKeys::ServiceInstance};
    const QStringList files =
        QDir(ProfileFolder()).entryList({QLatin1Char('*') + KProfileExtension}, QDir::Files);
    for (const QString& strFile : files) {
        TKrIniFile ini;
        // The load result is not checked; a file that cannot be read simply adds no keys.
        ini.LoadFromFile(ProfileFolder() + strFile);
        keys += ini.SectionNames(SettingKeys::Section);
    }
    return keys;
}

bool TServiceProfile::Use(const QString& strInstance) const {
    QList<QPair<QString, QString>> values = Values(strInstance);
    // The bookkeeping keys go in the same write. ServiceLastInstance is not among the replaced
    // keys, so it outlives UseSample.
    values.append({SettingKeys::ServiceProfile, FName});
    values.append({SettingKeys::ServiceInstance, strInstance});
    values.append({SettingKeys::ServiceChosen, QStringLiteral("1")});
    values.append({SettingKeys::ServiceLastInstance, strInstance});
    // Keys of another profile that this one does not set must not stay behind: the store never
    // holds a mix of two services' patterns.
    return GlobalSettings()->ChangeSettings(AllProfileKeys(), values);
}

bool TServiceProfile::UseSample() {
    return GlobalSettings()->ChangeSettings(AllProfileKeys(),
                                            {{SettingKeys::ServiceChosen, QStringLiteral("1")}});
}

bool TServiceProfile::Chosen() {
    // This also holds when a profile is stored without the chosen flag.
    return !GlobalSettings()->GetSettingString(SettingKeys::ServiceChosen).isEmpty() ||
           InUse() != KSample;
}

QString TServiceProfile::InUse() {
    const QString strName = GlobalSettings()->GetSettingString(SettingKeys::ServiceProfile);
    return strName.isEmpty() ? KSample : strName;
}

QString TServiceProfile::InstanceInUse() {
    return GlobalSettings()->GetSettingString(SettingKeys::ServiceInstance);
}

QString TServiceProfile::LastInstance() {
    const QString strInstance = InstanceInUse();
    return strInstance.isEmpty()
               ? GlobalSettings()->GetSettingString(SettingKeys::ServiceLastInstance)
               : strInstance;
}
