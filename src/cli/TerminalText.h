#pragma once

#include <QString>

// Text from the service on its way to a terminal.
namespace TerminalText {

// strText with every control character as a visible escape ("\x1B"), so that no title can move
// the cursor, change colours or talk to the terminal, and every invisible format character that
// could reorder or hide text as one too ("\u202E").
QString Visible(const QString& strText);
// The number of terminal columns strText takes: two for wide (East Asian) characters, none for
// combining marks and other zero-width characters.
int DisplayWidth(const QString& strText);
// strText followed by spaces up to iColumns columns.
QString PadToWidth(const QString& strText, int iColumns);

}  // namespace TerminalText
