/*
 * Collects the lookup keys of the command-line program's texts, each a compile-time Latin-1 string
 * starting with "Cli." and mostly grouped by a second part such as Opt, Arg, Help, Header, Err or
 * Info.
 */
#pragma once

#include <QLatin1String>

// Names of the command-line program's texts in the language tables (section AppRes).
namespace CliTexts {

// Being inline constexpr, each key is one shared constant in every file that includes this header,
// with no separate definition and no allocation. The string itself is the name looked up in the
// tables, so changing a value here means changing the table entry with it.
inline constexpr QLatin1String Description{"Cli.Description"};
inline constexpr QLatin1String Commands{"Cli.Commands"};
// The Opt keys go with command options; the Arg keys go with positional arguments.
inline constexpr QLatin1String OptPage{"Cli.Opt.Page"};
inline constexpr QLatin1String OptId{"Cli.Opt.Id"};
inline constexpr QLatin1String OptSearch{"Cli.Opt.Search"};
inline constexpr QLatin1String OptPick{"Cli.Opt.Pick"};
inline constexpr QLatin1String OptBitrate{"Cli.Opt.Bitrate"};
inline constexpr QLatin1String OptTo{"Cli.Opt.To"};
inline constexpr QLatin1String OptTitle{"Cli.Opt.Title"};
inline constexpr QLatin1String OptArtist{"Cli.Opt.Artist"};
inline constexpr QLatin1String OptAlbum{"Cli.Opt.Album"};
inline constexpr QLatin1String OptIfExists{"Cli.Opt.IfExists"};
inline constexpr QLatin1String OptJsonSearch{"Cli.Opt.JsonSearch"};
inline constexpr QLatin1String OptJsonList{"Cli.Opt.JsonList"};
inline constexpr QLatin1String ArgKeyword{"Cli.Arg.Keyword"};
// The Help keys go with the per-command help texts; HelpService sits further down with the other
// service keys.
inline constexpr QLatin1String HelpSearch{"Cli.Help.Search"};
inline constexpr QLatin1String HelpGet{"Cli.Help.Get"};
inline constexpr QLatin1String HelpList{"Cli.Help.List"};
inline constexpr QLatin1String HelpResume{"Cli.Help.Resume"};
// The Header keys go with column headings.
inline constexpr QLatin1String HeaderNumber{"Cli.Header.Number"};
inline constexpr QLatin1String HeaderTitle{"Cli.Header.Title"};
inline constexpr QLatin1String HeaderLength{"Cli.Header.Length"};
inline constexpr QLatin1String HeaderPopularity{"Cli.Header.Popularity"};
inline constexpr QLatin1String HeaderStatus{"Cli.Header.Status"};
inline constexpr QLatin1String HeaderFile{"Cli.Header.File"};
// The Err keys are the reasons printed before a failing exit; Cli.Err.BadIfExists sits apart at
// the end of this group.
inline constexpr QLatin1String ErrUnknownCommand{"Cli.Err.UnknownCommand"};
inline constexpr QLatin1String ErrNoCommand{"Cli.Err.NoCommand"};
inline constexpr QLatin1String ErrSearchFailed{"Cli.Err.SearchFailed"};
inline constexpr QLatin1String ErrAnswerTooLarge{"Cli.Err.AnswerTooLarge"};
inline constexpr QLatin1String ErrNoResults{"Cli.Err.NoResults"};
inline constexpr QLatin1String ErrBadPick{"Cli.Err.BadPick"};
inline constexpr QLatin1String ErrNeedIdOrSearch{"Cli.Err.NeedIdOrSearch"};
inline constexpr QLatin1String ErrBadBitrate{"Cli.Err.BadBitrate"};
inline constexpr QLatin1String ErrBadNumber{"Cli.Err.BadNumber"};
inline constexpr QLatin1String ErrBusy{"Cli.Err.Busy"};
inline constexpr QLatin1String ErrNoFileName{"Cli.Err.NoFileName"};
inline constexpr QLatin1String ErrDownloadFailed{"Cli.Err.DownloadFailed"};
inline constexpr QLatin1String ErrBadIfExists{"Cli.Err.BadIfExists"};
// The Info keys are messages for outcomes that are not errors.
inline constexpr QLatin1String InfoSkipped{"Cli.Info.Skipped"};
inline constexpr QLatin1String InfoSaved{"Cli.Info.Saved"};
// The tags and picture a download goes with, one line each.
inline constexpr QLatin1String InfoTitle{"Cli.Info.Title"};
inline constexpr QLatin1String InfoArtist{"Cli.Info.Artist"};
inline constexpr QLatin1String InfoAlbum{"Cli.Info.Album"};
inline constexpr QLatin1String InfoCover{"Cli.Info.Cover"};
// Keys for the service command: its help, its argument, its reports, and the errors it can give
// about usage, profiles, instances and the settings file.
inline constexpr QLatin1String HelpService{"Cli.Help.Service"};
inline constexpr QLatin1String ArgServiceUse{"Cli.Arg.ServiceUse"};
inline constexpr QLatin1String InfoServiceSample{"Cli.Info.ServiceSample"};
inline constexpr QLatin1String InfoServiceProfile{"Cli.Info.ServiceProfile"};
inline constexpr QLatin1String ErrServiceUsage{"Cli.Err.ServiceUsage"};
inline constexpr QLatin1String ErrUnknownProfile{"Cli.Err.UnknownProfile"};
inline constexpr QLatin1String ErrBadInstance{"Cli.Err.BadInstance"};
inline constexpr QLatin1String ErrSettingsBusy{"Cli.Err.SettingsBusy"};
inline constexpr QLatin1String ErrSettingsNotSaved{"Cli.Err.SettingsNotSaved"};
inline constexpr QLatin1String ErrSettingsWriteFailed{"Cli.Err.SettingsWriteFailed"};

}  // namespace CliTexts
