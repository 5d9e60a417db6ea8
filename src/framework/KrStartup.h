#pragma once

#include <QChar>
#include <QStringList>

// The start-up decisions that depend only on the command line and the settings.
namespace KrStartup {

// Whether the arguments after the program name hold the switch (KrUtils::IsCmdSwitch) of that
// letter, in either case, at any position.
bool HasSwitch(const QStringList& arguments, QChar letter);

// The debug log is on with the switch d, else when Debug.Enabled is on or Ctrl and Shift are
// held, unless Debug.Disabled is on.
bool DebugLogOn(bool bEnabled, bool bDisabled, bool bCtrlShiftHeld, bool bSwitch);

}  // namespace KrStartup
