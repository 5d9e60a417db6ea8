#pragma once

#include <QLatin1String>

// Settings keys of the download pipeline, spelled once.
namespace PipelineKeys {

inline constexpr QLatin1String TemporaryDir{"TemporaryDir"};
inline constexpr QLatin1String MusicSaveTo{"MusicSaveTo"};
inline constexpr QLatin1String SaveToCount{"SaveToCount"};
inline constexpr QLatin1String SaveTo{"SaveTo"};
inline constexpr QLatin1String ArtistCount{"ArtistCount"};
inline constexpr QLatin1String Artist{"Artist"};
inline constexpr QLatin1String AlbumCount{"AlbumCount"};
inline constexpr QLatin1String Album{"Album"};
inline constexpr QLatin1String MusicBitrate{"MusicBitrate"};
inline constexpr QLatin1String AutoRename{"AutoRename"};
inline constexpr QLatin1String ShowMp3TagEdit{"ShowMp3TagEdit"};
// Whether the song's picture is embedded as its front cover; absent means yes.
inline constexpr QLatin1String EmbedCover{"EmbedCover"};
inline constexpr QLatin1String ShowListWhenAddTask{"Settings.ShowListWhenAddTask"};
inline constexpr QLatin1String MaxTasks{"Settings.MaxTasks"};
// A desktop notification when a song is done or has failed; on unless switched off.
inline constexpr QLatin1String NotifyDownloadEnd{"Settings.NotifyDownloadEnd"};
// Show-again number of the question whether to restart incomplete tasks at start; its answer
// is also the options dialog's choice.
inline constexpr int ContinueLastTaskNumber = 24;
inline constexpr QLatin1String MagnetFlag{"DownloadList.MagnetFlag"};
inline constexpr QLatin1String MagnetPos{"DownloadList.MagnetPos"};

}  // namespace PipelineKeys

// Names of the lines of a download task's comment, which carry a song's data with its task; read
// and written through TSongRecord.
namespace CommentKeys {

inline constexpr QLatin1String Action{"Action"};
inline constexpr QLatin1String Id{"Id"};
inline constexpr QLatin1String SC_Key{"SC_Key"};
inline constexpr QLatin1String Title{"Title"};
inline constexpr QLatin1String Long{"Long"};
inline constexpr QLatin1String SavePath{"SavePath"};
inline constexpr QLatin1String Page{"Page"};
inline constexpr QLatin1String ConvertType{"ConvertType"};
inline constexpr QLatin1String Popularity{"Popularity"};
inline constexpr QLatin1String PId{"PId"};
inline constexpr QLatin1String TempPath{"TempPath"};
inline constexpr QLatin1String Artist{"Artist"};
inline constexpr QLatin1String Album{"Album"};
inline constexpr QLatin1String Bitrate{"Bitrate"};
// The address of the song's picture, to be embedded as its front cover; absent for none.
inline constexpr QLatin1String Picture{"Picture"};
// "0" while the song has not reached its target converted and tagged; "1" once it has. Tasks
// saved without it count as complete.
inline constexpr QLatin1String Complete{"Complete"};
// The hidden folder the song is being converted and tagged in, while that goes on.
inline constexpr QLatin1String PartPath{"PartPath"};
// Why the task failed, as the name of a text of the language tables; empty unless it failed for
// a reason of the pipeline's own.
inline constexpr QLatin1String Failure{"Failure"};

}  // namespace CommentKeys

// Names of the pipeline's texts in the language tables (section AppRes).
namespace PipelineTexts {

// "Failed" with the reason in place of {1}.
inline constexpr QLatin1String StatusFailedBecause{"Status.FailedBecause"};
inline constexpr QLatin1String FailureConvert{"Failure.Convert"};
inline constexpr QLatin1String FailureSave{"Failure.Save"};
inline constexpr QLatin1String FailureTags{"Failure.Tags"};
inline constexpr QLatin1String FailureForeignPath{"Failure.ForeignPath"};

}  // namespace PipelineTexts
