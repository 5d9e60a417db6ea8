/*
 * Builds the service information list from the settings for each search.
 */
#include "search/CurrentInfo.h"

#include "framework/KrSettings.h"
#include "search/SearchKeys.h"

bool TCurrentInfo::GetMDInfo() {
    // Cleared first, so a failed read leaves MDInfo empty.
    MDInfo.Clear();
    const TKrSettings* settings = GlobalSettings();
    const QString strSearchURL = settings->GetSettingString(SearchKeys::SearchKeyURL);
    if (strSearchURL.isEmpty()) {
        return false;
    }
    MDInfo.Append(SearchKeys::SearchKeyURL + u'=' + strSearchURL);
    // The download address is appended even when that setting is empty.
    MDInfo.Append(SearchKeys::DownloadURL + u'=' +
                  settings->GetSettingString(SearchKeys::DownloadURL));
    return true;
}
