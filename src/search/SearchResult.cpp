/*
 * Turns the name=value list the parser fills into a TSearchResult. TLineIndex walks the list once
 * and records, for each numbered field and for the three single names, the first line that holds
 * it. Read then takes songs by number from 0 up to the first missing or empty ID, and page links
 * the same way. Names match without regard to case, and only plain decimal numbers count.
 */
#include "search/SearchResult.h"

#include <vector>

#include "framework/KrUtils.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchKeys.h"

namespace {

// The order must match kFieldNames, because a field's value indexes that array.
enum EField { KId, KTitle, KDuration, KPopularity, KPage, KArtist, KAlbum, KPicture, KFieldCount };

const QLatin1String kFieldNames[KFieldCount] = {
    QLatin1String("ID"),         QLatin1String("TITLE"),  QLatin1String("DURATION"),
    QLatin1String("POPULARITY"), QLatin1String("PAGE"),   QLatin1String("ARTIST"),
    QLatin1String("ALBUM"),      QLatin1String("PICTURE")};

// The plain decimal form only.
int Number(QStringView digits) {
    // An empty number, a leading zero ("ID012") or more than nine digits gives -1; nine digits at
    // most keeps toInt within int range.
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == u'0')) {
        return -1;
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
    }
    return digits.toInt();
}

// The line each numbered name and each single name is first found at.
class TLineIndex {
public:
    explicit TLineIndex(const TNameValueList& list) : FList(list) {
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const QString& line = list.Line(i);
            const qsizetype eq = line.indexOf(u'=');
            // A line without '=' has no name and is not indexed.
            if (eq >= 0) {
                Add(QStringView(line).first(eq), i);
            }
        }
    }

    QString Value(EField field, int n) const {
        const std::vector<qsizetype>& lineOf = FSlots[field];
        return size_t(n) < lineOf.size() && lineOf[n] >= 0 ? FList.ValueFromIndex(lineOf[n])
                                                           : QString();
    }
    QString SearchKey() const { return Single(FSearchKey); }
    QString AnswerURL() const { return Single(FAnswerURL); }
    QString Page() const { return Single(FPage); }

private:
    void Add(QStringView name, qsizetype i) {
        const auto single = [&](QLatin1String key, qsizetype& at) {
            if (name.compare(key, Qt::CaseInsensitive) != 0) {
                return false;
            }
            // A later duplicate keeps the first line's index.
            at = at < 0 ? i : at;
            return true;
        };
        if (single(QLatin1String("SearchKey"), FSearchKey) ||
            single(SearchKeys::SearchKeyURL, FAnswerURL) || single(QLatin1String("Page"), FPage)) {
            return;
        }
        for (int field = 0; field < KFieldCount; ++field) {
            // The first field whose name starts the line's name takes the line, whether or not its
            // number is valid.
            if (!name.startsWith(kFieldNames[field], Qt::CaseInsensitive)) {
                continue;
            }
            // No list holds more numbered lines than lines.
            const int n = Number(name.sliced(kFieldNames[field].size()));
            // Bounding n by the line count keeps a name such as "ID999999999" from growing the
            // vector to that size.
            if (n >= 0 && n < FList.Count()) {
                std::vector<qsizetype>& lineOf = FSlots[field];
                if (lineOf.size() <= size_t(n)) {
                    lineOf.resize(n + 1, -1);
                }
                // As with single names, the first line of a numbered name wins.
                lineOf[n] = lineOf[n] < 0 ? i : lineOf[n];
            }
            return;
        }
    }
    QString Single(qsizetype i) const { return i < 0 ? QString() : FList.ValueFromIndex(i); }

    const TNameValueList& FList;
    std::vector<qsizetype> FSlots[KFieldCount];
    qsizetype FSearchKey = -1;
    qsizetype FAnswerURL = -1;
    qsizetype FPage = -1;
};

}  // namespace

TSearchResult TSearchResult::Read(const TNameValueList& list) {
    const TLineIndex values(list);
    TSearchResult result;
    result.SearchKey = values.SearchKey();
    result.AnswerURL = values.AnswerURL();
    // A missing, non-numeric or negative Page becomes 0.
    result.Page = qMax(0, KrUtils::StrToIntDefault(values.Page(), 0));
    for (int n = 0;; ++n) {
        TSearchSong song;
        song.Id = values.Value(KId, n);
        // A gap ends the songs: with ID0, ID1 and ID3, only two songs are read.
        if (song.Id.isEmpty()) {
            break;
        }
        song.Title = values.Value(KTitle, n);
        song.Duration = values.Value(KDuration, n);
        // Long is 0 when the text from GetRuntimeLong is not an integer.
        song.Long = KrUtils::StrToIntDefault(TResultPage::GetRuntimeLong(song.Duration), 0);
        song.Popularity = values.Value(KPopularity, n);
        song.Artist = values.Value(KArtist, n);
        song.Album = values.Value(KAlbum, n);
        // AnswerURL is already set above, so the picture can be resolved against it.
        song.Picture = TResultParser::PictureAddress(values.Value(KPicture, n), result.AnswerURL);
        result.Songs.append(song);
    }
    for (int k = 0;; ++k) {
        const QString strPage = values.Value(KPage, k);
        if (strPage.isEmpty()) {
            break;
        }
        result.Pages.append(strPage);
    }
    return result;
}
