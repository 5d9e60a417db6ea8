// An update answer that changes a search pattern changes the next search of the running program:
// the automatic check against the sample service, then a search over the same service.
#include <QSignalSpy>
#include <QtTest>

#include "RecordingFakes.h"
#include "SampleServiceRunner.h"
#include "SearchFixture.h"
#include "framework/KrSettings.h"
#include "framework/KrUpdateCheck.h"
#include "net/UpdateFetcher.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/SearchFrame.h"

namespace {

const int kWaitMs = 30000;
// The new title pattern takes the artist's name where the title stood.
const QString kArtistAsTitle = QStringLiteral(R"(Pattern.title=class="song-artist">([^<]*)<)");

}  // namespace

class TestUpdateModify : public QObject {
    Q_OBJECT
private slots:
    void modifiedPatternTakesEffectAtOnce();
};

void TestUpdateModify::modifiedPatternTakesEffectAtOnce() {
    TSampleServiceRunner service;
    QVERIFY2(service.Start({QStringLiteral("--latest-version"), QStringLiteral("9.0.0.0"),
                            QStringLiteral("--modify"), kArtistAsTitle}),
             qPrintable(service.ErrorText()));
    TSearchFixture fixture(TSearchFixture::KShippedTemplates, service.ConstDat());
    TCurrentInfo info;
    TRecordingHtmlView mainView;
    TRecordingHtmlView homeView;
    TRecordingHtmlView categoryView;
    TRecordingSearchBox box;
    TRecordingPlayer player;
    TSearchFrame frame(&box);
    TCenterView view(info, TCenterView::TViews{&mainView, &homeView, &categoryView}, &frame,
                     &player);

    view.StartSearch(QStringLiteral("paper hearts"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mainView.Loaded.size(), 1, kWaitMs);
    QCOMPARE(view.SearchResult().Songs.value(0).Title,
             QStringLiteral("<b>Paper</b> <b>Hearts</b>"));

    // The first start's automatic check of a user who wants them: the server is asked and its
    // settings are stored, but nothing is reported, not even the newer version.
    GlobalSettings()->SetSettingBool(QStringLiteral("Update.AutoCheck"), true);
    QVERIFY(TKrUpdateCheck::AutoCheckDue(QDateTime::currentDateTime()));
    TKrUpdateCheck check;
    TUpdateFetcher fetcher(check);
    QSignalSpy close(&check, &TKrUpdateCheck::CloseRequested);
    QSignalSpy show(&check, &TKrUpdateCheck::ShowResult);
    check.Start(TKrUpdateCheck::AutoOptions());
    QVERIFY(close.wait(kWaitMs));
    QCOMPARE(show.size(), 0);
    QCOMPARE(GlobalSettings()->GetSettingInteger(QStringLiteral("Update.Times")), 1);
    QVERIFY(!TKrUpdateCheck::AutoCheckDue(QDateTime::currentDateTime()));

    view.StartSearch(QStringLiteral("paper hearts"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(mainView.Loaded.size(), 2, kWaitMs);
    const QString strTitle = view.SearchResult().Songs.value(0).Title;
    QCOMPARE(strTitle, QStringLiteral("Lena Morrow"));
    QVERIFY(mainView.Loaded[1].contains(strTitle));
}

QTEST_GUILESS_MAIN(TestUpdateModify)
#include "tst_UpdateModify.moc"
