/*
 * Tests the Invidious service profile against stored instance answers. The fixture copies the
 * shipped const.dat and invidious.dat profile into its program folder and, given an instance
 * address, loads and uses the profile, so the global settings point at that instance. Parser,
 * category pages and stream resolver then read those settings, which is why each test builds its
 * fixture before parsing. Further tests cover how instance addresses are normalized, switching
 * back to the sample service and refusing unknown profile names, and a processor-time bound on
 * megabyte answers.
 */
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "LoopbackHttpServer.h"
#include "SearchFixture.h"
#include "ThreadCpuClock.h"
#include "framework/KrEngine.h"
#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/ServiceProfile.h"
#include "framework/SettingKeys.h"
#include "net/YoutubeFLVGet.h"
#include "search/CategoryPages.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchKeys.h"
#include "search/SearchResult.h"

namespace {

// Names are relative to the invidious folder of the search test data.
QString InvidiousPage(const QString& strName) {
    return TSearchFixture::TestData(QStringLiteral("invidious/") + strName);
}

// The shipped const.dat and profiles, with the Invidious profile in use for strInstance.
class TInvidiousFixture : public TSearchFixture {
public:
    // An empty instance skips Load and Use, leaving the sample service in use and Used false;
    // profileRoundTrip and unknownProfileIsRefused start that way.
    explicit TInvidiousFixture(const QString& strInstance = QStringLiteral("https://inv.example"))
        : TSearchFixture(KFixtureTemplates, ShippedConstDat()) {
        const QString strProfiles = ProgramFolder() + QStringLiteral("profiles/");
        QDir().mkpath(strProfiles);
        QFile::copy(QStringLiteral(HALVEX_SOURCE_DIR "/data/profiles/invidious.dat"),
                    strProfiles + QStringLiteral("invidious.dat"));
        if (!strInstance.isEmpty()) {
            TServiceProfile profile;
            // The && makes Use run only when Load succeeded; Used is true only when both did.
            Used = profile.Load(QStringLiteral("invidious")) && profile.Use(strInstance);
        }
    }
    static QString ShippedConstDat() {
        QFile file(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    // Tests check this before relying on the profile's settings.
    bool Used = false;
};

}  // namespace

// The Invidious profile against pages as an instance renders its templates.
class TestInvidious : public QObject {
    Q_OBJECT
private slots:
    void searchAnswerGivesEverySong();
    void pagesFlip_data();
    void pagesFlip();
    void popularAnswerFillsHotSongs();
    void hostileAnswersAreReadQuickly_data();
    void hostileAnswersAreReadQuickly();
    void watchPageResolvesToTheAudioStream_data();
    void watchPageResolvesToTheAudioStream();
    void profileRoundTrip();
    void instanceAddress_data();
    void instanceAddress();
    void unknownProfileIsRefused();
};

namespace {

// The list's titles and artists as the pages show them.
QStringList Shown(const TNameValueList& list) {
    // Only TITLE and ARTIST lines are rewritten; every other line is returned as stored.
    QStringList lines = list.Lines();
    for (QString& strLine : lines) {
        if (strLine.startsWith(QLatin1String("TITLE")) ||
            strLine.startsWith(QLatin1String("ARTIST"))) {
            const qsizetype eq = strLine.indexOf(u'=');
            // first(eq + 1) keeps the key and its '=', so TITLE0=… keeps TITLE0= and only the
            // value passes through PlainTitle.
            strLine = strLine.first(eq + 1) + TResultPage::PlainTitle(strLine.sliced(eq + 1));
        }
    }
    return lines;
}

}  // namespace

// The search answer of the instance's JSON interface: video items between channels, playlists
// and hashtags, a live stream and a premiere.
void TestInvidious::searchAnswerGivesEverySong() {
    TInvidiousFixture fixture;
    QVERIFY(fixture.Used);
    // The list's existing Page=2 line stays first. PAGE0=1 and PAGE1=2 at the end show that page 2
    // of a short answer links back to page 1 but not forward.
    TNameValueList list(QStringList{QStringLiteral("Page=2")});
    TResultParser parser;
    QVERIFY2(parser.ParseAnswer(InvidiousPage(QStringLiteral("search.json")), list),
             qPrintable(parser.ErrorText()));
    // Channel, playlist, hashtag, live and upcoming items take no number; views above 32 bits
    // still count.
    const QStringList expected{
        "Page=2",
        "ID0=aBcDeFgHiJk",
        "ARTIST0=The <Band> & \"Friends\"",
        "PICTURE0=https://inv.example/vi/aBcDeFgHiJk/mqdefault.jpg",
        "TITLE0=Don't Stop & Go",
        "DURATION0=3:07",
        "POPULARITY0=60",
        "ID1=Zz_9-8yXwVu",
        "ARTIST1=Mixer",
        "PICTURE1=https://inv.example/vi/Zz_9-8yXwVu/mqdefault.jpg",
        "TITLE1=Night Drive (1 Hour Mix)",
        "DURATION1=1:02:03",
        "POPULARITY1=59",
        "ID2=q1W2e3R4t5Y",
        QStringLiteral("ARTIST2=Zo\u00eb"),
        "PICTURE2=https://inv.example/vi/q1W2e3R4t5Y/mqdefault.jpg",
        QStringLiteral("TITLE2=Night \"Live\" <at> Caf\u00e9 \\ Tokyo \u6771\u4eac ") +
            QString::fromUtf8("\xF0\x9F\x8E\xB5"),
        "DURATION2=4:20",
        "POPULARITY2=29",
        "ID3=EvErYbOdY01",
        "ARTIST3=Star",
        "PICTURE3=https://inv.example/vi/EvErYbOdY01/mqdefault.jpg",
        "TITLE3=Everybody's Song",
        "DURATION3=3:32",
        "POPULARITY3=95",
        "PAGE0=1",
        "PAGE1=2"};
    QCOMPARE(Shown(list), expected);
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds.
    QCOMPARE(TResultPage::GetRuntimeLong(list.Value(QStringLiteral("DURATION1"))),
             QStringLiteral("3723"));
    // The rendered result page shows the title as text, not as markup.
    QString strHtml;
    QVERIFY(TResultPage().MakeResultHtml(TSearchResult::Read(list), 2, fixture.ProgramFolder(),
                                         strHtml));
    // Quotes and angle brackets become entities while the backslash stays as it is.
    QVERIFY(strHtml.contains(QStringLiteral("Night &quot;Live&quot; &lt;at&gt; Caf\u00e9 \\")));
}

// Only a full page (20 items, passed-over ones included) links a next one: the page after a short
// one would be empty. An empty answer (past the last page) links back only; page 1 links no page
// before it.
void TestInvidious::pagesFlip_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("pages");
    QStringList items;
    // Nineteen numbered videos with distinct ids; the live item added below makes twenty items but
    // still nineteen songs.
    for (int i = 0; i < 19; ++i) {
        items.append(QStringLiteral(R"({"type":"video","title":"Song %1","videoId":"vid%1",)"
                                    R"("author":"A","lengthSeconds":61,"viewCount":5})")
                         .arg(i));
    }
    // Nineteen items: one short of a full page.
    const QString strShortOfFull = u'[' + items.join(u',') + u']';
    items.append(QStringLiteral(R"({"type":"video","title":"Live","videoId":"live",)"
                                R"("author":"A","lengthSeconds":0,"liveNow":true})"));
    // Twenty items, the last one live, so a page counts as full by items and not by songs.
    const QString strFull = u'[' + items.join(u',') + u']';
    QTest::newRow("full first page") << strFull << 1 << QStringList{"1", "2"};
    // A full page 5 links the page before, itself and the page after.
    QTest::newRow("full later page") << strFull << 5 << QStringList{"4", "5", "6"};
    // Page 0 is treated as page 1, so there is no link before it.
    QTest::newRow("page 0 is page 1") << strFull << 0 << QStringList{"1", "2"};
    QTest::newRow("one item short") << strShortOfFull << 1 << QStringList{"1"};
    QTest::newRow("a few songs") << InvidiousPage(QStringLiteral("search.json")) << 3
                                 << QStringList{"2", "3"};
    // An empty answer on page 3 still yields 2 and 3, so the user can go back.
    QTest::newRow("no songs") << QStringLiteral("[]") << 3 << QStringList{"2", "3"};
}

void TestInvidious::pagesFlip() {
    QFETCH(QString, answer);
    QFETCH(int, page);
    QFETCH(QStringList, pages);
    TInvidiousFixture fixture;
    TNameValueList list(QStringList{QStringLiteral("Page=") + QString::number(page)});
    TResultParser parser;
    QVERIFY(parser.ParseAnswer(answer, list));
    QStringList found;
    // Collection stops at the first missing PAGEk, so the page links must be numbered without
    // gaps.
    for (int k = 0; !list.Value(QStringLiteral("PAGE%1").arg(k)).isEmpty(); ++k) {
        found.append(list.Value(QStringLiteral("PAGE%1").arg(k)));
    }
    QCOMPARE(found, pages);
}

void TestInvidious::popularAnswerFillsHotSongs() {
    TInvidiousFixture fixture;
    // The category addresses come from the settings the profile just set; category 0 is the
    // popular list, with a ? ready for parameters.
    TNameValueList list = TCategoryPages::BuildCategoryList();
    QCOMPARE(list.Value(QStringLiteral("0_url")),
             QStringLiteral("https://inv.example/api/v1/popular?"));
    TCategoryPages pages;
    QVERIFY(pages.ParseCategoryAnswer(InvidiousPage(QStringLiteral("popular.json")), list));
    // The live item is no keyword.
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_COUNT")), QStringLiteral("2"));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_0")), QStringLiteral("Summer Hit - Sunny"));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_1")),
             QStringLiteral("Rock & Roll \"Forever\" - The Rollers"));
    // A keyword search category reads the search answer the same way.
    QVERIFY(pages.ParseCategoryAnswer(InvidiousPage(QStringLiteral("search.json")), list));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_COUNT")), QStringLiteral("4"));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_0")),
             QStringLiteral("Don't Stop & Go - The <Band> & \"Friends\""));

    // The hot songs view fetches the same list and reads it with the search patterns.
    QCOMPARE(GlobalEngine()->GetURL(SearchKeys::HomeURL, false),
             QStringLiteral("https://inv.example/api/v1/popular"));
    TNameValueList hot;
    TResultParser parser;
    QVERIFY2(parser.ParseAnswer(InvidiousPage(QStringLiteral("popular.json")), hot),
             qPrintable(parser.ErrorText()));
    QCOMPARE(hot.Value(QStringLiteral("ID0")), QStringLiteral("SuMmErHiT01"));
    QCOMPARE(hot.Value(QStringLiteral("DURATION0")), QStringLiteral("3:21"));
    QCOMPARE(hot.Value(QStringLiteral("ARTIST0")), QStringLiteral("Sunny"));
    QCOMPARE(TResultPage::PlainTitle(hot.Value(QStringLiteral("TITLE1"))),
             QStringLiteral("Rock & Roll \"Forever\""));
    // The popular answer holds two songs, so a third id is empty.
    QCOMPARE(hot.Value(QStringLiteral("ID2")), QString());  // the live item is no song
}

// Answers of any size are read in time proportional to their length: items without an end,
// strings without a closing quote, a flood of item starts.
void TestInvidious::hostileAnswersAreReadQuickly_data() {
    QTest::addColumn<QString>("answer");
    // 1 << 20 is 1048576 characters; integer division repeats, e.g., the 16-character item start
    // 65536 times.
    const int kSize = 1 << 20;
    const auto repeat = [kSize](const QString& strUnit) {
        return strUnit.repeated(kSize / strUnit.size());
    };
    QTest::newRow("item starts") << repeat(QStringLiteral("{\"type\":\"video\","));
    QTest::newRow("open strings") << QStringLiteral("[{\"type\":\"video\",") +
                                         repeat(QStringLiteral("\"title\":\"\\\\"));
    QTest::newRow("open braces") << QStringLiteral("[{\"type\":\"video\",\"videoId\":\"a\",") +
                                        repeat(QStringLiteral("{"));
    QTest::newRow("many tiny items")
        << repeat(QStringLiteral("{\"type\":\"video\",\"videoId\":\"a\",\"title\":\"t\"},"));
    QTest::newRow("unclosed title")
        << QStringLiteral("{\"type\":\"video\",\"title\":\"") + repeat(QStringLiteral("a\\"));
}

void TestInvidious::hostileAnswersAreReadQuickly() {
    QFETCH(QString, answer);
    TInvidiousFixture fixture;
    // The fixture is built before the clock starts, so copying files and loading the profile are
    // not counted.
    const qint64 iStartMs = ThreadCpuMs();
    TNameValueList list;
    TResultParser parser;
    parser.ParseAnswer(answer, list);
    TNameValueList categories = TCategoryPages::BuildCategoryList();
    TCategoryPages().ParseCategoryAnswer(answer, categories);
    // Processor time, which a loaded machine does not stretch; generous for the sanitizers. A
    // quadratic read takes minutes.
    const qint64 iUsedMs = ThreadCpuMs() - iStartMs;
    // Five seconds of processor time for both readers together.
    QVERIFY2(iUsedMs < 5000, qPrintable(QString::number(iUsedMs)));
}

// The watch page in audio mode, as the current release and an older one render it.
void TestInvidious::watchPageResolvesToTheAudioStream_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("current release") << "watch.html";
    QTest::newRow("older release") << "watch-old.html";
}

void TestInvidious::watchPageResolvesToTheAudioStream() {
    QFETCH(QString, page);
    // The server answers only this exact path and query; the fixture uses the server's base
    // address as the instance, so the watch address leads to it.
    TLoopbackHttpServer server;
    server.SetPage(QStringLiteral("/watch?listen=1&local=true&v=aBcDeFgHiJk"),
                   InvidiousPage(page).toUtf8());
    TInvidiousFixture fixture(server.BaseURL());
    TYoutubeFLVGet flv;
    // LoadSettings then runs whenever OnBeforeGet is emitted, reading the settings the fixture
    // just set.
    QObject::connect(&flv, &TYoutubeFLVGet::OnBeforeGet, &flv, &TYoutubeFLVGet::LoadSettings);
    QSignalSpy got(&flv, &TYoutubeFLVGet::OnURIGot);
    QSignalSpy bad(&flv, &TYoutubeFLVGet::OnBadResponse);
    flv.SetYoutubeID(QStringLiteral("aBcDeFgHiJk"));
    flv.Get();
    // Waits up to 20 s for either outcome; the next check then requires that the outcome was the
    // stream address.
    QTRY_COMPARE_WITH_TIMEOUT(got.size() + bad.size(), 1, 20000);
    QCOMPARE(got.size(), 1);
    // The AAC stream, through the instance, not the first or the Opus one.
    QCOMPARE(got.first().first().toString(),
             server.URL(QStringLiteral("/latest_version?id=aBcDeFgHiJk&itag=140&local=true")));
}

void TestInvidious::profileRoundTrip() {
    // The braces pass an empty instance, so the test starts on the sample service.
    TInvidiousFixture fixture{QString()};
    TKrSettings* settings = GlobalSettings();
    const QString strSampleSearch = settings->GetSettingString(SearchKeys::SearchKeyURL);
    // Set before switching profiles, to check that a user choice survives both switches.
    settings->SetSettingstring(SettingKeys::Language, QStringLiteral("German"));
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);

    TServiceProfile profile;
    QVERIFY(profile.Load(QStringLiteral("invidious")));
    // InstanceAddress drops the trailing slash before Use fills in the profile's addresses.
    QVERIFY(profile.Use(TServiceProfile::InstanceAddress(QStringLiteral("https://inv.example/"))));
    QCOMPARE(settings->GetSettingString(SearchKeys::SearchKeyURL),
             QStringLiteral("https://inv.example/api/v1/search?type=video&q="));
    QCOMPARE(TServiceProfile::InUse(), QStringLiteral("invidious"));
    QCOMPARE(TServiceProfile::InstanceInUse(), QStringLiteral("https://inv.example"));
    // On disk, where the other program reads it, every key with the address filled in.
    TKrIniFile stored;
    // The file is read back from disk to check what was actually written, not what the settings
    // object holds.
    QVERIFY(stored.LoadFromFile(settings->UserDataPath() + QStringLiteral("setting.dat")));
    for (const TKrIniFile::TEntry& entry : stored.SectionEntries(SettingKeys::Section)) {
        QVERIFY2(!entry.Value.contains(QLatin1String("{INSTANCE}")), qPrintable(entry.Name));
    }
    QCOMPARE(stored.ReadString(SettingKeys::Section, QStringLiteral("WatchURL")),
             QStringLiteral("https://inv.example/watch?listen=1&local=true&v="));

    // Returning to the sample restores the saved search address and removes the profile's keys and
    // the instance from the file.
    QVERIFY(TServiceProfile::UseSample());
    QCOMPARE(settings->GetSettingString(SearchKeys::SearchKeyURL), strSampleSearch);
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);
    QVERIFY(stored.LoadFromFile(settings->UserDataPath() + QStringLiteral("setting.dat")));
    QVERIFY(!stored.ValueExists(SettingKeys::Section, SearchKeys::SearchKeyURL));
    QVERIFY(!stored.ValueExists(SettingKeys::Section, SettingKeys::ServiceInstance));
    // The user's own choices stay.
    QCOMPARE(settings->GetSettingString(SettingKeys::Language), QStringLiteral("German"));
}

void TestInvidious::instanceAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("instance");
    // Accepted addresses come back without a trailing slash; any rejected form comes back empty.
    QTest::newRow("host") << "https://inv.example"
                          << "https://inv.example";
    QTest::newRow("trailing slash dropped") << "https://inv.example/"
                                            << "https://inv.example";
    QTest::newRow("port and path") << "http://127.0.0.1:3000/iv/"
                                   << "http://127.0.0.1:3000/iv";
    QTest::newRow("no scheme") << "inv.example"
                               << "";
    QTest::newRow("other scheme") << "file:///etc"
                                  << "";
    QTest::newRow("query") << "https://inv.example/?a=1"
                           << "";
    QTest::newRow("fragment") << "https://inv.example/#x"
                              << "";
    QTest::newRow("user name") << "https://me@inv.example"
                               << "";
    // An address holding a line break is refused even though it starts with a valid host.
    QTest::newRow("line break") << "https://inv.example\nSearchKeyURL=http://evil"
                                << "";
    QTest::newRow("space") << "https://inv.example/a b"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestInvidious::instanceAddress() {
    QFETCH(QString, address);
    QFETCH(QString, instance);
    // InstanceAddress is static and is tested here without a fixture.
    QCOMPARE(TServiceProfile::InstanceAddress(address), instance);
}

void TestInvidious::unknownProfileIsRefused() {
    // No instance is given, so the refusals are checked while the sample service is in use.
    TInvidiousFixture fixture{QString()};
    TServiceProfile profile;
    // An unknown name, a path leading out of the profiles folder, the sample's own name and an
    // empty name must each fail to load.
    for (const QString& strName : {QStringLiteral("nosuch"), QStringLiteral("../const"),
                                   QStringLiteral("sample"), QString()}) {
        QVERIFY2(!profile.Load(strName), qPrintable(strName));
    }
}

QTEST_GUILESS_MAIN(TestInvidious)
#include "tst_Invidious.moc"
