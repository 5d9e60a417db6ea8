#include "framework/KrAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "framework/KrSettings.h"
#include "framework/KrTextFile.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"

namespace {

bool HasControlCharacter(const QString& strText) {
    return std::any_of(strText.cbegin(), strText.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A value of a desktop entry: the escapes of its "string" type.
QString EscapeValue(const QString& strValue) {
    QString result = strValue;
    return result.replace(u'\\', QStringLiteral("\\\\"));
}

// One argument of an Exec line: always quoted, with the characters that quoting leaves special
// escaped, and "%" doubled so that it is no field code.
QString QuoteArgument(const QString& strArgument) {
    QString quoted;
    for (const QChar c : strArgument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c == u'%' ? QStringLiteral("%%") : QString(c);
    }
    return u'"' + quoted + u'"';
}

QString ConfigHome() {
    const QString strConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!strConfig.isEmpty() && QDir::isAbsolutePath(strConfig)) {
        return strConfig;
    }
    return QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

namespace KrAutostart {

QString EntryFile() {
    // App.Name may come from an update answer: it names a file in the folder, nothing else.
    // A name meant to be hidden gets no entry rather than a visible one.
    const QString strAppName = GlobalSettings()->GetSettingString(SettingKeys::AppName);
    const QString strName = KrUtils::CleanFileName(strAppName);
    if (strName.isEmpty() || strAppName.trimmed().startsWith(u'.')) {
        return QString();
    }
    return ConfigHome() + QStringLiteral("/autostart/") + strName + QStringLiteral(".desktop");
}

QString EntryText(const QString& strAppName, const QString& strProgramFile) {
    if (strProgramFile.isEmpty() || HasControlCharacter(strProgramFile) ||
        HasControlCharacter(strAppName)) {
        return QString();
    }
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeValue(strAppName) +
           QStringLiteral("\nExec=") + EscapeValue(QuoteArgument(strProgramFile)) +
           QStringLiteral(" -a\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
}

bool SetAutoRun(bool bValue) {
    const QString strFile = EntryFile();
    if (strFile.isEmpty()) {
        return false;
    }
    if (!bValue) {
        return !QFile::exists(strFile) || QFile::remove(strFile);
    }
    const QString strText = EntryText(GlobalSettings()->GetSettingString(SettingKeys::AppName),
                                      KrUtils::ProgramFileName());
    return !strText.isEmpty() && QDir().mkpath(QFileInfo(strFile).path()) &&
           KrTextFile::WriteAtomic(strFile, strText.toUtf8());
}

}  // namespace KrAutostart
