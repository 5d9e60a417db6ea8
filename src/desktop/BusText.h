#pragma once

#include <QString>

// Text from the network on its way onto the session bus: one line without control characters.
// A bus string may hold no NUL, and a desktop shows what it gets.
namespace BusText {

QString Line(const QString& strText);

}  // namespace BusText
