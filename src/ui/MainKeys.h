#pragma once

#include <QLatin1String>

// Settings and language keys of the main window, spelled once.
namespace MainKeys {

inline constexpr QLatin1String MainFormHeight{"MainForm.Height"};
inline constexpr QLatin1String DownloadListVisible{"Settings.DownloadListVisible"};
inline constexpr QLatin1String TextQuickSearch{"Text.QuickSearch"};

}  // namespace MainKeys
