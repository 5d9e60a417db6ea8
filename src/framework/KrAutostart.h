#pragma once

#include <QString>

// The log-on start entry: an XDG autostart file named after App.Name that starts the program
// with the switch "a", so that a start at log-on honours App.Autorun.
namespace KrAutostart {

// $XDG_CONFIG_HOME/autostart/<App.Name>.desktop ($HOME/.config when the variable is unset or
// not absolute); empty when App.Name leaves no file name.
QString EntryFile();
// The entry's text for a program file; empty when the file name cannot stand in an Exec line.
QString EntryText(const QString& strAppName, const QString& strProgramFile);
// Writes the entry for the running program (replacing the old one atomically) or removes it;
// whether the file system now agrees.
bool SetAutoRun(bool bValue);

}  // namespace KrAutostart
