/*
 * Qt tests that TOptionChoices round-trips through the global settings and applies its task limit
 * to a TMultiDownloader. Each test first builds a TTestFramework from kConst, then uses
 * GlobalSettings() and the sandbox root. Load reads the stored flags plus a task limit. Save
 * writes them back, creates or removes the autostart desktop entry, and changes the limit on the
 * live downloader. The last test watches that limit by counting active tasks against a stalling
 * loopback server.
 */
#include <QFileInfo>
#include <QTest>

#include "LoopbackHttpServer.h"
#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "net/MultiDownloader.h"
#include "pipeline/OptionChoices.h"

namespace {

const QString kConst = QStringLiteral("[setting]\nApp.Name=Halvex\n");

// Counts only tasks holding a download slot, meaning those before connecting or downloading; any
// other state counts zero.
int ActiveTasks(const TMultiDownloader& md) {
    int iActive = 0;
    for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
        const EDownloadState state = md.DownloadList()->Items(i)->DownloadState();
        // The bool from the comparison adds 1 or 0.
        iActive +=
            state == EDownloadState::KBeforeConnecting || state == EDownloadState::KDownloading;
    }
    return iActive;
}

}  // namespace

class TestOptionChoices : public QObject {
    Q_OBJECT
private slots:
    void loadsWhatIsStored();
    void saveStoresAndApplies();
    void raisedLimitStartsWaitingTasks();
};

void TestOptionChoices::loadsWhatIsStored() {
    TTestFramework framework(kConst);
    TMultiDownloader md;
    md.SetMaxTasks(3);
    // Nothing stored yet: only the restart of incomplete tasks starts on.
    QCOMPARE(TOptionChoices::Load(md).Restart, true);
    QCOMPARE(TOptionChoices::Load(md).AutoRun, false);

    TKrSettings* settings = GlobalSettings();
    settings->SetSettingBool("Settings.AutoRun", true);
    settings->SetSettingBool("Update.AutoCheck", true);
    settings->SetSettingBool("Settings.ShowListWhenAddTask", true);
    // Answer 2 for message 24 is what turns Restart off; the save test shows Save writes 1 when
    // Restart is on and 2 when off.
    settings->SetMessageShowAgainResult(24, 2);
    const TOptionChoices choices = TOptionChoices::Load(md);
    QVERIFY(choices.AutoRun && choices.AutoUpdate && choices.ShowAddTask && !choices.Restart);
    // No Settings.MaxTasks was written here, yet Load reports 3, matching the limit set on md.
    QCOMPARE(choices.MaxTasks, 3);

    // Forgetting the show-again answers brings the restart back.
    settings->ClearShowAgainFlag();
    QVERIFY(TOptionChoices::Load(md).Restart);
}

void TestOptionChoices::saveStoresAndApplies() {
    TTestFramework framework(kConst);
    const QString strEntry = framework.Sandbox.Root() + "config/autostart/Halvex.desktop";
    TMultiDownloader md;
    TKrSettings* settings = GlobalSettings();
    // Running true then false checks every setting and the autostart file both being set and being
    // cleared, with limits 7 and 2.
    for (const bool on : {true, false}) {
        const TOptionChoices choices{.AutoRun = on,
                                     .AutoUpdate = on,
                                     .Restart = on,
                                     .ShowAddTask = on,
                                     .MaxTasks = on ? 7 : 2};
        choices.Save(md);
        QCOMPARE(settings->GetSettingBool("Settings.AutoRun"), on);
        QCOMPARE(QFileInfo::exists(strEntry), on);
        QCOMPARE(settings->GetSettingBool("Update.AutoCheck"), on);
        QCOMPARE(md.MaxTasks(), choices.MaxTasks);
        QCOMPARE(settings->GetSettingInteger("Settings.MaxTasks"), choices.MaxTasks);
        QCOMPARE(settings->GetMessageShowAgainResult(24), on ? 1 : 2);
        QCOMPARE(settings->GetSettingBool("Settings.ShowListWhenAddTask"), on);
        QCOMPARE(TOptionChoices::Load(md).MaxTasks, choices.MaxTasks);
    }
}

void TestOptionChoices::raisedLimitStartsWaitingTasks() {
    TTestFramework framework(kConst);
    TLoopbackHttpServer server;
    // Stalled responses never finish, so running tasks stay active and the count settles exactly
    // at the limit.
    server.SetFault("/stall", QByteArray(100000, 's'), TLoopbackHttpServer::EFault::KStall);
    TMultiDownloader md;
    md.SetMaxTasks(2);
    for (int i = 0; i < 6; ++i) {
        QVERIFY(md.Append(server.URL(QStringLiteral("/stall?n=%1").arg(i)),
                          framework.Sandbox.Root() + QStringLiteral("song%1.mtd").arg(i), false,
                          ERedirectTheme::KDirect, QString()));
    }
    md.Resume();
    // Polls with the event loop running; six tasks with limit 2 leave two active and four waiting.
    QTRY_COMPARE(ActiveTasks(md), 2);

    TOptionChoices choices = TOptionChoices::Load(md);
    choices.MaxTasks = 4;
    choices.Save(md);
    // Raising the limit to 4 must start two waiting tasks; lowering it to 1 must take three
    // running ones out of the active states.
    QTRY_COMPARE(ActiveTasks(md), 4);
    choices.MaxTasks = 1;
    choices.Save(md);
    QTRY_COMPARE(ActiveTasks(md), 1);

    md.StopAll();
    server.ReleaseStalls();
}

QTEST_GUILESS_MAIN(TestOptionChoices)
#include "tst_OptionChoices.moc"
