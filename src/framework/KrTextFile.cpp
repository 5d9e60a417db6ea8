#include "framework/KrTextFile.h"

#include "framework/KrAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEBom("\xFF\xFE", 2);
const QByteArray kUtf16BEBom("\xFE\xFF", 2);

QString DecodeUtf16(QByteArrayView bytes, QStringDecoder::Encoding encoding) {
    // A file cut off inside a character loses that character, not a replacement sign. The file's
    // own mark is gone already; a U+FEFF after it is text.
    QStringDecoder decoder(
        encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes.first(bytes.size() & ~qsizetype(1)));
}

}  // namespace

namespace KrTextFile {

QString DecodeSystemText(const QByteArray& bytes) {
    // A byte-order mark means something only at the start of a file (see Decode); inside a line
    // or a value, U+FEFF is kept as the character it is.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

TKrText Decode(const QByteArray& bytes) {
    TKrText result;
    if (bytes.startsWith(kUtf8Bom)) {
        result.Encoding = ETextEncoding::KUtf8Bom;
    } else if (bytes.startsWith(kUtf16LEBom)) {
        result.Encoding = ETextEncoding::KUtf16LE;
        result.Text = DecodeUtf16(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16LE);
        return result;
    } else if (bytes.startsWith(kUtf16BEBom)) {
        result.Encoding = ETextEncoding::KUtf16BE;
        result.Text = DecodeUtf16(QByteArrayView(bytes).sliced(2), QStringDecoder::Utf16BE);
        return result;
    }
    // Decode line by line so that one legacy line does not spoil its neighbours.
    const qsizetype start = result.Encoding == ETextEncoding::KUtf8Bom ? kUtf8Bom.size() : 0;
    qsizetype pos = start;
    result.Text.reserve(bytes.size() - start);
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        result.Text += DecodeSystemText(bytes.mid(pos, end - pos));
        pos = end;
    }
    return result;
}

QByteArray Encode(const QString& strText, ETextEncoding encoding) {
    switch (encoding) {
        case ETextEncoding::KUtf8:
            return strText.toUtf8();
        case ETextEncoding::KUtf8Bom:
            return kUtf8Bom + strText.toUtf8();
        case ETextEncoding::KUtf16LE: {
            QStringEncoder encoder(QStringEncoder::Utf16LE);
            return kUtf16LEBom + QByteArray(encoder.encode(strText));
        }
        case ETextEncoding::KUtf16BE: {
            QStringEncoder encoder(QStringEncoder::Utf16BE);
            return kUtf16BEBom + QByteArray(encoder.encode(strText));
        }
    }
    return strText.toUtf8();
}

bool Read(const QString& strPath, TKrText& text) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        text = TKrText();
        return false;
    }
    text = Decode(file.readAll());
    return true;
}

bool WriteAtomic(const QString& strPath, const QByteArray& bytes, QString* pstrError) {
    return TKrAtomicFile::WriteFile(strPath, bytes, pstrError);
}

// TKrAtomicFile names its temporary after the target plus "." and six letters or digits, as
// QSaveFile did for the files of earlier versions.
void RemoveLeftovers(const QString& strPath, int iMinAgeSeconds) {
    const QFileInfo target(strPath);
    QDir folder = target.dir();
    const QString strPrefix = target.fileName() + u'.';
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-iMinAgeSeconds);
    const QFileInfoList candidates =
        folder.entryInfoList({strPrefix + QStringLiteral("??????")},
                             QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive);
    for (const QFileInfo& candidate : candidates) {
        const QString strSuffix = candidate.fileName().sliced(strPrefix.size());
        const bool bOurs = std::all_of(strSuffix.cbegin(), strSuffix.cend(), [](QChar c) {
            return c.isLetterOrNumber() && c.unicode() < 0x80;
        });
        if (bOurs && candidate.lastModified().toUTC() <= settled) {
            folder.remove(candidate.fileName());
        }
    }
}

}  // namespace KrTextFile
