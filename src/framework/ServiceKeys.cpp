/*
 * Decides whether a key and value from the network may be stored. MayStore walks KRules in order,
 * Matches tests one rule against the key, and the first rule that matches alone decides how the
 * value is checked; a key no rule matches is refused.
 */
#include "framework/ServiceKeys.h"

#include <algorithm>

namespace {

bool IsWordChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'.' || c == u'-';
}

bool Matches(const ServiceKeys::TRule& rule, const QString& strKey) {
    if (!rule.Family) {
        return strKey.compare(rule.Name, Qt::CaseInsensitive) == 0;
    }
    // A family needs at least one character after its prefix: "Pattern." alone is refused, while
    // "Pattern.Title" passes.
    if (strKey.size() <= rule.Name.size() || !strKey.startsWith(rule.Name, Qt::CaseInsensitive)) {
        return false;
    }
    const QStringView rest = QStringView(strKey).sliced(rule.Name.size());
    return std::all_of(rest.cbegin(), rest.cend(), IsWordChar);
}

}  // namespace

namespace ServiceKeys {

bool IsWebAddress(const QString& strValue) {
    qsizetype iHost = 0;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (strValue.startsWith(scheme, Qt::CaseInsensitive)) {
            iHost = scheme.size();
        }
    }
    if (iHost == 0 || iHost >= strValue.size() || strValue[iHost] == u'/') {
        return false;
    }
    return std::none_of(strValue.cbegin(), strValue.cend(), [](QChar c) {
        return c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace();
    });
}

bool MayStore(const QString& strKey, const QString& strValue) {
    for (const TRule& rule : KRules) {
        if (Matches(rule, strKey) && rule.Value == EValue::KCount) {
            bool bNumber = false;
            const int iCount = strValue.toInt(&bNumber);
            return strValue.isEmpty() || (bNumber && iCount >= 0 && iCount <= rule.MaxCount);
        }
        if (Matches(rule, strKey)) {
            const bool bAddress = rule.Value == EValue::KWebAddress ||
                                  (rule.Family && strKey.endsWith(u"url", Qt::CaseInsensitive));
            return !bAddress || IsWebAddress(strValue);
        }
    }
    return false;
}

}  // namespace ServiceKeys
