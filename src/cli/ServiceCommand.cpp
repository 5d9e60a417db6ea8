// The "service" command: which video service both programs use.
#include <QCommandLineParser>
#include <QDate>
#include <QTextStream>

#include "cli/CliApplication.h"
#include "cli/CliTexts.h"
#include "cli/TerminalText.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/ServiceProfile.h"
#include "framework/SettingKeys.h"
#include "net/NetSettingKeys.h"
#include "net/ResolverProgram.h"
#include "search/SearchKeys.h"

namespace {

constexpr int kUsageError = 2;
const QString kUse = QStringLiteral("use");

}  // namespace

int TCliApplication::RunService(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("use"), Text(CliTexts::ArgServiceUse),
                                 QStringLiteral("[use PROFILE [ADDRESS]]"));
    int iExitCode = 0;
    if (!Parse(parser, arguments, CliTexts::HelpService, iExitCode)) {
        return iExitCode;
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty()) {
        const QString strProfile = TServiceProfile::InUse();
        const QString strSearch = GlobalSettings()->GetSettingString(SearchKeys::SearchKeyURL);
        QTextStream(stdout) << TerminalText::Visible(
                                   strProfile == TServiceProfile::KSample
                                       ? Text(CliTexts::InfoServiceSample, {strSearch})
                                       : Text(CliTexts::InfoServiceProfile,
                                              {strProfile, TServiceProfile::InstanceInUse()}))
                            << Qt::endl;
        // The program that finds streams a service does not pass through, and whether it is
        // current enough for the video service.
        const TResolverProgram::TStatus resolver = TResolverProgram::Status(
            FEngine,
            TResolverProgram::Choose(
                GlobalSettings()->GetSettingString(NetSettingKeys::ExternalResolver), true),
            QDate::currentDate());
        QTextStream(stdout) << TerminalText::Visible(resolver.Program) << Qt::endl;
        if (!resolver.Warning.isEmpty()) {
            QTextStream(stdout) << TerminalText::Visible(resolver.Warning) << Qt::endl;
        }
        return 0;
    }
    if (words.first() != kUse || words.size() < 2 || words.size() > 3) {
        return Fail(CliTexts::ErrServiceUsage, {FProgramName}, kUsageError);
    }
    // The desktop program keeps the user settings in memory and writes them back whole.
    if (!KrUtils::CreateInstanceLock(QStringLiteral("Global\\") +
                                     GlobalSettings()->GetSettingString(SettingKeys::AppGUID))) {
        return Fail(CliTexts::ErrSettingsBusy);
    }
    const QString& strName = words[1];
    if (strName == TServiceProfile::KSample) {
        if (words.size() != 2) {
            return Fail(CliTexts::ErrServiceUsage, {FProgramName}, kUsageError);
        }
        return TServiceProfile::UseSample() ? RunService({arguments.value(0)})
                                            : Fail(CliTexts::ErrSettingsNotSaved);
    }
    TServiceProfile profile;
    if (!profile.Load(strName)) {
        return Fail(CliTexts::ErrUnknownProfile, {TerminalText::Visible(strName)}, kUsageError);
    }
    if (words.size() != 3) {
        return Fail(CliTexts::ErrServiceUsage, {FProgramName}, kUsageError);
    }
    const QString strInstance = TServiceProfile::InstanceAddress(words[2]);
    if (strInstance.isEmpty()) {
        return Fail(CliTexts::ErrBadInstance, {TerminalText::Visible(words[2])}, kUsageError);
    }
    return profile.Use(strInstance) ? RunService({arguments.value(0)})
                                    : Fail(CliTexts::ErrSettingsNotSaved);
}
