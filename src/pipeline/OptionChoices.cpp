/*
 * Reads the options dialog's choices from the settings store and the downloader, and writes each
 * one back, applying the log-on entry and the task limit as it does.
 */
#include "pipeline/OptionChoices.h"

#include "framework/KrAutostart.h"
#include "framework/KrSettings.h"
#include "framework/SettingKeys.h"
#include "net/MultiDownloader.h"
#include "pipeline/PipelineKeys.h"

namespace {

// Show-again answers of the restart question: 1 restart, 2 do not.
constexpr int kRestart = 1;
constexpr int kNoRestart = 2;

}  // namespace

TOptionChoices TOptionChoices::Load(const TMultiDownloader& downloader) {
    TKrSettings* settings = GlobalSettings();
    // Restart is true only for a stored answer of 1; any other answer reads as false.
    return {
        .AutoRun = settings->GetSettingBool(SettingKeys::SettingsAutoRun),
        .AutoUpdate = settings->GetSettingBool(SettingKeys::UpdateAutoCheck),
        .Restart =
            settings->GetMessageShowAgainResult(PipelineKeys::ContinueLastTaskNumber) == kRestart,
        .ShowAddTask = settings->GetSettingBool(PipelineKeys::ShowListWhenAddTask),
        .MaxTasks = downloader.MaxTasks(),
        .NotifyDownloadEnd = NotifyDownloadEndOn(),
    };
}

bool TOptionChoices::NotifyDownloadEndOn() {
    const TKrSettings* settings = GlobalSettings();
    // A key that was never written reads as on; once it is written, its stored boolean decides.
    return settings->GetSettingString(PipelineKeys::NotifyDownloadEnd).isEmpty() ||
           settings->GetSettingBool(PipelineKeys::NotifyDownloadEnd);
}

void TOptionChoices::Save(TMultiDownloader& downloader) const {
    TKrSettings* settings = GlobalSettings();
    settings->SetSettingBool(SettingKeys::SettingsAutoRun, AutoRun);
    KrAutostart::SetAutoRun(AutoRun);
    settings->SetSettingBool(SettingKeys::UpdateAutoCheck, AutoUpdate);
    downloader.SetMaxTasks(MaxTasks);
    // The stored limit is read back from the engine after SetMaxTasks, so it is the value the
    // engine holds rather than MaxTasks as given.
    settings->SetSettingInteger(PipelineKeys::MaxTasks, downloader.MaxTasks());
    downloader.Resume();
    settings->SetMessageShowAgainResult(PipelineKeys::ContinueLastTaskNumber,
                                        Restart ? kRestart : kNoRestart);
    settings->SetSettingBool(PipelineKeys::ShowListWhenAddTask, ShowAddTask);
    settings->SetSettingBool(PipelineKeys::NotifyDownloadEnd, NotifyDownloadEnd);
}
