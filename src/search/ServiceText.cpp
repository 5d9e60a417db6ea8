/*
 * Turns service text into plain text or safe HTML. Walk splits a fragment at <b> and </b> tags, in
 * any case, and hands the runs between them to callbacks. PlainText decodes character references
 * in each run and drops the tags. SafeHtml also escapes each decoded run and keeps only the tags
 * that change the emphasis, closing it at the end. DecodeJsonString reads the content of a JSON
 * string into text and refuses malformed escapes.
 */
#include "search/ServiceText.h"

#include <QHash>

#include "framework/KrUtils.h"

namespace {

const QLatin1String kOpenTag{"<b>"};
const QLatin1String kCloseTag{"</b>"};

// Longest reference worth looking at: "&#x10FFFF;" and the names above are shorter.
constexpr qsizetype kMaxReferenceLength = 10;

bool AppendCodePoint(uint code, QString& result) {
    // Surrogates and NUL are no characters a title may hold.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
    }
    const char32_t c = code;
    result += QString::fromUcs4(&c, 1);
    return true;
}

// The reference at text[i] ("&...;") appended to result; its length, or 0 when there is none.
qsizetype DecodeReferenceAt(QStringView text, qsizetype i, QString& result) {
    static const QHash<QString, QChar> kNamed{
        {QStringLiteral("amp"), u'&'},   {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},    {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar(0xA0)}};
    // The ';' is searched for only within the first 11 characters from the '&', so the scan stays
    // short; for "&amp;" end is 4.
    const qsizetype end =
        text.sliced(i).first(qMin(text.size() - i, kMaxReferenceLength + 1)).indexOf(u';');
    // An end of -1 (no ';') or 1 ("&;") names no reference.
    if (end < 2) {
        return 0;
    }
    const QStringView name = text.sliced(i + 1, end - 1);
    if (name[0] != u'#') {
        const auto it = kNamed.constFind(name.toString());
        if (it == kNamed.constEnd()) {
            return 0;
        }
        result += *it;
        // The length counts the '&' and the ';': "&amp;" is 5.
        return end + 1;
    }
    const bool bHex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const QStringView digits = name.sliced(bHex ? 2 : 1);
    // Signs are refused explicitly, so "&#-1;" and "&#+65;" stay literal.
    bool bOk = !digits.isEmpty() && digits[0] != u'+' && digits[0] != u'-';
    // "&#x41;" reads "41" in base 16 and "&#65;" reads "65" in base 10; both append 'A'.
    const uint code = bOk ? digits.toUInt(&bOk, bHex ? 16 : 10) : 0;
    return bOk && AppendCodePoint(code, result) ? end + 1 : 0;
}

// Walks the fragment: onText for each run between emphasis tags, onTag(true/false) for each tag.
template <typename TOnText, typename TOnTag>
void Walk(QStringView fragment, TOnText onText, TOnTag onTag) {
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < fragment.size()) {
        if (fragment[i] != u'<') {
            ++i;
            continue;
        }
        const QStringView rest = fragment.sliced(i);
        // Only <b> and </b> count as tags; any other '<' stays in the run as text.
        const bool bOpen = rest.startsWith(kOpenTag, Qt::CaseInsensitive);
        if (!bOpen && !rest.startsWith(kCloseTag, Qt::CaseInsensitive)) {
            ++i;
            continue;
        }
        // A run may be empty, for instance between two adjacent tags.
        onText(fragment.sliced(runStart, i - runStart));
        onTag(bOpen);
        i += bOpen ? kOpenTag.size() : kCloseTag.size();
        runStart = i;
    }
    // The text after the last tag is always passed on, even when it is empty.
    onText(fragment.sliced(runStart));
}

}  // namespace

QString TServiceText::DecodeReferences(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype amp = text.indexOf(u'&', i);
        if (amp < 0) {
            result += text.sliced(i);
            break;
        }
        result += text.sliced(i, amp - i);
        const qsizetype len = DecodeReferenceAt(text, amp, result);
        // An '&' that starts no known reference is kept, and scanning resumes just after it, so "a
        // & b" and "&bogus;" pass unchanged.
        if (len == 0) {
            result += u'&';
        }
        i = amp + qMax<qsizetype>(len, 1);
    }
    return result;
}

QString TServiceText::PlainText(QStringView fragment) {
    QString result;
    Walk(
        fragment, [&](QStringView text) { result += DecodeReferences(text); }, [](bool) {});
    return result;
}

QString TServiceText::SafeHtml(QStringView fragment) {
    QString result;
    bool bOpen = false;
    Walk(
        fragment, [&](QStringView text) { result += KrUtils::HtmlEscape(DecodeReferences(text)); },
        [&](bool bOpenTag) {
            // Repeated tags collapse: "<b><b>x</b></b>" becomes "<b>x</b>", and a "</b>" before
            // any "<b>" is dropped.
            if (bOpenTag != bOpen) {
                result += bOpenTag ? kOpenTag : kCloseTag;
                bOpen = bOpenTag;
            }
        });
    // An emphasis left open is closed, so the output is balanced.
    if (bOpen) {
        result += kCloseTag;
    }
    return result;
}

namespace {

// Any character that is not a hex digit gives -1; four digits stay below 0x10000.
int HexValue(QStringView digits) {
    int value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool IsHighSurrogate(int code) {
    return code >= 0xD800 && code <= 0xDBFF;
}

bool IsLowSurrogate(int code) {
    return code >= 0xDC00 && code <= 0xDFFF;
}

}  // namespace

bool TServiceText::DecodeJsonString(QStringView content, QString& strText) {
    constexpr QChar kReplacement(0xFFFD);
    QString result;
    result.reserve(content.size());
    // A control character (a tab, a bell, DEL, a C1 one) would end up in titles, file names and
    // tags: it becomes a space, and a space beside it adds none.
    bool bSpaceFromControl = false;
    const auto append = [&](QChar c) {
        if (c.category() == QChar::Other_Control) {
            // A control at the start adds nothing, and one after a space adds no second space.
            if (!result.isEmpty() && !result.back().isSpace()) {
                result += u' ';
                bSpaceFromControl = true;
            }
            return;
        }
        // A real space right after a control's space is dropped: "a\t b" gives "a b".
        if (!(c == u' ' && bSpaceFromControl)) {
            result += c;
        }
        bSpaceFromControl = false;
    };
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar c = content[i];
        // A raw quote or a character below 0x20 cannot appear in a JSON string's content, so the
        // whole content is refused.
        if (c == u'"' || c.unicode() < 0x20) {
            return false;
        }
        if (c != u'\\') {
            append(c);
            continue;
        }
        // A lone backslash at the end is refused.
        if (++i >= content.size()) {
            return false;
        }
        switch (content[i].unicode()) {
            case u'"':
            case u'\\':
            case u'/':
                append(content[i]);
                break;
            // append turns these into one space: "a\nb" gives "a b".
            case u'b':
            case u'f':
            case u'n':
            case u'r':
            case u't':
                append(u'\t');  // each a control character
                break;
            case u'u': {
                // Four characters must follow the 'u'; fewer, or any non-hex one, refuses the
                // string.
                const int code = i + 4 < content.size() ? HexValue(content.sliced(i + 1, 4)) : -1;
                if (code < 0) {
                    return false;
                }
                i += 4;
                // A high surrogate counts only with the low one of an escape right after it.
                if (IsHighSurrogate(code) && i + 6 < content.size() && content[i + 1] == u'\\' &&
                    content[i + 2] == u'u') {
                    const int low = HexValue(content.sliced(i + 3, 4));
                    if (IsLowSurrogate(low)) {
                        append(QChar(char16_t(code)));
                        // The low half is added directly, so the pair stays together in result.
                        result += QChar(char16_t(low));
                        i += 6;
                        break;
                    }
                }
                // A NUL, a lone surrogate, or a high surrogate without its low partner becomes
                // U+FFFD instead of failing the string.
                append(code == 0 || IsHighSurrogate(code) || IsLowSurrogate(code)
                           ? kReplacement
                           : QChar(char16_t(code)));
                break;
            }
            default:
                return false;
        }
    }
    // A space added for a control at the end is removed: "ab\t" gives "ab".
    if (bSpaceFromControl) {
        result.chop(1);
    }
    // strText is written only on success; on false it keeps its old value.
    strText = result;
    return true;
}
