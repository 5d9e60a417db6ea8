/*
 * Keeps the download dialog's choices and moves them to and from the global settings store. Load
 * reads the folder, the bit rate position, the flags and three recent lists; Save writes them
 * back, and a typed artist or album joins its list through SaveListWithText. SetInfo fills the tag
 * values from a request, and the title and artist setters propose the file name again until
 * SetFileName marks it as the user's. Check tests the name stem, then the folder, and creates a
 * missing folder through EnsureFolder.
 */
#include "pipeline/DownloadOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/TitleProposal.h"

namespace {

// Indexed by the dialog's bit rate position; BitrateOfPosition and PositionOfBitrate map between a
// position and its entry here.
constexpr int kBitrates[] = {64, 128, 192, 320};
constexpr int kMaxRecentFolders = 10;

// Reads the count under strCountKey, then items strItemKey + 0 up to count - 1; empty items are
// skipped, so the list can be shorter than the count.
QStringList LoadList(const QString& strCountKey, const QString& strItemKey) {
    TKrSettings* settings = GlobalSettings();
    QStringList list;
    const int count = settings->GetSettingInteger(strCountKey);
    for (int i = 0; i < count; ++i) {
        const QString strValue = settings->GetSettingString(strItemKey + QString::number(i));
        if (!strValue.isEmpty()) {
            list.append(strValue);
        }
    }
    return list;
}

// The list, then the box's own text when the list does not hold it (even an empty one).
void SaveListWithText(const QString& strCountKey, const QString& strItemKey,
                      const QStringList& list, const QString& strText) {
    TKrSettings* settings = GlobalSettings();
    // Example: list {A, B} with text "C" stores items 0 = A, 1 = B, 2 = C and count 3; with text
    // "B" only the two items and count 2. Items beyond the new count stay in the store, but
    // LoadList stops at the count.
    for (qsizetype i = 0; i < list.size(); ++i) {
        settings->SetSettingstring(strItemKey + QString::number(i), list[i]);
    }
    qsizetype count = list.size();
    if (!list.contains(strText)) {
        settings->SetSettingstring(strItemKey + QString::number(count), strText);
        ++count;
    }
    settings->SetSettingInteger(strCountKey, int(count));
}

}  // namespace

void TDownloadOptions::Load() {
    TKrSettings* settings = GlobalSettings();
    FFolder = settings->GetSettingString(PipelineKeys::MusicSaveTo);
    // An empty stored folder means none was chosen, so the music folder is proposed.
    if (FFolder.isEmpty()) {
        FFolder = DefaultFolder();
    }
    FAutoRename = settings->GetSettingBool(PipelineKeys::AutoRename);
    // The position is taken as stored; an out-of-range value only reaches BitrateOfPosition, which
    // returns its fallback.
    FBitratePosition = settings->GetSettingInteger(PipelineKeys::MusicBitrate);
    FRecentFolders = LoadList(PipelineKeys::SaveToCount, PipelineKeys::SaveTo);
    FRecentArtists = LoadList(PipelineKeys::ArtistCount, PipelineKeys::Artist);
    FRecentAlbums = LoadList(PipelineKeys::AlbumCount, PipelineKeys::Album);
    FShowTagEdit = settings->GetSettingBool(PipelineKeys::ShowMp3TagEdit);
    // On until the user turns it off.
    FEmbedCover = settings->GetSettingString(PipelineKeys::EmbedCover).isEmpty() ||
                  settings->GetSettingBool(PipelineKeys::EmbedCover);
}

void TDownloadOptions::Save() const {
    TKrSettings* settings = GlobalSettings();
    settings->SetSettingstring(PipelineKeys::MusicSaveTo, FFolder);
    // The folders are written as the list holds them; the current folder joins the list only
    // through AddRecentFolder.
    settings->SetSettingInteger(PipelineKeys::SaveToCount, int(FRecentFolders.size()));
    settings->SetSettingBool(PipelineKeys::AutoRename, FAutoRename);
    settings->SetSettingInteger(PipelineKeys::MusicBitrate, FBitratePosition);
    settings->SetSettingBool(PipelineKeys::EmbedCover, FEmbedCover);
    for (qsizetype i = 0; i < FRecentFolders.size(); ++i) {
        settings->SetSettingstring(PipelineKeys::SaveTo + QString::number(i), FRecentFolders[i]);
    }
    SaveListWithText(PipelineKeys::ArtistCount, PipelineKeys::Artist, FRecentArtists, FArtist);
    SaveListWithText(PipelineKeys::AlbumCount, PipelineKeys::Album, FRecentAlbums, FAlbum);
}

void TDownloadOptions::SetInfo(const TUrlInfo& info) {
    FInfo = info;
    // Decoding it once more would turn "C++" into "C  " and "%41" into "A".
    const QString strTitle = info.Title.isEmpty() ? QStringLiteral("undefined") : info.Title;
    // The proposal's artist replaces the request's, so the service's artist survives only where
    // the title does not name one.
    const TTitleProposal proposal = TTitleProposal::Of(strTitle, info.Artist);
    FArtist = proposal.Artist;
    FTitle = proposal.Title;
    FAlbum = info.Album.trimmed();
    // A long title opens the tag editor for this song only: the field is set directly, not through
    // SetShowTagEdit, so the setting is not changed.
    if (TitleTooLong()) {
        FShowTagEdit = true;
    }
    ProposeFileName();
}

void TDownloadOptions::SetShowTagEdit(bool bShow) {
    FShowTagEdit = bShow;
    // Written to the store at once, unlike the other choices, which wait for Save.
    GlobalSettings()->SetSettingBool(PipelineKeys::ShowMp3TagEdit, bShow);
}

void TDownloadOptions::SetTitle(const QString& strTitle) {
    FTitle = strTitle;
    ProposeFileName();
}

void TDownloadOptions::SetArtist(const QString& strArtist) {
    FArtist = strArtist;
    ProposeFileName();
}

void TDownloadOptions::SetFileName(const QString& strFileName) {
    FFileName = strFileName;
    FFileNameModified = true;
}

void TDownloadOptions::ProposeFileName() {
    if (!FFileNameModified) {
        // Example: artist "Foo" and title "Bar" give "Foo-Bar.mp3"; no artist gives "Bar.mp3". The
        // name is not cleaned here; GetSaveToFullPath cleans it.
        FFileName = (FArtist.isEmpty() ? FTitle : FArtist + u'-' + FTitle) + KMp3Extension;
    }
}

int TDownloadOptions::BitrateOfPosition(int iPosition, int iFallback) {
    return iPosition >= 0 && iPosition < int(std::size(kBitrates)) ? kBitrates[iPosition]
                                                                   : iFallback;
}

int TDownloadOptions::PositionOfBitrate(int iBitrate) {
    for (int i = 0; i < int(std::size(kBitrates)); ++i) {
        if (kBitrates[i] == iBitrate) {
            return i;
        }
    }
    return -1;
}

void TDownloadOptions::AddRecentFolder(const QString& strFolder) {
    FRecentFolders.prepend(strFolder);
    // Repeated folders are not merged, so choosing one twice keeps two entries.
    while (FRecentFolders.size() > kMaxRecentFolders) {
        FRecentFolders.removeLast();
    }
}

QString TDownloadOptions::GetSaveToFullPath(const QString& strExt) const {
    const QString strName = KrUtils::CleanFileName(FFileName);
    // The last four characters are compared, the length of ".mp3": "Song.MP3" keeps its name,
    // "Song" becomes "Song.mp3".
    const bool bHasExt = strName.right(4).compare(strExt, Qt::CaseInsensitive) == 0;
    return KrUtils::WithTrailingSlash(FFolder) + strName + (bHasExt ? QString() : strExt);
}

QString TDownloadOptions::DefaultFolder() {
    // The desktop's music folder (XDG_MUSIC_DIR of user-dirs.dirs, as xdg-user-dir tells it),
    // for both programs alike. A missing one is made at the first download rather than songs
    // landing loose in the home folder; a music folder set to the home folder itself means
    // none was chosen.
    const QString strHome = QDir::homePath();
    const QString strMusic = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // An empty location or one equal to the home folder both fall back to "Music" under home.
    if (strMusic.isEmpty() || QDir(strMusic) == QDir(strHome)) {
        return strHome + QStringLiteral("/Music");
    }
    return strMusic;
}

TDownloadOptions::ECheck TDownloadOptions::Check() const {
    // A name of nothing but removed characters before its extension ("???.mp3") would be the
    // extension alone.
    QString strStem = FFileName.trimmed();
    if (strStem.endsWith(KMp3Extension, Qt::CaseInsensitive)) {
        strStem.chop(KMp3Extension.size());
    }
    if (KrUtils::CleanFileName(strStem).isEmpty()) {
        return ECheck::KNoFileName;
    }
    if (FFolder.isEmpty()) {
        return ECheck::KNoFolder;
    }
    // Check may create the folder as a side effect, so a passing check leaves it in place.
    return EnsureFolder() ? ECheck::KOk : ECheck::KFolderNotCreatable;
}

bool TDownloadOptions::EnsureFolder() const {
    if (QDir(FFolder).exists()) {
        return true;
    }
    // A relative folder is never created and counts as not creatable.
    return QDir::isAbsolutePath(FFolder) && QDir().mkpath(FFolder);
}
