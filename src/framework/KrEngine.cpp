/*
 * Holds the program's skin, language, title, web links and message boxes, and is reached through
 * GlobalEngine. Load applies the saved skin and language while FInLoaded holds back their change
 * signals, then queues HandleInitPost. HandleInitPost emits the ready, language, skin and title
 * notifications once the event loop runs and passes on a command-line file. SetSkin and
 * SetLanguage find their files case-blind under the data path, save the chosen name in the
 * settings and recompute state that depends on it. GetURL builds page addresses from settings and,
 * for web pages, appends the query built by GetURLParam. ShowMessageEx resolves texts and honours
 * per-message "show again" flags.
 */
#include "framework/KrEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QTime>

#include "framework/KrLog.h"
#include "framework/KrMultiLang.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceKeys.h"
#include "framework/SettingKeys.h"

namespace {

// Set by the first engine constructed and cleared only when that engine is destroyed; a later
// engine never becomes the global one.
TKrEngine* g_Engine = nullptr;

const QString kDefaultName = QStringLiteral("Default");
const QString kDefaultLanguage = QStringLiteral("English");

// "Blue.nsf.skn" and "Blue.skn" both name the skin Blue.
QString StripExtension(const QString& strName) {
    const qsizetype dot = strName.lastIndexOf(u'.');
    // Only the last extension is removed, so stripping twice turns "Blue.nsf.skn" into "Blue".
    return dot < 0 ? strName : strName.first(dot);
}

QStringList NamesInFolder(const QString& strFolder, const QString& strPattern, int iStrip,
                          const QString& strFirst) {
    // The result starts with strFirst, followed by the file names sorted case-blind with iStrip
    // extensions removed. A name already present in any case is skipped, so "Blue.skn" and
    // "blue.nsf.skn" give one entry, and "Default.skn" does not repeat "Default".
    QStringList files;
    KrUtils::ListFiles(KrUtils::WithTrailingSlash(strFolder) + strPattern, files, false);
    files.sort(Qt::CaseInsensitive);
    QStringList names{strFirst};
    for (const QString& strFile : std::as_const(files)) {
        QString strName = strFile;
        for (int i = 0; i < iStrip; ++i) {
            strName = StripExtension(strName);
        }
        if (!names.contains(strName, Qt::CaseInsensitive)) {
            names.append(strName);
        }
    }
    return names;
}

// Skin and language names come from settings and menus written for a case-blind file system:
// "blue" still finds Blue.skn.
QString FindFileIgnoringCase(const QString& strFolder, const QString& strFileName) {
    const QString strExact = KrUtils::WithTrailingSlash(strFolder) + strFileName;
    // An exact match avoids listing the folder.
    if (QFileInfo::exists(strExact)) {
        return strExact;
    }
    // Entries come sorted by name, so among files differing only in case the first in that order
    // is used.
    const QStringList entries = QDir(strFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& strEntry : entries) {
        if (strEntry.compare(strFileName, Qt::CaseInsensitive) == 0) {
            return KrUtils::WithTrailingSlash(strFolder) + strEntry;
        }
    }
    return QString();
}

QString FilePart(const QString& strPath) {
    // Whichever separator comes last counts, so "C:\a\setup.exe" and "/a/setup.exe" both give
    // "setup.exe"; with no separator both searches give -1 and the whole string is returned.
    const qsizetype slash = qMax(strPath.lastIndexOf(u'/'), strPath.lastIndexOf(u'\\'));
    return strPath.sliced(slash + 1);
}

}  // namespace

TKrEngine* GlobalEngine() {
    return g_Engine;
}

TKrEngine::TKrEngine(QObject* owner) : QObject(owner), FDebug(TKrLog::Active()) {
    // These defaults supply the path settings that SkinFolder and LanguageFolder read.
    FSettingDefault.Append(QStringLiteral("Path.Skins=skins"));
    FSettingDefault.Append(QStringLiteral("Path.Languages=lang"));
    if (g_Engine == nullptr) {
        g_Engine = this;
    }
}

TKrEngine::~TKrEngine() {
    if (g_Engine == this) {
        g_Engine = nullptr;
    }
}

// ---- start-up ------------------------------------------------------------------------------

void TKrEngine::Load() {
    // While FInLoaded is set, SetSkin and SetLanguage emit no change signals; HandleInitPost emits
    // each of them once instead.
    FInLoaded = true;
    if (FSkinApplier != nullptr) {
        // Taken before the first skin is applied, so SetSkin can later go back to it when a skin
        // file is missing.
        FSkinApplier->RememberInitialSkin();
        const QString strSkin = GlobalSettings()->GetSettingString(SettingKeys::Skin);
        SetSkin(strSkin.isEmpty() ? kDefaultName : strSkin);
    }
    if (FLanguageData) {
        const QString strLanguage = GlobalSettings()->GetSettingString(SettingKeys::Language);
        SetLanguage(strLanguage.isEmpty() ? kDefaultLanguage : strLanguage);
    }
    FInLoaded = false;
    // Queued, so the notifications run after Load returns and reach receivers connected in the
    // meantime.
    QMetaObject::invokeMethod(this, &TKrEngine::HandleInitPost, Qt::QueuedConnection);
}

void TKrEngine::HandleInitPost() {
    emit OnEngineReady();
    emit OnLanguageChanged();
    emit OnSkinChanged();
    ComputeTitle();
    if (GlobalSettings()->GetSettingBool(SettingKeys::UpdateBeginAuto)) {
        emit OnBeginAutoUpdate();
    }
    const QString strParam = KrUtils::CmdParam(QCoreApplication::arguments());
    if (!strParam.isEmpty()) {
        ReceiveCmdParam(strParam);
    }
    FInInited = false;
}

void TKrEngine::ReceiveCmdParam(const QString& strParam) {
    FParamFile = strParam;
    // The lambda reads FParamFile when it runs, so two calls before the queue is processed both
    // emit the second file.
    QMetaObject::invokeMethod(
        this, [this] { emit OnCmdFile(FParamFile); }, Qt::QueuedConnection);
}

// ---- skins and languages -------------------------------------------------------------------

QString TKrEngine::SkinFolder() const {
    return KrUtils::JoinPath(GlobalSettings()->ConstDataPath(),
                             GlobalSettings()->GetSettingString(SettingKeys::PathSkins));
}

QString TKrEngine::LanguageFolder() const {
    return KrUtils::JoinPath(GlobalSettings()->ConstDataPath(),
                             GlobalSettings()->GetSettingString(SettingKeys::PathLanguages));
}

QStringList TKrEngine::SkinList() {
    if (FSkinList.isEmpty()) {
        // The folder is listed only on the first call; later additions are not seen. Two strips
        // make "Blue.nsf.skn" name Blue.
        FSkinList = NamesInFolder(SkinFolder(), QStringLiteral("*.skn"), 2, kDefaultName);
    }
    return FSkinList;
}

QStringList TKrEngine::LanguageList() {
    if (FLanguageList.isEmpty()) {
        FLanguageList =
            NamesInFolder(LanguageFolder(), QStringLiteral("*.lan"), 1, kDefaultLanguage);
    }
    return FLanguageList;
}

QString TKrEngine::LanguageDisplayName(const QString& strLanguage) const {
    // The display name is the info section's language name from the language's file; English
    // without a file uses the built-in table, and anything else falls back to the name as given.
    TKrMultiLangLan table;
    const QString strFile = FindFileIgnoringCase(LanguageFolder(), strLanguage + u".lan");
    QString strName;
    if (!strFile.isEmpty() && table.LoadFromFile(strFile)) {
        table.GetProp(LangKeys::InfoSection, QString(), LangKeys::LanguageName, strName);
    } else if (FLanguageData && strLanguage == kDefaultLanguage) {
        FLanguageData->DefaultData().GetProp(LangKeys::InfoSection, QString(),
                                             LangKeys::LanguageName, strName);
    }
    strName = strName.trimmed();
    return strName.isEmpty() ? strLanguage : strName;
}

QString TKrEngine::LanguageLocale() const {
    QString strLocale;
    // The current table is asked first, and the built-in table only when the current one lacks the
    // key.
    if (FLanguageData &&
        !FLanguageData->CurrentData().GetProp(LangKeys::InfoSection, QString(),
                                              LangKeys::LanguageLocale, strLocale)) {
        FLanguageData->DefaultData().GetProp(LangKeys::InfoSection, QString(),
                                             LangKeys::LanguageLocale, strLocale);
    }
    return strLocale.trimmed();
}

void TKrEngine::SetSkin(const QString& strSkin) {
    const QString strName = strSkin.isEmpty() ? kDefaultName : strSkin;
    // The comparison is case-sensitive, so "blue" after "Blue" reloads the skin.
    if (FSkinApplier == nullptr || strName == FSkin) {
        return;
    }
    // A ".skn" file is preferred over ".nsf.skn", and bSkinFrame tells the applier which kind was
    // found.
    QString strFile = FindFileIgnoringCase(SkinFolder(), strName + QStringLiteral(".skn"));
    const bool bSkinFrame = !strFile.isEmpty();
    if (!bSkinFrame) {
        strFile = FindFileIgnoringCase(SkinFolder(), strName + QStringLiteral(".nsf.skn"));
    }
    if (!strFile.isEmpty()) {
        FSkinApplier->LoadSkinFile(strFile, bSkinFrame);
        FSkin = strName;
    } else {
        // FSkin is empty only before the first skin was applied, when there is nothing to restore.
        if (!FSkin.isEmpty()) {
            FSkinApplier->RestoreInitialSkin();
        }
        // A missing skin ends as Default, and that name is saved in place of the requested one.
        FSkin = kDefaultName;
    }
    GlobalSettings()->SetSettingstring(SettingKeys::Skin, FSkin);
    if (!FInLoaded) {
        emit OnSkinChanged();
    }
}

void TKrEngine::SetLanguage(const QString& strLanguage) {
    const QString strName = strLanguage.isEmpty() ? kDefaultName : strLanguage;
    if (!FLanguageData || strName == FLanguage) {
        return;
    }
    const QString strFile = FindFileIgnoringCase(LanguageFolder(), strName + u".lan");
    if (!strFile.isEmpty()) {
        FLanguageData->LoadCurrentFromFile(strFile);
        // Cleared before reading, so a file without a translator entry does not keep the previous
        // language's translator.
        FLanguageTranslator.clear();
        FLanguageData->CurrentData().GetProp(LangKeys::InfoSection, QString(), LangKeys::Translator,
                                             FLanguageTranslator);
        FLanguage = strName;
    } else {
        // Only a language loaded earlier has anything to undo; the first call in Load skips this.
        if (!FLanguage.isEmpty()) {
            FLanguageData->ClearCurrentAll();
            // Back to the built-in table: the open windows say it at once too.
            for (TKrMultiLang* client : FLanguageData->Clients()) {
                client->ApplyData();
            }
        }
        FLanguageTranslator.clear();
        FLanguage = kDefaultLanguage;
    }
    GlobalSettings()->SetSettingstring(SettingKeys::Language, FLanguage);
    if (FSkinApplier != nullptr) {
        if (TNameValueList* skinTexts = FSkinApplier->SkinTexts()) {
            // The skin's texts are refilled after every switch, including a fallback to the
            // built-in table.
            FLanguageData->GetSectionStrings(LangKeys::SkinResSection, *skinTexts);
        }
    }
    if (!FInLoaded) {
        emit OnLanguageChanged();
    }
    // The title is recomputed because AppName can come from the language table.
    ComputeTitle();
}

// ---- title ---------------------------------------------------------------------------------

QString TKrEngine::AppName() const {
    if (FLanguageData) {
        const QString strName = FLanguageData->AppName();
        if (!strName.isEmpty()) {
            return strName;
        }
    }
    return GlobalSettings()->GetSettingString(SettingKeys::AppName);
}

void TKrEngine::SetTitleIncludeVer(bool bInclude) {
    FTitleIncludeVer = bInclude;
    ComputeTitle();
}

void TKrEngine::ComputeTitle() {
    FAppTitle = AppName();
    if (FTitleIncludeVer) {
        // For example, the name "Player" with App.Ver "2.1" gives "Player 2.1".
        FAppTitle += u' ' + GlobalSettings()->GetSettingString(SettingKeys::AppVer);
    }
    // FAppTitle is updated either way; this setting only stops the signal.
    if (!GlobalSettings()->GetSettingBool(SettingKeys::AppNoAutoTitle)) {
        emit OnTitleChange(FAppTitle);
    }
}

// ---- web pages -----------------------------------------------------------------------------

QString TKrEngine::GetURL(const QString& strPage, bool bAddParams) const {
    TKrSettings* settings = GlobalSettings();
    // The page's address comes from the setting named by the URL prefix plus the page name, such
    // as "support".
    QString strURL = settings->GetSettingString(SettingKeys::URLPrefix + strPage);
    if (!strURL.trimmed().isEmpty()) {
        const QString strFolder = settings->ConstDataPath();
        // The data path, minus its last character, replaces "%exepath%" in any case.
        strURL.replace(QStringLiteral("%exepath%"), strFolder.first(strFolder.size() - 1),
                       Qt::CaseInsensitive);
        if (!strURL.contains(QStringLiteral("://"))) {
            strURL = KrUtils::BackslashToSlash(strURL);  // a local file written with "\"
        }
    } else {
        // A blank page setting sends every page to the redirect address.
        strURL = settings->GetSettingString(SettingKeys::URLRedirect);
    }
    // Only addresses starting with "http" get the query; ACTION names the page, so "support" adds
    // "ACTION=support&" before the parameters.
    if (bAddParams && strURL.startsWith(QStringLiteral("http"), Qt::CaseInsensitive)) {
        return KrUtils::AddURLQuery(strURL,
                                    QStringLiteral("ACTION=") + strPage + u'&' + GetURLParam());
    }
    return strURL;
}

QString TKrEngine::GetURLParam() const {
    using KrUtils::FormEncode;
    TKrSettings* settings = GlobalSettings();
    const QTime now = QTime::currentTime();
    QString strPID = settings->GetSettingString(SettingKeys::AppPID);
    // When App.PID is empty, the magic word is sent in its place.
    if (strPID.isEmpty()) {
        strPID = settings->GetSettingString(SettingKeys::AppMagicWord);
    }
    QString strChannel = KrUtils::RegReadString(
        QStringLiteral("Software\\") + settings->GetSettingString(SettingKeys::AppRegPath),
        QStringLiteral("CHL"), QStringLiteral("unknow"));
    // Quotes are removed and only the file part is kept: "\"C:\x\setup.exe\"" becomes "setup.exe".
    strChannel = FilePart(strChannel.remove(u'"'));

    // The query starts with the current seconds and milliseconds zero-padded to 2 and 3 digits, so
    // 7 s 45 ms gives "07045". VER is VersionToInt's value as 8 upper-case hex digits.
    return QStringLiteral("%1%2")
               .arg(now.second(), 2, 10, QLatin1Char('0'))
               .arg(now.msec(), 3, 10, QLatin1Char('0')) +
           QStringLiteral("&PID=") + FormEncode(strPID) + QStringLiteral("&LANG=") +
           FormEncode(settings->GetSettingString(SettingKeys::Language)) + QStringLiteral("&DAY=") +
           QString::number(settings->GetRunDays()) + QStringLiteral("&RUNTIME=") +
           QString::number(settings->RunTimes()) + QStringLiteral("&VER=") +
           QStringLiteral("%1")
               .arg(KrUtils::VersionToInt(settings->GetSettingString(SettingKeys::AppVer)), 8, 16,
                    QLatin1Char('0'))
               .toUpper() +
           QStringLiteral("&SVER=") +
           QString::number(settings->GetSettingInteger(SettingKeys::AppSubVer)) +
           QStringLiteral("&WVER=") + FormEncode(SystemVersionText()) + QStringLiteral("&WLANG=") +
           QString::number(SystemLanguageId()) + QStringLiteral("&CHL=") +
           KrUtils::CharsToHex(strChannel);
}

void TKrEngine::ShowPage(const QString& strPage) {
    ShowPageByURL(GetURL(strPage, true));
}

bool TKrEngine::ShowPageByURL(const QString& strURL) {
    // The desktop's opener starts whatever program a local file or another scheme asks for; the
    // pages the program links to are web pages.
    if (!ServiceKeys::IsWebAddress(strURL)) {
        TKrLog::Write(QStringLiteral("Page not opened, not a web address: ") + strURL);
    } else if (KrUtils::OpenURL(strURL)) {
        return true;
    }
    // A click that seems to do nothing reads as a broken program; the address lets the user go
    // there by hand.
    ShowMessageEx(LangKeys::MsgPageNotOpened, {strURL}, 0, KrDlg::KWarning, KrDlg::KOk);
    return false;
}

int TKrEngine::SystemLanguageId() {
    const QLocale locale = QLocale::system();
    // Packs territory and language into one number; territory 5 with language 3 would give 5 ×
    // 1024 + 3 = 5123.
    return int(locale.territory()) * 1024 + int(locale.language());
}

QString TKrEngine::SystemVersionText() {
    // Only the first two kernel version parts are used, each read as an integer with 0 on failure;
    // "6" alone gives "6_0_".
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    const auto number = [&parts](int i) {
        return i < parts.size() ? QString::number(KrUtils::StrToIntDefault(parts[i], 0))
                                : QStringLiteral("0");
    };
    return number(0) + u'_' + number(1) + u'_';
}

// ---- texts and messages --------------------------------------------------------------------

QString TKrEngine::ResourceString(const QString& strSection, const QString& strName) const {
    // Empty when there is no language data or the key is missing.
    QString strValue;
    if (FLanguageData) {
        FLanguageData->GetProp(strSection, QString(), strName, strValue);
    }
    return strValue;
}

QString TKrEngine::GetAppString(const QString& strName) const {
    return ResourceString(LangKeys::AppResSection, strName);
}

QString TKrEngine::GetLibString(const QString& strName) const {
    return ResourceString(LangKeys::LibResSection, strName);
}

QString TKrEngine::GetLibStringEx(const QString& strName, const QStringList& args) const {
    return KrUtils::FillPlaceholders(GetLibString(strName), args);
}

int TKrEngine::ShowMessageEx(const QString& strName, const QStringList& args, int iShowAgainNumber,
                             int iDlgType, int iButtons, int iDefaultResult, bool bLib) {
    QString strText = bLib ? GetLibString(strName) : GetAppString(strName);
    if (strText.isEmpty()) {
        // A missing text shows its key, as in "[LibRes]MsgPageNotOpened", instead of an empty box.
        strText = (bLib ? QStringLiteral("[LibRes]") : QStringLiteral("[AppRes]")) + strName;
    }
    strText = KrUtils::FillPlaceholders(strText, args);

    TKrSettings* settings = GlobalSettings();
    // A message ticked off earlier is not shown; it returns the caller's default if nonzero,
    // otherwise the answer stored when it was ticked.
    if (iShowAgainNumber != 0 && !settings->GetMessageShowAgainFlag(iShowAgainNumber)) {
        return iDefaultResult != 0 ? iDefaultResult
                                   : settings->GetMessageShowAgainResult(iShowAgainNumber);
    }
    if (FMessageDlg == nullptr) {
        // No way to ask (a headless run): the caller's default stands.
        TKrLog::Write(QStringLiteral("Message not shown: ") + strText);
        return iDefaultResult;
    }
    bool bTicked = false;
    const int answer = FMessageDlg->Execute(strText, AppName(), iDlgType, iButtons,
                                            iShowAgainNumber != 0, bTicked);
    // Ticking the box stores this answer, so later calls return it without asking.
    if (iShowAgainNumber != 0 && bTicked) {
        settings->SetMessageShowAgainFlag(iShowAgainNumber, false);
        settings->SetMessageShowAgainResult(iShowAgainNumber, answer);
    }
    return answer;
}
