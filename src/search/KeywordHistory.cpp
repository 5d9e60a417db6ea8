#include "search/KeywordHistory.h"

#include "framework/KrSettings.h"
#include "search/SearchKeys.h"

namespace {

QString EntryKey(int i) {
    return SearchKeys::KeywordPrefix + QString::number(i);
}

// The count as stored, kept within 0..10 so that a damaged settings file cannot reach past the
// last entry.
int KeptCount(const TKrSettings* settings) {
    return qBound(0, settings->GetSettingInteger(SearchKeys::KeywordCount),
                  TKeywordHistory::KMaxKeywords);
}

}  // namespace

void TKeywordHistory::SaveKeyword(const QString& aKeyword) {
    if (aKeyword.isEmpty()) {
        return;
    }
    TKrSettings* settings = GlobalSettings();
    const int count = KeptCount(settings);
    // The settings file does not keep spaces at either end of a value, so a keyword is compared
    // as it will read back after a restart.
    const QString strKept = aKeyword.trimmed();
    for (int i = 0; i < count; ++i) {
        if (settings->GetSettingString(EntryKey(i)).trimmed() == strKept) {
            return;
        }
    }
    // The whole new history in one write: a run killed half way through leaves the old one.
    QList<QPair<QString, QString>> values;
    if (count < KMaxKeywords) {
        values = {{EntryKey(count), aKeyword},
                  {SearchKeys::KeywordCount, QString::number(count + 1)}};
    } else {
        for (int i = 0; i < KMaxKeywords - 1; ++i) {
            values.append({EntryKey(i), settings->GetSettingString(EntryKey(i + 1))});
        }
        values.append({EntryKey(KMaxKeywords - 1), aKeyword});
    }
    settings->SetSettingStrings(values);
}

QStringList TKeywordHistory::Keywords() {
    const TKrSettings* settings = GlobalSettings();
    QStringList keywords;
    for (int i = KeptCount(settings) - 1; i >= 0; --i) {
        keywords.append(settings->GetSettingString(EntryKey(i)));
    }
    return keywords;
}

void TKeywordHistory::ClearKeyword() {
    GlobalSettings()->SetSettingInteger(SearchKeys::KeywordCount, 0);
}
