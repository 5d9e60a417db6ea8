/*
 * Turns a service's answer into numbered name=value entries, using pattern settings read through
 * Setting. Per song these are ID, TITLE, DURATION and POPULARITY, plus ARTIST, ALBUM and PICTURE
 * when their patterns are set, followed by PAGEk links. Each pattern is set on first use and kept,
 * and its validity is checked on every use; a bad pattern stops parsing with FErrorText naming its
 * key. ParseAnswer cuts the answer into entries, drops those the skip pattern matches and numbers
 * the rest for ParseResultEntry. It then adds page links taken from the answer or computed around
 * the requested page.
 */
#include "search/ResultParser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "search/SearchKeys.h"
#include "search/ServiceText.h"

TResultParser::TResultParser() = default;

QString TResultParser::Setting(const QString& strKey) const {
    // FLookup, when set, replaces the global settings for every pattern and form read here.
    return FLookup ? FLookup(strKey) : GlobalSettings()->GetSettingString(strKey);
}

bool TResultParser::Prepare(TPatternMatcher& matcher, bool& bPrepared, QLatin1String key) {
    // The pattern text is read the first time only, so later changes to the setting are not seen
    // by this parser. A pattern that did not compile fails every call.
    if (!bPrepared) {
        bPrepared = true;
        matcher.SetPattern(Setting(key));
    }
    if (!matcher.IsValid()) {
        FErrorText = key + QStringLiteral(": ") + matcher.ErrorText();
        return false;
    }
    return true;
}

void TResultParser::PrepareForms() {
    if (FFormsReady) {
        return;
    }
    FFormsReady = true;
    // Both forms and the skip pattern are read once per parser, like the patterns.
    FJson = Setting(SearchKeys::PatternText) == SearchKeys::PatternTextJson;
    FSeconds = Setting(SearchKeys::PatternLength) == SearchKeys::PatternLengthSeconds;
    // No skip pattern: every entry counts.
    const QString strSkip = Setting(SearchKeys::PatternSkip);
    FSkipReady = !strSkip.isEmpty();
    if (FSkipReady) {
        FSkip.SetPattern(strSkip);
    }
}

bool TResultParser::FieldText(const QString& strGroup, QString& strText) const {
    // In the JSON form, the string escapes are decoded and the text is then HTML-escaped, so both
    // forms yield markup-ready text; decoding failure returns false.
    if (!FJson) {
        strText = strGroup;
        return true;
    }
    QString strDecoded;
    if (!TServiceText::DecodeJsonString(strGroup, strDecoded)) {
        return false;
    }
    strText = KrUtils::HtmlEscape(strDecoded);
    return true;
}

bool TResultParser::ParseAnswer(const QString& strAnswer, TNameValueList& list) {
    if (!Prepare(FEntry, FEntryReady, SearchKeys::PatternEntry)) {
        return false;
    }
    PrepareForms();
    if (FSkipReady && !FSkip.IsValid()) {
        FErrorText = SearchKeys::PatternSkip + QStringLiteral(": ") + FSkip.ErrorText();
        return false;
    }
    FEntry.SetSubject(strAnswer);
    // An entry that yields nothing still takes its number; one that is no song does not.
    int iSongs = 0;
    int iEntries = 0;
    // n numbers only entries that are not skipped, while iEntries counts every match.
    // ParseResultEntry fails only on a bad pattern, and that failure stops the whole parse.
    for (int n = 0; FEntry.Next();) {
        ++iEntries;
        const QString strEntry = FEntry.Group(1);
        if (FSkipReady) {
            FSkip.SetSubject(strEntry);
            if (FSkip.Next()) {
                continue;
            }
        }
        if (!ParseResultEntry(strEntry, n++, list)) {
            return false;
        }
        ++iSongs;
    }
    // E.g. Page=3 on a full page gives PAGE0=2, PAGE1=3, PAGE2=4; Page=1 on a short page gives
    // PAGE0=1 only.
    if (Setting(SearchKeys::PatternPagesAround).toInt() != 0) {
        // The page asked for is in the search description the list was loaded with.
        const int iPage = qMax(1, list.Value(QStringLiteral("Page")).toInt());
        // Skipped entries count towards a full page, but at least one entry must not have been
        // skipped.
        const bool bHasNext =
            iSongs > 0 && iEntries >= Setting(SearchKeys::PatternFullPage).toInt();
        int k = 0;
        for (int iLink = qMax(1, iPage - 1); iLink <= iPage + (bHasNext ? 1 : 0); ++iLink) {
            list.Append(QStringLiteral("PAGE%1=").arg(k++) + QString::number(iLink));
        }
        return true;
    }
    if (!Prepare(FPages, FPagesReady, SearchKeys::PatternPages)) {
        return false;
    }
    FPages.SetSubject(strAnswer);
    for (int k = 0; FPages.Next(); ++k) {
        list.Append(QStringLiteral("PAGE%1=").arg(k) + FPages.Group(1));
    }
    return true;
}

bool TResultParser::ParseResultEntry(const QString& aEntry, int aIndex, TNameValueList& list) {
    PrepareForms();
    const QString strIndex = QString::number(aIndex);
    // Returns -1 for an invalid pattern, 0 when nothing matches, and 1 with group 1 in strValue.
    const auto field = [&](TPatternMatcher& matcher, bool& bReady, QLatin1String key,
                           QString& strValue) -> int {
        if (!Prepare(matcher, bReady, key)) {
            return -1;
        }
        matcher.SetSubject(aEntry);
        if (!matcher.Next()) {
            return 0;
        }
        strValue = matcher.Group(1);
        return 1;
    };
    QString strValue;
    int found = field(FId, FIdReady, SearchKeys::PatternId, strValue);
    // No ID means the entry adds nothing and the parse goes on; an invalid ID pattern fails the
    // parse.
    if (found <= 0) {
        return found == 0;
    }
    list.Append(QStringLiteral("ID") + strIndex + u'=' + strValue);
    // The optional fields come with the identifier, whatever the others do; a service that
    // names none of them has no such keys.
    const struct {
        TPatternMatcher& Matcher;
        bool& Ready;
        QLatin1String Key;
        const char* Name;
    } optional[] = {{FArtist, FArtistReady, SearchKeys::PatternArtist, "ARTIST"},
                    {FAlbum, FAlbumReady, SearchKeys::PatternAlbum, "ALBUM"},
                    {FPicture, FPictureReady, SearchKeys::PatternPicture, "PICTURE"}};
    for (const auto& item : optional) {
        if (Setting(item.Key).isEmpty()) {
            continue;
        }
        found = field(item.Matcher, item.Ready, item.Key, strValue);
        if (found < 0) {
            return false;
        }
        QString strText;
        // A field that fails to decode or is blank after trimming is left out; the other fields
        // are unaffected.
        if (found == 1 && FieldText(strValue, strText) && !strText.trimmed().isEmpty()) {
            list.Append(QLatin1String(item.Name) + strIndex + u'=' + strText.trimmed());
        }
    }
    found = field(FTitle, FTitleReady, SearchKeys::PatternTitle, strValue);
    // From here on, a missing field ends the entry early, and the keys already appended stay in
    // the list.
    if (found <= 0) {
        return found == 0;
    }
    QString strTitle;
    if (!FieldText(strValue, strTitle)) {
        return true;
    }
    list.Append(QStringLiteral("TITLE") + strIndex + u'=' + strTitle);
    found = field(FDuration, FDurationReady, SearchKeys::PatternDuration, strValue);
    if (found <= 0) {
        return found == 0;
    }
    // E.g. "215" becomes "3:35". A value that is not a number, or is negative, ends the entry with
    // no DURATION and no POPULARITY.
    if (FSeconds) {
        bool bOk = false;
        const qint64 iSeconds = strValue.toLongLong(&bOk);
        if (!bOk || iSeconds < 0) {
            return true;
        }
        strValue = SecondsText(iSeconds);
    }
    list.Append(QStringLiteral("DURATION") + strIndex + u'=' + strValue);
    found = field(FPopularity, FPopularityReady, SearchKeys::PatternPopularity, strValue);
    if (found < 0) {
        return false;
    }
    QString strScore = UnknownPopularity();
    if (found == 1 && FJson) {
        // A JSON count is a 64-bit number: billions of views are common.
        bool bOk = false;
        const qint64 iViews = strValue.toLongLong(&bOk);
        // An unreadable JSON count scores as 0 views, which gives 10.
        strScore = bOk ? PopularityScore(double(iViews)) : PopularityScore(0.0);
    } else if (found == 1) {
        strScore = PopularityScore(strValue);
    }
    list.Append(QStringLiteral("POPULARITY") + strIndex + u'=' + strScore);
    return true;
}

QString TResultParser::SecondsText(qint64 iSeconds) {
    // E.g. 75 gives "1:15", and 3725 gives "1:02:05" (hours are not padded, minutes are).
    const QString strSeconds = QStringLiteral("%1").arg(iSeconds % 60, 2, 10, QLatin1Char('0'));
    if (iSeconds < 3600) {
        return QString::number(iSeconds / 60) + u':' + strSeconds;
    }
    return QString::number(iSeconds / 3600) + u':' +
           QStringLiteral("%1").arg(iSeconds / 60 % 60, 2, 10, QLatin1Char('0')) + u':' +
           strSeconds;
}

namespace {

// The count a view text stands for: digits grouped with "," or spaces ("12,345"), or a short
// form with a decimal fraction and a K, M or B suffix ("1.2M", "987K"). A plain count beyond
// 32 bits is not a count; 0 when the text is none.
double ViewCount(const QString& strViewCount) {
    QString strDigits = strViewCount;
    strDigits.remove(u',').remove(u' ');
    static const struct {
        QChar Suffix;
        double Factor;
    } KShortForms[] = {{u'K', 1e3}, {u'M', 1e6}, {u'B', 1e9}};
    for (const auto& form : KShortForms) {
        if (strDigits.endsWith(form.Suffix, Qt::CaseInsensitive)) {
            strDigits.chop(1);
            // Digits and at most one point, nothing else: no sign, exponent or "inf".
            static const QRegularExpression KDecimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
            // E.g. "1.2M" gives 1200000 and "987k" gives 987000. "3.K" fails the pattern and gives
            // 0.
            return KDecimal.match(strDigits).hasMatch() ? strDigits.toDouble() * form.Factor : 0;
        }
    }
    bool bOk = false;
    // With no suffix a fraction fails, so "12.5" gives 0, as does a count beyond the int range.
    const int views = strDigits.toInt(&bOk, 10);
    return bOk ? views : 0;
}

}  // namespace

QString TResultParser::PopularityScore(const QString& strViewCount) {
    return PopularityScore(ViewCount(strViewCount));
}

QString TResultParser::PopularityScore(double views) {
    int score = 10;
    if (views >= 1) {
        // Three points per doubling, kept within 10..100. E.g. 1000 views give floor(29.9) = 29,
        // 1000000 give floor(59.8) = 59, 8 views give 9, raised to 10.
        score = int(qBound(10.0, std::floor(3.0 * std::log2(views)), 100.0));
    }
    return QString::number(score);
}

QString TResultParser::PictureAddress(const QString& strPicture, const QString& strAnswerURL) {
    QString strAddress = strPicture.trimmed();
    if (strAddress.isEmpty()) {
        return QString();
    }
    // The address may come HTML-escaped, so "&amp;" is decoded once before it is parsed.
    strAddress.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // A relative address is resolved against the answer's own address.
    const QUrl url = QUrl(strAnswerURL).resolved(QUrl(strAddress));
    const QString strScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (strScheme != u"http" && strScheme != u"https")) {
        return QString();
    }
    return url.toString(QUrl::FullyEncoded);
}

QString TResultParser::UnknownPopularity() {
    // bounded(9) yields 0..8, so the text runs from "4.0" to "4.8" and differs between entries.
    return QStringLiteral("4.") + QString::number(QRandomGenerator::global()->bounded(9));
}
