/*
 * Runs one update check that is driven from outside. Start stores the options, sets FUpdating and
 * emits FetchRequested; the fetcher then calls AnswerReceived or FetchFailed, and Cancel emits
 * AbortRequested. FUpdating gates both outcomes, so a late answer only records the check date.
 * Every finished path goes through Finish, which emits ShowResult when FInfo or FURL holds
 * something and CloseRequested otherwise. The static helpers read the settings store for the
 * automatic schedule and the countdown.
 */
#include "framework/KrUpdateCheck.h"

#include <QUrl>

#include <cmath>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUpdateAnswer.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceKeys.h"
#include "framework/SettingKeys.h"

namespace {

const QString kTag = QStringLiteral("KrUpdate");
const int kMinDelaySeconds = 5;

QString LibString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetLibString(strName) : QString();
}

// The page is opened by the desktop's default program: only a web address may get there, never
// a local file or program named by the answer.
bool IsWebPage(const QString& strURL) {
    // StrictMode rejects addresses that a tolerant parse would repair, and a file or relative
    // address fails the scheme or host test.
    const QUrl url(strURL, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"http" || url.scheme() == u"https");
}

}  // namespace

TKrUpdateCheck::TKrUpdateCheck(QObject* owner) : QObject(owner) {}

TKrUpdateOptions TKrUpdateCheck::ManualOptions(bool bWait) {
    return {.ShowModal = bWait, .ShowConnecting = true, .DoUpdate = true};
}

bool TKrUpdateCheck::AutoCheckDue(const QDateTime& now) {
    TKrSettings* settings = GlobalSettings();
    // A user who turned automatic checks off expects the program to contact nobody by itself.
    if (!AutoCheckChoice() || settings->GetSettingBool(SettingKeys::UpdateNoAutoCheck)) {
        return false;
    }
    // For example, now 45010.7 and last 45003.2 give 7.5, floored to 7, so with Update.Days at 7
    // the check is due; abs also covers a clock that was set back.
    const double fSince = std::abs(KrUtils::DateTimeToDays(now) -
                                   settings->GetSettingFloat(SettingKeys::UpdateLastDate));
    // Written so that an unreadable date (not a number) makes the check due.
    return !(std::floor(fSince) < settings->GetSettingInteger(SettingKeys::UpdateDays));
}

TKrUpdateOptions TKrUpdateCheck::AutoOptions() {
    TKrSettings* settings = GlobalSettings();
    // Only DoUpdate and AutoClose are set, so an automatic check never waits or shows itself while
    // connecting.
    const bool bReport = settings->GetSettingBool(SettingKeys::UpdateAutoCheck) &&
                         !settings->GetSettingBool(SettingKeys::UpdateNoAutoCheck) &&
                         settings->RunTimes() > 0;
    return {.DoUpdate = bReport,
            .AutoClose = settings->GetSettingBool(SettingKeys::UpdateAutoClose)};
}

void TKrUpdateCheck::Start(const TKrUpdateOptions& options) {
    FOptions = options;
    FUpdating = true;
    // Cleared so that an answer reporting nothing ends in CloseRequested.
    FInfo.clear();
    FURL.clear();
    const QString strURL = GlobalEngine() != nullptr
                               ? GlobalEngine()->GetURL(QStringLiteral("Update"), true)
                               : QString();
    TKrLog::Write(QStringLiteral("Update URL : ") + strURL, kTag);
    emit FetchRequested(strURL);
}

void TKrUpdateCheck::AnswerReceived(const QString& strAnswer) {
    TKrLog::Write(QStringLiteral("Update Net : ") + strAnswer, kTag);
    TKrSettings* settings = GlobalSettings();
    // Stored before the FUpdating test, so even a late answer postpones the next automatic check.
    settings->SetSettingFloat(SettingKeys::UpdateLastDate,
                              KrUtils::DateTimeToDays(QDateTime::currentDateTime()));
    if (!FUpdating) {
        return;
    }
    const TKrUpdateAnswer answer(strAnswer);
    // Without the configured magic word nothing is stored, and Finish treats the answer as a
    // network error.
    if (!answer.IsFromServer(settings->GetSettingString(SettingKeys::AppMagicWord))) {
        Finish(true);
        return;
    }
    // Applied even when DoUpdate is off, so a silent check still stores what the server sends.
    ApplyModifications(answer);
    if (FOptions.DoUpdate) {
        switch (answer.Result()) {
            case 0:
                // Only a visible dialog says that the version is current.
                if (DialogVisible()) {
                    FInfo = LibString(LangKeys::UpdateLastVersionAlready);
                }
                break;
            case 1:
                FInfo = answer.Info();
                // A page that is not an http(s) address is dropped, while the info text still
                // shows.
                FURL = IsWebPage(answer.Page()) ? answer.Page() : QString();
                break;
            default:
                break;
        }
    }
    Finish(false);
}

void TKrUpdateCheck::ApplyModifications(const TKrUpdateAnswer& answer) {
    TKrSettings* settings = GlobalSettings();
    // Only the service's own knowledge may come from the network; a path, the program's identity
    // or a command stored from here would outlive the answer. All of it goes in one write.
    QList<QPair<QString, QString>> accepted;
    for (const auto& [strKey, strValue] : answer.Modifications()) {
        if (ServiceKeys::MayStore(strKey, strValue)) {
            accepted.append({strKey, strValue});
        } else {
            TKrLog::Write(QStringLiteral("Update Modify refused : ") + strKey, kTag);
        }
    }
    // Counted in the same single write, even when every key was refused.
    accepted.append({SettingKeys::UpdateTimes,
                     QString::number(settings->GetSettingInteger(SettingKeys::UpdateTimes) + 1)});
    settings->SetSettingStrings(accepted);
}

void TKrUpdateCheck::FetchFailed() {
    if (!FUpdating) {
        return;
    }
    TKrLog::Write(QStringLiteral("Update Net Error !"), kTag);
    // Only a reporting, visible check shows the error; otherwise FInfo stays empty from Start and
    // the dialog closes.
    Finish(FOptions.DoUpdate);
}

void TKrUpdateCheck::Finish(bool bNetError) {
    FUpdating = false;
    if (bNetError && DialogVisible()) {
        FInfo = LibString(LangKeys::UpdateNetError);
        FURL.clear();
    }
    if (FInfo.isEmpty() && FURL.isEmpty()) {
        emit CloseRequested();
    } else {
        emit ShowResult();
    }
}

void TKrUpdateCheck::Cancel() {
    if (FUpdating) {
        FUpdating = false;
        // A second Cancel, or one after Finish, emits nothing.
        emit AbortRequested();
    }
}

bool TKrUpdateCheck::AutoCheckChoiceShown() {
    return !GlobalSettings()->GetSettingBool(SettingKeys::UpdateNoAutoCheck);
}

bool TKrUpdateCheck::AutoCheckChoice() {
    return GlobalSettings()->GetSettingBool(SettingKeys::UpdateAutoCheck);
}

void TKrUpdateCheck::StoreAutoCheckChoice(bool bChecked) {
    // While the choice is hidden, the stored value stays untouched.
    if (AutoCheckChoiceShown()) {
        GlobalSettings()->SetSettingBool(SettingKeys::UpdateAutoCheck, bChecked);
    }
}

int TKrUpdateCheck::DelaySeconds() {
    return qMax(kMinDelaySeconds,
                GlobalSettings()->GetSettingInteger(SettingKeys::UpdateDelaySeconds));
}

QString TKrUpdateCheck::CountdownText(int iElapsed) {
    // For example, a delay of 10 after 3 seconds puts 7 into the caption's placeholder.
    return KrUtils::FillPlaceholders(LibString(LangKeys::LblTimerCaption),
                                     {QString::number(DelaySeconds() - iElapsed)});
}
