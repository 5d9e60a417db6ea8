/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of name and
 * value entries, with indexes keyed by Fold that map a section or entry name to its position.
 * LoadFromString parses text into this model, WriteString, DeleteKey and EraseSection change it,
 * and ToString or SaveToFile write it back with CR LF lines in the encoding last read by
 * LoadFromFile. Repeated entry names stay in Entries so a rewrite keeps them, but each index
 * points at the first, so reads and writes see only that one. A value that reading would change is
 * written escaped, between a backslash-quote and a quote, and DecodeValue undoes it.
 */
#include "framework/KrIniFile.h"

#include <QStringView>

#include <algorithm>

namespace {

// Opening and closing marks of an escaped value.
constexpr QStringView kEscapedOpen = u"\\\"";
constexpr QChar kEscapedClose = u'"';

// C0 controls and DEL. A raw CR or LF would split the line on reading, and a tab at either end
// would be trimmed away.
bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Reading trims what QStringView::trimmed() trims.
bool HasOuterSpace(const QString& str) {
    // Reading trims each value, so a value with a space at either end would lose it unless
    // escaped.
    return !str.isEmpty() && (str.front().isSpace() || str.back().isSpace());
}

bool IsHexCode(QStringView digits) {
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // The size test also rejects the shorter view mid() gives near the end of the body, which
    // keeps the later sliced(i + 2, 4) in range.
    return digits.size() == 4 && std::all_of(digits.cbegin(), digits.cend(), isHex);
}

// Half of a surrogate pair without its other half: UTF-8 cannot hold it (it would come back as a
// replacement character), so a value with one is written escaped.
bool IsLoneSurrogate(QStringView str, qsizetype i) {
    const QChar c = str[i];
    if (c.isHighSurrogate()) {
        // A high half at the very end, or one not followed by a low half, is alone.
        return i + 1 >= str.size() || !str[i + 1].isLowSurrogate();
    }
    return c.isLowSurrogate() && (i == 0 || !str[i - 1].isHighSurrogate());
}

bool HasLoneSurrogate(QStringView str) {
    for (qsizetype i = 0; i < str.size(); ++i) {
        if (IsLoneSurrogate(str, i)) {
            return true;
        }
    }
    return false;
}

bool LooksEscaped(QStringView value) {
    // At least three characters, so the quote of the opening mark cannot also be the closing
    // quote. A bare backslash-quote, two characters, does not count as escaped.
    return value.size() >= kEscapedOpen.size() + 1 && value.startsWith(kEscapedOpen) &&
           value.endsWith(kEscapedClose);
}

}  // namespace

void TKrIniFile::TSection::Append(const QString& strName, const QString& strValue) {
    // insert() would overwrite an existing key, so a repeated name would move the index off the
    // first entry.
    FirstIndex.insert(Fold(strName), Entries.size());  // callers append only unseen names
    Entries.append({strName, strValue});
}

void TKrIniFile::TSection::Reindex() {
    FirstIndex.clear();
    // Walking backwards makes the earliest of repeated names win. For entries A, a, B, the 1 for
    // "a" is inserted first and then replaced by the 0 for "A".
    for (qsizetype i = Entries.size() - 1; i >= 0; --i) {
        FirstIndex.insert(Fold(Entries[i].Name), i);
    }
}

bool TKrIniFile::LoadFromFile(const QString& strPath) {
    TKrText text;
    // The text is loaded and the encoding kept even when Read reports failure; only the return
    // value tells the caller.
    const bool bRead = KrTextFile::Read(strPath, text);
    LoadFromString(text.Text);
    FEncoding = text.Encoding;
    return bRead;
}

void TKrIniFile::Clear() {
    FSections.clear();
    FSectionIndex.clear();
}

void TKrIniFile::LoadFromString(const QString& strText) {
    Clear();
    TSection* current = nullptr;
    qsizetype pos = 0;
    const qsizetype length = strText.size();
    // Using <= handles a last line with no line break. A text ending in a break yields one more
    // empty line, which is skipped.
    while (pos <= length) {
        qsizetype end = pos;
        while (end < length && strText[end] != u'\n' && strText[end] != u'\r') {
            ++end;
        }
        const QStringView line = QStringView(strText).sliced(pos, end - pos).trimmed();
        // A CR LF pair ends one line, not two.
        pos = (end + 1 < length && strText[end] == u'\r' && strText[end + 1] == u'\n') ? end + 2
                                                                                       : end + 1;
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        // A repeated header returns the existing section, so its entries merge into it.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = &SectionForWrite(line.sliced(1, line.size() - 2).trimmed().toString());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first header, and lines without '=', are dropped.
        if (current == nullptr || eq < 0) {
            continue;
        }
        // Splitting at the first '=' lets a value contain '=' itself.
        const QString strName = line.first(eq).trimmed().toString();
        if (strName.isEmpty()) {
            continue;
        }
        const QString strValue = DecodeValue(line.sliced(eq + 1).trimmed());
        if (current->FirstIndex.contains(Fold(strName))) {
            current->Entries.append({strName, strValue});  // kept for rewriting, never read
        } else {
            current->Append(strName, strValue);
        }
    }
}

QString TKrIniFile::ToString() const {
    QString text;
    for (const TSection& section : FSections) {
        // Every entry is written, including repeated names, and every section, even an empty one.
        text += u'[' + section.Name + QStringLiteral("]\r\n");
        for (const TEntry& entry : section.Entries) {
            text +=
                entry.Name + u'=' + EncodeValue(entry.Name, entry.Value) + QStringLiteral("\r\n");
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool TKrIniFile::SaveToFile(const QString& strPath, QString* pstrError) const {
    return KrTextFile::WriteAtomic(strPath, KrTextFile::Encode(ToString(), FEncoding), pstrError);
}

const TKrIniFile::TSection* TKrIniFile::FindSection(const QString& strSection) const {
    const auto it = FSectionIndex.constFind(Fold(strSection));
    // The pointer is valid only until FSections next changes.
    return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

TKrIniFile::TSection& TKrIniFile::SectionForWrite(const QString& strSection) {
    const QString strKey = Fold(strSection);
    const auto it = FSectionIndex.constFind(strKey);
    if (it != FSectionIndex.cend()) {
        return FSections[*it];
    }
    // The current size is the position the section is about to take.
    FSectionIndex.insert(strKey, FSections.size());
    FSections.append(TSection{strSection, {}, {}});
    return FSections.last();
}

bool TKrIniFile::SectionExists(const QString& strSection) const {
    return FindSection(strSection) != nullptr;
}

bool TKrIniFile::ValueExists(const QString& strSection, const QString& strName) const {
    const TSection* section = FindSection(strSection);
    return section != nullptr && section->FirstIndex.contains(Fold(strName));
}

QString TKrIniFile::ReadString(const QString& strSection, const QString& strName,
                               const QString& strDefault) const {
    const TSection* section = FindSection(strSection);
    if (section == nullptr) {
        return strDefault;
    }
    const auto it = section->FirstIndex.constFind(Fold(strName));
    return it == section->FirstIndex.cend() ? strDefault : section->Entries[*it].Value;
}

// Names are written as they are, never escaped, so anything reading would change is refused. An
// entry name starting with ';' would read as a comment, and one with '=' would split early.
// Section names may be empty or contain these.
bool TKrIniFile::IsStorableName(const QString& strName, bool bSection) {
    if (HasOuterSpace(strName) || std::any_of(strName.cbegin(), strName.cend(), IsControl) ||
        HasLoneSurrogate(strName)) {
        return false;
    }
    return bSection || (!strName.isEmpty() && !strName.startsWith(u';') && !strName.contains(u'='));
}

QString TKrIniFile::EncodeValue(const QString& strName, const QString& strValue) {
    // "[a=b]" would start a section "a=b".
    const bool bReadsAsSection = strName.startsWith(u'[') && strValue.endsWith(u']');
    if (!bReadsAsSection && !HasOuterSpace(strValue) && !LooksEscaped(strValue) &&
        std::none_of(strValue.cbegin(), strValue.cend(), IsControl) &&
        !HasLoneSurrogate(strValue)) {
        return strValue;
    }
    // Example: the value " a" has an outer space and becomes backslash-quote, " a", quote. That
    // form has no outer space to trim and decodes back to " a".
    QString strEncoded = kEscapedOpen.toString();
    strEncoded.reserve(strValue.size() + 8);
    for (qsizetype i = 0; i < strValue.size(); ++i) {
        const QChar c = strValue[i];
        switch (c.unicode()) {
            case u'\\':
                strEncoded += QStringLiteral("\\\\");
                break;
            case u'\r':
                strEncoded += QStringLiteral("\\r");
                break;
            case u'\n':
                strEncoded += QStringLiteral("\\n");
                break;
            case u'\t':
                strEncoded += QStringLiteral("\\t");
                break;
            default:
                if (IsControl(c) || IsLoneSurrogate(strValue, i)) {
                    strEncoded += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    strEncoded += c;
                }
        }
    }
    return strEncoded + kEscapedClose;
}

// Any escape it does not know means EncodeValue did not write the text, so the raw value is
// returned as it stands.
QString TKrIniFile::DecodeValue(QStringView value) {
    if (!LooksEscaped(value)) {
        return value.toString();
    }
    const QStringView body =
        value.sliced(kEscapedOpen.size(), value.size() - kEscapedOpen.size() - 1);
    QString strDecoded;
    strDecoded.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\') {
            strDecoded += body[i];
            continue;
        }
        // A backslash at the end of the body gives a null QChar and falls through to the raw
        // return.
        const QChar escape = i + 1 < body.size() ? body[i + 1] : QChar();
        if (escape == u'\\') {
            strDecoded += u'\\';
        } else if (escape == u'r') {
            strDecoded += u'\r';
        } else if (escape == u'n') {
            strDecoded += u'\n';
        } else if (escape == u't') {
            strDecoded += u'\t';
        } else if (escape == u'u' && IsHexCode(body.mid(i + 2, 4))) {
            strDecoded += QChar(body.sliced(i + 2, 4).toUShort(nullptr, 16));
            // Together with the ++i below, this steps past the 'u' and its four digits.
            i += 4;
        } else {
            return value.toString();  // not ours: an older file's own text
        }
        ++i;
    }
    return strDecoded;
}

bool TKrIniFile::WriteString(const QString& strSection, const QString& strName,
                             const QString& strValue) {
    // A refused name changes nothing and returns false.
    if (!IsStorableName(strSection, true) || !IsStorableName(strName, false)) {
        return false;
    }
    TSection& section = SectionForWrite(strSection);
    const auto it = section.FirstIndex.constFind(Fold(strName));
    if (it != section.FirstIndex.cend()) {
        // Only the first entry of a repeated name is updated; later ones keep their old values in
        // the file.
        section.Entries[*it].Value = strValue;
    } else {
        section.Append(strName, strValue);
    }
    return true;
}

void TKrIniFile::DeleteKey(const QString& strSection, const QString& strName) {
    const auto sectionIt = FSectionIndex.constFind(Fold(strSection));
    if (sectionIt == FSectionIndex.cend()) {
        return;
    }
    TSection& section = FSections[*sectionIt];
    const QString strKey = Fold(strName);
    // Every entry with the name goes, repeats included. The index is then rebuilt because
    // positions have shifted.
    const auto removed = section.Entries.removeIf(
        [&strKey](const TEntry& entry) { return Fold(entry.Name) == strKey; });
    if (removed > 0) {
        section.Reindex();
    }
}

void TKrIniFile::EraseSection(const QString& strSection) {
    const auto it = FSectionIndex.constFind(Fold(strSection));
    if (it == FSectionIndex.cend()) {
        return;
    }
    FSections.removeAt(*it);
    // Each section after the removed one moves down by one, so the whole index is rebuilt.
    FSectionIndex.clear();
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        FSectionIndex.insert(Fold(FSections[i].Name), i);
    }
}

QStringList TKrIniFile::Sections() const {
    QStringList names;
    names.reserve(FSections.size());
    for (const TSection& section : FSections) {
        names.append(section.Name);
    }
    return names;
}

QList<TKrIniFile::TEntry> TKrIniFile::SectionEntries(const QString& strSection) const {
    const TSection* section = FindSection(strSection);
    // The copy includes repeated names, unlike SectionNames.
    return section == nullptr ? QList<TEntry>() : section->Entries;
}

QStringList TKrIniFile::SectionNames(const QString& strSection) const {
    QStringList names;
    const TSection* section = FindSection(strSection);
    if (section == nullptr) {
        return names;
    }
    for (qsizetype i = 0; i < section->Entries.size(); ++i) {
        // Only the entry the index points to passes, which gives each name once, at its first
        // position and in file order.
        if (section->FirstIndex.value(Fold(section->Entries[i].Name)) == i) {
            names.append(section->Entries[i].Name);
        }
    }
    return names;
}
