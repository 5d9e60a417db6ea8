#pragma once

#include <QString>

// The service addresses of a keyword search, a category page and one song's information, built
// in one place for the window and the command-line program.
namespace SearchAddress {

// Page iPage (from 1; anything lower is 1) of the songs found for aKeyword, from the service's
// search address ("SearchKeyURL", which ends where the keyword goes).
QString Search(const QString& strSearchURL, const QString& aKeyword, int iPage);
// Page iPage of a category, from the category's own address.
QString Category(const QString& strCategoryURL, int iPage);
// The information request of video strId ("GetInfoURL" ends where the identifier goes).
QString Song(const QString& strInfoURL, const QString& strId);

}  // namespace SearchAddress
