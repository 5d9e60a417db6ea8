#include "cli/SongSearch.h"

#include <QEventLoop>
#include <QRegularExpression>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "net/NetSettingKeys.h"
#include "net/SingleDownloader.h"
#include "search/CurrentInfo.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchKeys.h"
#include "search/ServiceText.h"

bool TSongSearch::Run(const QString& strKeyword, int iPage) {
    FKeyword = strKeyword;
    FPage = qMax(iPage, 1);
    FSongs.clear();
    FParseError.clear();
    TCurrentInfo info;
    if (!info.GetMDInfo()) {
        return false;
    }
    QString strAnswer;
    const QString strURL = info.MDInfo.Value(SearchKeys::SearchKeyURL) +
                           KrUtils::FormEncode(strKeyword) + QStringLiteral("&page=") +
                           QString::number(FPage);
    if (!Fetch(strURL, strAnswer)) {
        return false;
    }

    TNameValueList result;
    TResultParser parser;
    if (!parser.ParseAnswer(strAnswer, result)) {
        FParseError = parser.ErrorText();
    }
    for (int i = 0;; ++i) {
        const QString strIndex = QString::number(i);
        const QString strId = result.Value(QStringLiteral("ID") + strIndex);
        if (strId.isEmpty()) {
            break;
        }
        TSong song;
        song.Id = strId;
        song.Title = result.Value(QStringLiteral("TITLE") + strIndex);
        song.Duration = result.Value(QStringLiteral("DURATION") + strIndex);
        song.Long = TResultPage::GetRuntimeLong(song.Duration).toInt();
        song.Popularity = result.Value(QStringLiteral("POPULARITY") + strIndex);
        song.Artist = result.Value(QStringLiteral("ARTIST") + strIndex);
        song.Album = result.Value(QStringLiteral("ALBUM") + strIndex);
        song.Picture = TResultParser::PictureAddress(
            result.Value(QStringLiteral("PICTURE") + strIndex), strURL);
        FSongs.append(song);
    }
    return true;
}

void TSongSearch::LookUp(const QString& strId) {
    FKeyword.clear();
    FPage = 1;
    FSongs = {TSong{strId, QString(), QString(), 0, QString(), QString(), QString(), QString()}};
    FParseError.clear();
    QString strAnswer;
    const QString strURL = GlobalSettings()->GetSettingString(NetSettingKeys::GetInfoURL) + strId;
    if (!Fetch(strURL, strAnswer)) {
        return;
    }
    TSong& song = FSongs.first();
    // A JSON interface answers with the video's object: its own title and length come first,
    // before any nested item's.
    if (strAnswer.trimmed().startsWith(u'{')) {
        static const QRegularExpression KTitle(
            QStringLiteral(R"re("title":"((?:[^"\\]++|\\.)*+)")re"));
        static const QRegularExpression KLength(
            QStringLiteral(R"re("lengthSeconds":([0-9]{1,9})[,}])re"));
        QString strTitle;
        const QRegularExpressionMatch title = KTitle.match(strAnswer);
        if (title.hasMatch() && TServiceText::DecodeJsonString(title.captured(1), strTitle)) {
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
        const QString strName = strPair.section(u'=', 0, 0);
        QString strValue;
        if (!KrUtils::FormDecode(strPair.section(u'=', 1), strValue)) {
            continue;
        }
        if (strName == u"title") {
            song.Title = strValue.toHtmlEscaped();
        } else if (strName == u"length_seconds") {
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
    FAnswerTooLarge = fetcher.AnswerTooLarge();
    return bAnswered;
}

TUrlInfo TSongSearch::Request(int iIndex) const {
    const TSong& song = FSongs.at(iIndex);
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = song.Id;
    info.SC_Key = FKeyword;
    // The title as a click on the page's link hands it over: the plain text the page shows.
    info.Title = TResultPage::PlainTitle(song.Title);
    info.Long = song.Long;
    info.Page = FPage;
    info.Popularity = song.Popularity;
    info.Artist = TResultPage::PlainTitle(song.Artist);
    info.Album = TResultPage::PlainTitle(song.Album);
    info.Picture = song.Picture;
    info.PId = iIndex;
    return info;
}
