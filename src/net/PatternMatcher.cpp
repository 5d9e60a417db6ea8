// Searches the UTF-8 bytes of a text with one PCRE2 pattern at a time. The macro must come before
// pcre2.h so that the unsuffixed names map to the 8-bit functions. SetPattern compiles the pattern
// and owns the code and its match data, freeing the previous pair. SetSubject stores the text and
// rewinds. Next moves a byte offset through the text, and Group, FirstGroup and ReplaceAll read
// the offsets Next left in the match data. The match context and its limits live as long as the
// object. Once a search hits a limit, every later Next fails until SetPattern clears FLimitHit.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "net/PatternMatcher.h"

#include <pcre2.h>

#include "framework/KrLog.h"
#include "net/HttpTransfer.h"

TPatternMatcher::TPatternMatcher(EOptions options)
    : FOptions(options), FMatchContext(pcre2_match_context_create(nullptr)) {
    // The depth and heap limits bind the interpreter only; the JIT has its own small stack, and
    // running out of it ends the search like a limit does.
    pcre2_set_match_limit(FMatchContext, KMatchLimit);
    pcre2_set_depth_limit(FMatchContext, KDepthLimit);
    pcre2_set_heap_limit(FMatchContext, KHeapLimitKiB);
}

TPatternMatcher::~TPatternMatcher() {
    FreeCode();
    pcre2_match_context_free(FMatchContext);
}

// The pointers are nulled so that IsValid reports no pattern and the destructor's call after a
// failed compile frees nothing twice.
void TPatternMatcher::FreeCode() {
    pcre2_match_data_free(FMatchData);
    pcre2_code_free(FCode);
    FMatchData = nullptr;
    FCode = nullptr;
}

bool TPatternMatcher::SetPattern(const QString& strPattern) {
    FreeCode();
    // A new pattern gets a fresh chance even if the previous one gave up on a limit.
    FHasMatch = false;
    FLimitHit = false;
    FPattern = strPattern;
    FErrorText.clear();
    if (strPattern.isEmpty()) {
        FErrorText = QStringLiteral("empty pattern");
        return false;
    }
    uint32_t flags = PCRE2_UTF;
    // Only KEntryOptions adds dot-matches-newline and lazy quantifiers; KFieldOptions keeps UTF
    // and the newline setting alone.
    if (FOptions == KEntryOptions) {
        flags |= PCRE2_DOTALL | PCRE2_UNGREEDY;
    }
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // CR, LF, CRLF and the other line ends count alike for dot, ^ and $, whatever the page uses.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
    const QByteArray pattern = strPattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The byte length is passed explicitly, so the pattern needs no terminator.
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), pattern.size(), flags,
                          &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (FCode == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        // The reason reads as PCRE2's message followed by the byte offset, for example "...
        // (offset 5)".
        FErrorText = QString::fromUtf8(reinterpret_cast<const char*>(buffer)) +
                     QStringLiteral(" (offset %1)").arg(errorOffset);
        return false;
    }
    // Without JIT support the interpreter runs the same pattern; nothing to report.
    pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
    // Sized from the pattern: one offset pair for the whole match plus one per group, which is the
    // count Group checks against.
    FMatchData = pcre2_match_data_create_from_pattern(FCode, nullptr);
    return true;
}

void TPatternMatcher::SetSubject(const QString& strSubject) {
    // All offsets from here on are byte offsets into this UTF-8 copy, not QString indexes.
    FSubject = strSubject.toUtf8();
    FOffset = 0;
    FSubjectChecked = false;
    FHasMatch = false;
}

bool TPatternMatcher::Next(bool bNotEmpty) {
    FHasMatch = false;
    // An empty match at the very end pushes FOffset one past the size, and that ends the search.
    // For example, with "ab" (2 bytes) an empty match at 2 sets FOffset to 3.
    if (FCode == nullptr || FLimitHit || FOffset > FSubject.size()) {
        return false;
    }
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(FSubject.constData());
    // The subject is checked once; checking it at every match would cost its length each time.
    uint32_t options =
        (FSubjectChecked ? PCRE2_NO_UTF_CHECK : 0) | (bNotEmpty ? PCRE2_NOTEMPTY : 0);
    FSubjectChecked = true;
    const int rc =
        pcre2_match(FCode, subject, FSubject.size(), FOffset, options, FMatchData, FMatchContext);
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
        rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        FLimitHit = true;
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(rc, buffer, sizeof buffer);
        TKrLog::Write(QStringLiteral("Pattern given up at offset %1 of %2 bytes (%3): ")
                              .arg(FOffset)
                              .arg(FSubject.size())
                              .arg(QString::fromUtf8(reinterpret_cast<const char*>(buffer))) +
                          FPattern,
                      KNetLogTag);
        return false;
    }
    // No match, or another error: nothing is recorded and the offset stays where it was.
    if (rc < 0) {
        return false;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
    FOffset = qsizetype(ovector[1]);
    if (ovector[1] == ovector[0]) {
        // An empty match: the next search moves on by one character, or it would find it again.
        ++FOffset;
        // Continuation bytes (10xxxxxx) are skipped so the next start lands on a character
        // boundary. This is needed because later searches skip the UTF check. For example, an
        // empty match before "é" (C3 A9) at 4 moves the offset to 6.
        while (FOffset < FSubject.size() && (FSubject[FOffset] & 0xC0) == 0x80) {
            ++FOffset;
        }
    }
    FHasMatch = true;
    return true;
}

bool TPatternMatcher::FirstGroup(const QString& strSubject, QString& strGroup) {
    SetSubject(strSubject);
    if (!Next(true)) {
        return false;
    }
    strGroup = Group(1);
    return true;
}

QString TPatternMatcher::Group(int iGroup) const {
    if (!FHasMatch || iGroup < 0 || uint32_t(iGroup) >= pcre2_get_ovector_count(FMatchData)) {
        return QString();
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
    const PCRE2_SIZE start = ovector[2 * iGroup];
    const PCRE2_SIZE end = ovector[2 * iGroup + 1];
    // A group that took no part in the match reports PCRE2_UNSET.
    if (start == PCRE2_UNSET || end < start) {
        return QString();
    }
    return QString::fromUtf8(FSubject.constData() + start, qsizetype(end - start));
}

// Copies the bytes between matches and puts the replacement in place of each match. With the
// pattern "x*" on "ab", the empty matches at 0, 1 and 2 turn it into "+a+b+" with the replacement
// "+". If a limit stops the search partway, the rest of the text is copied unchanged.
QString TPatternMatcher::ReplaceAll(const QString& strSubject, const QString& strReplacement) {
    SetSubject(strSubject);
    if (FCode == nullptr) {
        return strSubject;
    }
    const QByteArray replacement = strReplacement.toUtf8();
    QByteArray result;
    qsizetype copied = 0;
    while (Next()) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FMatchData);
        result += QByteArrayView(FSubject).sliced(copied, qsizetype(ovector[0]) - copied);
        result += replacement;
        copied = qsizetype(ovector[1]);
    }
    result += QByteArrayView(FSubject).sliced(copied);
    return QString::fromUtf8(result);
}
