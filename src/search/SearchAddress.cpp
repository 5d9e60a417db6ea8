/*
 * Appends a form-encoded keyword or identifier and a page number to a service address taken from
 * the settings.
 */
#include "search/SearchAddress.h"

#include "framework/KrUtils.h"

namespace SearchAddress {

QString Search(const QString& strSearchURL, const QString& aKeyword, int iPage) {
    // qMax turns page 0 or -2 into 1.
    return strSearchURL + KrUtils::FormEncode(aKeyword) + QStringLiteral("&page=") +
           QString::number(qMax(iPage, 1));
}

QString Category(const QString& strCategoryURL, int iPage) {
    // Unlike Search, iPage is passed through unclamped.
    return strCategoryURL + QStringLiteral("&p=") + QString::number(iPage);
}

QString Song(const QString& strInfoURL, const QString& strId) {
    return strInfoURL + KrUtils::FormEncode(strId);
}

}  // namespace SearchAddress
