/*
 * Holds the language-table section names and text keys that code asks for, as compile-time Latin-1
 * constants, so each key string is spelled once. The section constants name groups of the table,
 * and the keys are looked up inside them. Most keys carry a group prefix such as "MsgBox.",
 * "Status.", "Resolver.", "Service.", "Text." or "Tpl.". The framework texts are named after a
 * form element and its property, such as "btnOk.Caption". Being inline constexpr, each constant is
 * one entity across translation units and needs no QString to be built for it.
 */
#pragma once

#include <QLatin1String>

// Names of the language-table texts that code asks for, spelled once.
namespace LangKeys {

// Section names, as opposed to the keys looked up inside a section.
inline constexpr QLatin1String AppResSection{"AppRes"};
inline constexpr QLatin1String LibResSection{"LibRes"};
inline constexpr QLatin1String SkinResSection{"SkinRes"};
inline constexpr QLatin1String InfoSection{"Info"};
// The texts of the program's own pages (welcome, player, menu, result and category pages).
inline constexpr QLatin1String PagesSection{"Pages"};
// Single-word keys without a group prefix, unlike the dotted keys further down.
inline constexpr QLatin1String Translator{"Translator"};
// The language's own name for itself, and the locale whose Qt translations go with it.
inline constexpr QLatin1String LanguageName{"Language"};
inline constexpr QLatin1String LanguageLocale{"Locale"};
inline constexpr QLatin1String AppName{"AppName"};

// Framework texts (LibRes).
inline constexpr QLatin1String BtnOkCaption{"btnOk.Caption"};
inline constexpr QLatin1String BtnCancelCaption{"btnCancel.Caption"};
inline constexpr QLatin1String CbAutoCheckUpdateCaption{"cbAutoCheckUpdate.Caption"};
inline constexpr QLatin1String LblSupportCaption{"lblSupport.Caption"};
inline constexpr QLatin1String LblTimerCaption{"lblTimer.Caption"};
inline constexpr QLatin1String AboutCaption{"TfrmKrAboutForm.Caption"};
inline constexpr QLatin1String AboutLine1{"TfrmKrAboutForm.CopyRightLine1"};
inline constexpr QLatin1String AboutLine2{"TfrmKrAboutForm.CopyRightLine2"};
inline constexpr QLatin1String AboutLine3{"TfrmKrAboutForm.CopyRightLine3"};
inline constexpr QLatin1String UpdateCaption{"TfrmKrUpdateForm.Caption"};
// Texts for the update check, under the "Update." prefix.
inline constexpr QLatin1String UpdateConnecting{"Update.Connecting"};
inline constexpr QLatin1String UpdateLastVersionAlready{"Update.LastVersionAlready"};
inline constexpr QLatin1String UpdateNetError{"Update.NetError"};

// Keys under the "Info." prefix; the bare "Info" above names a section.
inline constexpr QLatin1String InfoMultiTask{"Info.MultiTask"};
inline constexpr QLatin1String InfoNoTask{"Info.NoTask"};
inline constexpr QLatin1String InfoOneTask{"Info.OneTask"};
inline constexpr QLatin1String InfoTasksSpeed{"Info.TasksSpeed"};
// Message box texts, each under the "MsgBox." prefix.
inline constexpr QLatin1String MsgAVLibLoadFailed{"MsgBox.AVLibLoadFailed"};
inline constexpr QLatin1String MsgContinueLastTask{"MsgBox.ContinueLastTask"};
inline constexpr QLatin1String MsgDirNotExists{"MsgBox.DirNotExists"};
inline constexpr QLatin1String MsgInfoGetting{"MsgBox.InfoGetting"};
inline constexpr QLatin1String MsgMovieFileError{"MsgBox.MovieFileError"};
inline constexpr QLatin1String MsgNoEnterAdvKeywords{"MsgBox.NoEnterAdvKeywords"};
inline constexpr QLatin1String MsgNoEnterKeyword{"MsgBox.NoEnterKeyword"};
inline constexpr QLatin1String MsgPatternError{"MsgBox.PatternError"};
inline constexpr QLatin1String MsgRemoveAll{"MsgBox.RemoveAll"};
inline constexpr QLatin1String MsgRemoveTask{"MsgBox.RemoveTask"};
inline constexpr QLatin1String MsgSettingsNotWritten{"MsgBox.SettingsNotWritten"};
inline constexpr QLatin1String MsgPageNotOpened{"MsgBox.PageNotOpened"};
inline constexpr QLatin1String MsgServiceUnreachable{"MsgBox.ServiceUnreachable"};
inline constexpr QLatin1String MsgAnswerTooLarge{"MsgBox.AnswerTooLarge"};
inline constexpr QLatin1String MsgTaskExists{"MsgBox.TaskExists"};
inline constexpr QLatin1String MsgSongExists{"MsgBox.SongExists"};
inline constexpr QLatin1String MsgTemplateError{"MsgBox.TemplateError"};
inline constexpr QLatin1String MsgTerminateDown{"MsgBox.TerminateDown"};
// Texts under the "Status." prefix.
inline constexpr QLatin1String StatusConnecting{"Status.Connecting"};
inline constexpr QLatin1String StatusConnectingPlayOnline{"Status.ConnectingPlayOnline"};
inline constexpr QLatin1String StatusDownloading{"Status.Downloading"};
inline constexpr QLatin1String StatusFailed{"Status.Failed"};
inline constexpr QLatin1String StatusFinished{"Status.Finished"};
inline constexpr QLatin1String StatusPreviewFailed{"Status.PreviewFailed"};
// Why, below it, when the stream resolver has not said.
inline constexpr QLatin1String StatusPreviewNoStream{"Status.PreviewNoStream"};
inline constexpr QLatin1String StatusPreviewStreamFailed{"Status.PreviewStreamFailed"};
inline constexpr QLatin1String StatusReady{"Status.Ready"};
// Resolver failure texts; the version-related resolver keys follow after the comment below.
inline constexpr QLatin1String ResolverMissing{"Resolver.Missing"};
inline constexpr QLatin1String ResolverFailed{"Resolver.Failed"};
inline constexpr QLatin1String ResolverTimedOut{"Resolver.TimedOut"};
inline constexpr QLatin1String ResolverNoAddress{"Resolver.NoAddress"};
inline constexpr QLatin1String ResolverBadWatchURL{"Resolver.BadWatchURL"};
// Which yt-dlp resolves streams, and how to get a current one.
inline constexpr QLatin1String ResolverVersion{"Resolver.Version"};
inline constexpr QLatin1String ResolverNoVersion{"Resolver.NoVersion"};
inline constexpr QLatin1String ResolverNotFound{"Resolver.NotFound"};
inline constexpr QLatin1String ResolverOutdated{"Resolver.Outdated"};
inline constexpr QLatin1String ResolverHowToGet{"Resolver.HowToGet"};
// The welcome page's line about where songs come from.
inline constexpr QLatin1String WelcomeServiceSample{"Welcome.ServiceSample"};
inline constexpr QLatin1String WelcomeServiceInstance{"Welcome.ServiceInstance"};
// Why the sample catalogue does not answer ({1} is its port).
inline constexpr QLatin1String SampleMissing{"Sample.Missing"};
inline constexpr QLatin1String SampleForeign{"Sample.Foreign"};
inline constexpr QLatin1String SampleFailed{"Sample.Failed"};
// Texts under the "Service." prefix.
inline constexpr QLatin1String ServiceTesting{"Service.Testing"};
inline constexpr QLatin1String ServiceFound{"Service.Found"};
inline constexpr QLatin1String ServiceFoundNone{"Service.FoundNone"};
inline constexpr QLatin1String ServiceUseFailed{"Service.UseFailed"};
inline constexpr QLatin1String ServiceBadAddress{"Service.BadAddress"};
inline constexpr QLatin1String ServiceUnreachable{"Service.Unreachable"};
inline constexpr QLatin1String ServicePatternError{"Service.PatternError"};
inline constexpr QLatin1String ServiceNotSaved{"Service.NotSaved"};
// Texts under the "Text." prefix.
inline constexpr QLatin1String TextAdvanceSearch{"Text.AdvanceSearch"};
inline constexpr QLatin1String TextBitrate{"Text.Bitrate"};
inline constexpr QLatin1String TextBlankKeyWord{"Text.BlankKeyWord"};
inline constexpr QLatin1String TextClearRecent{"Text.ClearRecent"};
inline constexpr QLatin1String TextEmptyCategory{"Text.EmptyCategory"};
inline constexpr QLatin1String TextHotSongs{"Text.HotSongs"};
inline constexpr QLatin1String TextLengthHint{"Text.LengthHint"};
inline constexpr QLatin1String TextProgress{"Text.Progress"};
inline constexpr QLatin1String TextProgressSpeed{"Text.ProgressSpeed"};
inline constexpr QLatin1String TextProgressSpeedLeft{"Text.ProgressSpeedLeft"};
inline constexpr QLatin1String TextSaveTo{"Text.SaveTo"};
inline constexpr QLatin1String TextSpeedKB{"Text.SpeedKB"};
inline constexpr QLatin1String TextSpeedMB{"Text.SpeedMB"};
// The three "Tpl." keys, each ending in "File", with which MsgTemplateError above shares its
// subject.
inline constexpr QLatin1String TplCategoryFile{"Tpl.CategoryFile"};
inline constexpr QLatin1String TplKeywordListFile{"Tpl.KeywordListFile"};
inline constexpr QLatin1String TplResultFile{"Tpl.ResultFile"};

}  // namespace LangKeys
