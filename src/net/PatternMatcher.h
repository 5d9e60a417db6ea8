#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

// A PCRE2 matcher over the UTF-8 bytes of a text, with the two option sets the service patterns
// are written for (pages cut into entries, and fields or stream tables read line by line). Matches
// are found left to right, each search starting where the previous match ended. Patterns are
// JIT-compiled where the platform allows it.
//
// The pages are the service's, so every search runs under match, depth and heap limits: a pattern
// that hits one on a page is given up (logged, no match) for the rest of that pattern's use, so
// a hostile page costs at most one bounded search per pattern instead of a frozen window.
class TPatternMatcher {
public:
    enum EOptions {
        // Entries cut from a whole answer: dot matches line breaks, quantifiers lazy by default.
        KEntryOptions,
        // Fields of one entry: UTF-8 and any line-break convention only.
        KFieldOptions
    };

    explicit TPatternMatcher(EOptions options);
    ~TPatternMatcher();
    TPatternMatcher(const TPatternMatcher&) = delete;
    TPatternMatcher& operator=(const TPatternMatcher&) = delete;

    // Compiles the pattern; false when it does not compile (an empty one included), with the
    // reason in ErrorText().
    bool SetPattern(const QString& strPattern);
    QString ErrorText() const { return FErrorText; }
    bool IsValid() const { return FCode != nullptr; }

    // The text to search; the next match is searched from its start.
    void SetSubject(const QString& strSubject);
    // Finds the next match; false when there is none (or no usable pattern). bNotEmpty refuses
    // a match of no characters, so that "a??" takes the "a".
    bool Next(bool bNotEmpty = false);
    // The first group of the first match that is not empty, searched from the start of the
    // subject; false when there is none. Group 1 of a pattern without groups is empty text.
    bool FirstGroup(const QString& strSubject, QString& strGroup);
    // The text of a capture group of the current match; empty when the group did not take part.
    QString Group(int iGroup) const;

    // The subject with every match replaced by strReplacement (inserted as it is).
    QString ReplaceAll(const QString& strSubject, const QString& strReplacement);

    // A search of this pattern ran into a limit; it finds nothing more until a new pattern is set.
    bool LimitHit() const { return FLimitHit; }

    // Backtracking steps one search may take; far above what a page of the service needs, far
    // below what a pattern stuck in a hostile page would spend.
    static constexpr uint32_t KMatchLimit = 10000000;
    // Nesting of backtracking and the memory it may take (KiB) where the interpreter runs.
    static constexpr uint32_t KDepthLimit = 100000;
    static constexpr uint32_t KHeapLimitKiB = 64 * 1024;

private:
    void FreeCode();

    EOptions FOptions;
    pcre2_real_code_8* FCode = nullptr;
    pcre2_real_match_data_8* FMatchData = nullptr;
    pcre2_real_match_context_8* FMatchContext = nullptr;
    QString FErrorText;
    // Kept for the log line of a search that gave up.
    QString FPattern;
    QByteArray FSubject;
    qsizetype FOffset = 0;
    bool FSubjectChecked = false;
    bool FHasMatch = false;
    bool FLimitHit = false;
};
