/*
 * Tests TDownloadCore, which sits between the download engine and the song files. Queuing a song
 * writes its data as the task's comment lines. The engine's progress and state signals become row
 * text, icons and lengths on a recording view. A finished download is converted, tagged and placed
 * beside its target through a hidden part folder. Each test builds a TCoreFixture, whose framework
 * sandbox gives it its own settings and folders, then drives the core directly or emits the
 * engine's signals itself. Several tests let a separate TDownloadCore save a queue first and load
 * it into the fixture's core as the next start would. Media and tag checks run ffmpeg and mutagen
 * through MediaTools, and cover fetches go to a loopback HTTP server.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "MediaTools.h"
#include "TestFramework.h"
#include "TestSupport.h"
#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/YoutubeFLVGet.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadListActions.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/DownloadView.h"
#include "pipeline/FFEncoder.h"
#include "pipeline/ID3SongTagger.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/QueueStore.h"
#include "pipeline/SongFiles.h"
#include "pipeline/SongRecord.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "search/ResultPage.h"

namespace {

// Settings text that every TTestFramework here is built from. Both addresses point at the loopback
// interface. queuedSongCarriesItsDataInOrder shows that a task's URL is the DownloadURL value with
// the song's Id appended.
const QString kConst = QStringLiteral(
    "[setting]\nApp.ConfigPath=HalvexTest\nSearchKeyURL=http://127.0.0.1:9/search?q=\n"
    "DownloadURL=http://127.0.0.1:9/watch?v=\n");

// Records what the pipeline shows.
class TRecordingView : public IDownloadView {
public:
    // Keeps the engine so that RowCount can read the live list; the view owns nothing.
    explicit TRecordingView(TMultiDownloader* downloader) : FDownloader(downloader) {}
    // Each map holds the last value set for a row, keyed by row index, so a row the core never
    // touched is simply absent.
    QHash<int, QString> Status;
    QHash<int, int> Icon;
    QHash<int, QString> Length;
    QString StatusLine;
    // Counters of RefreshList and ShowDownloadList calls, checked after a queue is restored.
    int Refreshed = 0;
    int Shown = 0;

    // Answers from the engine's list rather than a stored count, so rows added or removed by a
    // test are seen at once.
    int RowCount() const override { return FDownloader->DownloadList()->ItemCount(); }
    void SetRowStatus(int iRow, const QString& s) override { Status[iRow] = s; }
    void SetRowIcon(int iRow, int i) override { Icon[iRow] = i; }
    void SetRowLength(int iRow, const QString& s) override { Length[iRow] = s; }
    void RefreshList() override { ++Refreshed; }
    void SetStatusInfo(const QString& s) override { StatusLine = s; }
    void CheckAct() override {}
    void ShowDownloadList() override { ++Shown; }

private:
    // Points into the fixture's core. The fixture detaches the view before the core goes, so
    // nothing calls it afterwards.
    TMultiDownloader* FDownloader;
};

// The framework, the download core and a view, in a sandbox.
struct TCoreFixture {
    // Members are built in declaration order. The framework and its sandboxed settings must exist
    // before the core, the downloader reference is bound to the core's engine, and the view needs
    // that engine.
    TTestFramework Framework{kConst};
    TDownloadCore Core;
    TMultiDownloader& Downloader{*Core.Downloader()};
    TRecordingView View{&Downloader};

    TCoreFixture() {
        Core.SetView(&View);
        Downloader.SetMaxTasks(0);  // nothing starts unless a test wants it
        Core.LoadDownloadList();    // as every start does: only a read queue is saved
    }
    // Members are destroyed in reverse order, so View dies before Core; detaching first keeps the
    // core's teardown from calling a destroyed view.
    ~TCoreFixture() { Core.SetView(nullptr); }
    // Ends in a slash so that file names can be appended directly. The folder itself is created
    // only by tests that need it on disk.
    QString Music() const { return Framework.Sandbox.Root() + QStringLiteral("music/"); }
    // The fixed values reappear in queuedSongCarriesItsDataInOrder. A Long of 245 seconds is shown
    // as "04:05", that is 4 minutes and 5 seconds.
    TUrlInfo Song(const QString& strId, const QString& strTitle) const {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = strId;
        info.Title = strTitle;
        info.Long = 245;
        info.Page = 2;
        info.PId = 7;
        info.Popularity = QStringLiteral("55");
        return info;
    }
    // Load takes the defaults from the sandboxed settings before the song's own values are
    // applied. Bitrate position 3 is recorded in the queue as Bitrate=320.
    TDownloadOptions Options(const TUrlInfo& info, const QString& strArtist = QString()) const {
        TDownloadOptions options;
        options.Load();
        options.SetInfo(info);
        options.SetArtist(strArtist);
        options.SetFolder(Music());
        options.SetBitratePosition(3);
        return options;
    }
    // Parses the task's comment anew on each call; the result is a copy, so a change reaches the
    // task only through SetComment.
    TNameValueList Comment(int iIndex) const {
        return TNameValueList(Downloader.DownloadList()->Items(iIndex)->Comment());
    }
    // Read, change one line, write back. Other lines keep their order, which is what the order
    // checks rely on.
    void SetComment(int iIndex, const QString& strName, const QString& strValue) {
        TNameValueList comment = Comment(iIndex);
        comment.SetValue(strName, strValue);
        Downloader.DownloadList()->Items(iIndex)->SetComment(comment.Lines());
    }
    // Title, artist and album of the file's ID3v2 tag, as mutagen reads them.
    static QString Tags(const QString& strFile) {
        QString tags;
        // A missing TPE1 or TALB prints as empty, so a song with only a title reads like "Tune||".
        MediaTools::RunPython(
            "import sys, mutagen.id3 as m\nt = m.ID3(sys.argv[1])\n"
            "print(t['TIT2'], t.get('TPE1', ''), t.get('TALB', ''), sep='|')",
            {strFile}, &tags);
        return tags.trimmed();
    }
};

// Makes a folder read-only for this process, the super-user too: by its permissions, and for the
// super-user, who passes over them, by the immutable attribute of the file system.
class TReadOnlyFolder {
public:
    // A super-user's writes ignore permission bits, so the immutable attribute is used instead.
    // Anyone else gets mode 0500: owner may read and enter, nobody may write.
    explicit TReadOnlyFolder(const QString& strFolder) : FFolder(QFile::encodeName(strFolder)) {
        FApplied = ::geteuid() == 0 ? SetImmutable(true) : ::chmod(FFolder.constData(), 0500) == 0;
    }
    // Undoes the change by the same branch the constructor took. The plain case goes back to 0700,
    // not to whatever mode the folder had before.
    ~TReadOnlyFolder() {
        if (::geteuid() == 0) {
            SetImmutable(false);
        } else {
            ::chmod(FFolder.constData(), 0700);
        }
    }
    // Copying is deleted because a copy would undo the protection a second time in its own
    // destructor.
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;
    bool Applied() const { return FApplied; }

private:
    // Reads the current attributes first so that only the immutable bit changes. Returns false if
    // the folder cannot be opened or either ioctl fails, and closes the descriptor in every path
    // after a successful open.
    bool SetImmutable(bool bOn) const {
        const int fd = ::open(FFolder.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool bDone = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = bOn ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // The && keeps SETFLAGS from running with flags that were never read.
        bDone = bDone && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return bDone;
    }

    // Held in the file system's encoding because it is passed straight to the C calls.
    QByteArray FFolder;
    bool FApplied = false;
};

// Hidden entries are included because part folders and temporaries begin with a dot. Sorting makes
// comparisons independent of directory order.
QStringList FolderEntries(const QString& strFolder) {
    QStringList entries =
        QDir(strFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

}  // namespace

// QTest runs the private slots in declaration order. Each _data slot supplies the rows its
// namesake fetches.
class TestDownloadCore : public QObject {
    Q_OBJECT
private slots:
    void queuedSongCarriesItsDataInOrder();
    void uniqueTargetsAndTemporaryFiles();
    void temporaryNamesAvoidEveryTasksFile_data();
    void temporaryNamesAvoidEveryTasksFile();
    void longNamesFitTheFileSystem_data();
    void longNamesFitTheFileSystem();
    void refusedTaskShowsTaskExists();
    void progressAndStatePresentation_data();
    void progressAndStatePresentation();
    void statusLineCountsRunningTasks();
    void restoreAsksWithTheStoredAnswer_data();
    void restoreAsksWithTheStoredAnswer();
    void queueIsSavedOnEveryChange();
    void finishedDownloadBecomesATaggedMp3();
    void coverPictureIsEmbeddedAndNeverFailsTheSong_data();
    void coverPictureIsEmbeddedAndNeverFailsTheSong();
    void closeLetsRunningSongsFinish();
    void closeGivesUpAStallingPicture();
    void interruptedSongsAreFinished_data();
    void interruptedSongsAreFinished();
    void strayTempFilesAreRemoved();
    void exitRemovesOnlyOwnTemporaries();
    void foldersOfTheUserAreNeverCleared_data();
    void foldersOfTheUserAreNeverCleared();
    void longTagTextsEndOnACharacter();
    void unreadQueueIsNeverSaved();
    void foreignPathsAreRefused_data();
    void foreignPathsAreRefused();
    void failedConversionShowsAsFailed();
    void resolverFailureShowsItsReason();
    void missingEncoderIsToldAndFailsTheSong();
    void tagWriteFailureFailsTheSong_data();
    void tagWriteFailureFailsTheSong();
    void hostileQueueRemovesNoForeignFolder_data();
    void hostileQueueRemovesNoForeignFolder();
    void songNeverReplacesAFile_data();
    void songNeverReplacesAFile();
    void interruptedSongsRespectTheTaskLimit();
    void songPlacedBeforeItsRecordIsNotMadeTwice_data();
    void songPlacedBeforeItsRecordIsNotMadeTwice();
    void pageTitleReachesFileAndTags_data();
    void pageTitleReachesFileAndTags();
};

void TestDownloadCore::queuedSongCarriesItsDataInOrder() {
    TCoreFixture f;
    // The apostrophe appears in Title but is dropped from the file names ("Lets"); the ampersand
    // stays in both.
    const TUrlInfo song = f.Song("abc", "Let's Rock & Roll");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    // Temporary downloads go to Downloading/ under the user data path. Queuing creates the folder
    // and stores it as TemporaryDir without the trailing slash.
    const QString temp = GlobalSettings()->UserDataPath() + "Downloading/";
    // The lines must appear in exactly this order. TempPath is the target's file name plus ".mtd"
    // in the temporary folder, and Complete starts at 0.
    const QStringList expected{"Action=2",
                               "Id=abc",
                               "Title=Let's Rock & Roll",
                               "Long=245",
                               "SavePath=" + f.Music() + "Lets Rock & Roll.mp3",
                               "Page=2",
                               "ConvertType=mp3",
                               "Popularity=55",
                               "PId=7",
                               "TempPath=" + temp + "Lets Rock & Roll.mp3.mtd",
                               "Bitrate=320",
                               "Complete=0"};
    QCOMPARE(f.Comment(0).Lines(), expected);  // no Artist or Album line: they are empty
    // The task's address is the DownloadURL from kConst followed by the Id.
    QCOMPARE(f.Downloader.DownloadList()->Items(0)->URL(),
             QStringLiteral("http://127.0.0.1:9/watch?v=abc"));
    QCOMPARE(f.Downloader.DownloadList()->Items(0)->FileName(), temp + "Lets Rock & Roll.mp3.mtd");
    QCOMPARE(GlobalSettings()->GetSettingString("TemporaryDir"), temp.chopped(1));
    QVERIFY(QDir(temp).exists());
}

void TestDownloadCore::uniqueTargetsAndTemporaryFiles() {
    TCoreFixture f;
    f.Framework.Sandbox.WriteFile("music/Song.mp3", "x");
    f.Framework.Sandbox.WriteFile("music/(1)Song.mp3", "x");
    // Song.mp3 and (1)Song.mp3 both exist, so the next free name is (2)Song.mp3; the number goes
    // in front of the name.
    QCOMPARE(f.Core.FixFileName(f.Music() + "Song.mp3"), f.Music() + "(2)Song.mp3");

    const TUrlInfo first = f.Song("one", "Tune");
    const TUrlInfo second = f.Song("two", "Tune");
    QVERIFY(f.Core.QueueSong(first, f.Options(first)));
    QVERIFY(f.Core.QueueSong(second, f.Options(second)));
    QCOMPARE(f.Comment(0).Value("SavePath"), f.Music() + "Tune.mp3");
    // A target already held by a queued task counts as taken even though no file exists yet, so
    // the second "Tune" becomes (1)Tune.mp3.
    QCOMPARE(f.Comment(1).Value("SavePath"), f.Music() + "(1)Tune.mp3");  // queued, not on disk
    QVERIFY(f.Comment(1).Value("TempPath").endsWith("/(1)Tune.mp3.mtd"));
    QVERIFY(f.Core.IsSavePathQueued(f.Music() + "Tune.mp3"));
    // The queued-path check compares case-sensitively, unlike the engine's own check on task
    // files.
    QVERIFY(!f.Core.IsSavePathQueued(f.Music() + "tune.mp3"));
}

void TestDownloadCore::temporaryNamesAvoidEveryTasksFile_data() {
    QTest::addColumn<QString>("secondFolder");
    QTest::addColumn<QString>("secondTitle");
    QTest::addColumn<QString>("secondTemp");
    // The target differs by folder but the temporary name would not, since every temporary lives
    // in one folder.
    QTest::newRow("same name in another folder") << "other/"
                                                 << "Tune"
                                                 << "(1)Tune.mp3.mtd";
    // The save paths differ only in case, yet the temporary names would collide under the engine's
    // case-blind check, so the second gets "(1)".
    QTest::newRow("name differing in case") << ""
                                            << "TUNE"
                                            << "(1)TUNE.mp3.mtd";
}

// The engine refuses a task whose file is any task's file, letter case ignored; a new song's
// temporary name must avoid them all, whatever its target.
void TestDownloadCore::temporaryNamesAvoidEveryTasksFile() {
    QFETCH(QString, secondFolder);
    QFETCH(QString, secondTitle);
    QFETCH(QString, secondTemp);
    TCoreFixture f;
    const TUrlInfo first = f.Song("one", "Tune");
    QVERIFY(f.Core.QueueSong(first, f.Options(first)));
    const TUrlInfo second = f.Song("two", secondTitle);
    TDownloadOptions options = f.Options(second);
    // Puts the second song's target in another folder, or in the same one for the case row.
    options.SetFolder(f.Music() + secondFolder);
    QVERIFY(f.Core.QueueSong(second, options));
    // The collision is resolved silently, without showing any dialog.
    QVERIFY(f.Framework.Dialog.Shown.isEmpty());
    QCOMPARE(QFileInfo(f.Comment(1).Value("TempPath")).fileName(), secondTemp);
    // The engine's file for the task and the recorded TempPath must stay the same path.
    QCOMPARE(f.Downloader.DownloadList()->Items(1)->FileName(), f.Comment(1).Value("TempPath"));
}

void TestDownloadCore::longNamesFitTheFileSystem_data() {
    QTest::addColumn<QString>("stem");
    // 100 characters of 3 UTF-8 bytes make 300 bytes, 80 emoji of 4 bytes make 320, and the Latin
    // row makes 300; all exceed 255.
    QTest::newRow("Japanese, 3 bytes a character") << QString(100, QChar(0x6771));
    QTest::newRow("emoji, 4 bytes a character") << QString("🎵").repeated(80);
    QTest::newRow("Latin") << QString(300, u'a');
}

// Names beyond the 255 bytes a file name may take are cut between two characters, keeping the
// extension and the number in front of a numbered name.
void TestDownloadCore::longNamesFitTheFileSystem() {
    QFETCH(QString, stem);
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    // Queues the same name twice so that the second carries the "(1)" prefix, which must survive
    // the cut.
    for (int i = 0; i < 2; ++i) {
        const TUrlInfo song = f.Song(QString::number(i), "Long");
        TDownloadOptions options = f.Options(song);
        options.SetFileName(stem + ".mp3");
        QVERIFY(f.Core.QueueSong(song, options));
    }
    for (int i = 0; i < 2; ++i) {
        const QString target = QFileInfo(f.Comment(i).Value("SavePath")).fileName();
        const QString temp = QFileInfo(f.Comment(i).Value("TempPath")).fileName();
        const QString prefix = i == 0 ? QString() : QStringLiteral("(1)");
        for (const QString& name : {target, temp}) {
            QVERIFY2(name.toUtf8().size() <= 255, qPrintable(name));
            // Above 240 bytes shows the name was cut close to the limit and not shortened further
            // than needed.
            QVERIFY(name.toUtf8().size() > 240);
            // A UTF-8 round trip equals the original only if no multi-byte sequence was split.
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name);  // no character cut in half
            QVERIFY(name.startsWith(prefix + stem.left(10)));
        }
        QVERIFY(target.endsWith(".mp3"));
        QVERIFY(temp.endsWith(".mtd"));
        // Creating the file proves the file system accepts the name as it stands.
        QFile file(f.Comment(i).Value("SavePath"));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }
    // Names within the limit come back unchanged.
    QCOMPARE(SongFiles::FitFileName("short.mp3"), QStringLiteral("short.mp3"));
}

void TestDownloadCore::refusedTaskShowsTaskExists() {
    TCoreFixture f;
    const TUrlInfo song = f.Song("same", "Tune");
    // The spy collects each notice; the arguments checked below are the message key at index 0 and
    // the dialog kind at index 2.
    QSignalSpy notices(&f.Core, &TDownloadCore::OnNotice);
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    // A task that never started does not block the same song...
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    QCOMPARE(f.Comment(1).Value("SavePath"), f.Music() + "(1)Tune.mp3");
    QVERIFY(notices.isEmpty());
    // ...but once one has begun with that address and is unfinished, the engine refuses it, and
    // the core tells so without showing anything itself.
    f.Downloader.SetMaxTasks(1);
    // With one task allowed, resuming starts the first queued task, and a third request for the
    // same address is then refused.
    f.Downloader.Resume();
    QVERIFY(!f.Core.QueueSong(song, f.Options(song)));
    // The refused song adds no row.
    QCOMPARE(f.Downloader.DownloadList()->ItemCount(), 2);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("MsgBox.TaskExists"));
    QCOMPARE(notices[0][2].toInt(), int(KrDlg::KInformation));
    // The core only emits the notice; showing it is the caller's job.
    QVERIFY(f.Framework.Dialog.Shown.isEmpty());
}

void TestDownloadCore::progressAndStatePresentation_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");  // -1: left as it was (9)
    QTest::newRow("ready") << int(EDownloadState::KReady) << "Ready" << 1;
    QTest::newRow("connecting") << int(EDownloadState::KBeforeConnecting) << "Connecting" << 0;
    QTest::newRow("downloading") << int(EDownloadState::KDownloading) << "Downloading" << 0;
    QTest::newRow("finished") << int(EDownloadState::KFinished) << "Finished" << 2;
    QTest::newRow("failed") << int(EDownloadState::KFailed) << "Failed" << 1;
    // Abort writes an empty status text and no icon, so the 9 set beforehand stays.
    QTest::newRow("abort keeps the icon") << int(EDownloadState::KAbort) << "" << 9;
}

void TestDownloadCore::progressAndStatePresentation() {
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, icon);
    TCoreFixture f;
    const TUrlInfo song = f.Song("abc", "Tune");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadList* list = f.Downloader.DownloadList();
    // A value none of the states set, so a row that leaves the icon alone can be told apart.
    f.View.Icon[0] = 9;

    // 50,000,000 of 80,000,000 is 62.5 percent, shown as "62%": the fraction is cut, not rounded
    // up.
    emit f.Downloader.OnProgress(list, 0, 80000000, 50000000);
    QCOMPARE(f.View.Status.value(0), QStringLiteral("62%"));
    // A total of 0 is ignored, which avoids dividing by zero; the previous "62%" stays.
    emit f.Downloader.OnProgress(list, 0, 0, 10);
    QCOMPARE(f.View.Status.value(0), QStringLiteral("62%"));
    // 3·2^40 of 6·2^40 yields "50%", so the percentage is worked out without a 32-bit overflow.
    emit f.Downloader.OnProgress(list, 0, qint64(6) << 40, qint64(3) << 40);  // beyond 32 bits
    QCOMPARE(f.View.Status.value(0), QStringLiteral("50%"));

    emit f.Downloader.OnStateChanged(list, 0, EDownloadState(state));
    QCOMPARE(f.View.Status.value(0), text);
    QCOMPARE(f.View.Icon.value(0), icon);
    // The length text is set with the state, from Long 245: 4 minutes and 5 seconds.
    QCOMPARE(f.View.Length.value(0), QStringLiteral("04:05"));
    // An index past the list is ignored and writes no entry for row 5.
    emit f.Downloader.OnStateChanged(list, 5, EDownloadState(state));  // no such row
    QVERIFY(!f.View.Status.contains(5));
}

void TestDownloadCore::statusLineCountsRunningTasks() {
    // Minutes are not carried into hours: 6000 seconds is 100 minutes, "100:00".
    QCOMPARE(TDownloadCore::LengthText(6000), QStringLiteral("100:00"));
    TCoreFixture f;
    for (const char* id : {"a", "b", "c"}) {
        const TUrlInfo song = f.Song(QString::fromLatin1(id), QString::fromLatin1(id));
        QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    }
    // Three ready tasks count as none running.
    f.Core.UpdateTaskStatus();
    QCOMPARE(f.View.StatusLine, QStringLiteral("No task."));
    TDownloadList* list = f.Downloader.DownloadList();
    // A downloading task counts and a failed one does not, which gives the singular wording.
    list->Items(0)->RestoreState(EDownloadState::KDownloading);
    list->Items(2)->RestoreState(EDownloadState::KFailed);
    f.Core.UpdateTaskStatus();
    QCOMPARE(f.View.StatusLine, QStringLiteral("1 task is running."));
    // A task that is still connecting counts as running too, so two are counted with the plural
    // wording.
    list->Items(1)->RestoreState(EDownloadState::KBeforeConnecting);
    f.Core.UpdateTaskStatus();
    QCOMPARE(f.View.StatusLine, QStringLiteral("2 tasks are running."));
}

void TestDownloadCore::restoreAsksWithTheStoredAnswer_data() {
    QTest::addColumn<int>("storedAnswer");  // show-again answer 24
    QTest::addColumn<bool>("flagOn");       // the question may be shown
    QTest::addColumn<int>("dialogAnswer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("tasksLeft");
    // OK keeps all three tasks. Cancel removes the two unfinished ones and leaves the finished
    // task, hence 3 or 1.
    QTest::newRow("asked, OK keeps them") << 1 << true << int(KrDlg::KResultOk) << true << 3;
    QTest::newRow("asked, Cancel removes them")
        << 1 << true << int(KrDlg::KResultCancel) << true << 1;
    // Stored answer 2 removes the unfinished tasks without showing the question.
    QTest::newRow("stored 2 removes without asking") << 2 << true << 0 << false << 1;
    // With the flag off, the stored answer 1 is applied and all three tasks stay.
    QTest::newRow("suppressed with stored OK keeps them") << 1 << false << 0 << false << 3;
}

void TestDownloadCore::restoreAsksWithTheStoredAnswer() {
    QFETCH(int, storedAnswer);
    QFETCH(bool, flagOn);
    QFETCH(int, dialogAnswer);
    QFETCH(bool, asked);
    QFETCH(int, tasksLeft);
    TCoreFixture f;
    {
        // A queue as an earlier run left it: two unfinished tasks and a finished one, whose song
        // is in place.
        TDownloadCore earlier;
        // A second core writes the queue file in the sandbox as an earlier run would. It must load
        // first, because a core that never read the queue refuses to save.
        TMultiDownloader& downloader = *earlier.Downloader();
        downloader.SetMaxTasks(0);
        earlier.LoadDownloadList();
        for (const char* id : {"a", "b", "c"}) {
            const TUrlInfo song = f.Song(QString::fromLatin1(id), QString::fromLatin1(id));
            QVERIFY(earlier.QueueSong(song, f.Options(song)));
        }
        // The middle task is marked finished both in its state and in its Complete line; it is the
        // one that survives a Cancel.
        TDownloadItem* finished = downloader.DownloadList()->Items(1);
        finished->RestoreState(EDownloadState::KFinished);
        finished->SetComment(finished->Comment().replaceInStrings("Complete=0", "Complete=1"));
        QVERIFY(earlier.SaveDownloadList());
    }
    // Message 24's stored show-again answer and flag decide whether the fake dialog is shown at
    // all.
    GlobalSettings()->SetMessageShowAgainResult(24, storedAnswer);
    GlobalSettings()->SetMessageShowAgainFlag(24, flagOn);
    GlobalSettings()->SetSettingBool("Settings.ShowListWhenAddTask", true);
    // The fake dialog replies with these answers in turn and records each question it shows.
    f.Framework.Dialog.Answers = {dialogAnswer};

    // The question as the window asks it.
    f.Core.RestoreDownloadList([] {
        // The core takes the question as a callback and decides by its boolean result; this one
        // asks through the engine, which applies message 24's stored answer.
        return GlobalEngine()->ShowMessageEx("MsgBox.ContinueLastTask", {}, 24,
                                             KrDlg::KConfirmation,
                                             KrDlg::KOk | KrDlg::KCancel) == KrDlg::KResultOk;
    });
    QCOMPARE(f.Framework.Dialog.Shown.size(), asked ? 1 : 0);
    QCOMPARE(f.Downloader.DownloadList()->ItemCount(), tasksLeft);
    // With ShowListWhenAddTask on, the list is shown and refreshed once in every row, whatever the
    // answer.
    QCOMPARE(f.View.Shown, 1);
    QCOMPARE(f.View.Refreshed, 1);
}

void TestDownloadCore::queueIsSavedOnEveryChange() {
    TCoreFixture f;
    const QString file = GlobalSettings()->UserDataPath() + "downloadlist.sav";
    const auto saved = [&file] { return QString::fromUtf8(ReadAll(file)); };
    // Compares where the two targets appear in the saved text; it is meaningful only while both
    // are present.
    const auto order = [&saved] {
        const QString text = saved();
        return text.indexOf("Second.mp3") < text.indexOf("First.mp3") ? "second first"
                                                                      : "first second";
    };
    for (const char* title : {"First", "Second"}) {
        const TUrlInfo song = f.Song(QString::fromLatin1(title), QString::fromLatin1(title));
        QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    }
    // QTRY polls while processing events, so a save made later from the event loop still passes.
    QTRY_VERIFY(saved().contains("Second.mp3"));  // added, with the song's data
    TDownloadList* list = f.Downloader.DownloadList();
    // The state is set on the item and the signal is emitted by hand, as the engine would when a
    // download ends.
    list->Items(0)->RestoreState(EDownloadState::KFinished);
    emit f.Downloader.OnStateChanged(list, 0, EDownloadState::KFinished);
    QTRY_VERIFY(saved().contains("State=5"));  // finished
    // After the move Second is first, and RemoveByIndex(0) below therefore removes Second.
    list->MoveDown(0);
    QTRY_COMPARE(order(), "second first");  // moved
    list->RemoveByIndex(0);
    QTRY_VERIFY(!saved().contains("Second.mp3"));  // removed
    list->ClearAll();
    QTRY_VERIFY(!saved().contains("First.mp3"));  // cleared
}

void TestDownloadCore::finishedDownloadBecomesATaggedMp3() {
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    // A 3-second AAC tone plays the part of the finished download.
    QVERIFY(MediaTools::MakeTone(media, 3, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));  // the options make sure of the folder

    // Characters outside ASCII check the encoding of both tag versions and of the target's name.
    const TUrlInfo song = f.Song("abc", "Grüße aus Köln");
    TDownloadOptions options = f.Options(song, "Die Ärzte");
    options.SetAlbum("Ein Album");
    QVERIFY(f.Core.QueueSong(song, options));
    const QString target = f.Comment(0).Value("SavePath");

    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    // Arguments are the list, the row, the downloaded file, an empty string and the file's size.
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    // Right after the signal the target is still absent, because conversion happens elsewhere and
    // only a finished song is placed.
    QVERIFY(!QFile::exists(target));  // converted elsewhere, not in the target
    QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("0"));
    // Conversion runs asynchronously, so the spy waits for the result for up to 60 seconds.
    QVERIFY(finished.wait(60000));
    // The signal carries the target path first and the success flag second.
    QCOMPARE(finished.first().at(0).toString(), target);
    QVERIFY(finished.first().at(1).toBool());
    // The song is recorded as in place; the download and the converter's file are gone.
    QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("1"));
    QCOMPARE(f.Comment(0).Value("PartPath"), QString());
    QVERIFY(!QFile::exists(media));
    // Only the song remains in the music folder: no part folder or leftover is kept beside it.
    QCOMPARE(FolderEntries(f.Music()), QStringList{QFileInfo(target).fileName()});

    QString tags;
    // Prints the ID3v2 minor version and frames, then the title field of the ID3v1 block in the
    // last 128 bytes. The expected "3" is version 2.3, and the v1 title holds the umlauts because
    // they exist in Latin-1.
    QVERIFY(MediaTools::RunPython(
        "import sys, mutagen.id3 as m\n"
        "t = m.ID3(sys.argv[1])\n"
        "print(t.version[1], t['TIT2'], t['TPE1'], t['TALB'], sep='|')\n"
        "f = open(sys.argv[1], 'rb'); f.seek(-128, 2); v1 = f.read(128)\n"
        "print(v1[:3].decode(), v1[3:33].rstrip(b'\\0').decode('latin-1'), sep='|')",
        {target}, &tags));
    QCOMPARE(tags.trimmed(),
             QStringLiteral("3|Grüße aus Köln|Die Ärzte|Ein Album\nTAG|Grüße aus Köln"));
}

// The song's picture is fetched after the conversion and embedded as its front cover when it is
// a JPEG or PNG picture by its bytes; anything else leaves the song without one, never failed.
void TestDownloadCore::coverPictureIsEmbeddedAndNeverFailsTheSong_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("embed");     // the dialog's check box
    QTest::addColumn<QString>("cover");  // mime type of the embedded cover; empty for none
    QTest::newRow("PNG") << "png" << true << "image/png";
    // The server calls it a web page, but the bytes decide, so it is embedded as image/jpeg.
    QTest::newRow("JPEG that calls itself a web page") << "jpeg" << true << "image/jpeg";
    QTest::newRow("web page that calls itself a PNG") << "html" << true << "";
    // The PNG padded with 2 MiB of zeros is refused, so the song gets no cover.
    QTest::newRow("PNG beyond the size limit") << "huge" << true << "";
    QTest::newRow("no picture there") << "missing" << true << "";
    // A file address is never fetched, even though the file it names is a valid PNG.
    QTest::newRow("not an http address") << "file" << true << "";
    QTest::newRow("check box off") << "png" << false << "";
}

void TestDownloadCore::coverPictureIsEmbeddedAndNeverFailsTheSong() {
    QFETCH(QString, answer);
    QFETCH(bool, embed);
    QFETCH(QString, cover);
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 2, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));
    const QString png = f.Framework.Sandbox.Root() + "cover.png";
    const QString jpeg = f.Framework.Sandbox.Root() + "cover.jpg";
    for (const QString& picture : {png, jpeg}) {
        // ffmpeg writes a single 32x32 frame, and the extension chooses PNG or JPEG.
        QVERIFY(MediaTools::RunFFmpeg(
            {"-f", "lavfi", "-i", "color=c=orange:s=32x32", "-frames:v", "1", picture}));
    }
    const QByteArray pngBytes = ReadAll(png);
    TLoopbackHttpServer server;
    QVERIFY(server.IsRunning());
    server.SetPage("/png", pngBytes, 200, "image/png");
    server.SetPage("/jpeg", ReadAll(jpeg), 200, "text/html");
    server.SetPage("/html", "<html>not a picture</html>", 200, "image/png");
    server.SetPage("/huge", pngBytes + QByteArray(2 * 1024 * 1024, '\0'), 200, "image/png");

    TUrlInfo song = f.Song("abc", "Covered");
    // Rows without a page on the server still get a server address; only "file" points at the
    // local PNG.
    song.Picture = answer == "file" ? "file://" + png : server.URL("/" + answer);
    TDownloadOptions options = f.Options(song, "Band");
    options.SetEmbedCover(embed);
    QVERIFY(f.Core.QueueSong(song, options));
    // The picture address is recorded only when the check box is on.
    QCOMPARE(f.Comment(0).Value("Picture"), embed ? song.Picture : QString());
    const QString target = f.Comment(0).Value("SavePath");

    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    QVERIFY(finished.wait(60000));
    // Every row succeeds: a missing or refused cover never fails the song.
    QVERIFY(finished.first().at(1).toBool());
    QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("1"));
    // The text tags come out the same whether a cover was embedded or not.
    QCOMPARE(TCoreFixture::Tags(target), QStringLiteral("Covered|Band|"));

    QString pictures;
    // Lists every attached picture with its type, mime type and first four bytes in hex.
    QVERIFY(
        MediaTools::RunPython("import sys, mutagen.id3 as m\n"
                              "for p in m.ID3(sys.argv[1]).getall('APIC'):\n"
                              "    print(int(p.type), p.mime, p.data[:4].hex())",
                              {target}, &pictures));
    if (cover.isEmpty()) {
        QCOMPARE(pictures.trimmed(), QString());
    } else {
        // Type 3 is the ID3 front cover, and the four bytes are the signatures PNG and JPEG files
        // begin with.
        QCOMPARE(pictures.trimmed(),
                 "3 " + cover + (cover == "image/png" ? " 89504e47" : " ffd8ffe0"));
    }
}

// The orderly end waits for a song whose conversion is under way, which then reaches its target
// converted and tagged, and is recorded so in the saved queue.
void TestDownloadCore::closeLetsRunningSongsFinish() {
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 3, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));
    const TUrlInfo song = f.Song("abc", "Closing Time");
    QVERIFY(f.Core.QueueSong(song, f.Options(song, "Band")));
    const QString target = f.Comment(0).Value("SavePath");
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    // Close is called while the conversion is under way and returns only once the song has
    // finished.
    f.Core.Close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(TCoreFixture::Tags(target), QStringLiteral("Closing Time|Band|"));
    // Close also saves the queue, which now records the song as complete.
    QVERIFY(
        QString::fromUtf8(ReadAll(TDownloadCore::DownloadListFileName())).contains("Complete=1"));
}

// A picture server that stops answering must not hold the orderly end: the song is finished
// without its cover. (A fetch left to itself waits out its 15 s receive limit.)
void TestDownloadCore::closeGivesUpAStallingPicture() {
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 2, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));
    TLoopbackHttpServer server;
    QVERIFY(server.IsRunning());
    // The route is set to stall, so the fetch stays open until the server releases it.
    TLoopbackHttpServer::TRoute stalling;
    stalling.ContentType = "image/png";
    stalling.Body = QByteArray(4096, 'p');
    stalling.Fault = TLoopbackHttpServer::EFault::KStall;
    stalling.CutAfter = 16;
    server.SetRoute("/stalling.png", stalling);
    TUrlInfo song = f.Song("abc", "Last Song");
    song.Picture = server.URL("/stalling.png");
    QVERIFY(f.Core.QueueSong(song, f.Options(song, "Band")));
    const QString target = f.Comment(0).Value("SavePath");
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    QElapsedTimer clock;
    clock.start();
    f.Core.Close();
    // The bound lies below the 15-second receive limit, so passing shows that Close gave up on the
    // picture and did not wait it out.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(TCoreFixture::Tags(target), QStringLiteral("Last Song|Band|"));
    // Lets the stalled connection end before the server is destroyed.
    server.ReleaseStalls();
}

void TestDownloadCore::interruptedSongsAreFinished_data() {
    QTest::addColumn<QString>("complete");  // the comment's value; "-" for no such line
    QTest::addColumn<bool>("downloadKept");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("state");  // as the queue was restored
    const int kFinished = int(EDownloadState::KFinished);
    QTest::newRow("cut off, download kept: converted again")
        << "0" << true << "converted" << kFinished;
    // Without its download the task goes back to Ready to be fetched again, and Complete stays 0.
    QTest::newRow("cut off, download gone: downloaded again")
        << "0" << false << "queued" << kFinished;
    // Complete=1 with the target missing means the user removed the song, so it is not made again.
    QTest::newRow("complete, deleted by the user") << "1" << false << "left alone" << kFinished;
    // With no Complete line the queue cannot say whether its part folder belongs to the program,
    // so nothing is touched.
    QTest::newRow("from an older file") << "-" << true << "left alone" << kFinished;
    // Killed right after the download ended: the queue was saved while the task still read
    // "downloading", so it comes back ready, with its song begun.
    QTest::newRow("begun while saved as downloading")
        << "0" << true << "converted" << int(EDownloadState::KReady);
}

// A finished download whose song did not reach its target (the program was killed while it was
// converted or tagged) is finished at the next start.
void TestDownloadCore::interruptedSongsAreFinished() {
    QFETCH(QString, complete);
    QFETCH(bool, downloadKept);
    QFETCH(QString, outcome);
    QFETCH(int, state);
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    const TUrlInfo song = f.Song("abc", "Second Try");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    // Sets the state as the restored queue would have it.
    item->RestoreState(EDownloadState(state));
    if (downloadKept) {
        // The .mtd name gives ffmpeg no format hint, so "-f mp4" names the container.
        QVERIFY(MediaTools::MakeTone(item->FileName(), 2, {"-c:a", "aac", "-f", "mp4"}));
    }
    // A part folder named as the program names them, beside the target, holding half a song and
    // half a tag rewrite.
    const QString stale = f.Music() + ".halvex-cutoff.part";
    f.Framework.Sandbox.WriteBytes("music/.halvex-cutoff.part/song", "half a song");
    f.Framework.Sandbox.WriteBytes("music/.halvex-cutoff.part/.halvex-tag-k2x9qa",
                                   "half a tag rewrite");
    f.SetComment(0, "PartPath", stale);
    // An empty value stands for no Complete line, as the column's "-" note says.
    f.SetComment(0, "Complete", complete == "-" ? QString() : complete);
    const QString target = f.Comment(0).Value("SavePath");

    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    f.Core.FinishInterruptedSongs();
    if (outcome == "converted") {
        QVERIFY(finished.wait(60000));
        QVERIFY(finished.first().at(1).toBool());
        // No artist or album was given, so only the title is tagged.
        QCOMPARE(TCoreFixture::Tags(target), QStringLiteral("Second Try||"));
        QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("1"));
        // Once the song is placed, its download is removed.
        QVERIFY(!QFile::exists(item->FileName()));
    } else if (outcome == "queued") {
        QCOMPARE(item->DownloadState(), EDownloadState::KReady);
        QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("0"));
    } else {
        QCOMPARE(item->DownloadState(), EDownloadState::KFinished);
        // A short wait confirms that no conversion was started.
        QVERIFY(!finished.wait(200));
    }
    // A part folder the queue names beside the target is ours, unless the queue is older than
    // the record of a song's completion.
    const bool bOlder = complete == "-";
    // The stale part folder goes, and PartPath is cleared with it, in every row except the older
    // queue.
    QCOMPARE(QFile::exists(stale), bOlder);
    QCOMPARE(QFile::exists(target), outcome == "converted");
    QCOMPARE(f.Comment(0).Value("PartPath").isEmpty(), !bOlder);
}

// Temporary downloads that belong to no task go: at start, and when their task is removed.
void TestDownloadCore::strayTempFilesAreRemoved() {
    TCoreFixture f;
    const TUrlInfo song = f.Song("abc", "Owned");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    // The task's own temporary file, created below so it exists on disk.
    const QString owned = f.Downloader.DownloadList()->Items(0)->FileName();
    const QString temp = QFileInfo(owned).path() + u'/';
    QVERIFY(QFile(owned).open(QIODevice::WriteOnly));
    // stray.mtd belongs to no task, while notes.txt lacks the download extension and must be left
    // alone.
    QFile(temp + "stray.mtd").open(QIODevice::WriteOnly);
    QFile(temp + "notes.txt").open(QIODevice::WriteOnly);

    f.Core.RemoveStrayTempFiles();
    QCOMPARE(FolderEntries(temp), (QStringList{QFileInfo(owned).fileName(), "notes.txt"}));
    // Once its song is in place, the task's download is no longer needed.
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    // Finished with Complete=1, the task's download counts as stray too.
    item->RestoreState(EDownloadState::KFinished);
    f.SetComment(0, "Complete", "1");
    f.Core.RemoveStrayTempFiles();
    QCOMPARE(FolderEntries(temp), QStringList{"notes.txt"});
    QVERIFY(QFile(owned).open(QIODevice::WriteOnly));
    // Made Ready again, removing the task deletes its download. QTRY allows that to happen on the
    // event loop.
    item->RestoreState(EDownloadState::KReady);
    f.Downloader.DownloadList()->RemoveByIndex(0);
    QTRY_COMPARE(FolderEntries(temp), QStringList{"notes.txt"});
}

void TestDownloadCore::exitRemovesOnlyOwnTemporaries() {
    TCoreFixture f;
    const TTestSandbox& sandbox = f.Framework.Sandbox;
    const QString temp = TQueueStore::GetTempDownloadDir();
    // WriteFile takes paths relative to the sandbox root.
    const QString relative = temp.sliced(sandbox.Root().size());
    const QString outside = sandbox.WriteFile("outside.mtd", "the user's");
    // Only a.mtd and .hidden.mtd match; the others differ in extension or lie in a subfolder.
    for (const char* name : {"a.mtd", ".hidden.mtd", "notes.txt", "a.mtd.txt", "sub/b.mtd"}) {
        sandbox.WriteFile(relative + QLatin1String(name), "x");
    }
    // A link named like a download, pointing outside the folder, is kept and its target left
    // untouched.
    QVERIFY(QFile::link(outside, temp + "link.mtd"));

    // The queue is empty, so no download file in the folder belongs to a task.
    f.Core.LoadDownloadList();  // an empty queue: every download file there is stray
    f.Core.ClearTempDownloadDir();
    // Hidden .mtd files are removed too; the link, the other extensions and the subfolder stay.
    QCOMPARE(FolderEntries(temp), (QStringList{"a.mtd.txt", "link.mtd", "notes.txt", "sub"}));
    QVERIFY(QFile::exists(temp + "sub/b.mtd"));
    QCOMPARE(ReadAll(outside), QByteArray("the user's"));
}

// TemporaryDir may have been set to any folder (by hand, or by an older update answer).
void TestDownloadCore::foldersOfTheUserAreNeverCleared_data() {
    QTest::addColumn<QString>("folder");  // below the sandbox
    QTest::addColumn<bool>("cleared");
    QTest::newRow("a folder of its own") << "scratch" << true;
    QTest::newRow("the home folder") << "home" << false;
    QTest::newRow("the music folder") << "music" << false;
    QTest::newRow("a recent save folder") << "recent" << false;
    QTest::newRow("the home folder through a link") << "homelink" << false;
}

void TestDownloadCore::foldersOfTheUserAreNeverCleared() {
    QFETCH(QString, folder);
    QFETCH(bool, cleared);
    TCoreFixture f;
    const TTestSandbox& sandbox = f.Framework.Sandbox;
    // HOME is pointed into the sandbox so the "home" row really is the home folder.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", (sandbox.Root() + "home").toUtf8());
    sandbox.WriteFile("home/.profile", "x");
    QVERIFY(QFile::link(sandbox.Root() + "home", sandbox.Root() + "homelink"));
    TKrSettings* settings = GlobalSettings();
    // MusicSaveTo and the one recent save folder are the other folders of the user the rows name.
    settings->SetSettingstring("MusicSaveTo", sandbox.Root() + "music");
    settings->SetSettingInteger("SaveToCount", 1);
    settings->SetSettingstring("SaveTo0", sandbox.Root() + "recent/");
    // A file named like a temporary download, so only the folder decides whether it is cleared.
    const QString song = sandbox.WriteFile(folder + "/Song.mp3.mtd", "x");
    settings->SetSettingstring("TemporaryDir", sandbox.Root() + folder);

    f.Core.LoadDownloadList();
    f.Core.ClearTempDownloadDir();
    // HOME is restored before the check, because a failing QCOMPARE returns from the test at once.
    qputenv("HOME", savedHome);
    // Only a folder that is none of HOME, MusicSaveTo, a recent save folder or a link to HOME is
    // cleared.
    QCOMPARE(!QFile::exists(song), cleared);
}

// Texts are cut to 255 characters for the tags, never between the two halves of a character
// beyond the 16-bit plane, which would leave text no reader can decode.
void TestDownloadCore::longTagTextsEndOnACharacter() {
    // No core is needed here; the framework alone provides the sandbox and settings.
    TTestFramework framework{kConst};
    const QString mp3 = framework.Sandbox.Root() + "long.mp3";
    // Writes the tone without an ID3v2 tag, so any tag found afterwards is the tagger's own.
    QVERIFY(MediaTools::MakeTone(mp3, 1, {"-c:a", "libmp3lame", "-id3v2_version", "0"}));
    // 254 letters followed by a character that takes two UTF-16 units: a cut at 255 units would
    // split that pair.
    const QString title = QString(254, u'a') + QStringLiteral("\U0001F3B5 and more");
    TUrlInfo info;
    info.Title = title;
    info.Artist = QStringLiteral("Band");
    QVERIFY(TID3SongTagger().WriteTags(mp3, TSongRecord::OfRequest(info), QByteArray()));
    QString tags;
    QVERIFY(
        MediaTools::RunPython("import sys, mutagen.id3 as m\n"
                              "print(len(str(m.ID3(sys.argv[1])['TIT2'])))",
                              {mp3}, &tags));
    // mutagen counts code points, and 254 shows the cut dropped the whole character rather than
    // keeping half of it.
    QCOMPARE(tags.trimmed(), QStringLiteral("254"));
}

// A start that never read the queue (a hidden start left at once from the tray) must not write
// its list over the saved one, nor clear the partial downloads of the saved tasks at its end.
void TestDownloadCore::unreadQueueIsNeverSaved() {
    // No fixture is used, so this core never calls LoadDownloadList.
    TTestFramework framework{kConst};
    const QString file = TDownloadCore::DownloadListFileName();
    // A saved queue with one task; its bytes must be unchanged at the end.
    const QByteArray saved = "[Global]\r\nItemCount=1\r\n\r\n[0]\r\nURL=http://127.0.0.1:9/x\r\n";
    framework.Sandbox.WriteBytes(file.mid(framework.Sandbox.Root().size()), saved);
    // A partial download belonging to the saved task, which the exit must not clear.
    const QString partial = framework.Sandbox.WriteBytes(
        GlobalSettings()->UserDataPath().mid(framework.Sandbox.Root().size()) +
            "Downloading/x.mp3.mtd",
        "partial");
    TDownloadCore core;
    core.Downloader()->SetMaxTasks(0);
    TUrlInfo song;
    song.Action = UA_DOWNLOAD;
    song.Id = "new";
    song.Title = "Added before the queue was read";
    TDownloadOptions options;
    options.Load();
    options.SetInfo(song);
    options.SetFolder(framework.Sandbox.Root() + "music/");
    // Songs can still be queued before the queue was read.
    QVERIFY(core.QueueSong(song, options));
    // Saving is refused, returning false, because the queue was never read.
    QVERIFY(!core.SaveDownloadList());
    // What the window's exit does.
    core.Close();
    // Clearing the temporary folder at exit spares the partial download, since the saved queue was
    // never read.
    core.ClearTempDownloadDir();
    // Gives any save deferred to the event loop its chance to run before the file is compared.
    QCoreApplication::processEvents();
    QCOMPARE(ReadAll(file), saved);
    QCOMPARE(ReadAll(partial), "partial");
}

void TestDownloadCore::foreignPathsAreRefused_data() {
    QTest::addColumn<QString>("key");    // FileName, or a comment line
    QTest::addColumn<QString>("value");  // "@" stands for the sandbox, "%" for the temporary folder
    QTest::newRow("file elsewhere") << "FileName"
                                    << "@victim.mtd";
    // The file lies in the temporary folder but lacks the download extension.
    QTest::newRow("file of another kind") << "FileName"
                                          << "%notes.txt";
    QTest::newRow("file climbing out") << "FileName"
                                       << "%../../victim.mtd";
    // A subfolder of the temporary folder counts as outside it.
    QTest::newRow("file in a folder below") << "FileName"
                                            << "%sub/victim.mtd";
    QTest::newRow("symbolic link to a file elsewhere") << "FileName"
                                                       << "%link.mtd";
    QTest::newRow("relative file") << "FileName"
                                   << "victim.mtd";
    QTest::newRow("temporary path elsewhere") << "TempPath"
                                              << "@victim.mtd";
    QTest::newRow("part folder elsewhere") << "PartPath"
                                           << "@.halvex-x.part";
    // Beside the target but not named as a part folder.
    QTest::newRow("part folder named otherwise") << "PartPath"
                                                 << "@music/keep";
}

// A saved task whose files lie outside the program's own fails at restore with its reason; the
// files it names are neither converted, written nor deleted, and a restart downloads into a file
// of its own.
void TestDownloadCore::foreignPathsAreRefused() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    TCoreFixture f;
    const QString root = f.Framework.Sandbox.Root();
    const QString temp = TQueueStore::GetTempDownloadDir();
    const QByteArray precious = "the user's own file";
    const QString notes = temp.mid(root.size()) + "notes.txt";
    // Files of the user that the hostile task's paths point at; all must come through unchanged.
    for (const QString& name : {QString("victim.mtd"), notes}) {
        f.Framework.Sandbox.WriteBytes(name, precious);
    }
    f.Framework.Sandbox.WriteBytes(".halvex-x.part/song", precious);
    f.Framework.Sandbox.WriteBytes("music/keep/song", precious);
    // A link inside the temporary folder that leads out of it.
    QVERIFY(QFile::link(root + "victim.mtd", temp + "link.mtd"));
    const QString path = QString(value).replace("@", root).replace("%", temp);
    {
        // An earlier run's queue, finished downloads whose songs are not in place yet.
        TDownloadCore earlier;
        // A second core saves the queue as the earlier run would, after loading so that saving is
        // allowed.
        TMultiDownloader& downloader = *earlier.Downloader();
        downloader.SetMaxTasks(0);
        earlier.LoadDownloadList();
        // Two finished tasks whose downloads exist, so both are due for conversion at the next
        // start.
        for (const char* id : {"a", "b"}) {
            const TUrlInfo song = f.Song(QString::fromLatin1(id), QString::fromLatin1(id));
            QVERIFY(earlier.QueueSong(song, f.Options(song)));
            TDownloadItem* item =
                downloader.DownloadList()->Items(downloader.DownloadList()->ItemCount() - 1);
            item->RestoreState(EDownloadState::KFinished);
            QVERIFY(MediaTools::MakeTone(item->FileName(), 1, {"-c:a", "aac", "-f", "mp4"}));
        }
        TDownloadItem* hostile = downloader.DownloadList()->Items(0);
        // The hostile task's own download is removed, so only the file its changed paths name
        // could be read.
        QFile::remove(hostile->FileName());
        TNameValueList comment(hostile->Comment());
        // A changed FileName moves the engine's file and the TempPath line together; the other
        // rows change only one comment line.
        if (key == "FileName") {
            hostile->SetFileName(path);
            comment.SetValue("TempPath", path);
        } else {
            comment.SetValue(key, path);
        }
        hostile->SetComment(comment.Lines());
        QVERIFY(earlier.SaveDownloadList());
    }
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    f.Core.LoadDownloadList();
    f.Core.FinishInterruptedSongs();
    // Task b is converted as usual; the second wait shows nothing more follows.
    QVERIFY(finished.wait(60000));  // the other task's song is finished as usual
    QVERIFY(!finished.wait(500));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toString(), f.Music() + "b.mp3");

    TDownloadItem* refused = f.Downloader.DownloadList()->Items(0);
    QCOMPARE(refused->DownloadState(), EDownloadState::KFailed);
    QCOMPARE(TDownloadCore::StatusText(refused),
             QStringLiteral("Failed: the saved task named a file outside the temporary folder; "
                            "restart it to download the song again"));
    // The refused task is given a new file of its own in the temporary folder, named after its
    // target, and TempPath follows it.
    QCOMPARE(QFileInfo(refused->FileName()).path() + "/", temp);
    QVERIFY(refused->FileName().endsWith("a.mp3.mtd"));
    QCOMPARE(f.Comment(0).Value("TempPath"), refused->FileName());
    QCOMPARE(f.Comment(0).Value("PartPath"), QString());
    // Every file the hostile paths named still holds its original bytes.
    for (const QString& name : {QString("victim.mtd"), notes, QString(".halvex-x.part/song"),
                                QString("music/keep/song")}) {
        QCOMPARE(ReadAll(root + name), precious);
    }
    QVERIFY(!QFile::exists(f.Music() + "a.mp3"));
}

// A conversion that fails leaves the task failed, saying why, with nothing to open.
void TestDownloadCore::failedConversionShowsAsFailed() {
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    const TUrlInfo song = f.Song("abc", "Noise");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    // 13 bytes that are not media; the same size is passed with the signal.
    const QString download = f.Framework.Sandbox.WriteBytes("not-audio.m4a", "no media here");
    item->RestoreState(EDownloadState::KFinished);  // as the engine leaves a finished download
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, download, QString(), 13);
    QVERIFY(finished.wait(60000));
    // The song is reported as not made.
    QVERIFY(!finished.first().at(1).toBool());
    QCOMPARE(item->DownloadState(), EDownloadState::KFailed);
    const QString why = "Failed: the song could not be converted to MP3";
    QCOMPARE(f.View.Status.value(0), why);
    QCOMPARE(TDownloadCore::StatusText(item), why);
    // A failed conversion sets the same icon as the Failed row in progressAndStatePresentation.
    QCOMPARE(f.View.Icon.value(0), 1);
    // For the failed row the actions offer Restart but not OpenFile.
    QVERIFY(!TDownloadListActions::Of(1, 0, item->DownloadState(), 1).OpenFile);
    QVERIFY(TDownloadListActions::Of(1, 0, item->DownloadState(), 1).Restart);
    QCOMPARE(FolderEntries(f.Music()), QStringList());
    // Started again, it no longer carries the old reason.
    item->ReDownload();
    // Restarting clears the stored Failure line and sets the status back to Ready.
    QCOMPARE(f.View.Status.value(0), QStringLiteral("Ready"));
    QCOMPARE(f.Comment(0).Value("Failure"), QString());
}

// A stream the external resolver could not find: the row says why in yt-dlp's own words.
void TestDownloadCore::resolverFailureShowsItsReason() {
    TCoreFixture f;
    const TUrlInfo song = f.Song("abc", "Gone");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    TYoutubeFLVGet* resolver = item->FLVGet();
    // The resolver reports its output first; the empty bad response that follows is what fails the
    // task.
    emit resolver->OnExternalFailed(EExternalFailure::KFailed,
                                    "ERROR: [youtube] abc: Video unavailable\nERROR: gave up");
    emit resolver->OnBadResponse(QString());
    QCOMPARE(item->DownloadState(), EDownloadState::KFailed);
    // The lines of the resolver's output are joined with " / ", after the resolver's name in
    // quotes.
    const QString why =
        "Failed: The stream resolver \"" + resolver->ExternalResolver() +
        "\" found no stream: ERROR: [youtube] abc: Video unavailable / ERROR: gave up";
    QCOMPARE(f.View.Status.value(0), why);
    QCOMPARE(TDownloadCore::StatusText(item), why);
}

void TestDownloadCore::songNeverReplacesAFile_data() {
    QTest::addColumn<QStringList>("taken");  // names in the music folder before the song arrives
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("free") << QStringList{} << "Tune.mp3";
    QTest::newRow("a file of the user's") << QStringList{"Tune.mp3"} << "(1)Tune.mp3";
    QTest::newRow("and its next name") << QStringList{"Tune.mp3", "(1)Tune.mp3"} << "(2)Tune.mp3";
    // "@" makes a link to a missing file; a dangling link still takes the name.
    QTest::newRow("a dangling link") << QStringList{"@Tune.mp3"} << "(1)Tune.mp3";
    // "/" makes a folder with the song's name.
    QTest::newRow("a folder") << QStringList{"/Tune.mp3"} << "(1)Tune.mp3";
}

// A file that takes the song's target after it was queued is never replaced: the song takes the
// next free name, which the task then records.
void TestDownloadCore::songNeverReplacesAFile() {
    QFETCH(QStringList, taken);
    QFETCH(QString, savedAs);
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 1, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));
    const TUrlInfo song = f.Song("abc", "Tune");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    // The target was free when the song was queued.
    QCOMPARE(f.Comment(0).Value("SavePath"), f.Music() + "Tune.mp3");
    // The name is taken only now, after queuing and before the song is placed.
    for (const QString& name : taken) {
        if (name.startsWith('@')) {
            QVERIFY(QFile::link(f.Music() + "nowhere", f.Music() + name.mid(1)));
        } else if (name.startsWith('/')) {
            QVERIFY(QDir().mkpath(f.Music() + name.mid(1)));
        } else {
            f.Framework.Sandbox.WriteBytes("music/" + name, "user's " + name.toUtf8());
        }
    }
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    QVERIFY(finished.wait(60000));
    // The first argument is the target asked for, and the third is where the song actually went.
    QCOMPARE(finished.first().at(0).toString(), f.Music() + "Tune.mp3");
    QVERIFY(finished.first().at(1).toBool());
    QCOMPARE(finished.first().at(2).toString(), f.Music() + savedAs);
    // The task's record follows the name the song actually got.
    QCOMPARE(f.Comment(0).Value("SavePath"), f.Music() + savedAs);
    QCOMPARE(TCoreFixture::Tags(f.Music() + savedAs), QStringLiteral("Tune||"));
    // Every taken item is left as it was: the link is still a link, the folder still a folder, and
    // each file keeps its bytes.
    for (const QString& name : taken) {
        if (name.startsWith('@')) {
            QVERIFY(QFileInfo(f.Music() + name.mid(1)).isSymLink());
        } else if (name.startsWith('/')) {
            QVERIFY(QFileInfo(f.Music() + name.mid(1)).isDir());
        } else {
            QCOMPARE(ReadAll(f.Music() + name), "user's " + name.toUtf8());
        }
    }
}

// Songs cut off by the end of the last run are converted again no more at once than tasks may
// run; the rest follow as those end.
void TestDownloadCore::interruptedSongsRespectTheTaskLimit() {
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    // Four finished tasks with their downloads in place, all due for conversion.
    for (const char* id : {"a", "b", "c", "d"}) {
        const TUrlInfo song = f.Song(QString::fromLatin1(id), QString::fromLatin1(id));
        QVERIFY(f.Core.QueueSong(song, f.Options(song)));
        TDownloadItem* item =
            f.Downloader.DownloadList()->Items(f.Downloader.DownloadList()->ItemCount() - 1);
        item->RestoreState(EDownloadState::KFinished);
        QVERIFY(MediaTools::MakeTone(item->FileName(), 2, {"-c:a", "aac", "-f", "mp4"}));
    }
    f.Downloader.SetMaxTasks(2);  // now: no download starts, every task is finished
    // Counts the hidden part folders beside the targets, one for each conversion running.
    const auto converting = [&f] {
        return QDir(f.Music()).entryList({".halvex-*.part"}, QDir::Dirs | QDir::Hidden).size();
    };
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    int iMost = 0;
    // Samples the count at each finish. The core is the context object, so the connection ends
    // when the core does.
    connect(&f.Core, &TDownloadCore::OnSongFinished, &f.Core,
            [&] { iMost = qMax(iMost, converting()); });
    f.Core.FinishInterruptedSongs();
    // Right after the start, exactly two of the four conversions are under way.
    iMost = converting();
    QCOMPARE(iMost, 2);
    // All four finish in turn, up to 120 seconds for the whole run.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 4, 120000);
    QVERIFY(iMost <= 2);
    // All four songs are placed, and no part folder is left.
    QCOMPARE(FolderEntries(f.Music()), (QStringList{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
}

void TestDownloadCore::songPlacedBeforeItsRecordIsNotMadeTwice_data() {
    QTest::addColumn<bool>("targetTaken");  // a file of the user's had the target
    QTest::newRow("at its target") << false;
    QTest::newRow("at the next name") << true;
}

// Killed after the song got its place but before that was recorded: the next start finds the
// song, records it, and neither converts it again nor places a second copy.
void TestDownloadCore::songPlacedBeforeItsRecordIsNotMadeTwice() {
    QFETCH(bool, targetTaken);
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    const TUrlInfo song = f.Song("abc", "Once");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    item->RestoreState(EDownloadState::KFinished);
    // The download is still there, as if conversion could be run again.
    QVERIFY(MediaTools::MakeTone(item->FileName(), 1, {"-c:a", "aac", "-f", "mp4"}));
    const QString target = f.Comment(0).Value("SavePath");
    // A file of the user's takes the target, so placing the song takes the next name, (1)Once.mp3.
    if (targetTaken) {
        f.Framework.Sandbox.WriteBytes("music/Once.mp3", "the user's");
    }
    const QString part = f.Music() + ".halvex-placed.part";
    f.Framework.Sandbox.WriteBytes("music/.halvex-placed.part/song", "the converted song");
    // Places the converted song as the killed run had, then records only the part folder and
    // leaves Complete at 0.
    const QString placed = SongFiles::PutInPlace(SongFiles::PartFile(part), target);
    QCOMPARE(placed, targetTaken ? f.Music() + "(1)Once.mp3" : target);
    f.SetComment(0, "PartPath", part);

    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    // The placed song is found through the part folder, so no conversion starts and no finish
    // signal comes within a second.
    f.Core.FinishInterruptedSongs();
    QVERIFY(!finished.wait(1000));
    QCOMPARE(f.Comment(0).Value("Complete"), QStringLiteral("1"));
    // The record takes the name the song was placed under.
    QCOMPARE(f.Comment(0).Value("SavePath"), placed);
    QCOMPARE(f.Comment(0).Value("PartPath"), QString());
    QCOMPARE(item->DownloadState(), EDownloadState::KFinished);
    // The download is removed now that the song is in place.
    QVERIFY(!QFile::exists(item->FileName()));
    QCOMPARE(ReadAll(placed), "the converted song");
    // One file, or two with the user's: no second copy and no part folder.
    QCOMPARE(FolderEntries(f.Music()).size(), targetTaken ? 2 : 1);
}

// Libraries that cannot convert fail the song, and the core tells so as a notice for the caller
// to show; it shows nothing itself.
void TestDownloadCore::missingEncoderIsToldAndFailsTheSong() {
    TCoreFixture f;
    QVERIFY(QDir().mkpath(f.Music()));
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 1, {"-c:a", "aac"}));
    const TUrlInfo song = f.Song("abc", "Silent");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    item->RestoreState(EDownloadState::KFinished);
    QSignalSpy notices(&f.Core, &TDownloadCore::OnNotice);
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    // The required encoders are a static setting. It is restored right after the emit, before
    // waiting, so it does not leak into later tests; the test relies on the check being made while
    // the signal is handled.
    TFFEncoder::SetRequiredEncoders({QStringLiteral("no_such_encoder")});
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    TFFEncoder::SetRequiredEncoders({QStringLiteral("libmp3lame")});
    QVERIFY(finished.wait(60000));
    // One notice of kind error is emitted, and no dialog is shown.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0][0].toString(), QStringLiteral("MsgBox.AVLibLoadFailed"));
    QCOMPARE(notices[0][2].toInt(), int(KrDlg::KError));
    QVERIFY(f.Framework.Dialog.Shown.isEmpty());
    QCOMPARE(TDownloadCore::StatusText(item),
             QStringLiteral("Failed: the song could not be converted to MP3"));
}

void TestDownloadCore::tagWriteFailureFailsTheSong_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << "full";
    QTest::newRow("read-only folder") << "read-only";
}

// Tags that cannot be written fail the song as a failed conversion does: the task ends Failed
// with the reason, and no untagged song reaches the target. The cover picture, fetched once the
// song is converted, holds it there until the fault is in place.
void TestDownloadCore::tagWriteFailureFailsTheSong() {
    QFETCH(QString, fault);
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 2, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));
    TLoopbackHttpServer server;
    QVERIFY(server.IsRunning());
    TLoopbackHttpServer::TRoute stalling;
    stalling.ContentType = "image/png";
    stalling.Body = QByteArray(4096, 'x');
    stalling.Fault = TLoopbackHttpServer::EFault::KStall;
    // Stalling from the first byte keeps the cover fetch open, so the converted song waits in its
    // part folder.
    stalling.CutAfter = 0;
    server.SetRoute("/cover", stalling);
    TUrlInfo song = f.Song("abc", "Untagged");
    song.Picture = server.URL("/cover");
    QVERIFY(f.Core.QueueSong(song, f.Options(song)));
    const QString target = f.Comment(0).Value("SavePath");
    TDownloadItem* item = f.Downloader.DownloadList()->Items(0);
    item->RestoreState(EDownloadState::KFinished);  // as the engine leaves a finished download

    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    // Once the server has the request, the song is converted and the fault can be put in place.
    QTRY_VERIFY_WITH_TIMEOUT(!server.Requests().isEmpty(), 60000);
    const QString part = f.Comment(0).Value("PartPath");
    // Optionals let each fault be removed explicitly, before the checks or the skip.
    std::optional<TFileSizeLimit> fullDisk;
    std::optional<TReadOnlyFolder> readOnly;
    if (fault == "full") {
        // Files may then grow to only 64 bytes beyond the converted part file; the test expects
        // writing the tags to fail.
        fullDisk.emplace(QFileInfo(SongFiles::PartFile(part)).size() + 64);
    } else {
        // The part folder itself is made read-only.
        readOnly.emplace(part);
    }
    // A full disk always counts as applied; the read-only row depends on whether chmod or the
    // immutable attribute took effect.
    const bool bApplied = !readOnly || readOnly->Applied();
    // The fetch completes and tagging starts with the fault in place.
    server.ReleaseStalls();
    QVERIFY(finished.wait(60000));
    // Both faults are lifted before anything can return, so a skip or a failed check leaves no
    // read-only folder or size limit behind.
    fullDisk.reset();
    readOnly.reset();
    // The skip comes after the wait so that the song's work does not run on past the test.
    if (!bApplied) {
        QSKIP("The file system cannot make the folder read-only");
    }
    QVERIFY(!finished.first().at(1).toBool());
    QVERIFY(!QFile::exists(target));
    QCOMPARE(item->DownloadState(), EDownloadState::KFailed);
    QCOMPARE(TDownloadCore::StatusText(item),
             QStringLiteral("Failed: the song's tags could not be written"));
    QCOMPARE(f.View.Status.value(0), TDownloadCore::StatusText(item));
    if (fault == "full") {
        // Checked only for the full disk: nothing half made may be left in the music folder.
        QCOMPARE(FolderEntries(f.Music()), QStringList());  // nothing half made is left
    }
}

void TestDownloadCore::hostileQueueRemovesNoForeignFolder_data() {
    QTest::addColumn<QString>("partPath");  // "@" stands for the sandbox
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("kept");  // what must stay, below the sandbox
    const QStringList victim{"victim/.halvex-x.part/song", "victim/.halvex-x.part/precious"};
    QTest::newRow("elsewhere, song in place") << "@victim/.halvex-x.part" << true << victim;
    QTest::newRow("elsewhere, song under way") << "@victim/.halvex-x.part" << false << victim;
    // The link lies beside the target but leads to the victim folder, and it must not be followed.
    QTest::newRow("through a link beside the target")
        << "@music/.halvex-link.part" << true << victim;
    // A real part folder beside the target, but its file is not the song's, so it stays.
    QTest::newRow("beside the target, holding the user's files")
        << "@music/.halvex-y.part" << true << QStringList{"music/.halvex-y.part/notes"};
}

// A queue file may name any folder as a song's hidden part folder. The start removes only one
// right beside the song's target, never through a link, and of it only the song's own files.
void TestDownloadCore::hostileQueueRemovesNoForeignFolder() {
    QFETCH(QString, partPath);
    QFETCH(bool, complete);
    QFETCH(QStringList, kept);
    TCoreFixture f;
    const QString root = f.Framework.Sandbox.Root();
    for (const QString& file :
         {QString("victim/.halvex-x.part/song"), QString("victim/.halvex-x.part/precious"),
          QString("music/.halvex-y.part/notes")}) {
        f.Framework.Sandbox.WriteBytes(file, "the user's own");
    }
    // The link itself must survive, as the last check confirms.
    QVERIFY(QFile::link(root + "victim/.halvex-x.part", root + "music/.halvex-link.part"));
    {
        // A second core saves a queue with a single finished task, as the earlier run would.
        TDownloadCore earlier;
        earlier.Downloader()->SetMaxTasks(0);
        earlier.LoadDownloadList();
        const TUrlInfo song = f.Song("a", "a");
        QVERIFY(earlier.QueueSong(song, f.Options(song)));
        TDownloadItem* hostile = earlier.Downloader()->DownloadList()->Items(0);
        hostile->RestoreState(EDownloadState::KFinished);
        // The record is read from the task, altered, then written back to its comment before
        // saving.
        TSongRecord record = TSongRecord::Of(hostile);
        record.SetComplete(complete);
        record.SetPartPath(QString(partPath).replace("@", root));
        record.WriteTo(hostile);
        QVERIFY(earlier.SaveDownloadList());
    }
    f.Core.LoadDownloadList();
    f.Core.FinishInterruptedSongs();
    // Close lets any work started at load finish before the files are checked.
    f.Core.Close();
    for (const QString& file : kept) {
        QCOMPARE(ReadAll(root + file), QByteArray("the user's own"));
    }
    QVERIFY(QFileInfo(root + "music/.halvex-link.part").isSymLink());
}

void TestDownloadCore::pageTitleReachesFileAndTags_data() {
    QTest::addColumn<QString>("fragment");  // the title as the service's page holds it
    QTest::addColumn<QString>("title");     // as the result page shows it
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plus signs") << "C++ Song"
                                << "C++ Song"
                                << "C++ Song.mp3";
    // Plus and equals signs survive the trip through the link's query.
    QTest::newRow("plus and equals") << "1+1=2"
                                     << "1+1=2"
                                     << "1+1=2.mp3";
    // Percent sequences are kept as written, never decoded.
    QTest::newRow("percent and hex digits") << "Track %41 %%"
                                            << "Track %41 %%"
                                            << "Track %41 %%.mp3";
    // References are decoded once, so "&amp;amp;" becomes "&amp;", and the emphasis tags are
    // dropped. The colon is then left out of the file name.
    QTest::newRow("references and emphasis") << "Tom &amp;amp; Jerry: <b>Live</b>"
                                             << "Tom &amp; Jerry: Live"
                                             << "Tom &amp; Jerry Live.mp3";
    // A numeric reference decodes to a character beyond the 16-bit plane.
    QTest::newRow("outside the basic plane") << "\U0001F3B5 &#127926;"
                                             << "\U0001F3B5 \U0001F3B6"
                                             << "\U0001F3B5 \U0001F3B6.mp3";
}

void TestDownloadCore::pageTitleReachesFileAndTags() {
    QFETCH(QString, fragment);
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    TCoreFixture f;
    const QString media = f.Framework.Sandbox.Root() + "download.m4a";
    QVERIFY(MediaTools::MakeTone(media, 1, {"-c:a", "aac"}));
    QVERIFY(QDir().mkpath(f.Music()));

    // The download link as the result page writes it, clicked.
    TCurrentInfo info;
    // Builds the view the result page is shown in; empty views and null pointers suffice for
    // navigation.
    info.GetMDInfo();
    TCenterView view(info, TCenterView::TViews{}, nullptr, nullptr);
    QSignalSpy downloads(&view, &TCenterView::OnDownload);
    // The link is built the way the result page builds it, with the title encoded by GetTitleURL,
    // and reported as clicked.
    QVERIFY(view.BeforeNavigate(
        "qwz:ACTION=Download&ID=abc&TITLE=" + TResultPage::GetTitleURL(fragment) + "&LONG=1&PID=0",
        ENavigationKind::KLinkClicked, true));
    QCOMPARE(downloads.count(), 1);
    // The first argument of OnDownload is the song's TUrlInfo.
    const TUrlInfo song = downloads[0][0].value<TUrlInfo>();

    // What the dialog shows, then the file and its tags.
    const TDownloadOptions options = f.Options(song);
    // The dialog shows the decoded title and proposes it as the file name.
    QCOMPARE(options.Title(), title);
    QCOMPARE(options.FileName(), title + ".mp3");
    QVERIFY(f.Core.QueueSong(song, options));
    const QString target = f.Comment(0).Value("SavePath");
    // The target differs from the title only where a character was left out of the file name.
    QCOMPARE(target, f.Music() + fileName);
    QSignalSpy finished(&f.Core, &TDownloadCore::OnSongFinished);
    emit f.Downloader.OnFinishedEvent(f.Downloader.DownloadList(), 0, media, QString(),
                                      QFileInfo(media).size());
    QVERIFY(finished.wait(60000));
    QVERIFY(finished.first().at(1).toBool());
    QString tag;
    // The tag is written to stdout as UTF-8 bytes, so the locale's encoding cannot change it.
    QVERIFY(
        MediaTools::RunPython("import sys, mutagen.id3 as m\n"
                              "sys.stdout.buffer.write(str(m.ID3(sys.argv[1])['TIT2'])"
                              ".encode('utf-8'))",
                              {target}, &tag));
    QCOMPARE(tag, title);
}

// Runs the tests with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(TestDownloadCore)
#include "tst_DownloadCore.moc"
