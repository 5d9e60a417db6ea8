#include "framework/KrStartup.h"

namespace KrStartup {

namespace {
bool IsSwitch(const QString& strArgument) {
    return strArgument.size() == 2 && (strArgument[0] == u'-' || strArgument[0] == u'/') &&
           strArgument[1].isLetter();
}
}  // namespace

bool HasSwitch(const QStringList& arguments, QChar letter) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (IsSwitch(arguments[i]) && arguments[i][1].toLower() == letter.toLower()) {
            return true;
        }
    }
    return false;
}

QString CommandParameter(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty() || arguments[1].startsWith(u'-') ||
        IsSwitch(arguments[1])) {
        return QString();
    }
    return arguments[1];
}

bool DebugLogOn(bool bEnabled, bool bDisabled, bool bCtrlShiftHeld, bool bSwitch) {
    return bSwitch || ((bEnabled || bCtrlShiftHeld) && !bDisabled);
}

}  // namespace KrStartup
