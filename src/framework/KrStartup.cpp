/*
 * Decides two start-up questions from plain inputs: whether a switch letter appears on the command
 * line, and whether debug logging is on.
 */
#include "framework/KrStartup.h"

#include "framework/KrUtils.h"

namespace KrStartup {

bool HasSwitch(const QStringList& arguments, QChar letter) {
    // Index 0 is the program name, so it never counts as a switch.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (KrUtils::IsCmdSwitch(arguments[i]) && arguments[i][1].toLower() == letter.toLower()) {
            return true;
        }
    }
    return false;
}

bool DebugLogOn(bool bEnabled, bool bDisabled, bool bCtrlShiftHeld, bool bSwitch) {
    return bSwitch || ((bEnabled || bCtrlShiftHeld) && !bDisabled);
}

}  // namespace KrStartup
