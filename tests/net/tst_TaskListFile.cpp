/*
 * Tests how the download queue is written to a list file and read back, and the comma-joined text
 * that stores each task's comment lines. Most tests fill a TMultiDownloader with tasks and save
 * its TDownloadList to one sandbox path. A fresh downloader then loads that path, or TKrIniFile
 * reads it raw, and the test compares the result. The saving downloader lives in an inner block,
 * so it is destroyed before the loading one is built. Data-driven tests pair a _data method, which
 * adds columns and rows, with a test that fetches each row by column name.
 */
#include <sys/stat.h>

#include <QDir>
#include <QTest>

#include "TestSupport.h"
#include "ThreadCpuClock.h"
#include "framework/KrIniFile.h"
#include "net/CommaText.h"
#include "net/MultiDownloader.h"

using S = EDownloadState;

class TestTaskListFile : public QObject {
    Q_OBJECT

private:
    // Supplies the sandbox root and user data folder under which every file these tests write is
    // placed.
    TTestSandbox FSandbox;

    // Tests using this path save before they load, or remove the file first, so each reads only
    // what it wrote itself.
    QString ListFile() const {
        return FSandbox.UserDataHome() + QStringLiteral("downloadlist.sav");
    }

    // Builds the address and file name from the prefix and index; prefix "short" with i = 2 gives
    // "dl?v=short2" and "/music/tmp/short2.mp3.mtd", the name shorterSaveReplacesLongerOne
    // expects. QVERIFY in a helper returns only from the helper, so a failed append ends the loop
    // while the calling test keeps running.
    static void AppendTasks(TMultiDownloader& md, int iCount, const QString& strPrefix) {
        for (int i = 0; i < iCount; ++i) {
            QVERIFY(
                md.Append(QStringLiteral("http://service.example/dl?v=%1%2").arg(strPrefix).arg(i),
                          QStringLiteral("/music/tmp/%1%2.mp3.mtd").arg(strPrefix).arg(i), true,
                          ERedirectTheme::KYouTube, QString()));
        }
    }

private slots:
    // Each row must hold in both directions. A line containing a comma, blank, tab or quote is
    // wrapped in quotes with inner quotes doubled, so T=say "hi" becomes "T=say ""hi""". A single
    // empty line becomes "" so that it differs from no lines at all, which is the empty text.
    void commaText_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringList{"a=1", "b=2"} << "a=1,b=2";
        QTest::newRow("space and comma quoted")
            << QStringList{"Title=Hello, World", "Id=x"} << "\"Title=Hello, World\",Id=x";
        QTest::newRow("inner quotes doubled")
            << QStringList{"T=say \"hi\""} << "\"T=say \"\"hi\"\"\"";
        QTest::newRow("one empty line") << QStringList{QString()} << "\"\"";
        QTest::newRow("empty lines inside") << QStringList{"a", "", "b"} << "a,,b";
        QTest::newRow("no lines") << QStringList{} << "";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
    }
    // Join is checked against the expected text and Split against the original lines, so both
    // halves of the format are pinned by the same row.
    void commaText() {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QCOMPARE(CommaText::Join(lines), text);
        QCOMPARE(CommaText::Split(text), lines);
    }

    // Split treats an unquoted blank like a comma, and the blank after a comma opens no empty
    // field: "a b, c" gives three items, not four. Join must therefore quote any line with a
    // blank.
    void commaTextSplitsAtUnquotedBlanks() {
        QCOMPARE(CommaText::Split(QStringLiteral("a b, c")),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    // Comments as the song pipeline stores them come back line for line.
    void roundTrip_data() {
        QTest::addColumn<QStringList>("comment");
        // At 5000 characters plus "Title=", the first line of its row is 5006 characters long.
        const QString strLong(5000, u'x');
        QTest::newRow("song fields")
            << QStringList{"Action=Down", "Id=abc", "Title=Hello, World (Live)",
                           "Artist=A \"quoted\" name", "Bitrate=192"};
        // A single quoted line must not lose its quotes and fall apart at its comma.
        QTest::newRow("one line with a comma") << QStringList{"Title=Hello, World"};
        // An empty line and an empty list must stay distinct after the trip through the file.
        QTest::newRow("one empty line") << QStringList{QString()};
        QTest::newRow("no lines") << QStringList{};
        QTest::newRow("beyond 2047 characters") << QStringList{"Title=" + strLong, "Id=1"};
        QTest::newRow("non-latin") << QStringList{QStringLiteral("Title=\u6771\u4EAC \u266B")};
    }
    void roundTrip() {
        QFETCH(QStringList, comment);
        {
            // This downloader ends with its block before the one below loads, so the load can only
            // see what reached the file.
            TMultiDownloader md;
            // The blanks around the address are expected to be gone once the list is read back.
            QVERIFY(md.Append(QStringLiteral("  http://service.example/dl?v=rt  "),
                              QStringLiteral("/music/tmp/Round Trip.mp3.mtd"), true,
                              ERedirectTheme::KDirect, QStringLiteral("http://service.example/x")));
            TDownloadItem* item = md.DownloadList()->Items(0);
            item->SetComment(comment);
            item->SetCaption(QStringLiteral("Caption text"));
            // The current plan and address are not what is kept.
            item->SetURL(QStringLiteral("http://stream.example/now"));
            // After the reload, URL and both redirect options match the values given to Append,
            // not the ones set here, so the file keeps the values the task was added with.
            item->SetRedirectOptions(TRedirOptions{false, ERedirectTheme::KCustom, QString()});
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(ListFile());
        QCOMPARE(md.DownloadList()->ItemCount(), 1);
        const TDownloadItem* item = md.DownloadList()->Items(0);
        QCOMPARE(item->Comment(), comment);
        QCOMPARE(item->URL(), QStringLiteral("http://service.example/dl?v=rt"));
        QCOMPARE(item->FileName(), QStringLiteral("/music/tmp/Round Trip.mp3.mtd"));
        QCOMPARE(item->Caption(), QStringLiteral("Caption text"));
        const TRedirOptions expected{true, ERedirectTheme::KDirect,
                                     QStringLiteral("http://service.example/x")};
        QCOMPARE(item->RedirectOptions(), expected);
        QCOMPARE(item->OrgRedirectOptions(), expected);
        // A task still unfinished when saved comes back ready to start.
        QCOMPARE(item->DownloadState(), S::KReady);
    }

    // Pins the exact bytes: a Global section holding ItemCount, then one section per task named by
    // its index, keys in a fixed order, CRLF line ends and a blank line after each section. The
    // comment shows CommaText quoting "Title=K, L" because of its comma and blank.
    void layoutAndKeyOrder() {
        TMultiDownloader md;
        QVERIFY(md.Append(QStringLiteral("http://service.example/dl?v=k"),
                          QStringLiteral("/music/tmp/K.mp3.mtd"), true, ERedirectTheme::KYouTube,
                          QString()));
        md.DownloadList()->Items(0)->SetComment(
            {QStringLiteral("Title=K, L"), QStringLiteral("Id=k")});
        QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        QCOMPARE(QString::fromUtf8(ReadAll(ListFile())),
                 QStringLiteral("[Global]\r\nItemCount=1\r\n\r\n"
                                "[0]\r\n"
                                "URL=http://service.example/dl?v=k\r\n"
                                "FileName=/music/tmp/K.mp3.mtd\r\n"
                                "Caption=\r\n"
                                "Comment=\"Title=K, L\",Id=k\r\n"
                                "State=1\r\n"
                                "INeedRedirect=1\r\n"
                                "RedirectTheme=1\r\n"
                                "RedirectURL=\r\n\r\n"));
    }

    // Only a finished task keeps its state, at 100 percent; failed and downloading tasks both come
    // back as ready at 0 percent.
    void states_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("restored");
        QTest::addColumn<int>("percent");
        QTest::newRow("finished") << int(S::KFinished) << int(S::KFinished) << 100;
        QTest::newRow("failed") << int(S::KFailed) << int(S::KReady) << 0;
        QTest::newRow("downloading") << int(S::KDownloading) << int(S::KReady) << 0;
        QTest::newRow("ready") << int(S::KReady) << int(S::KReady) << 0;
    }
    void states() {
        QFETCH(int, saved);
        QFETCH(int, restored);
        QFETCH(int, percent);
        {
            TMultiDownloader md;
            AppendTasks(md, 1, QStringLiteral("state"));
            // Sets the state directly, so each row is saved without running a transfer.
            md.DownloadList()->Items(0)->RestoreState(S(saved));
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(ListFile());
        QCOMPARE(int(md.DownloadList()->Items(0)->DownloadState()), restored);
        QCOMPARE(md.DownloadList()->Items(0)->ProgressPercent(), percent);
    }

    // The second save holds three tasks where the first held five, so sections 3 and 4 must not
    // survive in the file.
    void shorterSaveReplacesLongerOne() {
        {
            TMultiDownloader md;
            AppendTasks(md, 5, QStringLiteral("long"));
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        {
            TMultiDownloader md;
            AppendTasks(md, 3, QStringLiteral("short"));
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        // Reads the file raw, so the count is checked apart from what the loader does with it.
        TKrIniFile ini;
        QVERIFY(ini.LoadFromFile(ListFile()));
        QCOMPARE(ini.ReadString(QStringLiteral("Global"), QStringLiteral("ItemCount")),
                 QStringLiteral("3"));
        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(ListFile());
        QCOMPARE(md.DownloadList()->ItemCount(), 3);
        QCOMPARE(md.DownloadList()->Items(2)->FileName(),
                 QStringLiteral("/music/tmp/short2.mp3.mtd"));
    }

    // Loading the same file twice into one list must still end with two tasks, not four.
    void loadingTwiceAddsNoDuplicates() {
        {
            TMultiDownloader md;
            AppendTasks(md, 2, QStringLiteral("dup"));
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(ListFile());
        md.DownloadList()->LoadFromFile(ListFile());
        QCOMPARE(md.DownloadList()->ItemCount(), 2);
    }

    // A file written by hand or by an older version: numbers in other forms, missing keys and a
    // missing section, which makes no task.
    void readsLenientValues() {
        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(
            QStringLiteral(HALVEX_TEST_DATA_DIR "/net/downloadlist.sav"));
        // The expectations below belong to the checked-in sample file read above.
        TDownloadList* list = md.DownloadList();
        QCOMPARE(list->ItemCount(), 2);
        const TDownloadItem* first = list->Items(0);
        QCOMPARE(first->DownloadState(), S::KFinished);
        QCOMPARE(first->Comment(),
                 (QStringList{"Action=Down", "Title=Hello, World", "Artist=Someone"}));
        QCOMPARE(first->RedirectOptions(), (TRedirOptions{true, ERedirectTheme::KYouTube, {}}));
        const TDownloadItem* third = list->Items(1);
        QCOMPARE(third->FileName(), QStringLiteral("/music/tmp/B.mp3.mtd"));
        QCOMPARE(third->DownloadState(), S::KReady);
        QCOMPARE(third->RedirectOptions(),
                 (TRedirOptions{false, ERedirectTheme::KDirect,
                                QStringLiteral("http://service.example/direct")}));
        // Comment comes back as an empty list here, unlike the one-empty-line list in roundTrip.
        QCOMPARE(third->Comment(), QStringList());
    }

    // The count is a hint: only the tasks the file holds are read, at once.
    void itemCountBeyondTheFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("files");
        // One argument fills the section name, the address and the file name, so each loaded file
        // name shows which section it came from.
        const QString task =
            QStringLiteral("[%1]\r\nURL=http://127.0.0.1:1/%1\r\nFileName=/t/%1.mtd\r\n");
        // Even the largest int as a count, with no sections, must load nothing and finish quickly.
        QTest::newRow("huge count, no task") << "[Global]\r\nItemCount=2147483647\r\n"
                                             << QStringList{};
        QTest::newRow("huge count, two tasks")
            << "[Global]\r\nItemCount=2147483647\r\n" + task.arg(0) + task.arg(1)
            << QStringList{"/t/0.mtd", "/t/1.mtd"};
        // The count caps the load: section 1 exists but count 1 reads only section 0.
        QTest::newRow("count below the sections")
            << "[Global]\r\nItemCount=1\r\n" + task.arg(0) + task.arg(1) << QStringList{"/t/0.mtd"};
        // A negative count loads nothing although section 0 is present.
        QTest::newRow("negative count")
            << "[Global]\r\nItemCount=-5\r\n" + task.arg(0) << QStringList{};
        // One section numbered near the top of the range must not make the load walk up to it.
        QTest::newRow("one section far out")
            << "[Global]\r\nItemCount=2147483647\r\n" + task.arg(2147483646)
            << QStringList{"/t/2147483646.mtd"};
        // Sections written in the order 7, 0, 3 come back in numeric order, and the count of 10
        // adds no empty tasks for the missing numbers.
        QTest::newRow("gaps between sections")
            << "[Global]\r\nItemCount=10\r\n" + task.arg(7) + task.arg(0) + task.arg(3)
            << QStringList{"/t/0.mtd", "/t/3.mtd", "/t/7.mtd"};
        // A count past the int range still loads both sections present, as the huge count does.
        QTest::newRow("count beyond the integer range")
            << "[Global]\r\nItemCount=4294967298\r\n" + task.arg(0) + task.arg(1)
            << QStringList{"/t/0.mtd", "/t/1.mtd"};
        QTest::newRow("count beyond 64 bits")
            << "[Global]\r\nItemCount=123456789012345678901234567890\r\n" + task.arg(0)
            << QStringList{"/t/0.mtd"};
        // Only decimal names as the save writes them are read; "01" and "x" load nothing.
        QTest::newRow("sections not named as read")
            << "[Global]\r\nItemCount=9\r\n" + task.arg(QStringLiteral("01")) +
                   task.arg(QStringLiteral("x"))
            << QStringList{};
    }
    void itemCountBeyondTheFile() {
        QFETCH(QString, text);
        QFETCH(QStringList, files);
        const QString strFile = FSandbox.WriteFile(QStringLiteral("count.sav"), text);
        TMultiDownloader md;
        // ThreadCpuMs counts only this thread's processor time, so a busy or slow machine does not
        // by itself fail the check below.
        const qint64 iStartMs = ThreadCpuMs();
        md.DownloadList()->LoadFromFile(strFile);
        // Processor time: a count taken at its word would loop for minutes of it.
        QVERIFY2(ThreadCpuMs() - iStartMs < 5000, "loading took too long");
        QStringList loaded;
        // Collects file names in list order, so the comparison checks order as well as content.
        for (int i = 0; i < md.DownloadList()->ItemCount(); ++i) {
            loaded.append(md.DownloadList()->Items(i)->FileName());
        }
        QCOMPARE(loaded, files);
    }

    // A title, caption, address or file name with line breaks and brackets plants no key, task or
    // section, and every text comes back as it was.
    void hostileTextsStayInTheirTask_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("LF with a file name") << QStringLiteral("Song\nFileName=/home/user/.bashrc");
        QTest::newRow("CR with a section") << QStringLiteral("Song\r[1]\rURL=http://evil/");
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("NUL") << QStringLiteral("a\0b");
        QTest::newRow("brackets and equals") << QStringLiteral("[0]=x]");
        QTest::newRow("quotes and commas") << QStringLiteral("\"a\", \"\"b\"\",c");
        QTest::newRow("escaped-looking") << QStringLiteral("\\\"a\\nb\"");
        QTest::newRow("blanks at the ends") << QStringLiteral("  a  ");
        // Half a surrogate pair, which UTF-8 cannot hold, comes back as itself, not as "?".
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral(" Song");
    }
    void hostileTextsStayInTheirTask() {
        QFETCH(QString, text);
        // The text goes through CommaText three ways: behind "Title=", as a whole line, and with a
        // plain line before it.
        const QStringList comment{QStringLiteral("Title=") + text, QStringLiteral("Id=x"), text};
        // The file name ends with the text, so it too must survive the file unchanged.
        const QString strFileName = FSandbox.Root() + QStringLiteral("tmp/") + text;
        {
            TMultiDownloader md;
            QVERIFY(md.Append(QStringLiteral("http://127.0.0.1:1/?t=") + text, strFileName, true,
                              ERedirectTheme::KCustom, text));
            // A second task follows the first, so a key or section planted by the text would show
            // up as a changed second task or an extra section.
            AppendTasks(md, 1, QStringLiteral("next"));
            TDownloadItem* item = md.DownloadList()->Items(0);
            item->SetComment(comment);
            item->SetCaption(text);
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TKrIniFile ini;
        QVERIFY(ini.LoadFromFile(ListFile()));
        // Read raw, the file must hold exactly Global, 0 and 1, and section 0 exactly its eight
        // keys in the same order layoutAndKeyOrder pins.
        QCOMPARE(ini.Sections(), (QStringList{"Global", "0", "1"}));
        QCOMPARE(ini.SectionNames(QStringLiteral("0")),
                 (QStringList{"URL", "FileName", "Caption", "Comment", "State", "INeedRedirect",
                              "RedirectTheme", "RedirectURL"}));

        TMultiDownloader md;
        md.DownloadList()->LoadFromFile(ListFile());
        QCOMPARE(md.DownloadList()->ItemCount(), 2);
        const TDownloadItem* item = md.DownloadList()->Items(0);
        QCOMPARE(item->Comment(), comment);
        QCOMPARE(item->Caption(), text);
        QCOMPARE(item->FileName(), strFileName);
        // The redirect address handed to Append returns through the original options, the ones the
        // file keeps.
        QCOMPARE(item->OrgRedirectOptions().RedirectURL, text);
        QCOMPARE(md.DownloadList()->Items(1)->FileName(),
                 QStringLiteral("/music/tmp/next0.mp3.mtd"));
    }

    // Whatever the umask and whatever mode the file had, the queue stays the user's own.
    void savedQueueIsPrivate() {
        // Under umask 022 a file created with mode 0666 gets 0644, so reading 0600 afterwards
        // shows that the save sets the mode itself. The guard puts back the old mask even when a
        // check returns early.
        const mode_t oldMask = umask(022);
        const auto restore = qScopeGuard([oldMask] { umask(oldMask); });
        // Gives the permission bits, or 0 when stat fails, so a missing file can never pass as
        // 0600.
        const auto mode = [this] {
            struct stat info {};
            return stat(QFile::encodeName(ListFile()).constData(), &info) == 0
                       ? info.st_mode & 07777
                       : mode_t(0);
        };
        // Removed first so the first save creates the file rather than reusing one.
        QFile::remove(ListFile());
        TMultiDownloader md;
        AppendTasks(md, 2, QStringLiteral("private"));
        QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        QCOMPARE(mode(), mode_t(0600));
        // Opens the file to 0604, owner read and write plus read for others, so the second save
        // must narrow an existing file back to 0600.
        QVERIFY(QFile::setPermissions(
            ListFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        QCOMPARE(mode(), mode_t(0600));
    }

    // A missing file is an empty queue, read; one that is there but cannot be read is not read,
    // so that nobody saves the empty list over it.
    void missingFileAddsNothing() {
        TMultiDownloader md;
        // A missing file loads as success with zero tasks.
        QVERIFY(md.DownloadList()->LoadFromFile(FSandbox.Root() + QStringLiteral("absent.sav")));
        QCOMPARE(md.DownloadList()->ItemCount(), 0);
        const QString strFolder = FSandbox.Root() + QStringLiteral("folder.sav");
        // A folder stands where the file would be: present but not readable as a file, so the load
        // reports failure.
        QVERIFY(QDir().mkpath(strFolder));
        QVERIFY(!md.DownloadList()->LoadFromFile(strFolder));
    }

    // The whole length of a task's download is kept, so that a later run continues its file.
    void downloadLengthIsKept() {
        {
            TMultiDownloader md;
            AppendTasks(md, 2, QStringLiteral("len"));
            // 5 << 32 is 21474836480, past 32 bits, so a narrower field would not bring it back.
            md.DownloadList()->Items(0)->SetResumeTotal(qint64(5) << 32);
            QVERIFY(md.DownloadList()->SaveToFile(ListFile()));
        }
        TMultiDownloader md;
        QVERIFY(md.DownloadList()->LoadFromFile(ListFile()));
        QCOMPARE(md.DownloadList()->Items(0)->ResumeTotal(), qint64(5) << 32);
        // A task whose length was never set reads back as 0.
        QCOMPARE(md.DownloadList()->Items(1)->ResumeTotal(), 0);
    }

    void unwritableFileReportsFailure() {
        // A plain file used as a folder in the save path means the list file cannot be created.
        const QString strBlocker =
            FSandbox.WriteFile(QStringLiteral("blocker"), QStringLiteral("x"));
        TMultiDownloader md;
        AppendTasks(md, 1, QStringLiteral("w"));
        QVERIFY(!md.DownloadList()->SaveToFile(strBlocker + QStringLiteral("/downloadlist.sav")));
        // The failed save leaves the file in its way untouched.
        QCOMPARE(ReadAll(strBlocker), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(TestTaskListFile)
#include "tst_TaskListFile.moc"
