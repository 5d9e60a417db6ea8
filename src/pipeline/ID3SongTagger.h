#pragma once

#include "pipeline/SongTagger.h"

// MP3 songs: a version 1 tag at the end and a version 2.3 tag in front. Each text is cut to 255
// characters before the tag classes apply their own limits.
class TID3SongTagger : public TSongTagger {
public:
    bool WriteTags(const QString& strFile, const TSongRecord& song,
                   const QByteArray& aCover) const override;
};
