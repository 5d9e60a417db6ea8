#include "cli/SongSearch.h"

#include <QEventLoop>
#include <QRegularExpression>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "net/NetSettingKeys.h"
#include "net/SingleDownloader.h"
#include "search/CurrentInfo.h"
#include "search/ResultParser.h"
#include "search/SearchAddress.h"
#include "search/SearchKeys.h"
#include "search/ServiceText.h"

// Page numbers below 1 become 1, so page 0 or -3 asks for page 1; the previous result, parse error
// and service flag are cleared first, so a failed run leaves no songs.
bool TSongSearch::Run(const QString& strKeyword, int iPage) {
    FKeyword = strKeyword;
    FPage = qMax(iPage, 1);
    FResult = TSearchResult();
    FParseError.clear();
    TCurrentInfo info;
    // Without the service's information nothing is asked; NoServiceInfo then tells the caller why
    // Run returned false.
    FNoServiceInfo = !info.GetMDInfo();
    if (FNoServiceInfo) {
        return false;
    }
    const QString strSearchURL = info.MDInfo.Value(SearchKeys::SearchKeyURL);
    const QString strURL = SearchAddress::Search(strSearchURL, strKeyword, FPage);
    QString strAnswer;
    if (!Fetch(strURL, strAnswer)) {
        return false;
    }
    // The same list the window's search fills, read into records once.
    TNameValueList list(QStringList{SearchKeys::SearchKeyURL + u'=' + strURL,
                                    QStringLiteral("Page=") + QString::number(FPage)});
    TResultParser parser;
    // A parse failure still ends in true: whatever records the parser put into the list are read,
    // and ParseError holds its complaint.
    if (!parser.ParseAnswer(strAnswer, list)) {
        FParseError = parser.ErrorText();
    }
    FResult = TSearchResult::Read(list);
    return true;
}

// The song holds its Id before anything is asked, so a failed fetch still leaves exactly one song;
// the cleared keyword and page 1 are what Request later puts into the download request.
void TSongSearch::LookUp(const QString& strId) {
    FKeyword.clear();
    FPage = 1;
    FResult = TSearchResult();
    FResult.Songs.append(TSearchSong{.Id = strId});
    FParseError.clear();
    QString strAnswer;
    const QString strURL =
        SearchAddress::Song(GlobalSettings()->GetSettingString(NetSettingKeys::GetInfoURL), strId);
    if (!Fetch(strURL, strAnswer)) {
        return;
    }
    TSearchSong& song = FResult.Songs.first();
    // A JSON interface answers with the video's object: its own title and length come first,
    // before any nested item's.
    if (strAnswer.trimmed().startsWith(u'{')) {
        // The first match in the whole answer is taken, which is why the object's own title has to
        // come before nested ones; the capture keeps escapes, and DecodeJsonString turns them into
        // characters.
        static const QRegularExpression KTitle(
            QStringLiteral(R"re("title":"((?:[^"\\]++|\\.)*+)")re"));
        // At most nine digits followed by a comma or brace, so a number of ten or more digits does
        // not match here and toInt cannot overflow.
        static const QRegularExpression KLength(
            QStringLiteral(R"re("lengthSeconds":([0-9]{1,9})[,}])re"));
        QString strTitle;
        const QRegularExpressionMatch title = KTitle.match(strAnswer);
        if (title.hasMatch() && TServiceText::DecodeJsonString(title.captured(1), strTitle)) {
            // The record holds markup, so the plain title is escaped: "A & B" is stored as "A
            // &amp; B".
            song.Title = strTitle.toHtmlEscaped();
        }
        const QRegularExpressionMatch length = KLength.match(strAnswer);
        if (length.hasMatch()) {
            song.Long = length.captured(1).toInt();
        }
        return;
    }
    // Form-encoded name=value pairs; the title comes as text, not as markup.
    for (const QString& strPair : strAnswer.trimmed().split(u'&')) {
        // The name is the text before the first '=', the value everything after it, so a value
        // holding '=' stays whole; a pair whose value fails FormDecode is skipped.
        const QString strName = strPair.section(u'=', 0, 0);
        QString strValue;
        if (!KrUtils::FormDecode(strPair.section(u'=', 1), strValue)) {
            continue;
        }
        if (strName == u"title") {
            song.Title = strValue.toHtmlEscaped();
        } else if (strName == u"length_seconds") {
            // Negative lengths become 0, and text that is no number gives 0 through toInt.
            song.Long = qMax(strValue.toInt(), 0);
        } else if (strName == u"author") {
            song.Artist = strValue.toHtmlEscaped();
        } else if (strName == u"album") {
            song.Album = strValue.toHtmlEscaped();
        } else if (strName == u"thumbnail_url") {
            song.Picture = TResultParser::PictureAddress(strValue, strURL);
        }
    }
}

// Blocks in a nested event loop until the downloader reports a string or an error; only the string
// sets bAnswered, and the connections end with the loop they are bound to.
bool TSongSearch::Fetch(const QString& strURL, QString& strAnswer) {
    TSingleDownloader fetcher;
    fetcher.SetURL(strURL);
    fetcher.SetHttpCharset(THttpCharset::KUTF8);
    bool bAnswered = false;
    QEventLoop loop;
    QObject::connect(&fetcher, &TSingleDownloader::OnDoneString, &loop,
                     [&](TSingleDownloader*, const QString& strResult) {
                         strAnswer = strResult;
                         bAnswered = true;
                         loop.quit();
                     });
    QObject::connect(&fetcher, &TSingleDownloader::OnError, &loop, [&] { loop.quit(); });
    fetcher.GetString();
    loop.exec();
    // Read after either outcome, so the caller can tell a too-large answer from other failures.
    FAnswerTooLarge = fetcher.AnswerTooLarge();
    return bAnswered;
}

// iIndex must be a valid index into Songs; at() does not check it in a release build.
TUrlInfo TSongSearch::Request(int iIndex) const {
    // As a click on the song's download link hands it over.
    return FResult.Songs.at(iIndex).Request(UA_DOWNLOAD, FKeyword, FPage, iIndex);
}
