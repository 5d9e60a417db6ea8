#pragma once

#include <QString>

#include <functional>

#include "framework/NameValueList.h"
#include "net/PatternMatcher.h"

// Cuts a search answer into songs with the configured patterns and appends them to the search
// result list: "ID"/"TITLE"/"DURATION"/"POPULARITY" + n per entry, then "PAGE" + k per page link.
// Where the service's patterns name them, an entry also gets "ARTIST" + n, "ALBUM" + n and
// "PICTURE" + n (the picture's address as the page has it).
// Titles and durations stay as the service wrote them (character references, emphasis); the
// pages decode them once (TServiceText). An answer in JSON ("Pattern.text=json") has its strings
// decoded here and written as HTML text, so that the pages show them exactly; its durations may
// be seconds ("Pattern.length") and its view counts plain numbers. Entries that the skip pattern
// matches take no number. The patterns are compiled once per answer.
class TResultParser {
public:
    TResultParser();

    // Where the patterns and forms are read: the settings store unless set (a service being
    // tried before it is chosen).
    using TSettingLookup = std::function<QString(const QString& strKey)>;
    void SetSettingLookup(TSettingLookup lookup) { FLookup = std::move(lookup); }

    // Parses the whole answer. Stops at the first pattern that does not compile and answers
    // false; the lines appended until then stay.
    bool ParseAnswer(const QString& strAnswer, TNameValueList& list);
    // The fields of one entry, up to the first that does not match. False when a field pattern
    // does not compile.
    bool ParseResultEntry(const QString& aEntry, int aIndex, TNameValueList& list);
    // Which pattern failed and why.
    QString ErrorText() const { return FErrorText; }

    // 3 × log2 of the view count ("12,345", "1 234" or the short forms "1.2M", "987K"), kept
    // within 10..100; without a view count "4." and a random digit below 9.
    static QString PopularityScore(const QString& strViewCount);
    static QString PopularityScore(double views);
    static QString UnknownPopularity();
    // The address of a song's picture: strPicture as the answer had it (character references
    // decoded), taken relative to the address the answer came from. Empty unless it is an http
    // or https address.
    static QString PictureAddress(const QString& strPicture, const QString& strAnswerURL);
    // "m:ss", or "h:mm:ss" from an hour on.
    static QString SecondsText(qint64 iSeconds);
    // A field group as the result list holds it (HTML text): a JSON string's content decoded and
    // escaped; false when it is not a JSON string's content. HTML fields pass unchanged.
    bool FieldText(const QString& strGroup, QString& strText) const;

private:
    // Compiles on first use, so that a bad pattern is reported when the parse reaches it.
    bool Prepare(TPatternMatcher& matcher, bool& bPrepared, QLatin1String key);
    QString Setting(const QString& strKey) const;
    // Reads the forms of the fields; once per parser.
    void PrepareForms();

    TPatternMatcher FEntry{TPatternMatcher::KEntryOptions};
    TPatternMatcher FPages{TPatternMatcher::KEntryOptions};
    TPatternMatcher FId{TPatternMatcher::KFieldOptions};
    TPatternMatcher FTitle{TPatternMatcher::KFieldOptions};
    TPatternMatcher FDuration{TPatternMatcher::KFieldOptions};
    TPatternMatcher FPopularity{TPatternMatcher::KFieldOptions};
    TPatternMatcher FArtist{TPatternMatcher::KFieldOptions};
    TPatternMatcher FPicture{TPatternMatcher::KFieldOptions};
    TPatternMatcher FAlbum{TPatternMatcher::KFieldOptions};
    TPatternMatcher FSkip{TPatternMatcher::KFieldOptions};
    bool FFormsReady = false;
    bool FJson = false;
    bool FSeconds = false;
    bool FSkipReady = false;
    bool FEntryReady = false;
    bool FPagesReady = false;
    bool FIdReady = false;
    bool FTitleReady = false;
    bool FDurationReady = false;
    bool FPopularityReady = false;
    bool FArtistReady = false;
    bool FPictureReady = false;
    bool FAlbumReady = false;
    QString FErrorText;
    TSettingLookup FLookup;
};
