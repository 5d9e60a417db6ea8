#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TSongRecord;

// Writes a song's tags into its finished file, one implementation per container format.
class TSongTagger {
public:
    virtual ~TSongTagger() = default;

    // Writes the record's title, artist and album into strFile, and aCover as its front cover
    // when the format takes one and it is a picture. A missing file is skipped (true); false
    // when the tags could not be written in full.
    virtual bool WriteTags(const QString& strFile, const TSongRecord& song,
                           const QByteArray& aCover) const = 0;

    // The tagger of a conversion type ("mp3"); nullptr for a type that is not tagged.
    static std::unique_ptr<TSongTagger> ForType(const QString& strConvertType);
};
