/*
 * Runs the center area's searches, hot songs list, categories and command links. Three fetchers
 * owned by the view, one each for searches, categories and hot songs, all go through StartFetch.
 * Their done and error signals lead to the matching DoneString or Failed method, which parses the
 * answer, fills a template and loads the page into one of the three views. Keyword, page,
 * previewed song and the last song request are kept in the shared TCurrentInfo. Clicked "qwz:"
 * links are turned into a TUrlInfo by BeforeNavigate and carried out by ProcessUrlInfo. Messages
 * for the user leave only through the OnMessage signal.
 */
#include "search/CenterView.h"

#include <QRandomGenerator>
#include <QUrl>

#include <utility>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "framework/ServiceProfile.h"
#include "net/SingleDownloader.h"
#include "net/TransferThread.h"
#include "search/CategoryPages.h"
#include "search/CurrentInfo.h"
#include "search/HtmlView.h"
#include "search/PreviewPlayer.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchAddress.h"
#include "search/SearchFrame.h"
#include "search/SearchKeys.h"

namespace {

// Tag under which every log line of this file is written.
const QString kLogTag = QStringLiteral("Search");
// Both pages are relative to the program's data folder and are opened through ResourceURL.
const QString kLoadingPage = QStringLiteral("res/loading.html");
const QString kWelcomePage = QStringLiteral("res/welcome.html");

// Text in the current language for a key of the language table.
QString AppText(QLatin1String key) {
    return GlobalEngine()->GetAppString(key);
}

// Falls back to iDefault when the parameter is missing or is not a number; for example, a link
// without "PID" gives 0 for a default of 0.
int IntParam(const TNameValueList& params, const QString& strName, int iDefault) {
    return KrUtils::StrToIntDefault(params.Value(strName), iDefault);
}

// The owner is the QObject parent and deletes the fetcher. With the cache off, each request gets a
// fresh answer from the service, and the answer text is read as UTF-8.
TSingleDownloader* MakeFetcher(QObject* owner) {
    auto* fetcher = new TSingleDownloader(owner);
    fetcher->SetAcceptTypes(QStringLiteral("*/*"));
    fetcher->SetUseCache(false);
    fetcher->SetHttpCharset(THttpCharset::KUTF8);
    return fetcher;
}

}  // namespace

// Each fetcher is connected to its done and error handlers. The view is the context object of
// every connection, so no handler runs after the view is gone.
TCenterView::TCenterView(TCurrentInfo& info, const TViews& views, TSearchFrame* searchFrame,
                         IPreviewPlayer* player, QObject* parent)
    : QObject(parent),
      FCurrentInfo(info),
      FViews(views),
      FSearchFrame(searchFrame),
      FPlayer(player),
      FSearchFetcher(MakeFetcher(this)),
      FCategoryFetcher(MakeFetcher(this)),
      FHotSongsFetcher(MakeFetcher(this)) {
    connect(FSearchFetcher, &TSingleDownloader::OnDoneString, this,
            [this](TSingleDownloader*, const QString& strResult) { SearchDoneString(strResult); });
    connect(
        FCategoryFetcher, &TSingleDownloader::OnDoneString, this,
        [this](TSingleDownloader*, const QString& strResult) { CategoryDoneString(strResult); });
    connect(FSearchFetcher, &TSingleDownloader::OnError, this, [this] { SearchFailed(); });
    connect(FCategoryFetcher, &TSingleDownloader::OnError, this, [this] { CategoryFailed(); });
    connect(
        FHotSongsFetcher, &TSingleDownloader::OnDoneString, this,
        [this](TSingleDownloader*, const QString& strResult) { HotSongsDoneString(strResult); });
    connect(FHotSongsFetcher, &TSingleDownloader::OnError, this, [this] { HotSongsFailed(); });
}

// The fetchers are children of this object and are deleted with it.
TCenterView::~TCenterView() = default;

// ---- keyword search -------------------------------------------------------------------------

void TCenterView::StartSearch(const QString& aKeyword, int aPage) {
    // The blank-keyword text is what the search box shows when it is empty, so it counts as no
    // keyword.
    if (aKeyword.isEmpty() || aKeyword == AppText(LangKeys::TextBlankKeyWord)) {
        Tell(LangKeys::MsgNoEnterKeyword, KrDlg::KInformation);
        return;
    }
    // Without a search address there is nothing to fetch; ReadServiceInfo has already told the
    // user.
    if (!ReadServiceInfo()) {
        return;
    }
    FSearchFrame->SetKeyword(aKeyword);
    // The advanced-search prefix is removed from the keyword sent to the service, but the box and
    // the history keep the full text. Every occurrence is removed, so "<prefix>A C " becomes "A C
    // ".
    FCurrentInfo.Keyword = QString(aKeyword).remove(AppText(LangKeys::TextAdvanceSearch));
    FCurrentInfo.PID = -1;
    FCurrentInfo.Page = aPage;
    // The keyword is saved before the list is reloaded, so the list already includes it.
    FSearchFrame->SaveKeyword(aKeyword);
    FSearchFrame->LoadKeywords();
    // The stripped keyword is searched, not the text shown in the box.
    ShowSearch(FCurrentInfo.Keyword, FCurrentInfo.Page);
    SetActivePage(KResultPage);
}

// Relies on MDInfo having been filled by ReadServiceInfo. The loading page is shown before the
// address is checked.
void TCenterView::ShowSearch(const QString& aKeyword, int aPage) {
    ShowLoading();
    const QString strSearchURL = FCurrentInfo.MDInfo.Value(SearchKeys::SearchKeyURL);
    if (strSearchURL.isEmpty()) {
        return;
    }
    // A page of 0 or less is fetched as page 1.
    const int iPage = qMax(aPage, 1);
    // Pictures named relative to the answer are resolved against the search's address.
    FSearchRequest.Clear();
    // These lines are copied into the list the parser fills, so TSearchResult::Read sees the
    // request next to the parsed songs.
    FSearchRequest.Append(SearchKeys::SearchKeyURL + u'=' + strSearchURL +
                          KrUtils::FormEncode(aKeyword));
    FSearchRequest.Append(QStringLiteral("Page=") + QString::number(iPage));
    FSearchRequest.Append(QStringLiteral("SearchKey=") + aKeyword);
    StartFetch(FSearchFetcher, SearchAddress::Search(strSearchURL, aKeyword, iPage));
}

void TCenterView::SearchDoneString(const QString& strResult) {
    // The settings are read again, and an answer that arrives after the search address has gone is
    // dropped.
    if (!ReadServiceInfo()) {
        return;
    }
    // The page is shown with whatever was parsed, also when a pattern turns out to be unusable.
    TNameValueList list = FSearchRequest;
    TResultParser parser;
    const bool bParsed = parser.ParseAnswer(strResult, list);
    FSearchResult = TSearchResult::Read(list);
    // The playlist gets the new songs even when the page cannot be built.
    emit OnSearchResultChanged(FSearchResult);
    QString strHtml;
    // A template failure and a pattern failure are reported separately, so both may be reported
    // for one answer.
    if (TResultPage().MakeResultHtml(FSearchResult, FCurrentInfo.Page, ProgramFolder(), strHtml)) {
        FViews.Main->LoadHtml(strHtml);
    } else {
        ReportError(LangKeys::MsgTemplateError, AppText(LangKeys::TplResultFile));
    }
    if (!bParsed) {
        ReportError(LangKeys::MsgPatternError, parser.ErrorText());
    }
}

void TCenterView::SearchFailed() {
    // Without an answer the loading page would stay for good; the user learns why and gets the
    // start page back.
    TKrLog::Write(QStringLiteral("Search failed: ") + FSearchFetcher->URL(), kLogTag);
    ShowWelcome();
    ReportFetchFailure(FSearchFetcher);
}

// ---- pages of the result view ---------------------------------------------------------------

void TCenterView::ShowLoading() {
    FViews.Main->Navigate(ResourceURL(kLoadingPage));
}

void TCenterView::ShowWelcome() {
    SetActivePage(KResultPage);
    // The page says where songs come from. Only the shipped service's information page is made
    // to be shown inside it: an instance's front page refuses to be framed, and its place would
    // stay empty.
    const TKrEngine* engine = GlobalEngine();
    // Only the sample profile gets an information address; for an instance, strInfo stays empty.
    const bool bSample = TServiceProfile::InUse() == TServiceProfile::KSample;
    const QString strInfo = bSample ? engine->GetURL(SearchKeys::InfoURL, false) : QString();
    const QString strService =
        bSample ? engine->GetAppString(LangKeys::WelcomeServiceSample)
                : KrUtils::FillPlaceholders(engine->GetAppString(LangKeys::WelcomeServiceInstance),
                                            {TServiceProfile::InstanceInUse()});
    // The address becomes "welcome.html?<info>?<five digits>#<service text>". The fragment carries
    // the service text percent-encoded so the page can read it.
    FViews.Main->Navigate(AddRandomParam(ResourceURL(kWelcomePage) + u'?' + strInfo) + u'#' +
                          QString::fromLatin1(QUrl::toPercentEncoding(strService)));
}

void TCenterView::SetActivePage(ECenterPage aPage) {
    // OnPageChanged is emitted only on a real change, so setting the active page again does
    // nothing.
    if (aPage != FActivePage) {
        FActivePage = aPage;
        emit OnPageChanged(aPage);
    }
}

QString TCenterView::AddRandomParam(const QString& s) {
    // bounded(89999) gives 0 to 89998, so the number runs from 10000 to 99998 and always has five
    // digits.
    return s + u'?' + QString::number(10000 + QRandomGenerator::global()->bounded(89999));
}

// ---- browsing -------------------------------------------------------------------------------

void TCenterView::ShowHotSongs() {
    // The home view shows the loading page before the fetch starts, and stays on it until the
    // answer or the failure handler replaces it.
    SetActivePage(KHomePage);
    FViews.Home->Navigate(ResourceURL(kLoadingPage));
    const QString strURL = GlobalEngine()->GetURL(SearchKeys::HomeURL, false);
    if (strURL.isEmpty()) {
        // A missing hot list address is handled like a failed fetch. The abort keeps an earlier
        // fetch that is still running from loading its answer afterwards.
        FHotSongsFetcher->Abort();
        HotSongsFailed();
        return;
    }
    StartFetch(FHotSongsFetcher, strURL);
}

void TCenterView::HotSongsDoneString(const QString& strResult) {
    // The list is read as a search answer; page links of the service (or the neighbouring pages
    // that a list without any is given) would flip through a keyword search, so none is shown.
    // The address the list came from goes first, so that pictures named relative to it are
    // found.
    TNameValueList parsed;
    TResultParser parser;
    const bool bParsed = parser.ParseAnswer(strResult, parsed);
    parsed.Append(SearchKeys::SearchKeyURL + u'=' + FHotSongsFetcher->URL());
    FHotSongsResult = TSearchResult::Read(parsed);
    FHotSongsResult.Pages.clear();
    QString strHtml;
    // Page 0 and the hot songs title set this page apart from a keyword search's result page.
    if (TResultPage().MakeResultHtml(FHotSongsResult, 0, ProgramFolder(), strHtml,
                                     AppText(LangKeys::TextHotSongs))) {
        FViews.Home->LoadHtml(strHtml);
    } else {
        ReportError(LangKeys::MsgTemplateError, AppText(LangKeys::TplResultFile));
    }
    if (!bParsed) {
        ReportError(LangKeys::MsgPatternError, parser.ErrorText());
    }
}

void TCenterView::HotSongsFailed() {
    // Unlike a search or category failure, the message is always "service unreachable"; an answer
    // over the size limit is not told apart.
    TKrLog::Write(QStringLiteral("Hot songs fetch failed: ") + FHotSongsFetcher->URL(), kLogTag);
    ShowWelcome();
    Tell(LangKeys::MsgServiceUnreachable, KrDlg::KWarning);
}

void TCenterView::ShowCategory() {
    // The list is rebuilt from the settings each time, which drops the keyword lines an earlier
    // category answer added.
    FCategoryResult = TCategoryPages::BuildCategoryList();
    FHasCategoryList = true;
    QString strHtml;
    if (TCategoryPages::MakeCategoryHtml(FCategoryResult, ProgramFolder(), strHtml)) {
        FViews.Category->LoadHtml(strHtml);
    } else {
        ReportError(LangKeys::MsgTemplateError, AppText(LangKeys::TplCategoryFile));
    }
    SetActivePage(KCategoryPage);
}

void TCenterView::FetchCategory(const TNameValueList& params) {
    FViews.Category->Navigate(ResourceURL(kLoadingPage));
    // The defaults -1 and 1 apply when the link lacks the parameter or it is not a number.
    FCategoryID = IntParam(params, QStringLiteral("CATEGORYID"), -1);
    FCategoryPage = IntParam(params, QStringLiteral("CATEGORYPAGE"), 1);
    // A category link may come from a page shown before the categories page ever was (the
    // welcome or hot songs page); the addresses are then read from the settings all the same.
    if (!FHasCategoryList) {
        FCategoryResult = TCategoryPages::BuildCategoryList();
        FHasCategoryList = true;
    }
    // The address is looked up by the raw CATEGORYID text plus the suffix, e.g. "3" + suffix, not
    // by the parsed number.
    StartFetch(
        FCategoryFetcher,
        SearchAddress::Category(FCategoryResult.Value(params.Value(QStringLiteral("CATEGORYID")) +
                                                      SearchKeys::CategoryUrlSuffix),
                                FCategoryPage));
}

void TCenterView::CategoryDoneString(const QString& strResult) {
    // FetchCategory always sets this flag before fetching; an answer without a list has nothing to
    // add its keywords to.
    if (!FHasCategoryList) {
        return;
    }
    TCategoryPages pages;
    // The answer's keyword lines are written into FCategoryResult itself, in place of those from
    // the previous category answer.
    if (!pages.ParseCategoryAnswer(strResult, FCategoryResult)) {
        ReportError(LangKeys::MsgPatternError, pages.ErrorText());
        return;
    }
    QString strHtml;
    if (TCategoryPages::MakeKeywordListHtml(FCategoryResult, FCategoryID, FCategoryPage,
                                            ProgramFolder(), strHtml)) {
        FViews.Category->LoadHtml(strHtml);
    } else {
        ReportError(LangKeys::MsgTemplateError, AppText(LangKeys::TplKeywordListFile));
    }
}

void TCenterView::CategoryFailed() {
    TKrLog::Write(QStringLiteral("Category fetch failed: ") + FCategoryFetcher->URL(), kLogTag);
    // Redrawing the categories page replaces the loading page left by FetchCategory.
    ShowCategory();
    ReportFetchFailure(FCategoryFetcher);
}

// ---- advanced search ------------------------------------------------------------------------

void TCenterView::AdvSearch(const QString& strArtist, const QString& strTitle,
                            const QString& strAlbum, int iEdition, const QString& strEdition) {
    // No field filled and all editions (0) means there is nothing to search for.
    if (strArtist.isEmpty() && strTitle.isEmpty() && strAlbum.isEmpty() && iEdition <= 0) {
        Tell(LangKeys::MsgNoEnterAdvKeywords, KrDlg::KInformation);
        return;
    }
    QString strKeyword;
    // Filled fields are joined with trailing spaces; artist "A", no title and album "C" give "A C
    // ", and an edition above 0 adds "<edition> ".
    for (const QString& strPart : {strArtist, strTitle, strAlbum}) {
        if (!strPart.isEmpty()) {
            strKeyword += strPart + u' ';
        }
    }
    if (iEdition > 0) {
        strKeyword += strEdition + u' ';
    }
    // The prefix marks the search as advanced; StartSearch strips it again from the keyword it
    // sends.
    StartSearch(AppText(LangKeys::TextAdvanceSearch) + strKeyword, 1);
}

// ---- command links --------------------------------------------------------------------------

bool TCenterView::BeforeNavigate(const QString& strURL, ENavigationKind kind, bool bMainFrame) {
    // Any other address is left to the view (false means the navigation goes on).
    if (!strURL.startsWith(QStringLiteral("qwz:"), Qt::CaseInsensitive)) {
        return false;
    }
    if (kind != ENavigationKind::KLinkClicked || !bMainFrame) {
        TKrLog::Write(QStringLiteral("Command not started by a click ignored: ") + strURL, kLogTag);
        return true;
    }
    TNameValueList params;
    KrUtils::ParseLinkParams(strURL, params, true);
    TUrlInfo request;
    const QString strAction = params.Value(QStringLiteral("ACTION"));
    // Action names are matched without regard to case.
    const auto is = [&strAction](const char* name) {
        return strAction.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // Play records the song number at once, and Search records the keyword that becomes SC_Key
    // below.
    if (is("Play")) {
        request.Action = UA_PLAY;
        FCurrentInfo.PID = IntParam(params, QStringLiteral("PID"), 0);
    } else if (is("Download")) {
        request.Action = UA_DOWNLOAD;
    } else if (is("FlipPage")) {
        request.Action = UA_FLIPPAGE;
    } else if (is("Search")) {
        request.Action = UA_SEARCH;
        FCurrentInfo.Keyword = params.Value(QStringLiteral("KEYWORD"));
    } else if (is("Categories")) {
        // Both category actions are handled here and never reach ProcessUrlInfo.
        FetchCategory(params);
        return true;
    } else if (is("Category")) {
        ShowCategory();
        return true;
    }

    // ID is set only when the link has one, so the request keeps its default otherwise.
    if (params.Contains(QStringLiteral("ID"))) {
        request.Id = params.Value(QStringLiteral("ID"));
    }
    request.Long = IntParam(params, QStringLiteral("LONG"), 0);
    // Titles travel encoded twice, as the plain text the page shows. One that was encoded only
    // once and still holds a stray "%" cannot be decoded again; it is kept as decoded so far
    // rather than lost.
    const QString strTitle = params.Value(QStringLiteral("TITLE"));
    QString strDecoded;
    request.Title = KrUtils::FormDecode(strTitle, strDecoded) ? strDecoded : strTitle;
    // Artist and album travel as the title does; the picture is taken only as an http(s)
    // address.
    for (const auto& [strName, strField] :
         {std::pair<QString, QString*>(QStringLiteral("ARTIST"), &request.Artist),
          std::pair<QString, QString*>(QStringLiteral("ALBUM"), &request.Album)}) {
        const QString strValue = params.Value(strName);
        QString strValueDecoded;
        *strField = KrUtils::FormDecode(strValue, strValueDecoded) ? strValueDecoded : strValue;
    }
    request.Picture =
        TResultParser::PictureAddress(params.Value(QStringLiteral("PICTURE")), QString());
    request.Page = IntParam(params, QStringLiteral("PAGE"), 0);
    request.PId = IntParam(params, QStringLiteral("PID"), 0);
    // For a Search link this is the keyword just taken from the link; for every other action it is
    // the current search's keyword.
    request.SC_Key = FCurrentInfo.Keyword;
    return ProcessUrlInfo(request);
}

bool TCenterView::ProcessUrlInfo(const TUrlInfo& aInfo) {
    // The request is stored before acting, also when its action is UA_NONE.
    FCurrentInfo.URLInfo = aInfo;
    switch (aInfo.Action) {
        case UA_NONE:
            return false;
        case UA_PLAY:
            // The player is sent stop, the title, then wait, in that order, before playback
            // starts; ShowIcon then marks row PId on the page of songs.
            FPlayer->SetCallbackVariable(QStringLiteral("Stop,"));
            FPlayer->SetCallbackVariable(QStringLiteral("Title,") + aInfo.Title);
            FPlayer->SetCallbackVariable(QStringLiteral("Wait,"));
            FPlayer->Play(FCurrentInfo.URLInfo);
            ExecPageScript(QStringLiteral("ShowIcon(%1);").arg(aInfo.PId));
            break;
        case UA_DOWNLOAD:
            emit OnDownload(aInfo);
            break;
        case UA_FLIPPAGE:
            // Flipping goes through StartSearch again, with its keyword checks, using the stored
            // keyword.
            StartSearch(FCurrentInfo.Keyword, aInfo.Page);
            break;
        case UA_SEARCH:
            // The box is updated first so that StartSearch saves and shows the linked keyword.
            FSearchFrame->SetKeyword(FCurrentInfo.Keyword);
            StartSearch(FCurrentInfo.Keyword, 1);
            break;
    }
    return true;
}

// The home view gets the script only while the hot songs page is active; the result page gets it
// otherwise, also while categories are shown.
void TCenterView::ExecPageScript(const QString& aScript) {
    (FActivePage == KHomePage ? FViews.Home : FViews.Main)->RunScript(aScript);
}

void TCenterView::SongDownloadEnded(int iPId, const QString& strId, bool bArrived) {
    // The rows carry the identifier form-encoded, which holds no quote and no backslash.
    const QString strScript = QStringLiteral("ShowArrived(%1, \"%2\", %3);")
                                  .arg(iPId)
                                  .arg(KrUtils::FormEncode(strId),
                                       bArrived ? QStringLiteral("true") : QStringLiteral("false"));
    // Both pages of songs get the script, whichever page is active.
    FViews.Main->RunScript(strScript);
    FViews.Home->RunScript(strScript);
}

// ---- helpers --------------------------------------------------------------------------------

void TCenterView::StartFetch(TSingleDownloader* fetcher, const QString& strURL) {
    // A fetch still running belongs to an earlier request; its answer must not be shown as the
    // answer to this one.
    fetcher->Abort();
    // SetURL comes before GetString, so the new request goes to the new address.
    fetcher->SetURL(strURL);
    fetcher->GetString();
}

QString TCenterView::ProgramFolder() {
    // The constant data path holds the templates and the res pages.
    return GlobalSettings()->ConstDataPath();
}

QString TCenterView::ResourceURL(const QString& strRelativePath) {
    // Resource pages are opened as local file addresses.
    return KrUtils::LocalFileURL(KrUtils::JoinPath(ProgramFolder(), strRelativePath));
}

void TCenterView::ReportFetchFailure(const TSingleDownloader* fetcher) {
    if (fetcher->AnswerTooLarge()) {
        // The limit is shown in whole MiB by integer division; for example, 5242880 bytes gives
        // "5".
        Tell(LangKeys::MsgAnswerTooLarge, KrDlg::KWarning,
             {QString::number(TTransferThread::TextSizeLimit() / (1024 * 1024))});
        return;
    }
    Tell(LangKeys::MsgServiceUnreachable, KrDlg::KWarning);
}

void TCenterView::ReportError(QLatin1String key, const QString& strDetail) {
    // The error goes to the log with its detail and is also told to the user as an error dialog,
    // with the detail as its one placeholder text.
    TKrLog::Write(key + QStringLiteral(": ") + strDetail, kLogTag);
    Tell(key, KrDlg::KError, {strDetail});
}

void TCenterView::Tell(QLatin1String key, KrDlg::EDlgType type, const QStringList& args) {
    // Only a signal is emitted; the window decides how to show it.
    emit OnMessage(key, args, type);
}

bool TCenterView::ReadServiceInfo() {
    // GetMDInfo rebuilds MDInfo from the settings on every call.
    if (FCurrentInfo.GetMDInfo()) {
        return true;
    }
    Tell(LangKeys::MsgInfoGetting, KrDlg::KWarning);
    return false;
}
