#include "search/ResultPage.h"

#include <QRandomGenerator>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "search/QorTpl.h"
#include "search/SearchResult.h"
#include "search/ServiceText.h"

namespace {

// Whatever a title might still smuggle in, the page's security policy lets only scripts carrying
// this fresh, unguessable number run.
QString NewScriptNonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A keyword longer than this is cut for the heading: the page shows what was searched, not a
// wall of text above the songs. The page's style cuts it again to the width there is.
constexpr qsizetype KHeadingKeyLength = 100;

}  // namespace

bool TResultPage::MakeResultHtml(const TSearchResult& result, int iCurrentPage,
                                 const QString& strProgramFolder, QString& strHtml,
                                 const QString& strCaption) {
    TQorTpl tpl;
    if (!tpl.LoadTpl(KrUtils::JoinPath(strProgramFolder,
                                       GlobalEngine()->GetAppString(LangKeys::TplResultFile)))) {
        return false;
    }
    const QString strProgramURL = KrUtils::LocalFileURL(strProgramFolder);
    tpl.SetVar(QStringLiteral("SC_KEY"), HeadingKeyword(result.SearchKey));
    tpl.SetVar(QStringLiteral("APP_PATH"), strProgramURL);
    tpl.SetVar(QStringLiteral("SCRIPT_NONCE"), NewScriptNonce());
    if (strCaption.isEmpty()) {
        tpl.BeginBlock(QStringLiteral("search"));
        tpl.EndBlock();
    } else {
        tpl.BeginBlock(QStringLiteral("caption"));
        tpl.SetVar(QStringLiteral("CAPTION"), strCaption);
        tpl.EndBlock();
    }

    // An entry without a title or a duration is left out but keeps its number; the shading
    // alternates over the songs shown.
    bool bShade = false;
    for (qsizetype n = 0; n < result.Songs.size(); ++n) {
        const TSearchSong& song = result.Songs[n];
        if (!song.IsShown()) {
            continue;
        }
        tpl.BeginBlock(QStringLiteral("youtube"));
        tpl.SetHtml(QStringLiteral("YT_TITLE"), TServiceText::SafeHtml(song.Title));
        tpl.SetVar(QStringLiteral("YT_TITLE_URL"), GetTitleURL(song.Title));
        tpl.SetVar(QStringLiteral("YT_ARTIST"), song.PlainArtist());
        // Artist, album and picture go with the links as the title does (texts encoded twice).
        tpl.SetVar(QStringLiteral("YT_ARTIST_URL"), GetTitleURL(song.Artist));
        tpl.SetVar(QStringLiteral("YT_ALBUM_URL"), GetTitleURL(song.Album));
        tpl.SetVar(QStringLiteral("YT_PICTURE_URL"), KrUtils::FormEncode(song.Picture));
        // Only an http(s) address with a host reaches the page, as an image source that the
        // page's policy lets load nothing but an image.
        if (!song.Picture.isEmpty()) {
            tpl.BeginBlock(QStringLiteral("picture"));
            tpl.SetVar(QStringLiteral("YT_PICTURE"), song.Picture);
            tpl.EndBlock();
        }
        tpl.SetVar(QStringLiteral("RUN_TIME"), TServiceText::PlainText(RuntimeText(song.Duration)));
        tpl.SetVar(QStringLiteral("YT_ID"), KrUtils::FormEncode(song.Id));
        tpl.SetVar(QStringLiteral("YT_LONG"), GetRuntimeLong(song.Duration));
        tpl.SetVar(QStringLiteral("APP_PATH"), strProgramURL);
        tpl.SetVar(QStringLiteral("POPULARITY"), QString(song.Popularity).remove(u'.'));
        tpl.SetVar(QStringLiteral("ID"), QString::number(n));
        tpl.SetVar(QStringLiteral("DOWNLOADTAB_CLASS"), bShade
                                                            ? QStringLiteral("downloadtab_gray")
                                                            : QStringLiteral("downloadtab_white"));
        bShade = !bShade;
        tpl.EndBlock();
    }

    for (const QString& strPage : result.Pages) {
        tpl.BeginBlock(QStringLiteral("pages"));
        if (KrUtils::StrToIntDefault(strPage, -1) == iCurrentPage) {
            tpl.SetVar(QStringLiteral("CURRENTPAGE"), QString::number(iCurrentPage));
        } else {
            tpl.SetVar(QStringLiteral("PAGE"), TServiceText::PlainText(strPage));
            tpl.SetVar(QStringLiteral("PAGE_ID"), KrUtils::FormEncode(strPage));
        }
        tpl.EndBlock();
    }
    tpl.MakeHtml();
    strHtml = tpl.OutPutHtml();
    return true;
}

QString TResultPage::HeadingKeyword(const QString& aKeyword) {
    if (aKeyword.size() <= KHeadingKeyLength) {
        return aKeyword;
    }
    // Not inside a character that takes two code units.
    qsizetype cut = KHeadingKeyLength;
    if (aKeyword[cut - 1].isHighSurrogate()) {
        --cut;
    }
    return aKeyword.first(cut) + QChar(0x2026);
}

QString TResultPage::GetTitleURL(const QString& aTitle) {
    return KrUtils::FormEncode(PlainTitle(aTitle)).replace(u'%', QStringLiteral("%25"));
}

QString TResultPage::PlainTitle(const QString& aTitle) {
    return TServiceText::PlainText(aTitle);
}

QString TResultPage::RuntimeText(const QString& aRuntime) {
    QString strText = aRuntime;
    const qsizetype gt = strText.indexOf(u'>');
    if (gt >= 0) {
        strText.remove(0, gt + 1);
    }
    const qsizetype lt = strText.indexOf(u'<');
    if (lt >= 0) {
        strText.truncate(lt);
    }
    return strText;
}

QString TResultPage::GetRuntimeLong(const QString& aRuntime) {
    if (aRuntime.isEmpty()) {
        return QString();
    }
    // "s", "m:s" or "h:m:s"; 64 bits, so that a huge field count does not overflow.
    const QStringList fields = RuntimeText(aRuntime).split(u':');
    if (fields.size() > 3) {
        return QStringLiteral("0");
    }
    qint64 seconds = 0;
    for (const QString& strField : fields) {
        seconds = seconds * 60 + KrUtils::StrToIntDefault(strField, 0);
    }
    return QString::number(seconds);
}
