#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "LoopbackHttpServer.h"
#include "SearchFixture.h"
#include "framework/KrIniFile.h"
#include "framework/KrSettings.h"
#include "framework/ServiceProfile.h"
#include "framework/SettingKeys.h"
#include "net/YoutubeFLVGet.h"
#include "search/CategoryPages.h"
#include "search/ResultPage.h"
#include "search/ResultParser.h"
#include "search/SearchKeys.h"

namespace {

QString InvidiousPage(const QString& strName) {
    return TSearchFixture::TestData(QStringLiteral("invidious/") + strName);
}

// The shipped const.dat and profiles, with the Invidious profile in use for strInstance.
class TInvidiousFixture : public TSearchFixture {
public:
    explicit TInvidiousFixture(const QString& strInstance = QStringLiteral("https://inv.example"))
        : TSearchFixture(KFixtureTemplates, ShippedConstDat()) {
        const QString strProfiles = ProgramFolder() + QStringLiteral("profiles/");
        QDir().mkpath(strProfiles);
        QFile::copy(QStringLiteral(HALVEX_SOURCE_DIR "/data/profiles/invidious.dat"),
                    strProfiles + QStringLiteral("invidious.dat"));
        if (!strInstance.isEmpty()) {
            TServiceProfile profile;
            Used = profile.Load(QStringLiteral("invidious")) && profile.Use(strInstance);
        }
    }
    static QString ShippedConstDat() {
        QFile file(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
    bool Used = false;
};

}  // namespace

// The Invidious profile against pages as an instance renders its templates.
class TestInvidious : public QObject {
    Q_OBJECT
private slots:
    void searchPageGivesEverySong();
    void popularPageFillsHotSongs();
    void watchPageResolvesToTheAudioStream();
    void profileRoundTrip();
    void instanceAddress_data();
    void instanceAddress();
    void unknownProfileIsRefused();
};

void TestInvidious::searchPageGivesEverySong() {
    TInvidiousFixture fixture;
    QVERIFY(fixture.Used);
    TNameValueList list;
    TResultParser parser;
    QVERIFY2(parser.ParseAnswer(InvidiousPage(QStringLiteral("search.html")), list),
             qPrintable(parser.ErrorText()));
    // Titles compared as the page shows them; channel and playlist items are no songs; the live
    // stream has no length, so its fields end after the title.
    QStringList lines = list.Lines();
    for (QString& strLine : lines) {
        if (strLine.startsWith(QLatin1String("TITLE"))) {
            const qsizetype eq = strLine.indexOf(u'=');
            strLine = strLine.first(eq + 1) + TResultPage().PlainTitle(strLine.sliced(eq + 1));
        }
    }
    const QStringList expected{"ID0=aBcDeFgHiJk",   "TITLE0=Don't Stop & Go",
                               "DURATION0=3:07",    "POPULARITY0=60",
                               "ID1=Zz_9-8yXwVu",   "TITLE1=Night Drive (1 Hour Mix)",
                               "DURATION1=1:02:03", "POPULARITY1=59",
                               "ID2=LiVeStReAm1",   "TITLE2=Night Radio 24/7",
                               "ID3=q1W2e3R4t5Y",   "TITLE3=Night \"Live\"",
                               "DURATION3=4:20",    "POPULARITY3=29",
                               "PAGE0=1",           "PAGE1=3"};
    QCOMPARE(lines, expected);
    QCOMPARE(TResultPage::GetRuntimeLong(list.Value(QStringLiteral("DURATION1"))),
             QStringLiteral("3723"));
}

void TestInvidious::popularPageFillsHotSongs() {
    TInvidiousFixture fixture;
    TNameValueList list = TCategoryPages::BuildCategoryList();
    QCOMPARE(list.Value(QStringLiteral("0_url")),
             QStringLiteral("https://inv.example/feed/popular?"));
    TCategoryPages pages;
    QVERIFY(pages.ParseCategoryAnswer(InvidiousPage(QStringLiteral("popular.html")), list));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_COUNT")), QStringLiteral("2"));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_0")), QStringLiteral("Summer Hit - Sunny"));
    QCOMPARE(list.Value(QStringLiteral("KEYWORD_1")),
             QStringLiteral("Rock & Roll Forever - The Rollers"));
}

void TestInvidious::watchPageResolvesToTheAudioStream() {
    TLoopbackHttpServer server;
    server.SetPage(QStringLiteral("/watch?listen=1&local=true&v=aBcDeFgHiJk"),
                   InvidiousPage(QStringLiteral("watch.html")).toUtf8());
    TInvidiousFixture fixture(server.BaseURL());
    TYoutubeFLVGet flv;
    QObject::connect(&flv, &TYoutubeFLVGet::OnBeforeGet, &flv, &TYoutubeFLVGet::LoadSettings);
    QSignalSpy got(&flv, &TYoutubeFLVGet::OnURIGot);
    QSignalSpy bad(&flv, &TYoutubeFLVGet::OnBadResponse);
    flv.SetYoutubeID(QStringLiteral("aBcDeFgHiJk"));
    flv.Get();
    QTRY_COMPARE_WITH_TIMEOUT(got.size() + bad.size(), 1, 20000);
    QCOMPARE(got.size(), 1);
    // The AAC stream, through the instance, not the first or the Opus one.
    QCOMPARE(got.first().first().toString(),
             server.URL(QStringLiteral("/latest_version?id=aBcDeFgHiJk&itag=140&local=true")));
}

void TestInvidious::profileRoundTrip() {
    TInvidiousFixture fixture{QString()};
    TKrSettings* settings = GlobalSettings();
    const QString strSampleSearch = settings->GetSettingString(SearchKeys::SearchKeyURL);
    settings->SetSettingstring(SettingKeys::Language, QStringLiteral("German"));
    QCOMPARE(TServiceProfile::InUse(), TServiceProfile::KSample);

    TServiceProfile profile;
    QVERIFY(profile.Load(QStringLiteral("invidious")));
    QVERIFY(profile.Use(TServiceProfile::InstanceAddress(QStringLiteral("https://inv.example/"))));
    QCOMPARE(settings->GetSettingString(SearchKeys::SearchKeyURL),
             QStringLiteral("https://inv.example/search?type=video&q="));
    QCOMPARE(TServiceProfile::InUse(), QStringLiteral("invidious"));
    QCOMPARE(TServiceProfile::InstanceInUse(), QStringLiteral("https://inv.example"));
    // On disk, where the other program reads it, every key with the address filled in.
    TKrIniFile stored;
    QVERIFY(stored.LoadFromFile(settings->UserDataPath() + QStringLiteral("setting.dat")));
    for (const TKrIniFile::TEntry& entry : stored.SectionEntries(SettingKeys::Section)) {
        QVERIFY2(!entry.Value.contains(QLatin1String("{INSTANCE}")), qPrintable(entry.Name));
    }
    QCOMPARE(stored.ReadString(SettingKeys::Section, QStringLiteral("WatchURL")),
             QStringLiteral("https://inv.example/watch?listen=1&local=true&v="));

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
    QCOMPARE(TServiceProfile::InstanceAddress(address), instance);
}

void TestInvidious::unknownProfileIsRefused() {
    TInvidiousFixture fixture{QString()};
    TServiceProfile profile;
    for (const QString& strName : {QStringLiteral("nosuch"), QStringLiteral("../const"),
                                   QStringLiteral("sample"), QString()}) {
        QVERIFY2(!profile.Load(strName), qPrintable(strName));
    }
}

QTEST_GUILESS_MAIN(TestInvidious)
#include "tst_Invidious.moc"
