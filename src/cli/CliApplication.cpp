/*
 * Runs the command-line commands: Run takes the program name, RunCommand dispatches on the first
 * argument, and a settings write that failed during the command is then reported. Each command
 * builds its own QCommandLineParser; Parse handles --help and syntax errors, and ReadNumber reads
 * numeric options. Texts come from FEngine in the configured language, and errors go to standard
 * error through Fail, prefixed with the program name. The get and resume commands first take the
 * instance lock through TakeQueue and then wait on a TQueueRunner until their songs end. list only
 * reads the saved queue.
 */
#include "cli/CliApplication.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTextStream>

#include "cli/CliTexts.h"
#include "cli/QueueRunner.h"
#include "cli/SongSearch.h"
#include "cli/TerminalText.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/SampleService.h"
#include "framework/SettingKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/TransferThread.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/SongRecord.h"
#include "pipeline/StaleTemporaries.h"
#include "search/SearchKeys.h"

namespace {

// Exit code for misuse of the command line, returned by Parse, ReadNumber and each command's own
// argument checks.
constexpr int kUsageError = 2;

const QString kSearch = QStringLiteral("search");
const QString kGet = QStringLiteral("get");
const QString kList = QStringLiteral("list");
const QString kResume = QStringLiteral("resume");
const QString kService = QStringLiteral("service");
// The answers of --if-exists.
const QString kKeepBoth = QStringLiteral("keep");
const QString kSkip = QStringLiteral("skip");

// One stream on standard output shared by every command, so tables, JSON and messages come out in
// the order they were written.
QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

// Columns aligned as the terminal draws them; every cell shown with its control characters
// escaped.
void PrintTable(QList<QStringList> rows) {
    // A first pass escapes every cell and finds each column's widest cell, since padding needs the
    // widths of all rows; rows is a copy, so escaping does not touch the caller's list.
    QList<int> widths;
    for (QStringList& row : rows) {
        widths.resize(qMax(widths.size(), row.size()));
        for (qsizetype i = 0; i < row.size(); ++i) {
            row[i] = TerminalText::Visible(row[i]);
            widths[i] = qMax(widths[i], TerminalText::DisplayWidth(row[i]));
        }
    }
    for (const QStringList& row : std::as_const(rows)) {
        QString strLine;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Every cell but the last is padded to its column's width plus two spaces, so lines
            // carry no trailing blanks; for example, "1" in a column 3 wide takes 5 places.
            strLine +=
                i + 1 < row.size() ? TerminalText::PadToWidth(row[i], widths[i] + 2) : row[i];
        }
        Out() << strLine << Qt::endl;
    }
}

// One JSON document on standard output, with every control character escaped, so that a
// script's terminal never obeys one. The encoder escapes only those below U+0020; DEL and the C1
// controls (U+0080 to U+009F, which some terminals obey as ESC sequences) it passes on. Outside
// strings the document holds none of them, so they are escaped wherever they stand.
void PrintJson(const QJsonArray& array) {
    const QString strJson = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
    QString strEscaped;
    strEscaped.reserve(strJson.size());
    for (const QChar c : strJson) {
        if (c.unicode() >= 0x7F && c.unicode() <= 0x9F) {
            strEscaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            strEscaped += c;
        }
    }
    Out() << strEscaped;
    Out().flush();
}

// A task's state as scripts read it: the same word in every language.
QString StateWord(EDownloadState state) {
    // An aborted task is reported as "ready", like a waiting one; KNone and any value the switch
    // does not name give "none".
    switch (state) {
        case EDownloadState::KReady:
        case EDownloadState::KAbort:
            return QStringLiteral("ready");
        case EDownloadState::KRedirecting:
        case EDownloadState::KBeforeConnecting:
            return QStringLiteral("connecting");
        case EDownloadState::KDownloading:
            return QStringLiteral("downloading");
        case EDownloadState::KFinished:
            return QStringLiteral("finished");
        case EDownloadState::KFailed:
            return QStringLiteral("failed");
        case EDownloadState::KNone:
            break;
    }
    return QStringLiteral("none");
}

// The --json option shared by search and list; only its names are reused, since each command adds
// its own help text.
const QCommandLineOption kJson(QStringLiteral("json"), QString());

}  // namespace

// Logging is active only when debugging is enabled and not also disabled. The built-in texts serve
// as both default and current data before the saved language is applied.
TCliApplication::TCliApplication() {
    TKrSettings* settings = GlobalSettings();
    TKrLog::SetActive(settings->GetSettingBool(SettingKeys::DebugEnabled) &&
                      !settings->GetSettingBool(SettingKeys::DebugDisabled));
    const QString strBuiltin = BuiltinLanguageText();
    FLanguageData.SetDefaultData(strBuiltin);
    FLanguageData.SetCurrentData(strBuiltin);
    FEngine.SetLanguageData(&FLanguageData);
    FEngine.SetMessageDialog(&FDialog);
    FEngine.SetLanguage(settings->GetSettingString(SettingKeys::Language));
}

// Looks up a text in the current language and fills its placeholders from args in order.
QString TCliApplication::Text(const QString& strName, const QStringList& args) const {
    return KrUtils::FillPlaceholders(FEngine.GetAppString(strName), args);
}

// Writes "program: text" to standard error and returns iExitCode, so callers can return the call
// directly.
int TCliApplication::Fail(const QString& strName, const QStringList& args, int iExitCode) const {
    QTextStream(stderr) << FProgramName << ": " << Text(strName, args) << Qt::endl;
    return iExitCode;
}

// The handler captures this, so it must not outlive the application object; the exit code that
// Fail returns is ignored.
TQueueRunner::TNoticeHandler TCliApplication::NoticePrinter() const {
    return [this](const QString& strTextKey, const QStringList& args) { Fail(strTextKey, args); };
}

// Checks run in order: no service info first, then an answer over the size limit, shown in whole
// MiB (an 8 MiB limit prints 8), then a general failure.
int TCliApplication::SearchFailed(const TSongSearch& search) const {
    if (search.NoServiceInfo()) {
        return Fail(LangKeys::MsgInfoGetting);
    }
    if (search.AnswerTooLarge()) {
        return Fail(CliTexts::ErrAnswerTooLarge,
                    {QString::number(TTransferThread::TextSizeLimit() / (1024 * 1024))});
    }
    return Fail(CliTexts::ErrSearchFailed);
}

// The program name is argv[0] without its directory. A failed settings write turns success into 1
// but keeps a command's own nonzero code.
int TCliApplication::Run(const QStringList& arguments) {
    FProgramName = QFileInfo(arguments.value(0)).fileName();
    const int iExitCode = RunCommand(arguments);
    // A settings write that did not reach the disk left the old file as it was; what this run
    // changed is lost, and the caller must know.
    const QString strWriteError = GlobalSettings()->WriteError();
    if (!strWriteError.isEmpty()) {
        return Fail(CliTexts::ErrSettingsWriteFailed, {strWriteError},
                    iExitCode == 0 ? 1 : iExitCode);
    }
    return iExitCode;
}

// commandArguments keeps the command name first, because QCommandLineParser::parse skips its first
// element as the program. Only search, get and resume start the sample service; list and service
// run without it.
int TCliApplication::RunCommand(const QStringList& arguments) {
    const QString strCommand = arguments.value(1);
    const QStringList commandArguments = arguments.mid(1);
    if ((strCommand == kSearch || strCommand == kGet || strCommand == kResume) &&
        !StartSampleService()) {
        return 1;
    }
    if (strCommand == kSearch)
        return RunSearch(commandArguments);
    if (strCommand == kGet)
        return RunGet(commandArguments);
    if (strCommand == kList)
        return RunList(commandArguments);
    if (strCommand == kResume)
        return RunResume(commandArguments);
    if (strCommand == kService)
        return RunService(commandArguments);

    // Help is recognised only in the command's place.
    if (strCommand == QStringLiteral("--help") || strCommand == QStringLiteral("-h")) {
        Out() << Text(CliTexts::Description) << "\n\n"
              << Text(CliTexts::Commands, {FProgramName}) << Qt::endl;
        return 0;
    }
    // With no command or an unknown one, the error and then the list of commands go to standard
    // error, with exit code 2.
    if (strCommand.isEmpty()) {
        Fail(CliTexts::ErrNoCommand, {}, kUsageError);
    } else {
        Fail(CliTexts::ErrUnknownCommand, {strCommand}, kUsageError);
    }
    QTextStream(stderr) << Text(CliTexts::Commands, {FProgramName}) << Qt::endl;
    return kUsageError;
}

bool TCliApplication::StartSampleService() const {
    const QString strSearchURL = GlobalSettings()->GetSettingString(SearchKeys::SearchKeyURL);
    // Ensure's result maps to a text key, and an empty key means the service is ready; otherwise
    // the message shows the port taken from the search URL.
    const QLatin1String problem = TSampleService::ProblemText(TSampleService::Ensure(strSearchURL));
    // Whatever else answers on the port is not asked for songs.
    if (!problem.isEmpty()) {
        Fail(problem, {QString::number(TSampleService::PortToStart(strSearchURL))});
        return false;
    }
    return true;
}

// Adds -h/--help. It returns false both after a syntax error (iExitCode 2) and after printing help
// (iExitCode 0), so callers simply return iExitCode whenever it fails.
bool TCliApplication::Parse(QCommandLineParser& parser, const QStringList& arguments,
                            const QString& strHelp, int& iExitCode) const {
    parser.setApplicationDescription(Text(strHelp));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << FProgramName << ": " << parser.errorText() << Qt::endl;
        iExitCode = kUsageError;
        return false;
    }
    if (parser.isSet(help)) {
        // The parser names the program as it was started; the usage names it and the command.
        QString strUsage = parser.helpText();
        const QString strStarted = QCoreApplication::arguments().value(0);
        // For example, a program started as /opt/x/prog gives usage text naming /opt/x/prog, which
        // is rewritten to "prog get"; arguments.value(0) is the command name here.
        if (const qsizetype at = strUsage.indexOf(strStarted); at >= 0) {
            strUsage.replace(at, strStarted.size(), FProgramName + u' ' + arguments.value(0));
        }
        Out() << strUsage;
        Out().flush();
        iExitCode = 0;
        return false;
    }
    return true;
}

// An absent option leaves iValue at the caller's default and succeeds; a value that is not an
// integer, such as --page=two, fails with exit code 2 and names the value and option.
bool TCliApplication::ReadNumber(const QCommandLineParser& parser, const QString& strOption,
                                 int& iValue, int& iExitCode) const {
    if (!parser.isSet(strOption)) {
        return true;
    }
    bool bOk = false;
    iValue = parser.value(strOption).toInt(&bOk);
    if (!bOk) {
        iExitCode = Fail(CliTexts::ErrBadNumber, {parser.value(strOption), strOption}, kUsageError);
    }
    return bOk;
}

bool TCliApplication::TakeQueue() const {
    // Fails when another instance holds the lock named after the app GUID; stale temporaries are
    // removed only by the holder.
    if (!KrUtils::CreateInstanceLock(QStringLiteral("Global\\") +
                                     GlobalSettings()->GetSettingString(SettingKeys::AppGUID))) {
        return false;
    }
    TStaleTemporaries::RemoveAll();  // the lock's holder cleans up after a killed run
    return true;
}

// ---- search --------------------------------------------------------------------------------

int TCliApplication::RunSearch(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("keyword"), Text(CliTexts::ArgKeyword));
    parser.addOption({QStringLiteral("page"), Text(CliTexts::OptPage), QStringLiteral("N")});
    parser.addOption({kJson.names(), Text(CliTexts::OptJsonSearch)});
    int iExitCode = 0;
    int iPage = 1;
    if (!Parse(parser, arguments, CliTexts::HelpSearch, iExitCode) ||
        !ReadNumber(parser, QStringLiteral("page"), iPage, iExitCode)) {
        return iExitCode;
    }
    // Every positional argument is joined with spaces, so an unquoted "search foo bar" searches
    // for "foo bar".
    const QString strKeyword = parser.positionalArguments().join(u' ').trimmed();
    if (strKeyword.isEmpty()) {
        return Fail(LangKeys::MsgNoEnterKeyword, {}, kUsageError);
    }
    TSongSearch search;
    if (!search.Run(strKeyword, iPage)) {
        return SearchFailed(search);
    }
    // JSON output answers even an empty result, while the table output below fails when nothing is
    // found.
    if (parser.isSet(kJson)) {
        // An empty result is an answer too: an empty array.
        QJsonArray songs;
        for (const TSearchSong& song : search.Songs()) {
            songs.append(QJsonObject{
                {QStringLiteral("id"), song.Id},
                {QStringLiteral("title"), song.PlainTitle()},
                {QStringLiteral("artist"), song.PlainArtist()},
                {QStringLiteral("duration"), song.Long},
                {QStringLiteral("popularity"), song.Popularity.toDouble()},
            });
        }
        PrintJson(songs);
        return 0;
    }
    if (search.Songs().isEmpty()) {
        return Fail(CliTexts::ErrNoResults, {TerminalText::Visible(strKeyword)});
    }
    QList<QStringList> rows{{Text(CliTexts::HeaderNumber), Text(CliTexts::HeaderTitle),
                             Text(CliTexts::HeaderLength), Text(CliTexts::HeaderPopularity)}};
    for (qsizetype i = 0; i < search.Songs().size(); ++i) {
        const TSearchSong& song = search.Songs()[i];
        // Rows are numbered from 1, the same numbering --pick takes.
        rows.append({QString::number(i + 1), song.PlainTitle(),
                     TDownloadCore::LengthText(song.Long), song.Popularity});
    }
    PrintTable(rows);
    return 0;
}

// ---- get -----------------------------------------------------------------------------------

int TCliApplication::RunGet(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("id"), Text(CliTexts::OptId), QStringLiteral("ID")},
        {QStringLiteral("search"), Text(CliTexts::OptSearch), QStringLiteral("KEYWORD")},
        {QStringLiteral("pick"), Text(CliTexts::OptPick), QStringLiteral("N")},
        {QStringLiteral("page"), Text(CliTexts::OptPage), QStringLiteral("N")},
        {QStringLiteral("bitrate"), Text(CliTexts::OptBitrate), QStringLiteral("KBPS")},
        {QStringLiteral("to"), Text(CliTexts::OptTo), QStringLiteral("FOLDER")},
        {QStringLiteral("title"), Text(CliTexts::OptTitle), QStringLiteral("T")},
        {QStringLiteral("artist"), Text(CliTexts::OptArtist), QStringLiteral("A")},
        {QStringLiteral("album"), Text(CliTexts::OptAlbum), QStringLiteral("B")},
        {QStringLiteral("if-exists"), Text(CliTexts::OptIfExists), QStringLiteral("keep|skip")},
    });
    int iExitCode = 0;
    int iPick = 1;
    int iPage = 1;
    int iBitrate = 0;
    if (!Parse(parser, arguments, CliTexts::HelpGet, iExitCode) ||
        !ReadNumber(parser, QStringLiteral("pick"), iPick, iExitCode) ||
        !ReadNumber(parser, QStringLiteral("page"), iPage, iExitCode) ||
        !ReadNumber(parser, QStringLiteral("bitrate"), iBitrate, iExitCode)) {
        return iExitCode;
    }
    const bool bById = parser.isSet(QStringLiteral("id"));
    // Exactly one of --id and --search is required; giving both or neither is a usage error.
    if (bById == parser.isSet(QStringLiteral("search"))) {
        return Fail(CliTexts::ErrNeedIdOrSearch, {}, kUsageError);
    }
    // A bitrate is valid only if it has a position in the options' list, and a negative position
    // means it is not offered.
    if (parser.isSet(QStringLiteral("bitrate")) &&
        TDownloadOptions::PositionOfBitrate(iBitrate) < 0) {
        return Fail(CliTexts::ErrBadBitrate, {}, kUsageError);
    }
    // A song already in its folder: a second copy under a numbered name (the default, as the
    // window's Yes), or nothing.
    const QString strIfExists = parser.value(QStringLiteral("if-exists"));
    // An empty value means the default, keep.
    if (!strIfExists.isEmpty() && strIfExists != kKeepBoth && strIfExists != kSkip) {
        return Fail(CliTexts::ErrBadIfExists, {strIfExists}, kUsageError);
    }

    TUrlInfo request;
    // With both --id and --title the request is built directly, without asking the service for the
    // song.
    if (bById && parser.isSet(QStringLiteral("title"))) {
        request.Action = UA_DOWNLOAD;
        request.Id = parser.value(QStringLiteral("id"));
        request.Title = parser.value(QStringLiteral("title"));
    } else if (bById) {
        // Title and length as the service tells them, as a click on the song's row has them.
        TSongSearch lookup;
        lookup.LookUp(parser.value(QStringLiteral("id")));
        request = lookup.Request(0);
    } else {
        TSongSearch search;
        if (!search.Run(parser.value(QStringLiteral("search")), iPage)) {
            return SearchFailed(search);
        }
        // --pick counts from 1 within the results of the requested page.
        if (iPick < 1 || iPick > search.Songs().size()) {
            return Fail(CliTexts::ErrBadPick, {QString::number(iPick)});
        }
        request = search.Request(iPick - 1);
    }

    // What the download options would propose, with the command line's choices on top.
    TDownloadOptions options;
    // Load, then SetInfo, then the overrides: this order makes the command line win over the
    // proposals drawn from the song.
    options.Load();
    options.SetInfo(request);
    if (parser.isSet(QStringLiteral("title"))) {
        options.SetTitle(parser.value(QStringLiteral("title")));
    }
    if (parser.isSet(QStringLiteral("artist"))) {
        options.SetArtist(parser.value(QStringLiteral("artist")));
    }
    if (parser.isSet(QStringLiteral("album"))) {
        options.SetAlbum(parser.value(QStringLiteral("album")));
    }
    if (parser.isSet(QStringLiteral("to"))) {
        // A relative --to folder is resolved against the current directory.
        options.SetFolder(QFileInfo(parser.value(QStringLiteral("to"))).absoluteFilePath());
    }
    if (parser.isSet(QStringLiteral("bitrate"))) {
        options.SetBitratePosition(TDownloadOptions::PositionOfBitrate(iBitrate));
    }
    // The running window owns the queue: nothing is made on disk before that is settled.
    if (!TakeQueue()) {
        return Fail(CliTexts::ErrBusy);
    }
    // The checks of the download dialog's OK: a title of nothing a file name may hold gives
    // none, rather than a hidden file of the extension alone.
    switch (options.Check()) {
        case TDownloadOptions::ECheck::KOk:
            break;
        case TDownloadOptions::ECheck::KNoFileName:
            return Fail(CliTexts::ErrNoFileName, {TerminalText::Visible(options.Title())},
                        kUsageError);
        case TDownloadOptions::ECheck::KNoFolder:
        case TDownloadOptions::ECheck::KFolderNotCreatable:
            return Fail(LangKeys::MsgDirNotExists);
    }
    const QString strTarget = options.GetSaveToFullPath(TDownloadOptions::KMp3Extension);
    // Only skip looks at the target here; keep leaves the existing file to the download itself.
    if (strIfExists == kSkip && QFileInfo::exists(strTarget)) {
        Out() << Text(CliTexts::InfoSkipped, {TerminalText::Visible(strTarget)}) << Qt::endl;
        return 0;
    }
    // What the song will be tagged with: the proposals, unless the command line said otherwise.
    Out() << Text(CliTexts::InfoTitle, {TerminalText::Visible(options.Title())}) << Qt::endl;
    if (!options.Artist().isEmpty()) {
        Out() << Text(CliTexts::InfoArtist, {TerminalText::Visible(options.Artist())}) << Qt::endl;
    }
    if (!options.Album().isEmpty()) {
        Out() << Text(CliTexts::InfoAlbum, {TerminalText::Visible(options.Album())}) << Qt::endl;
    }
    if (options.EmbedCover() && !request.Picture.isEmpty()) {
        Out() << Text(CliTexts::InfoCover, {TerminalText::Visible(request.Picture)}) << Qt::endl;
    }
    options.Save();

    TQueueRunner runner(NoticePrinter());
    runner.OpenQueue();
    if (!runner.Core().QueueSong(request, options)) {
        return 1;  // the core has said why: the song is queued already
    }
    // The queued song is taken to be the list's last item, and its save path keys the results of
    // WaitFor.
    const TDownloadList* list = runner.Core().Downloader()->DownloadList();
    const QPointer<TDownloadItem> item = list->Items(list->ItemCount() - 1);
    const QString strSavePath = TSongRecord::Of(item).SavePath();
    const QHash<QString, bool> results = runner.WaitFor({strSavePath});
    // value() gives false for a path missing from the results, so a missing entry counts as a
    // failure.
    if (!results.value(strSavePath)) {
        if (const QString strWhy = runner.FailureText(strSavePath); !strWhy.isEmpty()) {
            QTextStream(stderr) << FProgramName << ": " << TerminalText::Visible(strWhy)
                                << Qt::endl;
        }
        return Fail(CliTexts::ErrDownloadFailed, {TerminalText::Visible(options.Title())});
    }
    Out() << Text(CliTexts::InfoSaved, {TerminalText::Visible(runner.SavedAs(strSavePath))})
          << Qt::endl;
    return 0;
}

// ---- list and resume -----------------------------------------------------------------------

int TCliApplication::RunList(const QStringList& arguments) {
    // Reads the saved queue without taking the lock, so it also works while the window runs.
    QCommandLineParser parser;
    parser.addOption({kJson.names(), Text(CliTexts::OptJsonList)});
    int iExitCode = 0;
    if (!Parse(parser, arguments, CliTexts::HelpList, iExitCode)) {
        return iExitCode;
    }
    // Only read: the core is not started, and the queue is never written back.
    TDownloadCore core;
    const TDownloadList* list = core.Downloader()->DownloadList();
    core.Downloader()->DownloadList()->LoadFromFile(TDownloadCore::DownloadListFileName());
    if (parser.isSet(kJson)) {
        QJsonArray tasks;
        for (int i = 0; i < list->ItemCount(); ++i) {
            const TDownloadItem* item = list->Items(i);
            const TSongRecord song = TSongRecord::Of(item);
            const EDownloadState state = item->DownloadState();
            tasks.append(QJsonObject{
                {QStringLiteral("title"), song.Title()},
                {QStringLiteral("state"), StateWord(state)},
                {QStringLiteral("file"), song.SavePath()},
                {QStringLiteral("percent"), state == EDownloadState::KFinished
                                                ? 100
                                                : qBound(0, item->ProgressPercent(), 100)},
            });
        }
        PrintJson(tasks);
        return 0;
    }
    if (list->ItemCount() == 0) {
        Out() << Text(LangKeys::InfoNoTask) << Qt::endl;
        return 0;
    }
    QList<QStringList> rows{{Text(CliTexts::HeaderNumber), Text(CliTexts::HeaderTitle),
                             Text(CliTexts::HeaderLength), Text(CliTexts::HeaderStatus),
                             Text(CliTexts::HeaderFile)}};
    for (int i = 0; i < list->ItemCount(); ++i) {
        const TSongRecord song = TSongRecord::Of(list->Items(i));
        rows.append({QString::number(i + 1), song.Title(), TDownloadCore::LengthText(song.Long()),
                     TDownloadCore::StatusText(list->Items(i)), song.SavePath()});
    }
    PrintTable(rows);
    return 0;
}

// Resumes every unfinished task in the saved queue and waits for all of them. Each success prints
// its saved name and each failure its reason, and the exit code is 1 if any task failed.
int TCliApplication::RunResume(const QStringList& arguments) {
    QCommandLineParser parser;
    int iExitCode = 0;
    if (!Parse(parser, arguments, CliTexts::HelpResume, iExitCode)) {
        return iExitCode;
    }
    if (!TakeQueue()) {
        return Fail(CliTexts::ErrBusy);
    }
    TQueueRunner runner(NoticePrinter());
    runner.OpenQueue();
    // With nothing unfinished it prints the no-task message and exits 0 without resuming the
    // downloader.
    const QStringList savePaths = runner.UnfinishedSavePaths();
    if (savePaths.isEmpty()) {
        Out() << Text(LangKeys::InfoNoTask) << Qt::endl;
        return 0;
    }
    runner.Core().Downloader()->Resume();
    const QHash<QString, bool> results = runner.WaitFor(savePaths);
    int iFailed = 0;
    for (const QString& strPath : savePaths) {
        if (results.value(strPath)) {
            Out() << Text(CliTexts::InfoSaved, {TerminalText::Visible(runner.SavedAs(strPath))})
                  << Qt::endl;
        } else {
            Fail(CliTexts::ErrDownloadFailed,
                 {TerminalText::Visible(QFileInfo(strPath).fileName())});
            if (const QString strWhy = runner.FailureText(strPath); !strWhy.isEmpty()) {
                QTextStream(stderr)
                    << FProgramName << ": " << TerminalText::Visible(strWhy) << Qt::endl;
            }
            ++iFailed;
        }
    }
    return iFailed == 0 ? 0 : 1;
}
