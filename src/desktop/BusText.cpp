/*
 * Drops every Other_Control character, newline, tab and NUL included, and keeps all other
 * characters as they are.
 */
#include "desktop/BusText.h"

namespace BusText {

QString Line(const QString& strText) {
    QString strLine;
    strLine.reserve(strText.size());
    for (const QChar c : strText) {
        if (c.category() != QChar::Other_Control) {
            strLine.append(c);
        }
    }
    return strLine;
}

}  // namespace BusText
