#pragma once

#include <QObject>
#include <QString>

#include "framework/KrEngine.h"
#include "framework/NameValueList.h"
#include "search/HtmlView.h"
#include "search/SearchResult.h"
#include "search/UrlInfo.h"

class IPreviewPlayer;
class TCurrentInfo;
class TSearchFrame;
class TSingleDownloader;

// What the center view does: keyword searches against the service and their result pages, hot
// songs, categories with their keyword pages, the advanced search, and the "qwz:" command links
// of every page. The form only wires its widgets here: it shows the page that OnPageChanged
// names and reports each navigation of its three web views to BeforeNavigate.
class TCenterView : public QObject {
    Q_OBJECT
public:
    enum ECenterPage { KResultPage = 0, KHomePage = 1, KCategoryPage = 2, KAdvPage = 3 };

    struct TViews {
        IHtmlView* Main = nullptr;      // welcome, loading and result pages
        IHtmlView* Home = nullptr;      // hot songs, a result page of their own
        IHtmlView* Category = nullptr;  // categories and keyword lists
    };

    TCenterView(TCurrentInfo& info, const TViews& views, TSearchFrame* searchFrame,
                IPreviewPlayer* player, QObject* parent = nullptr);
    ~TCenterView() override;

    // The songs of the last search answer (the player's playlist) and of the hot list.
    const TSearchResult& SearchResult() const { return FSearchResult; }
    const TNameValueList& CategoryResult() const { return FCategoryResult; }
    const TSearchResult& HotSongsResult() const { return FHotSongsResult; }
    int CategoryID() const { return FCategoryID; }
    int CategoryPage() const { return FCategoryPage; }
    ECenterPage ActivePage() const { return FActivePage; }

    // ---- keyword search
    // The one entry point of every search: checks the keyword, records it and requests page
    // aPage of its results.
    void StartSearch(const QString& aKeyword, int aPage);
    void ShowSearch(const QString& aKeyword, int aPage);
    // The service's answer to a search.
    void SearchDoneString(const QString& strResult);
    // No answer (no connection, an empty answer): back to the start page with a message.
    void SearchFailed();

    // ---- pages of the result view
    void ShowLoading();
    void ShowWelcome();
    void ShowResult() { SetActivePage(KResultPage); }
    void SetActivePage(ECenterPage aPage);
    // s + "?" + a random five-digit number, so that no cache serves an old page.
    static QString AddRandomParam(const QString& s);

    // ---- browsing
    // Fetches the service's hot list ("URL.HomeURL"), reads it with the search's patterns and
    // shows it as a result page in the home view, so that its links are the program's own.
    void ShowHotSongs();
    // The service's answer to the hot list fetch.
    void HotSongsDoneString(const QString& strResult);
    // No answer: back to the start page with a message, as for a search.
    void HotSongsFailed();
    void ShowCategory();
    // A "Categories" link: fetch page CATEGORYPAGE of category CATEGORYID.
    void FetchCategory(const TNameValueList& params);
    // The service's answer to a category fetch.
    void CategoryDoneString(const QString& strResult);
    // No answer: back to the categories page with a message.
    void CategoryFailed();

    // ---- advanced search; iEdition 0 is "all editions"
    void ShowAdvSearch() { SetActivePage(KAdvPage); }
    void AdvSearch(const QString& strArtist, const QString& strTitle, const QString& strAlbum,
                   int iEdition, const QString& strEdition);

    // ---- command links
    // Every navigation of the three views passes here first; true cancels it. A "qwz:" command
    // is carried out only when the user clicked its link in the main frame; any other navigation
    // to "qwz:" (a refresh, a redirect, a script, a frame) is cancelled and ignored, so that
    // nothing a page shows can queue or play a song by itself.
    bool BeforeNavigate(const QString& strURL, ENavigationKind kind, bool bMainFrame);
    // Carries out a song request; false when there was nothing to do.
    bool ProcessUrlInfo(const TUrlInfo& aInfo);
    // Runs a statement in the page of songs on show (the result page or the hot songs); failures
    // are ignored.
    void ExecPageScript(const QString& aScript);
    // The download of song iPId (video strId) ended: the pages of songs mark it arrived, or drop
    // its queued mark when it did not arrive. A page that shows other songs by now is left alone.
    void SongDownloadEnded(int iPId, const QString& strId, bool bArrived);

signals:
    void OnPageChanged(int iPage);
    // A download link: the main window asks for the file details and queues the song.
    void OnDownload(const TUrlInfo& info);
    // The search result list (the player's playlist) has new songs.
    void OnSearchResultChanged(const TSearchResult& result);
    // Something the user must be told: a language table key and the texts for its "{n}" places.
    // The window shows it in its message dialog; nothing below it raises one.
    void OnMessage(const QString& strKey, const QStringList& args, KrDlg::EDlgType type);

private:
    static void StartFetch(TSingleDownloader* fetcher, const QString& strURL);
    static QString ProgramFolder();
    static QString ResourceURL(const QString& strRelativePath);
    void ReportError(QLatin1String key, const QString& strDetail);
    // Why a fetch of the service brought nothing: an answer over the size limit, or none.
    void ReportFetchFailure(const TSingleDownloader* fetcher);
    void Tell(QLatin1String key, KrDlg::EDlgType type, const QStringList& args = {});
    // Reads the service's addresses; tells the user when there are none yet.
    bool ReadServiceInfo();

    TCurrentInfo& FCurrentInfo;
    TViews FViews;
    TSearchFrame* FSearchFrame;
    IPreviewPlayer* FPlayer;
    TSingleDownloader* FSearchFetcher;
    TSingleDownloader* FCategoryFetcher;
    TSingleDownloader* FHotSongsFetcher;
    ECenterPage FActivePage = KResultPage;
    // The search the answer awaited belongs to: its address, page and words.
    TNameValueList FSearchRequest;
    TSearchResult FSearchResult;
    TNameValueList FCategoryResult;
    TSearchResult FHotSongsResult;
    bool FHasCategoryList = false;
    int FCategoryID = -1;
    int FCategoryPage = 1;
};
