#pragma once

#include <QLatin1String>
#include <QString>

// The settings that describe the video service: where to search and download, how to cut its
// pages into songs, its categories, how the stream resolver finds a stream, and the pages the
// program shows. Only these may come from the network (an update answer's "__MODIFY__." lines);
// everything else the settings hold (folders, the program's identity, autostart, debugging,
// the user's choices) never does.
namespace ServiceKeys {

enum class EValue {
    KText,        // any text (patterns, names, numbers)
    KWebAddress,  // an http or https address only
    KCount,       // a whole number from 0 to the rule's MaxCount, or nothing
};

struct TRule {
    QLatin1String Name;
    // A family: the name is a prefix, followed by a word of letters, digits, "_", "." or "-".
    bool Family = false;
    EValue Value = EValue::KText;
    int MaxCount = 0;
};

// What the categories page and a category's page links show at most. An update answer that
// claims more is refused; a settings file that holds more is read as this many.
inline constexpr int KMaxCategories = 100;
inline constexpr int KMaxCategoryPages = 50;

// The allow-list; names compare without regard to case, as the settings file does, and the first
// rule that matches holds. A member of a family whose name ends with "url" names an address and
// must be a web address too.
inline constexpr TRule KRules[] = {
    // Search and download.
    {QLatin1String("SearchKeyURL"), false, EValue::KWebAddress},
    {QLatin1String("DownloadURL"), false, EValue::KWebAddress},
    // Cutting result pages into songs.
    {QLatin1String("Pattern."), true, EValue::KText},
    // Categories: count, names, addresses, patterns and pages.
    {QLatin1String("categories_count"), false, EValue::KCount, KMaxCategories},
    {QLatin1String("c_pages"), false, EValue::KCount, KMaxCategoryPages},
    {QLatin1String("c_"), true, EValue::KText},
    // The stream resolver.
    {QLatin1String("GetMethod"), false, EValue::KText},
    {QLatin1String("WatchURL"), false, EValue::KWebAddress},
    {QLatin1String("GetInfoURL"), false, EValue::KWebAddress},
    {QLatin1String("FLVGetVideoURI"), false, EValue::KWebAddress},
    {QLatin1String("FLVURLFormat"), false, EValue::KWebAddress},
    {QLatin1String("WatchPattern"), false, EValue::KText},
    {QLatin1String("WatchPattern2"), false, EValue::KText},
    {QLatin1String("FLVSplitStr"), false, EValue::KText},
    {QLatin1String("FLVNeedDecode"), false, EValue::KText},
    // The address the external resolver reads; the program it runs is a local setting only.
    {QLatin1String("ExternalWatchURL"), false, EValue::KWebAddress},
    // Web pages ("URL." + page name): the hot songs and information pages, help, home, About
    // links and the redirect for pages without an address of their own.
    {QLatin1String("URL."), true, EValue::KWebAddress},
};

// "http://" or "https://" and a host, without white space or control characters: an address
// that may be fetched or handed to the desktop's browser, never a local file or a program.
bool IsWebAddress(const QString& strValue);

// Whether a value from the network may be stored under strKey.
bool MayStore(const QString& strKey, const QString& strValue);

}  // namespace ServiceKeys
