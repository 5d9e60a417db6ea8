#pragma once

#include <QLatin1String>

// Names of the desktop notifications' texts in the language tables (section AppRes).
namespace DesktopKeys {

inline constexpr QLatin1String NotifyFinished{"Notify.Finished"};
inline constexpr QLatin1String NotifyFailed{"Notify.Failed"};
inline constexpr QLatin1String NotifySavedTo{"Notify.SavedTo"};
inline constexpr QLatin1String NotifyNotDownloaded{"Notify.NotDownloaded"};
inline constexpr QLatin1String NotifyNotConverted{"Notify.NotConverted"};

}  // namespace DesktopKeys
