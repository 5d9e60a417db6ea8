/*
 * Parses the update server's text answer into name-value lines and reads single fields from them.
 * The constructor fills FLines once, and every getter then looks a name up there. An over-long
 * answer therefore leaves FLines empty for all of them.
 */
#include "framework/KrUpdateAnswer.h"

#include <QRegularExpression>

#include "framework/KrUtils.h"

namespace {

const QString kModifyPrefix = QStringLiteral("__MODIFY__.");

}  // namespace

TKrUpdateAnswer::TKrUpdateAnswer(const QString& strAnswer) {
    if (strAnswer.size() > KMaxLength) {
        return;
    }
    static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
    // Any of CRLF, CR or LF ends a line, and blank lines are dropped.
    for (const QString& strLine : strAnswer.split(kLineBreak, Qt::SkipEmptyParts)) {
        FLines.Append(strLine);
    }
}

bool TKrUpdateAnswer::IsFromServer(const QString& strMagicWord) const {
    return !strMagicWord.isEmpty() &&
           FLines.Value(QStringLiteral("magicword")).compare(strMagicWord, Qt::CaseInsensitive) ==
               0;
}

int TKrUpdateAnswer::Result() const {
    return KrUtils::StrToIntDefault(FLines.Value(QStringLiteral("Result")).trimmed(), 0);
}

QString TKrUpdateAnswer::Info() const {
    return FLines.Value(QStringLiteral("info"));
}

QString TKrUpdateAnswer::Page() const {
    return FLines.Value(QStringLiteral("page"));
}

QList<QPair<QString, QString>> TKrUpdateAnswer::Modifications() const {
    QList<QPair<QString, QString>> result;
    for (qsizetype i = 0; i < FLines.Count(); ++i) {
        const QString strName = FLines.Name(i);
        if (strName.startsWith(kModifyPrefix, Qt::CaseInsensitive)) {
            // For example, the name "__modify__. Update.Days " gives the key "Update.Days",
            // because the prefix matches in any case and the rest is trimmed.
            const QString strKey = strName.sliced(kModifyPrefix.size()).trimmed();
            // A key the settings file cannot hold as one entry would be lost or misread there.
            if (!strKey.isEmpty() && !strKey.startsWith(u';') && !strKey.startsWith(u'[')) {
                result.append({strKey, FLines.ValueFromIndex(i)});
            }
        }
    }
    return result;
}
