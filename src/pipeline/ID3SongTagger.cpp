#include "pipeline/ID3SongTagger.h"

#include <QFileInfo>

#include <algorithm>

#include "pipeline/AudioCodecs.h"
#include "pipeline/ID3v1.h"
#include "pipeline/ID3v2.h"
#include "pipeline/SongRecord.h"

namespace {

constexpr int kMaxTagText = 255;

// The first kMaxTagText characters, never half of a character outside the 16-bit plane: a lone
// surrogate cannot be written as UTF-16 text.
QString TagText(const QString& strText) {
    qsizetype iLength = std::min<qsizetype>(strText.size(), kMaxTagText);
    if (iLength < strText.size() && iLength > 0 && strText[iLength - 1].isHighSurrogate()) {
        --iLength;
    }
    return strText.left(iLength);
}

}  // namespace

std::unique_ptr<TSongTagger> TSongTagger::ForType(const QString& strConvertType) {
    if (strConvertType == AudioCodecs::KTypeMP3) {
        return std::make_unique<TID3SongTagger>();
    }
    return nullptr;
}

bool TID3SongTagger::WriteTags(const QString& aFileName, const TSongRecord& song,
                               const QByteArray& aCover) const {
    if (!QFileInfo::exists(aFileName)) {
        return true;
    }
    const QString strTitle = TagText(song.Title());
    const QString strArtist = TagText(song.Artist());
    const QString strAlbum = TagText(song.Album());
    TID3v1 v1;
    if (!v1.ReadFromFile(aFileName)) {
        return false;
    }
    v1.SetTitle(strTitle);
    v1.SetArtist(strArtist);
    v1.SetAlbum(strAlbum);
    if (!v1.SaveToFile(aFileName)) {
        return false;
    }
    TID3v2 v2;
    if (!v2.ReadFromFile(aFileName)) {
        return false;
    }
    v2.SetTitle(strTitle);
    v2.SetArtist(strArtist);
    v2.SetAlbum(strAlbum);
    v2.SetFrontCover(aCover);  // refuses anything but a JPEG or PNG picture, an empty one too
    return v2.SaveToFile(aFileName);
}
