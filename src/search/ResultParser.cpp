#include "search/ResultParser.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

#include "framework/KrSettings.h"
#include "search/SearchKeys.h"

TResultParser::TResultParser() = default;

bool TResultParser::Prepare(TPatternMatcher& matcher, bool& bPrepared, QLatin1String key) {
    if (!bPrepared) {
        bPrepared = true;
        matcher.SetPattern(GlobalSettings()->GetSettingString(key));
    }
    if (!matcher.IsValid()) {
        FErrorText = key + QStringLiteral(": ") + matcher.ErrorText();
        return false;
    }
    return true;
}

bool TResultParser::ParseAnswer(const QString& strAnswer, TNameValueList& list) {
    if (!Prepare(FEntry, FEntryReady, SearchKeys::PatternEntry)) {
        return false;
    }
    FEntry.SetSubject(strAnswer);
    // An entry that yields nothing still takes its number.
    for (int n = 0; FEntry.Next(); ++n) {
        if (!ParseResultEntry(FEntry.Group(1), n, list)) {
            return false;
        }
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
    const QString strIndex = QString::number(aIndex);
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
        if (GlobalSettings()->GetSettingString(item.Key).isEmpty()) {
            continue;
        }
        found = field(item.Matcher, item.Ready, item.Key, strValue);
        if (found < 0) {
            return false;
        }
        if (found == 1 && !strValue.trimmed().isEmpty()) {
            list.Append(QLatin1String(item.Name) + strIndex + u'=' + strValue.trimmed());
        }
    }
    found = field(FTitle, FTitleReady, SearchKeys::PatternTitle, strValue);
    if (found <= 0) {
        return found == 0;
    }
    list.Append(QStringLiteral("TITLE") + strIndex + u'=' + strValue);
    found = field(FDuration, FDurationReady, SearchKeys::PatternDuration, strValue);
    if (found <= 0) {
        return found == 0;
    }
    list.Append(QStringLiteral("DURATION") + strIndex + u'=' + strValue);
    found = field(FPopularity, FPopularityReady, SearchKeys::PatternPopularity, strValue);
    if (found < 0) {
        return false;
    }
    list.Append(QStringLiteral("POPULARITY") + strIndex + u'=' +
                (found == 1 ? PopularityScore(strValue) : UnknownPopularity()));
    return true;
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
            return KDecimal.match(strDigits).hasMatch() ? strDigits.toDouble() * form.Factor : 0;
        }
    }
    bool bOk = false;
    const int views = strDigits.toInt(&bOk, 10);
    return bOk ? views : 0;
}

}  // namespace

QString TResultParser::PopularityScore(const QString& strViewCount) {
    const double views = ViewCount(strViewCount);
    int score = 10;
    if (views >= 1) {
        score = int(qBound(10.0, std::floor(3.0 * std::log2(views)), 100.0));
    }
    return QString::number(score);
}

QString TResultParser::PictureAddress(const QString& strPicture, const QString& strAnswerURL) {
    QString strAddress = strPicture.trimmed();
    if (strAddress.isEmpty()) {
        return QString();
    }
    strAddress.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const QUrl url = QUrl(strAnswerURL).resolved(QUrl(strAddress));
    const QString strScheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (strScheme != u"http" && strScheme != u"https")) {
        return QString();
    }
    return url.toString(QUrl::FullyEncoded);
}

QString TResultParser::UnknownPopularity() {
    return QStringLiteral("4.") + QString::number(QRandomGenerator::global()->bounded(9));
}
