/*
 * Runs one trial search against a service without storing anything. Start gathers the service's
 * keys, then fetches the first result page under a time limit. HandleAnswer cuts the answer with a
 * TResultParser whose setting lookup reads those keys, and Finish reports once through OnFinished.
 * FBusy guards every path, so a timeout, error or answer arriving after Cancel or after an earlier
 * outcome is dropped.
 */
#include "search/ServiceCheck.h"

#include <QTimer>

#include "framework/KrEngine.h"
#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceProfile.h"
#include "framework/SettingKeys.h"
#include "net/SingleDownloader.h"
#include "search/ResultParser.h"
#include "search/SearchKeys.h"

TServiceCheck::TServiceCheck(QObject* owner)
    : QObject(owner), FFetcher(new TSingleDownloader(this)), FTimer(new QTimer(this)) {
    FFetcher->SetHttpCharset(THttpCharset::KUTF8);
    FTimer->setSingleShot(true);
    // The timeout and the fetcher's error both end in KUnreachable; whichever comes first wins,
    // because Finish clears FBusy.
    connect(FTimer, &QTimer::timeout, this, [this] { Finish(EOutcome::KUnreachable); });
    connect(FFetcher, &TSingleDownloader::OnDoneString, this,
            [this](TSingleDownloader*, const QString& strAnswer) { HandleAnswer(strAnswer); });
    connect(FFetcher, &TSingleDownloader::OnError, this,
            [this](TSingleDownloader*) { Finish(EOutcome::KUnreachable); });
}

QString TServiceCheck::OutcomeText(const TKrEngine& engine, EOutcome outcome, int iSongs,
                                   const QString& strDetail, const QString& strKeyword) {
    switch (outcome) {
        case EOutcome::KFound:
            // An answer without songs proves the address but not the reading of its answers.
            return KrUtils::FillPlaceholders(
                engine.GetAppString(iSongs > 0 ? LangKeys::ServiceFound
                                               : LangKeys::ServiceFoundNone),
                {QString::number(iSongs), strKeyword});
        case EOutcome::KBadAddress:
            return engine.GetAppString(LangKeys::ServiceBadAddress);
        case EOutcome::KUnreachable:
            return engine.GetAppString(LangKeys::ServiceUnreachable);
        case EOutcome::KPatternError:
            return KrUtils::FillPlaceholders(engine.GetAppString(LangKeys::ServicePatternError),
                                             {strDetail});
    }
    // Reached only for a value outside the enum's named ones.
    return QString();
}

QHash<QString, QString> TServiceCheck::ServiceKeys(const QString& strProfile,
                                                   const QString& strInstance) {
    QHash<QString, QString> keys;
    TKrIniFile constDat;
    // const.dat's section gives the base keys; a profile's values are inserted afterwards and
    // replace keys of the same name.
    constDat.LoadFromFile(GlobalSettings()->ConstDataPath() + QStringLiteral("const.dat"));
    for (const TKrIniFile::TEntry& entry : constDat.SectionEntries(SettingKeys::Section)) {
        keys.insert(entry.Name, entry.Value);
    }
    // An empty profile name is treated like the sample catalogue.
    if (strProfile.isEmpty() || strProfile == TServiceProfile::KSample) {
        return keys;
    }
    TServiceProfile profile;
    const QString strAddress = TServiceProfile::InstanceAddress(strInstance);
    // The empty result has no SearchKeyURL, so Start then reports KBadAddress.
    if (strAddress.isEmpty() || !profile.Load(strProfile)) {
        return {};
    }
    for (const auto& value : profile.Values(strAddress)) {
        keys.insert(value.first, value.second);
    }
    return keys;
}

void TServiceCheck::Start(const QString& strProfile, const QString& strInstance,
                          const QString& strKeyword) {
    // Any earlier check is abandoned before FKeys is replaced.
    Cancel();
    FBusy = true;
    FKeys = ServiceKeys(strProfile, strInstance);
    const QString strSearch = FKeys.value(SearchKeys::SearchKeyURL);
    if (strSearch.isEmpty()) {
        // After Start returned, as every other outcome.
        QMetaObject::invokeMethod(
            this, [this] { Finish(EOutcome::KBadAddress); }, Qt::QueuedConnection);
        return;
    }
    // The same address SearchAddress::Search builds for page 1.
    FFetcher->SetURL(strSearch + KrUtils::FormEncode(strKeyword) + QStringLiteral("&page=1"));
    // The timer starts before the request, so even a fetch that never signals ends after
    // KTimeLimitMs.
    FTimer->start(KTimeLimitMs);
    FFetcher->GetString();
}

void TServiceCheck::Cancel() {
    FFetcher->Abort();
    FTimer->stop();
    FBusy = false;
}

void TServiceCheck::HandleAnswer(const QString& strAnswer) {
    if (!FBusy) {
        return;
    }
    TResultParser parser;
    const QHash<QString, QString> keys = FKeys;
    // The lambda holds its own copy of the keys, so the parser does not read FKeys.
    parser.SetSettingLookup([keys](const QString& strKey) { return keys.value(strKey); });
    // The list starts with a Page line, and the parser appends its lines after it.
    TNameValueList list(QStringList{QStringLiteral("Page=1")});
    if (!parser.ParseAnswer(strAnswer, list)) {
        Finish(EOutcome::KPatternError, 0, parser.ErrorText());
        return;
    }
    int iSongs = 0;
    // Counts ID0, ID1 and so on up to the first empty value; IDs 0 to 2 without an ID3 give 3.
    for (int i = 0;; ++i) {
        const QString strIndex = QString::number(i);
        if (list.Value(QStringLiteral("ID") + strIndex).isEmpty()) {
            break;
        }
        ++iSongs;
    }
    Finish(EOutcome::KFound, iSongs);
}

void TServiceCheck::Finish(EOutcome outcome, int iSongs, const QString& strDetail) {
    // Every call after the first returns here, which keeps OnFinished to one per Start.
    if (!FBusy) {
        return;
    }
    // Cancel runs before the emit, so a slot that calls Start again begins with a stopped fetcher
    // and timer.
    Cancel();
    emit OnFinished(outcome, iSongs, strDetail);
}
