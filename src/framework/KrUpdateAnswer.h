#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "framework/NameValueList.h"

// The update server's answer: "name=value" lines, names without regard to case, the first line
// of a name wins. Lines named "__MODIFY__." + a settings key ask the program to store a value.
class TKrUpdateAnswer {
public:
    // A real answer is a few lines; a longer text is no answer at all (nothing from the server,
    // nothing stored), so that a hostile one cannot make the program split and search megabytes.
    static constexpr qsizetype KMaxLength = 256 * 1024;

    explicit TKrUpdateAnswer(const QString& strAnswer);

    // Only an answer that names the expected magic word (ignoring case) is the update server's;
    // an answer without one, or a program without one, never is.
    bool IsFromServer(const QString& strMagicWord) const;
    // 0 latest, 1 newer version, anything else nothing to report; 0 when missing or no number.
    int Result() const;
    QString Info() const;
    QString Page() const;
    // Settings keys and values of the "__MODIFY__." lines, in answer order.
    QList<QPair<QString, QString>> Modifications() const;

private:
    TNameValueList FLines;
};
