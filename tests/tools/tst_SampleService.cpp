// The sample catalogue service as a real process on a free port, read with the shipped
// const.dat: its patterns must cut the service's pages as the program cuts them, and every
// resolver path must end in a stream that FFmpeg decodes.
#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <thread>
#include <vector>

#include "PcrePattern.h"
#include "ResolverSteps.h"
#include "framework/KrIniFile.h"
#include "framework/KrUtils.h"
#include "framework/NameValueList.h"

namespace {

// Address that every catalogue URL in the shipped const.dat starts with; Local swaps it for FBase,
// so the shipped settings can be used unchanged against a service listening on any port.
const QString kShippedBase = QStringLiteral("http://127.0.0.1:47815");
// Only section of const.dat that these tests read; Setting and shippedConfiguration both look up
// names here.
const QString kSection = QStringLiteral("setting");

// One HTTP reply as the tests need it. Status stays -1 when Fetch sent nothing or the request
// failed, so a Status compare then fails instead of passing on a default. Each header field holds
// the raw header text, and is empty when the reply lacks that header.
struct THttpAnswer {
    int Status = -1;
    QByteArray Body;
    QByteArray ContentType;
    QByteArray ContentLength;
    QByteArray ContentRange;
    QByteArray AllowOrigin;

    // The body decoded as UTF-8; the search pages hold non-ASCII titles such as CJK and accented
    // words.
    QString Text() const { return QString::fromUtf8(Body); }
};

// Path to the service binary, put together from a build-time directory macro; both initTestCase
// and commandLine start this same program.
QString ServiceProgram() {
    return QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service");
}

// "m:ss" as seconds; -1 when it is not that form.
int DurationSeconds(const QString& strDuration) {
    // Static, so the expression is compiled only once. Minutes may have any number of digits, but
    // seconds must have exactly two: "3:07" gives 3*60+7 = 187, while "3:7", "1:02:03" and "" all
    // give -1.
    static const QRegularExpression form(QStringLiteral("^(\\d+):(\\d\\d)$"));
    const QRegularExpressionMatch match = form.match(strDuration);
    return match.hasMatch() ? match.captured(1).toInt() * 60 + match.captured(2).toInt() : -1;
}

// "&amp;" is replaced last so that text escaped twice is undone only once: "&amp;quot;" first
// passes the "&quot;" step untouched and only then becomes "&quot;", never '"'.
QString HtmlUnescape(QString strText) {
    return strText.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// Strips each "<...>" run. Search titles mark the matched words in bold, so "<b>Paper</b> Hearts"
// becomes "Paper Hearts" and can then be compared with the plain title in the video information.
QString WithoutTags(QString strText) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return strText.remove(tag);
}

// name=value pairs of a query-form text ("a=1&b=2"), decoded.
TNameValueList QueryValues(const QString& strText) {
    TNameValueList values;
    KrUtils::ParseLinkParams(strText, values, true);
    return values;
}

}  // namespace

// One service process, started in initTestCase, serves every test function. Each test reaches it
// through FBase and FPort, which are set only after the process has printed its listening address.
// QtTest calls initTestCase before any _data function, so data functions such as charts_data can
// already read FConst.
class TestSampleService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void shippedConfiguration();
    void searchPages_data();
    void searchPages();
    void charts_data();
    void charts();
    void chartsListEverySong();
    void hotSongs();
    void welcomeInformation();
    void resolverMethods_data();
    void resolverMethods();
    void streamTableHost_data();
    void streamTableHost();
    void streamAnswer();
    void concurrentFirstRequests();
    void streamRefusals_data();
    void streamRefusals();
    void oddPageNumbers_data();
    void oddPageNumbers();
    void unknownAddresses_data();
    void unknownAddresses();
    void unknownVideoInformation();
    void updateAnswer_data();
    void updateAnswer();
    void commandLine_data();
    void commandLine();

private:
    // Looks the name up in the "setting" section; a missing key comes back as empty text.
    QString Setting(const QString& strName) const { return FConst.ReadString(kSection, strName); }
    // A shipped address, pointed at the service under test.
    QString Local(const QString& strShippedUrl) const {
        return QString(strShippedUrl).replace(kShippedBase, FBase);
    }
    // GET of an address under FBase, with optional extra request headers such as Range or Host.
    THttpAnswer Fetch(const QString& strUrl, const httplib::Headers& headers = {}) const;
    // The songs of one search page, cut with the shipped patterns.
    QList<TNameValueList> SearchEntries(const QString& strPage) const;
    // Empty when the keyword's first result page has no entries; callers that need an ID check for
    // that.
    QString FirstSongId(const QString& strKeyword) const;
    // The GetInfoURL answer for one video, read as name=value pairs.
    TNameValueList VideoInformation(const QString& strId) const;
    // codec_name, nb_read_frames and duration of the media, by ffprobe decoding it whole.
    TNameValueList Probe(const QByteArray& media) const;

    // Loaded in initTestCase and only read after that.
    TKrIniFile FConst;
    QProcess FService;
    QString FBase;
    // Stays 0 until initTestCase reads the port from the service's output; the "port taken" row in
    // commandLine reuses it.
    quint16 FPort = 0;
    // Holds the one probe.media file. Each Probe call overwrites it, so only one probe may run at
    // a time.
    QTemporaryDir FTemp;
};

// Port 0 lets the service choose a free port and print it. "--modify Update.Days=3" is there for
// updateAnswer, which expects the same value back as "__MODIFY__.Update.Days".
void TestSampleService::initTestCase() {
    QVERIFY(FConst.LoadFromFile(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat")));
    QVERIFY(FTemp.isValid());

    // Standard error goes straight to the test's own output, so only standard output needs to be
    // parsed for the address.
    FService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FService.start(ServiceProgram(), {QStringLiteral("--port"), QStringLiteral("0"),
                                      QStringLiteral("--modify"), QStringLiteral("Update.Days=3")});
    QVERIFY2(FService.waitForStarted(), qPrintable(FService.errorString()));
    // Group 1 is the base without the slash, group 2 is the port number on its own.
    static const QRegularExpression listening(QStringLiteral("(http://127\\.0\\.0\\.1:(\\d+))/"));
    QRegularExpressionMatch match;
    // Lines that do not carry the address are skipped. If no new output arrives within 30 s, the
    // test fails instead of waiting forever.
    while (!match.hasMatch()) {
        if (!FService.canReadLine()) {
            QVERIFY2(FService.waitForReadyRead(30000), "the service printed no address");
        }
        match = listening.match(QString::fromUtf8(FService.readLine()));
    }
    FBase = match.captured(1);
    FPort = quint16(match.captured(2).toUInt());
    // Port 0 here would mean the printed address was not usable, and every later Fetch would go
    // nowhere.
    QVERIFY(FPort != 0);
}

// If the service never started, or has already exited, there is nothing to stop and nothing to
// check.
void TestSampleService::cleanupTestCase() {
    if (FService.state() == QProcess::NotRunning) {
        return;
    }
    // The service must react to terminate() with a normal exit and code 0; an exit caused by the
    // signal itself fails the comparison below.
    FService.terminate();
    QVERIFY(FService.waitForFinished(30000));
    // A clean exit also means the sanitizers found nothing to report at its end.
    QCOMPARE(FService.exitStatus(), QProcess::NormalExit);
    QCOMPARE(FService.exitCode(), 0);
}

// Sends a request only to addresses under FBase, so a shipped URL that was never passed through
// Local is reported and sends nothing. The result is then an answer with Status -1.
THttpAnswer TestSampleService::Fetch(const QString& strUrl, const httplib::Headers& headers) const {
    THttpAnswer answer;
    if (!strUrl.startsWith(FBase + u'/')) {
        qWarning() << "not an address of the service under test:" << strUrl;
        return answer;
    }
    // A new client for each call; concurrentFirstRequests relies on this, because its threads call
    // Fetch at the same time.
    httplib::Client client("127.0.0.1", FPort);
    // Addresses go out exactly as the program builds them ("+" stays a form-encoded space).
    client.set_url_encode(false);
    client.set_read_timeout(std::chrono::seconds(60));
    const std::string path = strUrl.sliced(FBase.size()).toStdString();
    const httplib::Result result = client.Get(path, headers);
    // When no reply came, every field keeps its default: Status -1 and empty text.
    if (result) {
        answer.Status = result->status;
        answer.Body = QByteArray::fromStdString(result->body);
        answer.ContentType = QByteArray::fromStdString(result->get_header_value("Content-Type"));
        answer.ContentLength =
            QByteArray::fromStdString(result->get_header_value("Content-Length"));
        answer.ContentRange = QByteArray::fromStdString(result->get_header_value("Content-Range"));
        answer.AllowOrigin =
            QByteArray::fromStdString(result->get_header_value("Access-Control-Allow-Origin"));
    }
    return answer;
}

// Cuts a page the way the program does. The first group of each Pattern.entry match is one entry's
// text. Each field pattern's first group is then taken from that entry only, so one entry cannot
// borrow a field from the next. A field without a match becomes empty text. TITLE, ARTIST and
// ALBUM are HTML-unescaped, while ID, DURATION, VIEWS and PICTURE stay raw.
QList<TNameValueList> TestSampleService::SearchEntries(const QString& strPage) const {
    using EUse = TPcrePattern::EUse;
    const TPcrePattern entry(Setting(QStringLiteral("Pattern.entry")), EUse::KEntries);
    const TPcrePattern id(Setting(QStringLiteral("Pattern.id")), EUse::KFields);
    const TPcrePattern title(Setting(QStringLiteral("Pattern.title")), EUse::KFields);
    const TPcrePattern duration(Setting(QStringLiteral("Pattern.duration")), EUse::KFields);
    const TPcrePattern views(Setting(QStringLiteral("Pattern.popularity2")), EUse::KFields);
    const TPcrePattern artist(Setting(QStringLiteral("Pattern.artist")), EUse::KFields);
    const TPcrePattern picture(Setting(QStringLiteral("Pattern.picture")), EUse::KFields);
    const TPcrePattern album(Setting(QStringLiteral("Pattern.album")), EUse::KFields);
    QList<TNameValueList> entries;
    for (const QString& strEntry : entry.AllFirstGroups(strPage)) {
        TNameValueList fields;
        fields.SetValue(QStringLiteral("ID"), id.FirstGroup(strEntry).value_or(QString()));
        fields.SetValue(QStringLiteral("TITLE"),
                        HtmlUnescape(title.FirstGroup(strEntry).value_or(QString())));
        fields.SetValue(QStringLiteral("DURATION"),
                        duration.FirstGroup(strEntry).value_or(QString()));
        fields.SetValue(QStringLiteral("VIEWS"), views.FirstGroup(strEntry).value_or(QString()));
        fields.SetValue(QStringLiteral("ARTIST"),
                        HtmlUnescape(artist.FirstGroup(strEntry).value_or(QString())));
        fields.SetValue(QStringLiteral("PICTURE"),
                        picture.FirstGroup(strEntry).value_or(QString()));
        fields.SetValue(QStringLiteral("ALBUM"),
                        HtmlUnescape(album.FirstGroup(strEntry).value_or(QString())));
        entries.append(fields);
    }
    return entries;
}

// The keyword is form-encoded the way the program does it, and page 1 is asked for. Only the first
// entry's ID is used.
QString TestSampleService::FirstSongId(const QString& strKeyword) const {
    const THttpAnswer page = Fetch(Local(Setting(QStringLiteral("SearchKeyURL"))) +
                                   KrUtils::FormEncode(strKeyword) + QStringLiteral("&page=1"));
    const QList<TNameValueList> entries = SearchEntries(page.Text());
    return entries.isEmpty() ? QString() : entries.first().Value(QStringLiteral("ID"));
}

TNameValueList TestSampleService::VideoInformation(const QString& strId) const {
    // The ID is added raw after GetInfoURL, so the shipped setting must end where the ID begins.
    return QueryValues(Fetch(Local(Setting(QStringLiteral("GetInfoURL"))) + strId).Text());
}

// ffprobe needs a file, so the bytes are written to the temporary file first. "-count_frames"
// makes it decode the whole first audio stream, so a damaged stream fails here and does not pass
// on its header alone. A failed write, a run longer than 60 s, or a non-zero exit gives an empty
// list, and the following Value compares then fail on empty text.
TNameValueList TestSampleService::Probe(const QByteArray& media) const {
    const QString strPath = FTemp.filePath(QStringLiteral("probe.media"));
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(media) < 0) {
        return {};
    }
    file.close();
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,nb_read_frames:format=duration"), QStringLiteral("-of"),
         QStringLiteral("default=noprint_wrappers=1"), strPath});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        return {};
    }
    // With "default=noprint_wrappers=1", each value comes out on its own "key=value" line, e.g.
    // "codec_name=aac", and that is the form read here.
    return TNameValueList(QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n'));
}

void TestSampleService::shippedConfiguration() {
    // Every key the program reads from the fixed file for searching, browsing and resolving; an
    // absent one reads as empty text and silently breaks its feature.
    const QStringList required = {
        QStringLiteral("App.Name"),         QStringLiteral("App.Ver"),
        QStringLiteral("App.GUID"),         QStringLiteral("App.ID"),
        QStringLiteral("App.ConfigPath"),   QStringLiteral("App.PID"),
        QStringLiteral("App.MagicWord"),    QStringLiteral("App.RegPath"),
        QStringLiteral("URL.home"),         QStringLiteral("URL.help"),
        QStringLiteral("URL.support"),      QStringLiteral("URL.eula"),
        QStringLiteral("URL.privary"),      QStringLiteral("URL.Update"),
        QStringLiteral("URL.HomeURL"),      QStringLiteral("URL.InfoURL"),
        QStringLiteral("URL.Redirect"),     QStringLiteral("Update.Days"),
        QStringLiteral("SearchKeyURL"),     QStringLiteral("DownloadURL"),
        QStringLiteral("Pattern.entry"),    QStringLiteral("Pattern.pages"),
        QStringLiteral("Pattern.id"),       QStringLiteral("Pattern.title"),
        QStringLiteral("Pattern.duration"), QStringLiteral("Pattern.popularity2"),
        QStringLiteral("categories_count"), QStringLiteral("c_pages"),
        QStringLiteral("c_pagetitle"),      QStringLiteral("c_pattern"),
        QStringLiteral("c_pattern_entry"),  QStringLiteral("c_pattern_title"),
        QStringLiteral("c_pattern_artist"), QStringLiteral("WatchURL"),
        QStringLiteral("WatchPattern"),     QStringLiteral("WatchPattern2"),
        QStringLiteral("GetInfoURL"),       QStringLiteral("FLVGetVideoURI"),
        QStringLiteral("FLVSplitStr"),      QStringLiteral("FLVNeedDecode"),
        QStringLiteral("FLVURLFormat"),     QStringLiteral("GetMethod")};
    // One message per missing key names it, so a failed run shows which key is absent.
    for (const QString& strKey : required) {
        QVERIFY2(!Setting(strKey).isEmpty(), qPrintable(strKey + QStringLiteral(" is missing")));
    }
    // Walks every name in the section, not only the required ones.
    const QStringList names = FConst.SectionNames(kSection);
    for (const QString& strName : names) {
        const QString strValue = Setting(strName);
        // The project's own pages (About's links) are the only addresses off the catalogue.
        if (strValue.startsWith(QStringLiteral("http"), Qt::CaseInsensitive) &&
            !strValue.startsWith(QStringLiteral("https://halvex.example.org/"))) {
            QVERIFY2(strValue.startsWith(kShippedBase + u'/'), qPrintable(strName));
        }
    }
    // The categories are numbered from 0 to count-1, and each one needs both a name and an
    // address. charts_data builds its rows from the same keys.
    const int categories = Setting(QStringLiteral("categories_count")).toInt();
    QVERIFY(categories > 0);
    for (int i = 0; i < categories; ++i) {
        QVERIFY(!Setting(QStringLiteral("c_%1_name").arg(i)).isEmpty());
        QVERIFY(!Setting(QStringLiteral("c_%1_url").arg(i)).isEmpty());
    }
    const int method = Setting(QStringLiteral("GetMethod")).toInt();
    // The three values match the three rows of resolverMethods, one row for each way of resolving
    // a stream.
    QVERIFY(method >= 0 && method <= 2);
    // A download task takes the video identifier after the first "=" of its address.
    QCOMPARE(Setting(QStringLiteral("DownloadURL")).count(u'='), 1);
    // Together with the check above, the single '=' must be the last character, so the ID appended
    // after it is exactly what follows the first '='.
    QVERIFY(Setting(QStringLiteral("DownloadURL")).endsWith(u'='));

    using EUse = TPcrePattern::EUse;
    // Each pattern is compiled in the role the program gives it: entries to cut a page into parts,
    // fields to take a value out of one part, or resolver steps. Each pattern's compile error is
    // added to its failure message.
    const QList<QPair<QString, EUse>> patterns = {
        {QStringLiteral("Pattern.entry"), EUse::KEntries},
        {QStringLiteral("Pattern.pages"), EUse::KEntries},
        {QStringLiteral("c_pattern_entry"), EUse::KEntries},
        {QStringLiteral("Pattern.id"), EUse::KFields},
        {QStringLiteral("Pattern.title"), EUse::KFields},
        {QStringLiteral("Pattern.duration"), EUse::KFields},
        {QStringLiteral("Pattern.popularity2"), EUse::KFields},
        {QStringLiteral("Pattern.artist"), EUse::KFields},
        {QStringLiteral("Pattern.picture"), EUse::KFields},
        {QStringLiteral("Pattern.album"), EUse::KFields},
        {QStringLiteral("c_pattern_title"), EUse::KFields},
        {QStringLiteral("c_pattern_artist"), EUse::KFields},
        {QStringLiteral("WatchPattern"), EUse::KResolver},
        {QStringLiteral("WatchPattern2"), EUse::KResolver}};
    for (const auto& [strKey, use] : patterns) {
        const TPcrePattern pattern(Setting(strKey), use);
        QVERIFY2(pattern.IsValid(), qPrintable(strKey + u' ' + pattern.Error()));
    }
}

// pageLinks are the first groups of Pattern.pages on the answer, and firstTitle carries the bold
// marks the service puts around matched words. "sessions" has 20 + 4 = 24 hits: page 0 gives the
// first page, and page 7 gives no songs but still shows both page links. Matching is by word
// beginnings, so "ight" finds no "Night".
void TestSampleService::searchPages_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("songs");
    QTest::addColumn<QStringList>("pageLinks");
    QTest::addColumn<QString>("firstTitle");

    const QStringList two = {QStringLiteral("1"), QStringLiteral("2")};
    QTest::newRow("first of two pages") << "sessions" << 1 << 20 << two << "東京 Night Drive";
    QTest::newRow("last page") << "sessions" << 2 << 4 << two << "So What, Then?";
    QTest::newRow("page 0 is the first") << "Sessions" << 0 << 20 << two << "東京 Night Drive";
    QTest::newRow("beyond the last page") << "sessions" << 7 << 0 << two << "";
    QTest::newRow("all words, any case")
        << "HARBOUR sess" << 1 << 9 << QStringList() << "Samba da Lua";
    QTest::newRow("word beginnings only") << "ight" << 1 << 0 << QStringList() << "";
    QTest::newRow("UTF-8 keyword, bold match")
        << "déjà" << 1 << 1 << QStringList() << "<b>Déjà</b> Vu Again";
    QTest::newRow("accents forgiven")
        << "deja VU" << 1 << 1 << QStringList() << "<b>Déjà</b> <b>Vu</b> Again";
    QTest::newRow("apostrophes forgiven")
        << "dont look" << 1 << 1 << QStringList() << "<b>Don't</b> <b>Look</b> Down";
    QTest::newRow("CJK title") << "東京" << 1 << 1 << QStringList() << "<b>東京</b> Night Drive";
    QTest::newRow("ampersand in title")
        << "rhyme & reason" << 1 << 1 << QStringList() << "<b>Rhyme</b> & <b>Reason</b>";
    QTest::newRow("quotes in title")
        << "real ones" << 1 << 1 << QStringList() << "The \"<b>Real</b>\" <b>Ones</b>";
    QTest::newRow("markup in keyword") << "<script>%2" << 1 << 0 << QStringList() << "";
}

void TestSampleService::searchPages() {
    QFETCH(QString, keyword);
    QFETCH(int, page);
    QFETCH(int, songs);
    QFETCH(QStringList, pageLinks);
    QFETCH(QString, firstTitle);

    // The request exactly as the program builds it.
    const THttpAnswer answer =
        Fetch(Local(Setting(QStringLiteral("SearchKeyURL"))) + KrUtils::FormEncode(keyword) +
              QStringLiteral("&page=") + QString::number(page));
    // The raw keyword "<script>%2" must not appear in the page as it was sent.
    QCOMPARE(answer.Status, 200);
    QVERIFY(answer.ContentType.startsWith("text/html"));
    QVERIFY(!answer.Text().contains(QStringLiteral("<script>%2")));

    const QList<TNameValueList> entries = SearchEntries(answer.Text());
    QCOMPARE(entries.size(), songs);
    const TPcrePattern pages(Setting(QStringLiteral("Pattern.pages")),
                             TPcrePattern::EUse::KEntries);
    // An exact list compare: for a one-page result the page links must be absent, not just empty.
    QCOMPARE(pages.AllFirstGroups(answer.Text()), pageLinks);
    if (songs > 0) {
        QCOMPARE(entries.first().Value(QStringLiteral("TITLE")), firstTitle);
    }

    // Each entry's fields agree with what the service says about that video elsewhere.
    for (const TNameValueList& entry : entries) {
        const QString strId = entry.Value(QStringLiteral("ID"));
        QVERIFY(!strId.isEmpty());
        const TNameValueList info = VideoInformation(strId);
        QCOMPARE(info.Value(QStringLiteral("status")), QStringLiteral("ok"));
        // Only the search title carries bold marks, so they are removed before the compare.
        QCOMPARE(WithoutTags(entry.Value(QStringLiteral("TITLE"))),
                 info.Value(QStringLiteral("title")));
        // e.g. "3:07" must match length_seconds 187. A duration in the wrong form gives -1, which
        // never equals a real length.
        QCOMPARE(DurationSeconds(entry.Value(QStringLiteral("DURATION"))),
                 info.Value(QStringLiteral("length_seconds")).toInt());
        const QString strViews = entry.Value(QStringLiteral("VIEWS"));
        if (!strViews.isEmpty()) {
            // Digit-group separators are removed: "12,345" or "12 345" both compare as "12345".
            QCOMPARE(QString(strViews).remove(u',').remove(u' '),
                     info.Value(QStringLiteral("view_count")));
        }
        QCOMPARE(entry.Value(QStringLiteral("ARTIST")), info.Value(QStringLiteral("author")));
        QCOMPARE(entry.Value(QStringLiteral("ALBUM")), info.Value(QStringLiteral("album")));
        // The picture lies beside the search address, and is the one the information names.
        const QString strPicture = entry.Value(QStringLiteral("PICTURE"));
        // The picture is a path on the same host; the information answer gives the same picture as
        // a full address.
        QVERIFY(strPicture.startsWith(u'/'));
        QCOMPARE(info.Value(QStringLiteral("thumbnail_url")), FBase + strPicture);
    }
    if (songs > 0) {
        const THttpAnswer picture = Fetch(FBase + entries.first().Value(QStringLiteral("PICTURE")));
        QCOMPARE(picture.Status, 200);
        QCOMPARE(picture.ContentType, QByteArray("image/png"));
        // The PNG signature, plus a size check so that a reply with only a signature does not
        // pass.
        QVERIFY(picture.Body.startsWith("\x89PNG\r\n\x1A\n"));
        QVERIFY(picture.Body.size() > 100);
    }
}

// One row for each configured category, read from FConst after initTestCase has loaded it.
// Folk/Country is the only chart expected to list a song without an artist; Pop lists 7 songs and
// every other chart 6.
void TestSampleService::charts_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hasSongWithoutArtist");
    QTest::addColumn<int>("songCount");
    for (int i = 0; i < Setting(QStringLiteral("categories_count")).toInt(); ++i) {
        const QString strName = Setting(QStringLiteral("c_%1_name").arg(i));
        QTest::newRow(qPrintable(strName))
            << Setting(QStringLiteral("c_%1_url").arg(i)) << (strName == u"Folk/Country")
            << (strName == u"Pop" ? 7 : 6);
    }
}

void TestSampleService::charts() {
    QFETCH(QString, address);
    QFETCH(bool, hasSongWithoutArtist);
    QFETCH(int, songCount);

    using EUse = TPcrePattern::EUse;
    const TPcrePattern entry(Setting(QStringLiteral("c_pattern_entry")), EUse::KEntries);
    const TPcrePattern title(Setting(QStringLiteral("c_pattern_title")), EUse::KFields);
    const TPcrePattern artist(Setting(QStringLiteral("c_pattern_artist")), EUse::KFields);
    // At least two pages are needed, because every chart spills over onto its second page.
    const int pages = Setting(QStringLiteral("c_pages")).toInt();
    QVERIFY(pages >= 2);

    bool bSawNoArtist = false;
    // Asks for one page past c_pages, to check that the page after the last still answers but
    // holds no songs.
    for (int page = 1; page <= pages + 1; ++page) {
        const THttpAnswer answer = Fetch(Local(address) + QStringLiteral("&p=%1").arg(page));
        QCOMPARE(answer.Status, 200);
        const QStringList entries = entry.AllFirstGroups(answer.Text());
        // Every chart page starts with the hidden template row, which the program skips.
        QVERIFY(!entries.isEmpty());
        QCOMPARE(title.FirstGroup(entries.first()).value_or(QString()),
                 QStringLiteral("__title__"));
        // The template row is not counted, so an empty page gives 0.
        const int songs = int(entries.size()) - 1;
        // Five a page: the rest on the second, none past it.
        QCOMPARE(songs, page == 1 ? 5 : page == 2 ? songCount - 5 : 0);
        for (const QString& strEntry : entries.sliced(1)) {
            const std::optional<QString> songTitle = title.FirstGroup(strEntry);
            const std::optional<QString> songArtist = artist.FirstGroup(strEntry);
            QVERIFY(songTitle && !songTitle->isEmpty());
            QVERIFY(songArtist && !songArtist->isEmpty());
            // A song without an artist is listed with a single space as its artist, not with an
            // empty value.
            bSawNoArtist = bSawNoArtist || *songArtist == u" ";
        }
    }
    QCOMPARE(bSawNoArtist, hasSongWithoutArtist);
}

// Joins the unescaped title and artist with "|" as the set key, so the same song listed in two
// charts counts once. sliced(1) drops each page's template row.
void TestSampleService::chartsListEverySong() {
    using EUse = TPcrePattern::EUse;
    const TPcrePattern entry(Setting(QStringLiteral("c_pattern_entry")), EUse::KEntries);
    const TPcrePattern title(Setting(QStringLiteral("c_pattern_title")), EUse::KFields);
    const TPcrePattern artist(Setting(QStringLiteral("c_pattern_artist")), EUse::KFields);
    QSet<QString> keywords;
    for (int i = 0; i < Setting(QStringLiteral("categories_count")).toInt(); ++i) {
        for (int page = 1; page <= Setting(QStringLiteral("c_pages")).toInt(); ++page) {
            const THttpAnswer answer = Fetch(Local(Setting(QStringLiteral("c_%1_url").arg(i))) +
                                             QStringLiteral("&p=%1").arg(page));
            for (const QString& strEntry : entry.AllFirstGroups(answer.Text()).sliced(1)) {
                keywords.insert(HtmlUnescape(title.FirstGroup(strEntry).value_or(QString())) +
                                u'|' +
                                HtmlUnescape(artist.FirstGroup(strEntry).value_or(QString())));
            }
        }
    }
    // The charts together list the whole catalogue, each song once.
    QCOMPARE(keywords.size(), 49);
    QVERIFY(keywords.contains(QStringLiteral("Rhyme & Reason|MC Verse")));
    QVERIFY(keywords.contains(QStringLiteral("The \"Real\" Ones|Lyric Lab")));
    // The artist part is the single space that marks a song without an artist.
    QVERIFY(keywords.contains(QStringLiteral("Greensleeves (Traditional)| ")));
}

// The hot list has no keyword, so its titles carry no bold marks and can be compared with the
// information title as they are.
void TestSampleService::hotSongs() {
    // The program reads the hot list with the search patterns and renders its own page.
    const THttpAnswer answer = Fetch(Local(Setting(QStringLiteral("URL.HomeURL"))));
    QCOMPARE(answer.Status, 200);
    const QList<TNameValueList> entries = SearchEntries(answer.Text());
    QCOMPARE(entries.size(), 10);
    QSet<QString> ids;
    for (const TNameValueList& fields : entries) {
        const QString strId = fields.Value(QStringLiteral("ID"));
        ids.insert(strId);
        const TNameValueList info = VideoInformation(strId);
        QCOMPARE(info.Value(QStringLiteral("status")), QStringLiteral("ok"));
        QCOMPARE(fields.Value(QStringLiteral("TITLE")), info.Value(QStringLiteral("title")));
        // "m:ss" split into minutes and seconds, e.g. "3:07" gives 187 for length_seconds.
        const QStringList length = fields.Value(QStringLiteral("DURATION")).split(u':');
        QCOMPARE(length.size(), 2);
        QCOMPARE(QString::number(length[0].toInt() * 60 + length[1].toInt()),
                 info.Value(QStringLiteral("length_seconds")));
        QVERIFY(!fields.Value(QStringLiteral("VIEWS")).isEmpty());
    }
    // Ten distinct IDs: the list shows no song twice.
    QCOMPARE(ids.size(), 10);
    // No page links: the list is one page.
    const TPcrePattern pages(Setting(QStringLiteral("Pattern.pages")),
                             TPcrePattern::EUse::KEntries);
    QCOMPARE(pages.AllFirstGroups(answer.Text()), QStringList{});
}

void TestSampleService::welcomeInformation() {
    // The welcome page is a local file that shows this page; it must be allowed to read it.
    const THttpAnswer answer = Fetch(Local(Setting(QStringLiteral("URL.InfoURL"))));
    QCOMPARE(answer.Status, 200);
    // Access-Control-Allow-Origin must be "*" so that the local welcome file is allowed to read
    // this answer.
    QCOMPARE(answer.AllowOrigin, QByteArray("*"));
    // The link is escaped inside the HTML ("&amp;") and opens in the top frame.
    QVERIFY(answer.Text().contains(
        QStringLiteral("target=\"_top\" href=\"qwz:ACTION=Search&amp;KEYWORD=sessions\"")));
}

// method has the same values as GetMethod. codec is what ffprobe must find in the stream, and
// mimeType is the Content-Type the stream must be sent with.
void TestSampleService::resolverMethods_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QByteArray>("mimeType");

    QTest::newRow("information answer") << 0 << "東京"
                                        << "aac" << QByteArray("audio/mp4");
    QTest::newRow("watch page arguments") << 1 << "mountain echo"
                                          << "aac" << QByteArray("audio/mp4");
    QTest::newRow("watch page stream table") << 2 << "island breeze"
                                             << "opus" << QByteArray("audio/webm");
}

// Follows each resolver path to the end. Method 0 takes a token from the information answer.
// Method 1 takes it from the watch page with WatchPattern, FLVSplitStr and the FLVNeedDecode flag.
// Both build FLVGetVideoURI + id + "&t=" + token. Method 2 takes a complete address from the watch
// page's stream table.
void TestSampleService::resolverMethods() {
    QFETCH(int, method);
    QFETCH(QString, keyword);
    QFETCH(QString, codec);
    QFETCH(QByteArray, mimeType);

    const QString strId = FirstSongId(keyword);
    QVERIFY(!strId.isEmpty());
    QString strStream;
    if (method == 0) {
        const QString strToken = ResolverSteps::InfoToken(
            Fetch(Local(Setting(QStringLiteral("GetInfoURL"))) + strId).Text());
        QVERIFY(!strToken.isEmpty());
        strStream =
            Setting(QStringLiteral("FLVGetVideoURI")) + strId + QStringLiteral("&t=") + strToken;
    } else {
        const THttpAnswer watch = Fetch(Local(Setting(QStringLiteral("WatchURL"))) + strId);
        QCOMPARE(watch.Status, 200);
        if (method == 1) {
            const QString strToken =
                ResolverSteps::WatchToken(watch.Text(), Setting(QStringLiteral("WatchPattern")),
                                          Setting(QStringLiteral("FLVSplitStr")),
                                          Setting(QStringLiteral("FLVNeedDecode")).toInt() != 0);
            QVERIFY(!strToken.isEmpty());
            strStream = Setting(QStringLiteral("FLVGetVideoURI")) + strId + QStringLiteral("&t=") +
                        strToken;
        } else {
            // The table holds absolute addresses of the service as the client named it.
            strStream = ResolverSteps::StreamTableAddress(watch.Text(),
                                                          Setting(QStringLiteral("WatchPattern2")));
            QVERIFY(strStream.startsWith(FBase + u'/'));
        }
    }

    // For method 2 the address is already under FBase, so Local leaves it as it is.
    const THttpAnswer stream = Fetch(Local(strStream));
    QCOMPARE(stream.Status, 200);
    QCOMPARE(stream.ContentType, mimeType);
    // The declared length must equal the bytes actually received, so a cut-off stream fails here.
    QCOMPARE(stream.ContentLength, QByteArray::number(stream.Body.size()));

    const TNameValueList probe = Probe(stream.Body);
    QCOMPARE(probe.Value(QStringLiteral("codec_name")), codec);
    QVERIFY(probe.Value(QStringLiteral("nb_read_frames")).toInt() > 0);
    const double expected = VideoInformation(strId).Value(QStringLiteral("length_seconds")).toInt();
    // Only songs 10 to 40 s long are used, and the decoded length must lie within 0.1 s of the
    // catalogue length, e.g. 23.04 s for 23.
    QVERIFY(expected >= 10 && expected <= 40);
    const double duration = probe.Value(QStringLiteral("duration")).toDouble();
    QVERIFY2(std::abs(duration - expected) < 0.1,
             qPrintable(QStringLiteral("%1 s instead of %2 s").arg(duration).arg(expected)));
}

// "{port}" is replaced in the test with the running service's port. The second row sends markup as
// the Host name and expects the table to fall back to 127.0.0.1.
void TestSampleService::streamTableHost_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("name used by the client")
        << QByteArray("localhost:{port}") << "http://localhost:{port}/";
    QTest::newRow("markup instead of a name")
        << QByteArray("x\"><script>a()</script>") << "http://127.0.0.1:{port}/";
}

void TestSampleService::streamTableHost() {
    QFETCH(QByteArray, host);
    QFETCH(QString, expectedBase);

    host.replace("{port}", QByteArray::number(FPort));
    expectedBase.replace(QStringLiteral("{port}"), QString::number(FPort));
    const THttpAnswer watch =
        Fetch(Local(Setting(QStringLiteral("WatchURL"))) + FirstSongId(QStringLiteral("afterglow")),
              {{"Host", host.toStdString()}});
    QCOMPARE(watch.Status, 200);
    // The Host text must not come back as markup in the watch page.
    QVERIFY(!watch.Text().contains(QStringLiteral("<script>a()")));
    QVERIFY(
        ResolverSteps::StreamTableAddress(watch.Text(), Setting(QStringLiteral("WatchPattern2")))
            .startsWith(expectedBase));
}

// Checks the stream answer that players depend on: the whole file, part of it, refused ranges, and
// the same bytes each time.
void TestSampleService::streamAnswer() {
    const QString strId = FirstSongId(QStringLiteral("low pass"));
    const QString strStream = Local(Setting(QStringLiteral("FLVGetVideoURI"))) + strId +
                              QStringLiteral("&t=") +
                              VideoInformation(strId).Value(QStringLiteral("token"));
    const THttpAnswer whole = Fetch(strStream);
    QCOMPARE(whole.Status, 200);
    QVERIFY(whole.Body.size() > 1000);
    // The index comes first, so a browser can play while the rest still arrives.
    QVERIFY(whole.Body.indexOf("moov") >= 0);
    QVERIFY(whole.Body.indexOf("moov") < whole.Body.indexOf("mdat"));

    // A player seeking in the stream asks for a part of it.
    const THttpAnswer part = Fetch(strStream, {{"Range", "bytes=100-199"}});
    QCOMPARE(part.Status, 206);
    QCOMPARE(part.Body, whole.Body.mid(100, 100));
    QCOMPARE(part.ContentRange, "bytes 100-199/" + QByteArray::number(whole.Body.size()));
    // A range beyond the end names only the size.
    const std::string size = std::to_string(whole.Body.size());
    // For a body of 5000 bytes the ranges are "bytes=5000-", "bytes=5000-50000" (the size with a
    // "0" added), "bytes=-0" (a zero-length suffix) and "bytes=0-9,5000-". The test expects 416
    // for each of them.
    for (const std::string& range : {"bytes=" + size + "-", "bytes=" + size + "-" + size + "0",
                                     std::string("bytes=-0"), "bytes=0-9," + size + "-"}) {
        const THttpAnswer beyond = Fetch(strStream, {{"Range", range}});
        QCOMPARE(beyond.Status, 416);
        QCOMPARE(beyond.ContentRange, "bytes */" + QByteArray::fromStdString(size));
    }

    // Made once, served the same every time.
    QCOMPARE(Fetch(strStream).Body, whole.Body);
}

// The "&fmt=webm" variant is used here, so the probe at the end must find opus.
void TestSampleService::concurrentFirstRequests() {
    // A player and a download asking at once for a song nobody asked for before: every one gets
    // the same complete media.
    const QString strId = FirstSongId(QStringLiteral("main titles"));
    const QString strStream =
        Local(Setting(QStringLiteral("FLVGetVideoURI"))) + strId + QStringLiteral("&t=") +
        VideoInformation(strId).Value(QStringLiteral("token")) + QStringLiteral("&fmt=webm");
    // Four answers are made up front and the list is not resized while the threads run, so each
    // thread writes only through its own reference.
    QList<THttpAnswer> answers(4);
    std::vector<std::thread> clients;
    for (THttpAnswer& answer : answers) {
        // Each thread fills only its own element, and all threads are joined before any answer is
        // read.
        clients.emplace_back([&] { answer = Fetch(strStream); });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (const THttpAnswer& answer : answers) {
        QCOMPARE(answer.Status, 200);
        // All four bodies must be byte-for-byte the same as the first one.
        QCOMPARE(answer.Body, answers.first().Body);
    }
    QCOMPARE(Probe(answers.first().Body).Value(QStringLiteral("codec_name")),
             QStringLiteral("opus"));
}

// {id}, {token} and {other} are replaced in the test with live values. A bad or missing token gets
// 403; an unknown video or an unknown format gets 404.
void TestSampleService::streamRefusals_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("valid token") << "video_id={id}&t={token}" << 200;
    QTest::newRow("altered token") << "video_id={id}&t={token}0" << 403;
    QTest::newRow("no token") << "video_id={id}" << 403;
    QTest::newRow("empty token") << "video_id={id}&t=" << 403;
    QTest::newRow("token of another video") << "video_id={id}&t={other}" << 403;
    QTest::newRow("unknown video") << "video_id=nosuchvideo&t={token}" << 404;
    QTest::newRow("unknown format") << "video_id={id}&t={token}&fmt=flv" << 404;
}

void TestSampleService::streamRefusals() {
    QFETCH(QString, query);
    QFETCH(int, status);

    const QString strId = FirstSongId(QStringLiteral("island breeze"));
    const QString strOther = FirstSongId(QStringLiteral("low pass"));
    // The other song's token is valid for its own song, so the 403 shows that tokens are tied to
    // one video.
    query.replace(QStringLiteral("{id}"), strId)
        .replace(QStringLiteral("{token}"), VideoInformation(strId).Value(QStringLiteral("token")))
        .replace(QStringLiteral("{other}"),
                 VideoInformation(strOther).Value(QStringLiteral("token")));
    // Built straight from FBase and not from FLVGetVideoURI, so each row controls the whole query.
    QCOMPARE(Fetch(FBase + QStringLiteral("/get_video?asv=3&") + query).Status, status);
}

// A page number of 2147483647 gives an empty page. A negative page, a page that is not a number,
// or no page at all gives the first page's 20 hits, and no keyword gives none. A chart page holds
// the template row plus its songs: 1 for a page far past the end, 6 for a negative page.
void TestSampleService::oddPageNumbers_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entryPattern");
    QTest::addColumn<int>("entries");

    const QString results = QStringLiteral("Pattern.entry");
    const QString charts = QStringLiteral("c_pattern_entry");
    QTest::newRow("largest page") << "/results?search_query=sessions&page=2147483647" << results
                                  << 0;
    QTest::newRow("negative page") << "/results?search_query=sessions&page=-3" << results << 20;
    QTest::newRow("page not a number")
        << "/results?search_query=sessions&page=two" << results << 20;
    QTest::newRow("no page") << "/results?search_query=sessions" << results << 20;
    QTest::newRow("no keyword") << "/results" << results << 0;
    // Chart pages always hold the hidden template row.
    QTest::newRow("largest chart page") << "/charts?genre=pop&p=2147483647" << charts << 1;
    QTest::newRow("negative chart page") << "/charts?genre=pop&p=-1" << charts << 6;
}

void TestSampleService::oddPageNumbers() {
    QFETCH(QString, path);
    QFETCH(QString, entryPattern);
    QFETCH(int, entries);

    const THttpAnswer answer = Fetch(FBase + path);
    QCOMPARE(answer.Status, 200);
    const TPcrePattern entry(Setting(entryPattern), TPcrePattern::EUse::KEntries);
    // Only the number of entries is checked, not their content.
    QCOMPARE(entry.AllFirstGroups(answer.Text()).size(), entries);
}

void TestSampleService::unknownAddresses_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("watch page") << "/watch?v=nosuchvideo";
    QTest::newRow("chart") << "/charts?genre=polka&p=1";
    QTest::newRow("site page") << "/site/nothing";
    QTest::newRow("path") << "/nothing/here";
}

void TestSampleService::unknownAddresses() {
    QFETCH(QString, path);
    QCOMPARE(Fetch(FBase + path).Status, 404);
}

void TestSampleService::unknownVideoInformation() {
    // No token: the program's resolver reports a bad response instead of building an address.
    const THttpAnswer answer =
        Fetch(Local(Setting(QStringLiteral("GetInfoURL"))) + QStringLiteral("nosuchvideo"));
    // An unknown video still gets 200; the failure is reported in the body's status field.
    QCOMPARE(answer.Status, 200);
    QCOMPARE(QueryValues(answer.Text()).Value(QStringLiteral("status")), QStringLiteral("fail"));
    QVERIFY(ResolverSteps::InfoToken(answer.Text()).isEmpty());
}

// The result is "1" only for the version below the shipped one. Both the shipped version and the
// newer one get "0".
void TestSampleService::updateAnswer_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("result");
    QTest::newRow("older version") << "0.0.9.0"
                                   << "1";
    QTest::newRow("shipped version") << Setting(QStringLiteral("App.Ver")) << "0";
    QTest::newRow("newer version") << "1.0.0.0"
                                   << "0";
}

void TestSampleService::updateAnswer() {
    QFETCH(QString, version);
    QFETCH(QString, result);

    // The query as the program sends it: a bare time stamp first, then named parameters.
    const QString strVer =
        QString::number(KrUtils::VersionToInt(version), 16).rightJustified(8, u'0').toUpper();
    const QString strUrl = Local(Setting(QStringLiteral("URL.Update"))) +
                           QStringLiteral(
                               "?ACTION=Update&12345&PID=halvex&LANG=English&DAY=0&"
                               "RUNTIME=1&VER=") +
                           strVer + QStringLiteral("&SVER=0");
    const THttpAnswer answer = Fetch(strUrl);
    QCOMPARE(answer.Status, 200);
    // The answer is read as CRLF-separated name=value lines, and empty lines are skipped.
    const TNameValueList lines(answer.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    QCOMPARE(lines.Value(QStringLiteral("magicword")), Setting(QStringLiteral("App.MagicWord")));
    QCOMPARE(lines.Value(QStringLiteral("Result")), result);
    // page and info come only with Result 1, and are absent otherwise.
    QCOMPARE(lines.Value(QStringLiteral("page")).isEmpty(), result != u"1");
    QCOMPARE(lines.Value(QStringLiteral("info")).isEmpty(), result != u"1");
    // The value passed with "--modify" in initTestCase, sent back under the "__MODIFY__." prefix.
    QCOMPARE(lines.Value(QStringLiteral("__MODIFY__.Update.Days")), QStringLiteral("3"));
}

// Help must show the port taken from kShippedBase, so the shipped addresses and the default port
// cannot drift apart. A port that is in use exits with 1, while bad arguments exit with 2. A
// --modify value without '=' is refused, and so is one that spans lines, such as one whose second
// line is "Result=1".
void TestSampleService::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // The shipped addresses name the service's default port.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("default %1").arg(QUrl(kShippedBase).port());
    QTest::newRow("port taken") << QStringList{QStringLiteral("--port"), QStringLiteral("{port}")}
                                << 1 << "cannot listen";
    QTest::newRow("port not a number")
        << QStringList{QStringLiteral("--port"), QStringLiteral("http")} << 2 << "invalid port";
    QTest::newRow("port out of range")
        << QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << 2 << "invalid port";
    QTest::newRow("setting without value")
        << QStringList{QStringLiteral("--modify"), QStringLiteral("Update.Days")} << 2
        << "invalid --modify";
    QTest::newRow("setting with a line break")
        << QStringList{QStringLiteral("--modify"), QStringLiteral("A=1\nResult=1")} << 2
        << "invalid --modify";
}

void TestSampleService::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    // "{port}" becomes the port the main service already holds, so the second process cannot
    // listen on it.
    arguments.replaceInStrings(QStringLiteral("{port}"), QString::number(FPort));
    QProcess process;
    process.start(ServiceProgram(), arguments);
    // Every row is expected to end on its own; none of them starts a server that keeps running.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    // Both streams are searched, because the expected text may be printed on either of them.
    const QString strOutput = QString::fromUtf8(process.readAllStandardOutput()) +
                              QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(strOutput.contains(output), qPrintable(strOutput));
}

// Runs without a GUI, with only a core application object.
QTEST_GUILESS_MAIN(TestSampleService)
#include "tst_SampleService.moc"
