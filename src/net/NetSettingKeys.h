#pragma once

#include <QLatin1String>

// Every settings key the web-transfer layer reads, spelled once: the stream resolver's
// configuration, which the resolver's users copy into it before each resolution.
namespace NetSettingKeys {

inline constexpr QLatin1String WatchPattern{"WatchPattern"};
inline constexpr QLatin1String WatchPattern2{"WatchPattern2"};
inline constexpr QLatin1String FLVSplitStr{"FLVSplitStr"};
inline constexpr QLatin1String FLVNeedDecode{"FLVNeedDecode"};
inline constexpr QLatin1String FLVGetVideoURI{"FLVGetVideoURI"};
inline constexpr QLatin1String WatchURL{"WatchURL"};
inline constexpr QLatin1String GetInfoURL{"GetInfoURL"};
inline constexpr QLatin1String GetMethod{"GetMethod"};
inline constexpr QLatin1String FLVURLFormat{"FLVURLFormat"};
// The external resolver, used when the service gives no stream or refuses it: the watch address
// it reads ("%s" stands for the id; a service key, empty when the service has none) and the
// program run on it (a local setting only, never taken from the network; default yt-dlp).
inline constexpr QLatin1String ExternalWatchURL{"ExternalWatchURL"};
inline constexpr QLatin1String ExternalResolver{"ExternalResolver"};

// The longest text answer (page, service or update answer) read, in MiB.
inline constexpr QLatin1String MaxTextMiB{"Net.MaxTextMiB"};
// The longest a whole text fetch may take, in seconds.
inline constexpr QLatin1String TextDeadlineSeconds{"Net.TextDeadlineSeconds"};

// Section and keys of the task list file.
inline constexpr QLatin1String TaskListGlobal{"Global"};
inline constexpr QLatin1String TaskListItemCount{"ItemCount"};
inline constexpr QLatin1String TaskURL{"URL"};
inline constexpr QLatin1String TaskFileName{"FileName"};
inline constexpr QLatin1String TaskCaption{"Caption"};
inline constexpr QLatin1String TaskComment{"Comment"};
inline constexpr QLatin1String TaskState{"State"};
inline constexpr QLatin1String TaskINeedRedirect{"INeedRedirect"};
inline constexpr QLatin1String TaskRedirectTheme{"RedirectTheme"};
inline constexpr QLatin1String TaskRedirectURL{"RedirectURL"};
inline constexpr QLatin1String TaskFileSize{"FileSize"};

}  // namespace NetSettingKeys
