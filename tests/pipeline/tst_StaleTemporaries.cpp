/*
 * Checks that TStaleTemporaries::RemoveAll deletes leftover temporary files and leaves everything
 * else alone. The test points the music folder and one save folder into the sandbox and saves a
 * queue whose task goes to a third folder. It then plants files whose names match or nearly match,
 * some dated two minutes back. After the sweep, each planted file must exist exactly when it was
 * not marked for removal, and the real settings and queue files must still be there.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/StaleTemporaries.h"

namespace {

// Passed to the test framework as its const settings, giving the run the App.ConfigPath shown.
const QString kConst = QStringLiteral("[setting]\nApp.ConfigPath=HalvexTest\n");

}  // namespace

class TestStaleTemporaries : public QObject {
    Q_OBJECT
private slots:
    void removesOnlyWhatAKilledRunLeft();
};

void TestStaleTemporaries::removesOnlyWhatAKilledRunLeft() {
    TTestFramework framework(kConst);
    TKrSettings* settings = GlobalSettings();
    const QString user = settings->UserDataPath();
    const QString root = framework.Sandbox.Root();
    // The music folder and save folder 0 are folders the sweep must search for tag files;
    // SaveToCount of 1 makes entry 0 the only save folder.
    settings->SetSettingstring(PipelineKeys::MusicSaveTo, root + "music");
    settings->SetSettingInteger(PipelineKeys::SaveToCount, 1);
    settings->SetSettingstring(PipelineKeys::SaveTo + QStringLiteral("0"), root + "recent");
    {
        // A saved queue whose song goes to a folder of its own.
        TDownloadCore core;
        TMultiDownloader& md = *core.Downloader();
        // Port 9 on loopback is never reached here; only the task's saved comment matters.
        QVERIFY(md.Append("http://127.0.0.1:9/x", user + "Downloading/x.mtd", false,
                          ERedirectTheme::KDirect, QString()));
        // The SavePath line gives this task a folder of its own, queued/, and the sweep must
        // search it too.
        md.DownloadList()->Items(0)->SetComment({"SavePath=" + root + "queued/Song.mp3"});
        // The core lives only in this block, so when the sweep runs, the saved queue file is what
        // remains.
        QVERIFY(md.DownloadList()->SaveToFile(TDownloadCore::DownloadListFileName()));
    }

    struct TPlanted {
        QString Path;
        bool Old;  // last changed two minutes ago
        // Whether the sweep must delete the file.
        bool Removed;
    };
    // Fresh settings and queue temporaries survive while fresh tag files are removed, so age only
    // protects the former. The near-miss names differ by an extra character, a hyphen, a capital
    // letter, a short suffix or a missing leading dot.
    const QList<TPlanted> planted{
        {user + "setting.dat.Ab12Cd", true, true},
        {settings->UserDataPathCurrentUser() + "UserFlag.ini.QwErTy", true, true},
        {user + "downloadlist.sav.Xy34Zw", true, true},
        {root + "music/.halvex-tag-Qr56St", false, true},
        {root + "recent/.halvex-tag-AAAAAA", false, true},
        {root + "queued/.halvex-tag-zz99ZZ", false, true},
        // Another program may be writing these right now.
        {user + "setting.dat.Fresh1", false, false},
        {user + "downloadlist.sav.Fresh2", false, false},
        // Not names of ours.
        {user + "setting.dat.bak", true, false},
        {user + "setting.dat.Ab12Cd7", true, false},
        {user + "setting.dat.Ab-2Cd", true, false},
        {user + "Setting.dat.Ab12Cd", true, false},
        {root + "music/Song.mp3~", true, false},
        {root + "music/.halvex-tag-short", true, false},
        {root + "music/halvex-tag-Qr56St", true, false},
        // A folder no setting or task names.
        {root + "elsewhere/.halvex-tag-Qr56St", true, false},
    };
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    for (const TPlanted& file : planted) {
        QDir().mkpath(QFileInfo(file.Path).path());
        QFile out(file.Path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.flush();
        if (file.Old) {
            // Flushed first so that the buffered write, landing at close, cannot move the time
            // back to now.
            QVERIFY(out.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }

    TStaleTemporaries::RemoveAll();
    for (const TPlanted& file : planted) {
        // On failure, the message names the file.
        QVERIFY2(QFile::exists(file.Path) != file.Removed, qPrintable(file.Path));
    }
    // The files the temporaries are named after must stay.
    QVERIFY(QFile::exists(user + "setting.dat"));
    QVERIFY(QFile::exists(TDownloadCore::DownloadListFileName()));
}

QTEST_GUILESS_MAIN(TestStaleTemporaries)
#include "tst_StaleTemporaries.moc"
