#pragma once

#include <QLatin1String>

// Every settings key the search layer reads or writes, spelled once.
namespace SearchKeys {

// Service information.
inline constexpr QLatin1String SearchKeyURL{"SearchKeyURL"};
inline constexpr QLatin1String DownloadURL{"DownloadURL"};

// Cutting a search answer into songs.
inline constexpr QLatin1String PatternEntry{"Pattern.entry"};
inline constexpr QLatin1String PatternId{"Pattern.id"};
inline constexpr QLatin1String PatternTitle{"Pattern.title"};
inline constexpr QLatin1String PatternDuration{"Pattern.duration"};
inline constexpr QLatin1String PatternPopularity{"Pattern.popularity2"};
inline constexpr QLatin1String PatternPages{"Pattern.pages"};
// Optional: an entry's artist, album and the address of its picture. Missing or empty keys are no
// error; a song without them has none.
inline constexpr QLatin1String PatternArtist{"Pattern.artist"};
inline constexpr QLatin1String PatternPicture{"Pattern.picture"};
inline constexpr QLatin1String PatternAlbum{"Pattern.album"};
// How the fields' groups are written: "json" for the content of JSON strings and plain numbers
// (views), anything else for HTML text. Applies to the category keywords too.
inline constexpr QLatin1String PatternText{"Pattern.text"};
inline constexpr QLatin1String PatternTextJson{"json"};
// "seconds" when the duration group is a number of seconds rather than "m:ss".
inline constexpr QLatin1String PatternLength{"Pattern.length"};
inline constexpr QLatin1String PatternLengthSeconds{"seconds"};
// Entries (and category entries) this pattern matches are no songs (live streams, premieres):
// they are passed over and take no number. Empty: none is.
inline constexpr QLatin1String PatternSkip{"Pattern.skip"};
// "1" when the answer names no pages (a JSON list): the links go to the page before the current
// one, the current one and, when this page had songs, the next one. "Pattern.pages" is not read.
inline constexpr QLatin1String PatternPagesAround{"Pattern.pagesAround"};
// With "Pattern.pagesAround": how many entries (passed-over ones included) a full page of the
// service holds. A page with fewer is the last, and no link leads to the empty one after it.
// Missing or 0: any page with songs may have a next one.
inline constexpr QLatin1String PatternFullPage{"Pattern.fullPage"};

// Categories: "c_" + i + "_name" and "c_" + i + "_url" name each category.
inline constexpr QLatin1String CategoriesCount{"categories_count"};
inline constexpr QLatin1String CategoryPrefix{"c_"};
inline constexpr QLatin1String CategoryNameSuffix{"_name"};
inline constexpr QLatin1String CategoryUrlSuffix{"_url"};
inline constexpr QLatin1String CategoryPatternEntry{"c_pattern_entry"};
inline constexpr QLatin1String CategoryPatternTitle{"c_pattern_title"};
inline constexpr QLatin1String CategoryPatternArtist{"c_pattern_artist"};
inline constexpr QLatin1String CategoryPages{"c_pages"};
inline constexpr QLatin1String CategoryPageTitle{"c_pagetitle"};

// Web addresses of the engine (looked up as "URL." + name).
inline constexpr QLatin1String HomeURL{"HomeURL"};
inline constexpr QLatin1String InfoURL{"InfoURL"};

// Keyword history in the user settings: "keyword" + i for i below the count.
inline constexpr QLatin1String KeywordCount{"keywordCount"};
inline constexpr QLatin1String KeywordPrefix{"keyword"};

}  // namespace SearchKeys
