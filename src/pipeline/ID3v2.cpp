#include "pipeline/ID3v2.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/PictureFetch.h"
#include "pipeline/ID3Genres.h"
#include "pipeline/ID3Text.h"
#include "pipeline/ReplacementFile.h"

namespace {

constexpr int KHeaderSize = 10;
constexpr int KFrameHeaderSize = 10;
constexpr qint64 KVersion1Size = 128;

enum EHeaderFlag : quint8 { KUnsynchronised = 0x80, KExtendedHeader = 0x40, KFooter = 0x10 };

enum ETextEncoding : quint8 { KLatin1 = 0, KUtf16 = 1, KUtf16BE = 2, KUtf8 = 3 };

const QByteArray KTitle = QByteArrayLiteral("TIT2");
const QByteArray KArtist = QByteArrayLiteral("TPE1");
const QByteArray KAlbum = QByteArrayLiteral("TALB");
const QByteArray KTrack = QByteArrayLiteral("TRCK");
const QByteArray KYear = QByteArrayLiteral("TYER");
// 2.4's successor of TYER; some writers put it in 2.3 tags as well.
const QByteArray KRecordingTime = QByteArrayLiteral("TDRC");
const QByteArray KGenre = QByteArrayLiteral("TCON");
const QByteArray KComment = QByteArrayLiteral("COMM");
const QByteArray KPicture = QByteArrayLiteral("APIC");
const QByteArray KCommentLanguage = QByteArrayLiteral("eng");

quint32 ReadSyncsafe(const char* p) {
    quint32 iValue = 0;
    for (int i = 0; i < 4; ++i) {
        iValue = (iValue << 7) | (static_cast<quint8>(p[i]) & 0x7F);
    }
    return iValue;
}

quint32 ReadBigEndian(const char* p) {
    quint32 iValue = 0;
    for (int i = 0; i < 4; ++i) {
        iValue = (iValue << 8) | static_cast<quint8>(p[i]);
    }
    return iValue;
}

void AppendSyncsafe(QByteArray& bytes, quint32 iValue) {
    for (int iShift = 21; iShift >= 0; iShift -= 7) {
        bytes.append(static_cast<char>((iValue >> iShift) & 0x7F));
    }
}

void AppendBigEndian(QByteArray& bytes, quint32 iValue) {
    for (int iShift = 24; iShift >= 0; iShift -= 8) {
        bytes.append(static_cast<char>((iValue >> iShift) & 0xFF));
    }
}

// The whole tag's size from its header, header and footer included.
qint64 TagSize(const QByteArray& header) {
    const bool bFooter = header[3] == 4 && (static_cast<quint8>(header[5]) & KFooter);
    return qint64(ReadSyncsafe(header.constData() + 6)) + KHeaderSize + (bFooter ? 10 : 0);
}

// Undoes unsynchronisation: every 0xFF 0x00 pair stands for 0xFF.
QByteArray Resynchronise(const QByteArray& bytes) {
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        result.append(bytes[i]);
        if (static_cast<quint8>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) {
            ++i;
        }
    }
    return result;
}

// A U+FEFF that follows the byte-order mark, or starts text that has none, is part of the text:
// the decoders are told not to take it for a mark of their own.
QString DecodeString(quint8 iEncoding, const QByteArray& bytes) {
    constexpr auto kKeepMark = QStringConverter::Flag::ConvertInitialBom;
    switch (iEncoding) {
        case KLatin1:
            return QString::fromLatin1(bytes);
        case KUtf8: {
            QStringDecoder decoder(QStringDecoder::Utf8, kKeepMark);
            return decoder(bytes);
        }
        case KUtf16BE: {
            QStringDecoder decoder(QStringDecoder::Utf16BE, kKeepMark);
            return decoder(bytes);
        }
        default: {
            // A missing byte-order mark is read as little-endian, as most writers mean it.
            const bool bBigEndian = bytes.startsWith("\xFE\xFF");
            QStringDecoder decoder(bBigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                                   kKeepMark);
            const bool bMark = bBigEndian || bytes.startsWith("\xFF\xFE");
            return decoder(bMark ? bytes.mid(2) : bytes);
        }
    }
}

// The strings of a frame's text, split at the encoding's terminator; empty trailing ones dropped.
QStringList DecodeStrings(quint8 iEncoding, const QByteArray& bytes) {
    const bool bWide = iEncoding == KUtf16 || iEncoding == KUtf16BE;
    const int iStep = bWide ? 2 : 1;
    QStringList strings;
    qsizetype iStart = 0;
    for (qsizetype i = 0; i + iStep <= bytes.size(); i += iStep) {
        if (bytes[i] == 0 && (!bWide || bytes[i + 1] == 0)) {
            strings.append(DecodeString(iEncoding, bytes.mid(iStart, i - iStart)));
            iStart = i + iStep;
        }
    }
    strings.append(DecodeString(iEncoding, bytes.mid(iStart)));
    while (!strings.isEmpty() && strings.last().isEmpty()) {
        strings.removeLast();
    }
    return strings;
}

quint8 EncodingFor(const QString& strText) {
    return ID3Text::IsLatin1(strText) ? KLatin1 : KUtf16;
}

QByteArray EncodeString(quint8 iEncoding, const QString& strText) {
    if (iEncoding == KLatin1) {
        return strText.toLatin1();
    }
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : strText) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

void AppendFrame(QByteArray& tag, const QByteArray& id, const QByteArray& content) {
    tag.append(id);
    AppendBigEndian(tag, static_cast<quint32>(content.size()));
    tag.append(2, '\0');
    tag.append(content);
}

// "(17)" names genre 17 of the standard list; "(17)Rock" carries the name as well. "((" starts
// a name that begins with a bracket.
QString GenreText(const QString& strText) {
    QString strGenre = strText;
    int iReference = -1;
    while (strGenre.startsWith(u'(') && !strGenre.startsWith(QStringLiteral("(("))) {
        const qsizetype iClose = strGenre.indexOf(u')');
        bool bNumber = false;
        const int iNumber = iClose > 0 ? strGenre.mid(1, iClose - 1).toInt(&bNumber) : 0;
        if (!bNumber) {
            break;
        }
        iReference = iNumber;
        strGenre = strGenre.mid(iClose + 1);
    }
    if (strGenre.startsWith(QStringLiteral("(("))) {
        strGenre.remove(0, 1);
    }
    return strGenre.isEmpty() ? ID3Genres::Name(iReference) : ID3Text::Trim(strGenre);
}

// Where a terminated string that starts at iFrom ends in the encoding, and where what follows it
// starts; the end of the bytes for both when it is not terminated.
std::pair<qsizetype, qsizetype> StringEnd(quint8 iEncoding, const QByteArray& bytes,
                                          qsizetype iFrom) {
    const bool bWide = iEncoding == KUtf16 || iEncoding == KUtf16BE;
    const int iStep = bWide ? 2 : 1;
    for (qsizetype i = iFrom; i + iStep <= bytes.size(); i += iStep) {
        if (bytes[i] == 0 && (!bWide || bytes[i + 1] == 0)) {
            return {i, i + iStep};
        }
    }
    return {bytes.size(), bytes.size()};
}

// The frames of one tag that the class keeps, as found.
struct TFoundFrames {
    QString Title, Artist, Album, Track, Year, Genre, Comment;
    bool YearFromTYER = false;
    bool CommentFound = false;
    // The frame (counted over all frames read) whose comment is the user's.
    int CommentFrame = -1;

    // Whether the frame is one the class writes itself; a comment only counts once all frames
    // are read (CommentFrame).
    bool Take(const QByteArray& id, const QByteArray& content, int iFrame) {
        static const QByteArray kOwned[] = {KTitle, KArtist, KAlbum,        KTrack,
                                            KYear,  KGenre,  KRecordingTime};
        const bool bOwned = std::find(std::begin(kOwned), std::end(kOwned), id) != std::end(kOwned);
        if (content.isEmpty()) {
            return bOwned;
        }
        const auto iEncoding = static_cast<quint8>(content[0]);
        if (iEncoding > KUtf8) {
            return bOwned;
        }
        if (id == KComment) {
            TakeComment(iEncoding, content.mid(4), iFrame);
            return false;
        }
        const QString strText = DecodeStrings(iEncoding, content.mid(1)).join(u'/');
        if (id == KTitle) {
            Title = strText;
        } else if (id == KArtist) {
            Artist = strText;
        } else if (id == KAlbum) {
            Album = strText;
        } else if (id == KTrack) {
            Track = strText;
        } else if (id == KYear) {
            Year = strText;
            YearFromTYER = true;
        } else if (id == KRecordingTime && !YearFromTYER) {
            Year = strText.left(4);
        } else if (id == KGenre) {
            Genre = strText;
        }
        return bOwned;
    }

    // Players keep extra comments under a description ("iTunNORM", "Songs-DB_Custom1"); they
    // are theirs and stay exactly as they are. The first one without a description is the
    // user's.
    void TakeComment(quint8 iEncoding, const QByteArray& bytes, int iFrame) {
        const QStringList strings = DecodeStrings(iEncoding, bytes);
        const bool bNoDescription = strings.isEmpty() || strings[0].isEmpty();
        if (CommentFound || !bNoDescription) {
            return;
        }
        Comment = strings.mid(1).join(u'/');
        CommentFound = true;
        CommentFrame = iFrame;
    }
};

// Frames that version 2.3 does not have; a 2.4 tag's are not carried over.
bool IsVersion24Only(const QByteArray& id) {
    static const QByteArray kIds[] = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN",
                                      "TDOR", "TDRL", "TDTG", "TIPL", "TMCL", "TMOO",
                                      "TPRO", "TSOA", "TSOP", "TSOT", "TSST"};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Text in one encoding that version 2.3 has (ISO-8859-1 or UTF-16 with a mark).
QByteArray EncodeStrings(quint8 iEncoding, const QStringList& strings) {
    const QByteArray terminator = iEncoding == KLatin1 ? QByteArray(1, '\0') : QByteArray(2, '\0');
    QByteArray bytes;
    for (qsizetype i = 0; i < strings.size(); ++i) {
        if (i > 0) {
            bytes += terminator;
        }
        bytes += EncodeString(iEncoding, strings[i]);
    }
    return bytes;
}

// A 2.4 frame's content as 2.3 has it: texts in UTF-8 or UTF-16BE, which 2.3 does not know, are
// written again. Empty when the frame holds such text in a layout not known here; it is dropped.
std::optional<QByteArray> ContentForVersion23(const QByteArray& id, const QByteArray& content) {
    if (content.isEmpty()) {
        return content;
    }
    const auto iEncoding = static_cast<quint8>(content[0]);
    const bool bText = id.startsWith('T');
    const bool bDescribed = id == "TXXX" || id == KComment || id == "USLT";
    const bool bDescriptionOnly = id == "WXXX" || id == "APIC";
    if (!bText && !bDescribed && !bDescriptionOnly) {
        // Frames without an encoding byte are kept as they are; those with one we cannot read.
        static const QByteArray kEncoded[] = {"SYLT", "GEOB", "USER", "OWNE", "COMR"};
        const bool bEncoded =
            std::find(std::begin(kEncoded), std::end(kEncoded), id) != std::end(kEncoded);
        return bEncoded && iEncoding > KUtf16 ? std::nullopt : std::optional(content);
    }
    if (iEncoding <= KUtf16) {
        return content;
    }
    if (iEncoding > KUtf8) {
        return std::nullopt;
    }
    // What precedes the texts: the comment's language, or the picture's type and format.
    qsizetype iTextAt = 1;
    if (id == KComment || id == "USLT") {
        iTextAt = 4;
    } else if (id == "APIC") {
        const qsizetype iMimeEnd = content.indexOf('\0', 1);
        if (iMimeEnd < 0) {
            return std::nullopt;
        }
        iTextAt = iMimeEnd + 2;
    }
    if (iTextAt > content.size()) {
        return std::nullopt;
    }
    const QByteArray prefix = content.mid(1, iTextAt - 1);
    QStringList strings;
    QByteArray rest;
    if (bDescribed || bDescriptionOnly) {
        const auto [iEnd, iNext] = StringEnd(iEncoding, content, iTextAt);
        strings.append(DecodeString(iEncoding, content.mid(iTextAt, iEnd - iTextAt)));
        if (bDescriptionOnly) {
            rest = content.mid(iNext);
        } else {
            strings.append(DecodeStrings(iEncoding, content.mid(iNext)).join(u'/'));
        }
    } else {
        strings.append(DecodeStrings(iEncoding, content.mid(iTextAt)).join(u'/'));
    }
    const quint8 iNewEncoding = EncodingFor(strings.join(QString()));
    QByteArray result = char(iNewEncoding) + prefix + EncodeStrings(iNewEncoding, strings);
    if (bDescriptionOnly) {
        result += iNewEncoding == KLatin1 ? QByteArray(1, '\0') : QByteArray(2, '\0');
        result += rest;
    }
    return result;
}

// Walks the frames of a tag body (what follows the header): the frames the class knows go to
// found, all others to kept in 2.3 form.
void ReadFrames(QByteArray body, quint8 iVersion, quint8 iFlags, TFoundFrames& found,
                QList<TID3v2::TFrame>& kept) {
    if (iVersion == 3 && (iFlags & KUnsynchronised)) {
        body = Resynchronise(body);
    }
    qsizetype iPos = 0;
    if ((iFlags & KExtendedHeader) && body.size() >= 4) {
        const quint32 iSize =
            iVersion == 4 ? ReadSyncsafe(body.constData()) : ReadBigEndian(body.constData()) + 4;
        iPos = iSize;
    }
    QList<int> keptFrame;  // the frame number of each kept frame
    for (int iFrame = 0; iPos + KFrameHeaderSize <= body.size(); ++iFrame) {
        const char* header = body.constData() + iPos;
        if (header[0] < 'A' || header[0] > 'Z') {
            break;  // padding
        }
        const QByteArray id(header, 4);
        const qint64 iSize = iVersion == 4 ? ReadSyncsafe(header + 4) : ReadBigEndian(header + 4);
        const auto iStatus = static_cast<quint8>(header[8]);
        const auto iFormat = static_cast<quint8>(header[9]);
        const QByteArray raw = body.mid(iPos + KFrameHeaderSize, iSize);
        iPos += KFrameHeaderSize + iSize;

        // A frame that asks to be dropped when the tag changes is dropped.
        const quint8 iDropOnChange = iVersion == 4 ? 0x40 : 0x80;
        if (iStatus & iDropOnChange) {
            continue;
        }
        // Compressed or encrypted frames cannot be read as text; a 2.3 one is kept as it is.
        const quint8 iUnreadable = iVersion == 4 ? 0x0C : 0xC0;
        if (iFormat & iUnreadable) {
            if (iVersion == 3) {
                kept.append({id, QByteArray(header + 8, 2), raw});
                keptFrame.append(iFrame);
            }
            continue;
        }
        QByteArray content = raw;
        const quint8 iGrouped = iVersion == 4 ? 0x40 : 0x20;
        if (iFormat & iGrouped) {
            content.remove(0, 1);
        }
        if (iVersion == 4 && (iFormat & 0x01)) {
            content.remove(0, 4);  // data length indicator
        }
        if (iVersion == 4 && (iFormat & 0x02)) {
            content = Resynchronise(content);
        }
        if (found.Take(id, content, iFrame)) {
            continue;
        }
        if (iVersion == 3) {
            kept.append({id, QByteArray(header + 8, 2), raw});
            keptFrame.append(iFrame);
        } else if (!IsVersion24Only(id)) {
            if (const auto converted = ContentForVersion23(id, content)) {
                // 2.4 keeps the file-alter and read-only flags one bit lower than 2.3.
                const char cStatus = static_cast<char>((iStatus & 0x30) << 1);
                kept.append({id, QByteArray(1, cStatus) + '\0', *converted});
                keptFrame.append(iFrame);
            }
        }
    }
    // The user's comment is written anew from its field.
    const qsizetype iComment = keptFrame.indexOf(found.CommentFrame);
    if (found.CommentFrame >= 0 && iComment >= 0) {
        kept.removeAt(iComment);
    }
}

// The picture type of an APIC frame's content (3 = front cover); -1 when it cannot be read.
int PictureType(const QByteArray& content) {
    const qsizetype iMimeEnd = content.indexOf('\0', 1);
    return iMimeEnd > 0 && iMimeEnd + 1 < content.size()
               ? static_cast<quint8>(content[iMimeEnd + 1])
               : -1;
}

// Where the bytes a version 2 tag may cover end: before a version 1 tag, else at the end.
qint64 AudioEnd(int iFd, qint64 iFileSize) {
    char marker[3] = {};
    const bool bVersion1 =
        iFileSize >= KVersion1Size &&
        ::pread(iFd, marker, sizeof marker, iFileSize - KVersion1Size) == qint64(sizeof marker) &&
        std::memcmp(marker, "TAG", sizeof marker) == 0;
    return bVersion1 ? iFileSize - KVersion1Size : iFileSize;
}

// The file with aTag in front of what follows its current version 2 tag, built beside it and
// renamed over it.
bool RebuildFile(const QString& strFileName, const QByteArray& tag, bool bRemoving) {
    const int iFd = ::open(QFile::encodeName(strFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0) {
        return false;
    }
    struct stat info;
    QByteArray header(KHeaderSize, '\0');
    bool bOk = ::fstat(iFd, &info) == 0 && S_ISREG(info.st_mode) &&
               ::pread(iFd, header.data(), KHeaderSize, 0) == KHeaderSize;
    const bool bHasTag = bOk && header.startsWith("ID3");
    if (bOk && (bHasTag || !bRemoving)) {
        const qint64 iFileSize = info.st_size;
        qint64 iSkip = bHasTag ? TagSize(header) : 0;
        if (iSkip > AudioEnd(iFd, iFileSize)) {
            iSkip = 0;  // a size into the version 1 tag or past the end is no size to trust
        }
        TReplacementFile replacement(strFileName);
        bOk = replacement.Open(info.st_mode, info.st_uid, info.st_gid) && replacement.Write(tag) &&
              replacement.CopyFrom(iFd, iSkip, iFileSize - iSkip) && replacement.Commit();
    } else {
        bOk = false;
    }
    ::close(iFd);
    return bOk;
}

}  // namespace

void TID3v2::ResetData() {
    *this = TID3v2();
}

void TID3v2::SetTitle(const QString& strTitle) {
    FTitle = ID3Text::TrimRight(strTitle);
}
void TID3v2::SetArtist(const QString& strArtist) {
    FArtist = ID3Text::TrimRight(strArtist);
}
void TID3v2::SetAlbum(const QString& strAlbum) {
    FAlbum = ID3Text::TrimRight(strAlbum);
}
void TID3v2::SetYear(const QString& strYear) {
    FYear = ID3Text::TrimRight(strYear);
}
void TID3v2::SetGenre(const QString& strGenre) {
    FGenre = ID3Text::TrimRight(strGenre);
}
QString TID3v2::Genre() const {
    return GenreText(FGenre);
}

void TID3v2::SetComment(const QString& strComment) {
    FComment = ID3Text::TrimRight(strComment);
}

QString TID3v2::PictureMime(const QByteArray& bytes) {
    return TPictureFetch::PictureMime(bytes);
}

bool TID3v2::SetFrontCover(const QByteArray& picture) {
    if (PictureMime(picture).isEmpty()) {
        return false;
    }
    FFrontCover = picture;
    return true;
}

bool TID3v2::ReadFromFile(const QString& strFileName) {
    ResetData();
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray header = file.read(KHeaderSize);
    if (header.size() < KHeaderSize) {
        return false;
    }
    if (!header.startsWith("ID3")) {
        return true;
    }
    FExists = true;
    FVersionID = static_cast<quint8>(header[3]);
    const qint64 iSize = TagSize(header);
    FSize = iSize <= AudioEnd(file.handle(), file.size()) ? static_cast<int>(iSize) : 0;
    if ((FVersionID != 3 && FVersionID != 4) || FSize == 0) {
        return true;
    }
    TFoundFrames found;
    ReadFrames(file.read(ReadSyncsafe(header.constData() + 6)), FVersionID,
               static_cast<quint8>(header[5]), found, FOtherFrames);
    FTitle = ID3Text::Trim(found.Title);
    FArtist = ID3Text::Trim(found.Artist);
    FAlbum = ID3Text::Trim(found.Album);
    FYear = ID3Text::Trim(found.Year);
    const QString strTrack = ID3Text::Trim(found.Track);
    const int iTrack = strTrack.section(u'/', 0, 0).toInt();
    FTrack = iTrack > 0 && iTrack <= 255 ? static_cast<quint8>(iTrack) : 0;
    FGenre = ID3Text::Trim(found.Genre);
    FComment = ID3Text::Trim(found.Comment);
    return true;
}

bool TID3v2::RemoveFromFile(const QString& strFileName) {
    return RebuildFile(strFileName, QByteArray(), true);
}

bool TID3v2::SaveToFile(const QString& strFileName) const {
    return RebuildFile(strFileName, Build(), false);
}

QByteArray TID3v2::Build() const {
    QByteArray frames;
    const auto text = [&frames](const QByteArray& id, const QString& strText) {
        if (strText.isEmpty()) {
            return;
        }
        const quint8 iEncoding = EncodingFor(strText);
        AppendFrame(frames, id, char(iEncoding) + EncodeString(iEncoding, strText));
    };
    text(KTitle, FTitle);
    text(KArtist, FArtist);
    text(KAlbum, FAlbum);
    text(KTrack, FTrack != 0 ? QString::number(FTrack) : QString());
    text(KYear, FYear);
    text(KGenre, FGenre);
    if (!FComment.isEmpty()) {
        // Language, then an empty description, then the comment.
        const quint8 iEncoding = EncodingFor(FComment);
        const QByteArray terminator =
            iEncoding == KLatin1 ? QByteArray(1, '\0') : QByteArray("\xFF\xFE\0\0", 4);
        AppendFrame(
            frames, KComment,
            char(iEncoding) + KCommentLanguage + terminator + EncodeString(iEncoding, FComment));
    }
    for (const TFrame& frame : FOtherFrames) {
        // A new front cover takes the place of the old one; other pictures stay.
        if (!FFrontCover.isEmpty() && frame.Id == KPicture && PictureType(frame.Content) == 3) {
            continue;
        }
        frames += frame.Id;
        AppendBigEndian(frames, static_cast<quint32>(frame.Content.size()));
        frames += frame.Flags;
        frames += frame.Content;
    }
    if (!FFrontCover.isEmpty()) {
        // Format, picture type 3 (front cover), an empty description, the picture.
        AppendFrame(frames, KPicture,
                    QByteArray(1, char(KLatin1)) + PictureMime(FFrontCover).toLatin1() + '\0' +
                        '\x03' + '\0' + FFrontCover);
    }
    QByteArray tag("ID3\x03\x00\x00", 6);
    AppendSyncsafe(tag, static_cast<quint32>(frames.size()));
    return tag + frames;
}
