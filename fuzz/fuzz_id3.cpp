// The ID3 version 2 rewrite over any file: reading it, tagging it and writing it back never
// crashes, keeps every byte after the old tag that it does not replace, and keeps a version 1
// tag at the end.
#include <QFile>

#include "FuzzSupport.h"
#include "pipeline/ID3v2.h"

namespace {

QByteArray ReadWhole(const QString& strPath) {
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 SyncsafeSize(const QByteArray& header) {
    qint64 iSize = 0;
    for (int i = 6; i < 10; ++i) {
        iSize = (iSize << 7) | (static_cast<quint8>(header[i]) & 0x7F);
    }
    return iSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using FuzzSupport::Require;
    static const QString strPath = FuzzSupport::WorkFolder() + QStringLiteral("song.mp3");
    const QByteArray original = FuzzSupport::Bytes(data, size);
    {
        QFile file(strPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(original) != original.size()) {
            return 0;
        }
    }
    TID3v2 tag;
    if (!tag.ReadFromFile(strPath)) {
        return 0;
    }
    tag.SetTitle(QStringLiteral("Fuzzed title \u00e9\u6771"));
    tag.SetComment(QStringLiteral("The user's comment"));
    if (!tag.SaveToFile(strPath)) {
        return 0;
    }
    const QByteArray result = ReadWhole(strPath);
    Require(result.startsWith("ID3\x03") && result.size() >= 10, "a version 2.3 tag in front");
    const qint64 iNewTag = 10 + SyncsafeSize(result);
    Require(iNewTag <= result.size(), "the new tag's size within the file");
    // Only the old tag may go: what is left of the old file is one of its endings.
    Require(original.endsWith(result.sliced(iNewTag)), "the old file's rest kept whole");
    if (original.size() >= 128 && original.sliced(original.size() - 128).startsWith("TAG")) {
        Require(result.endsWith(original.sliced(original.size() - 128)), "version 1 tag kept");
    }
    TID3v2 again;
    Require(again.ReadFromFile(strPath), "the rewritten file reads");
    return 0;
}
