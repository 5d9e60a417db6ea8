/*
 * Builds the category pages from the settings and the service's answers. BuildCategoryList copies
 * the stored category names and URLs into a name-value list, and MakeCategoryHtml fills the
 * category template from that list. ParseCategoryAnswer turns one service answer into numbered
 * KEYWORD_ lines plus KEYWORD_COUNT, which MakeKeywordListHtml shows with page links. Patterns
 * come from the settings; the title and artist matchers are members, so their compiled patterns
 * carry over between entries and answers. FErrorText holds the reason when a pattern does not
 * compile.
 */
#include "search/CategoryPages.h"

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceKeys.h"
#include "net/PatternMatcher.h"
#include "search/QorTpl.h"
#include "search/SearchKeys.h"
#include "search/ServiceText.h"
#include "search/ValueIndex.h"

namespace {

const QString kMoreAndOther = QStringLiteral("More & Other");
const QString kKeywordPrefix = QStringLiteral("KEYWORD_");
const QString kKeywordCount = QStringLiteral("KEYWORD_COUNT");
const QString kLogTag = QStringLiteral("Categories");

// A count from the settings as far as a page shows it. An update answer cannot store more, but
// a settings file edited by hand or kept from before can: every visit would otherwise go through
// all it claims.
int ShownCount(const QString& strCount, int iMax, QLatin1String key) {
    // With iMax 20, "35" logs "… of 35 read as 20" and gives 20, while "-3" gives 0 without a log
    // line.
    const int iClaimed = KrUtils::StrToIntDefault(strCount, 0);
    if (iClaimed > iMax) {
        TKrLog::Write(key + QStringLiteral(" of ") + strCount + QStringLiteral(" read as ") +
                          QString::number(iMax),
                      kLogTag);
    }
    return qBound(0, iClaimed, iMax);
}

bool LoadTemplate(TQorTpl& tpl, const QString& strProgramFolder, QLatin1String key) {
    // The template's file name is an app string looked up by key, joined onto the program folder.
    return tpl.LoadTpl(KrUtils::JoinPath(strProgramFolder, GlobalEngine()->GetAppString(key)));
}

// A name as the settings spell it ("Hip+Hop", "R%26B") as it is shown; a name that is not valid
// form-encoded text is shown as it stands rather than dropped.
QString DisplayName(const QString& strName) {
    QString strDecoded;
    return KrUtils::FormDecode(strName, strDecoded) ? strDecoded : strName;
}

}  // namespace

TNameValueList TCategoryPages::BuildCategoryList() {
    const TKrSettings* settings = GlobalSettings();
    TNameValueList list;
    const int count = ShownCount(settings->GetSettingString(SearchKeys::CategoriesCount),
                                 ServiceKeys::KMaxCategories, SearchKeys::CategoriesCount);
    // The list carries the clamped count rather than the stored one, so it matches the number of
    // entries the loop copies.
    list.SetValue(SearchKeys::CategoriesCount, QString::number(count));
    for (int i = 0; i < count; ++i) {
        const QString strPrefix = SearchKeys::CategoryPrefix + QString::number(i);
        // Keys in the list drop the settings' prefix: entry i is stored as "<i><name suffix>" and
        // "<i><url suffix>", the form both page builders look up.
        list.SetValue(QString::number(i) + SearchKeys::CategoryNameSuffix,
                      settings->GetSettingString(strPrefix + SearchKeys::CategoryNameSuffix));
        list.SetValue(QString::number(i) + SearchKeys::CategoryUrlSuffix,
                      settings->GetSettingString(strPrefix + SearchKeys::CategoryUrlSuffix));
    }
    return list;
}

bool TCategoryPages::MakeCategoryHtml(const TNameValueList& list, const QString& strProgramFolder,
                                      QString& strHtml) {
    TQorTpl tpl;
    if (!LoadTemplate(tpl, strProgramFolder, LangKeys::TplCategoryFile)) {
        return false;
    }
    const TValueIndex values(list);
    const QString strProgramURL = KrUtils::LocalFileURL(strProgramFolder);
    // Each call adds one repeat of the "categories" block; id is the category's index in the list,
    // so "More & Other" keeps its own index even though it is shown last.
    const auto addCategory = [&](const QString& strName, int id) {
        tpl.BeginBlock(QStringLiteral("categories"));
        tpl.SetVar(QStringLiteral("APP_PATH"), strProgramURL);
        tpl.SetVar(QStringLiteral("CATEGORY_NAME"), strName);
        tpl.SetVar(QStringLiteral("ID"), QString::number(id));
        tpl.EndBlock();
    };
    // "More & Other" gathers what the other categories miss, so it always comes last.
    const int count = ShownCount(values.Value(SearchKeys::CategoriesCount),
                                 ServiceKeys::KMaxCategories, SearchKeys::CategoriesCount);
    // When no entry carries that name, the closing block still appears, with id 0, the first
    // category's id; the same happens when count is 0.
    int other = 0;
    for (int i = 0; i < count; ++i) {
        // Slashes become " & ", so a stored "More/Other" also matches kMoreAndOther; the
        // comparison runs before DisplayName decodes the name.
        const QString strName = values.Value(QString::number(i) + SearchKeys::CategoryNameSuffix)
                                    .replace(u'/', QStringLiteral(" & "));
        if (strName == kMoreAndOther) {
            other = i;
        } else {
            addCategory(DisplayName(strName), i);
        }
    }
    addCategory(kMoreAndOther, other);
    tpl.MakeHtml();
    strHtml = tpl.OutPutHtml();
    return true;
}

bool TCategoryPages::ParseCategoryAnswer(const QString& strAnswer, TNameValueList& list) {
    // Each keyword page shows its own answer only.
    QStringList lines;
    // Lines are dropped by a case-insensitive prefix test, so lines left from an earlier keyword
    // page cannot outlive a shorter answer; category lines stay.
    for (const QString& line : list.Lines()) {
        if (!line.startsWith(kKeywordPrefix, Qt::CaseInsensitive)) {
            lines.append(line);
        }
    }
    list = TNameValueList(lines);

    FErrorText.clear();
    TPatternMatcher entries(TPatternMatcher::KEntryOptions);
    // The entry pattern has no fallback: if the setting does not compile, the whole answer fails
    // and FErrorText names the setting key.
    if (!entries.SetPattern(GlobalSettings()->GetSettingString(SearchKeys::CategoryPatternEntry))) {
        FErrorText = SearchKeys::CategoryPatternEntry + QStringLiteral(": ") + entries.ErrorText();
        return false;
    }
    // Live streams and the like make no keyword.
    const QString strSkip = GlobalSettings()->GetSettingString(SearchKeys::PatternSkip);
    TPatternMatcher skip(TPatternMatcher::KFieldOptions);
    // With an empty skip setting, skip is never given a pattern, and the loop tests IsValid before
    // using it.
    if (!strSkip.isEmpty() && !skip.SetPattern(strSkip)) {
        FErrorText = SearchKeys::PatternSkip + QStringLiteral(": ") + skip.ErrorText();
        return false;
    }
    entries.SetSubject(strAnswer);
    // a counts kept keywords only, so skipped or unmatched entries leave no gaps: entries kept,
    // skipped, kept give KEYWORD_0, KEYWORD_1 and KEYWORD_COUNT=2.
    int a = 0;
    while (entries.Next()) {
        const QString strEntry = entries.Group(1);
        if (skip.IsValid()) {
            skip.SetSubject(strEntry);
            if (skip.Next()) {
                continue;
            }
        }
        // An entry that merely does not match is passed over; only a pattern error ends the
        // answer, and it returns false with the keywords added so far still in list.
        if (ParseCategoryEntry(strEntry, a, list)) {
            ++a;
        } else if (!FErrorText.isEmpty()) {
            return false;
        }
    }
    // The count goes last, after all keyword lines, and is 0 when nothing was kept.
    list.Append(kKeywordCount + u'=' + QString::number(a));
    return true;
}

bool TCategoryPages::ParseCategoryEntry(const QString& strEntry, int a, TNameValueList& list) {
    // The PatternText setting decides how a captured group is read: as a JSON string body or as
    // plain service text.
    const bool bJson =
        GlobalSettings()->GetSettingString(SearchKeys::PatternText) == SearchKeys::PatternTextJson;
    const auto match = [&](TPatternMatcher& matcher, QString& strPattern, QLatin1String key,
                           QString& strValue) {
        // Compiled once for all entries of an answer, again only when the setting changed.
        const QString strSetting = GlobalSettings()->GetSettingString(key);
        // strPattern is FTitlePattern or FArtistPattern, the text last compiled into that matcher;
        // a matcher left invalid by an earlier failure is compiled again too.
        if (strSetting != strPattern || !matcher.IsValid()) {
            strPattern = strSetting;
            if (!matcher.SetPattern(strSetting)) {
                FErrorText = key + QStringLiteral(": ") + matcher.ErrorText();
                return false;
            }
        }
        matcher.SetSubject(strEntry);
        // No match, or a JSON body that does not decode, returns false with FErrorText untouched,
        // which the caller takes as a skipped entry.
        if (!matcher.Next()) {
            return false;
        }
        if (bJson) {
            return TServiceText::DecodeJsonString(matcher.Group(1), strValue);
        }
        strValue = TServiceText::PlainText(matcher.Group(1));
        return true;
    };
    QString strTitle;
    QString strArtist;
    // A "__title__" title is rejected before the artist pattern runs; an empty title or artist
    // also drops the entry.
    if (!match(FTitle, FTitlePattern, SearchKeys::CategoryPatternTitle, strTitle) ||
        strTitle == QStringLiteral("__title__") ||
        !match(FArtist, FArtistPattern, SearchKeys::CategoryPatternArtist, strArtist) ||
        strTitle.isEmpty() || strArtist.isEmpty()) {
        return false;
    }
    // A single space stands for an entry without artist.
    list.Append(kKeywordPrefix + QString::number(a) + u'=' + strTitle +
                (strArtist == QStringLiteral(" ") ? QString() : QStringLiteral(" - ") + strArtist));
    return true;
}

bool TCategoryPages::MakeKeywordListHtml(const TNameValueList& list, int iCategoryID,
                                         int iCategoryPage, const QString& strProgramFolder,
                                         QString& strHtml) {
    TQorTpl tpl;
    if (!LoadTemplate(tpl, strProgramFolder, LangKeys::TplKeywordListFile)) {
        return false;
    }
    const TValueIndex values(list);
    // The count comes from the list that ParseCategoryAnswer filled, not from the settings, so it
    // is not clamped here.
    const int count = KrUtils::StrToIntDefault(values.Value(kKeywordCount), 0);
    for (int i = 0; i < count; ++i) {
        const QString strKeyword = values.Value(kKeywordPrefix + QString::number(i));
        tpl.BeginBlock(QStringLiteral("keywords"));
        // KEYWORD goes into links form-encoded, while KEYWORDTITLE is the shown text as it stands.
        tpl.SetVar(QStringLiteral("KEYWORD"), KrUtils::FormEncode(strKeyword));
        tpl.SetVar(QStringLiteral("KEYWORDTITLE"), strKeyword);
        tpl.EndBlock();
    }
    // A list the service sent empty says so rather than showing a blank page.
    if (count <= 0) {
        tpl.BeginBlock(QStringLiteral("empty"));
        tpl.SetVar(QStringLiteral("EMPTY_TEXT"),
                   GlobalEngine()->GetAppString(LangKeys::TextEmptyCategory));
        tpl.EndBlock();
    }
    // The pages after an empty one are empty too: no link leads there.
    const int iPages = ShownCount(GlobalSettings()->GetSettingString(SearchKeys::CategoryPages),
                                  ServiceKeys::KMaxCategoryPages, SearchKeys::CategoryPages);
    // With CategoryPages 5, an empty page 3 shows links 1 to 3, and an empty page 1 shows no page
    // links, since fewer than 2 pages are listed.
    const int pages = count > 0 ? iPages : qMin(iCategoryPage, iPages);
    if (pages >= 2) {
        for (int i = 1; i <= pages; ++i) {
            const QString strPage = QString::number(i);
            tpl.BeginBlock(QStringLiteral("pages"));
            // The current page is bold text and the others are qwz: links carrying the category id
            // and page number; SetHtml is used because the value is markup.
            tpl.SetHtml(QStringLiteral("PAGE"),
                        i == iCategoryPage
                            ? QStringLiteral("<b>") + strPage + QStringLiteral("</b>")
                            : QStringLiteral("<a href=\"qwz:ACTION=Categories&CATEGORYID=%1"
                                             "&CATEGORYPAGE=%2\">%2</a>")
                                  .arg(iCategoryID)
                                  .arg(i));
            tpl.EndBlock();
        }
    }
    // The title uses the list's raw name, without the slash replacement or decoding of the
    // category page, followed by the setting's title text.
    tpl.SetVar(QStringLiteral("TITLE"),
               values.Value(QString::number(iCategoryID) + SearchKeys::CategoryNameSuffix) +
                   GlobalSettings()->GetSettingString(SearchKeys::CategoryPageTitle));
    tpl.MakeHtml();
    strHtml = tpl.OutPutHtml();
    return true;
}
