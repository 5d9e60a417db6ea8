/*
 * Checks TDownloadOptions, the model behind the download dialog. SetInfo turns a link's title and
 * service artist into a proposed artist, title and file name, and typed values then override that
 * proposal. GetSaveToFullPath cleans a file name into a path under the chosen folder, and Check()
 * reports problems in a fixed order, creating the folder when it can. Save() keeps choices for the
 * next Load(). Every test builds a TTestFramework first and gets its options through Loaded(), so
 * Load() runs before any setter.
 */
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include "TestFramework.h"
#include "framework/KrSettings.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/PipelineKeys.h"

namespace {

// Options as the dialog sees them on opening: the defaults plus whatever the settings store.
TDownloadOptions Loaded() {
    TDownloadOptions options;
    options.Load();
    return options;
}

// Only Id, Title and Artist are set; an empty strArtist means the service gave no artist.
TUrlInfo Song(const QString& strTitle, const QString& strArtist = QString()) {
    TUrlInfo info;
    info.Id = QStringLiteral("abc");
    info.Title = strTitle;
    info.Artist = strArtist;
    return info;
}

}  // namespace

class TestDownloadOptions : public QObject {
    Q_OBJECT
private slots:
    void titleIsDecoded_data();
    void titleIsDecoded();
    void artistAndTitleProposals_data();
    void artistAndTitleProposals();
    void longTitleOpensTheTagSection();
    void proposalFollowsTitleAndArtistUntilTheNameIsTyped();
    void targetPath_data();
    void targetPath();
    void checkOrder_data();
    void checkOrder();
    void recentListsSurviveEveryClose();
    void browsedFoldersKeepTheTenNewest();
    void defaultFolderIsTheMusicFolder();
};

void TestDownloadOptions::titleIsDecoded_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("decoded");
    // The link handler has already decoded the page's title; nothing is decoded again.
    QTest::newRow("plus signs") << "C++ Song"
                                << "C++ Song";
    QTest::newRow("equals") << "1+1=2"
                            << "1+1=2";
    QTest::newRow("percent escapes stay") << "Track %41 %%"
                                          << "Track %41 %%";
    QTest::newRow("reference-like text stays") << "A&nbsp;B"
                                               << "A&nbsp;B";
    QTest::newRow("markup stays text") << "<b>Bold</b>"
                                       << "<b>Bold</b>";
    // An empty title becomes "undefined", so the file name is "undefined.mp3" and never the bare
    // extension.
    QTest::newRow("empty") << ""
                           << "undefined";
}

void TestDownloadOptions::titleIsDecoded() {
    QFETCH(QString, title);
    QFETCH(QString, decoded);
    TTestFramework framework;
    TDownloadOptions options = Loaded();
    options.SetInfo(Song(title));
    QCOMPARE(options.Title(), decoded);
    // With no artist, the file name is the title plus ".mp3", with no separator.
    QCOMPARE(options.FileName(), decoded + ".mp3");
    QCOMPARE(options.Artist(), QString());
}

// The name is split into artist and title at the first dash with blanks around it (hyphen, en dash
// or em dash), and both parts are trimmed. If a split would leave either side empty, it is dropped
// and the trimmed name becomes the title. Trailing bracketed notes from a fixed set (official
// video, lyrics, audio, HD, 4K, visualizer, in any case and with blanks inside) are cut from the
// end; other notes stay.
void TestDownloadOptions::artistAndTitleProposals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serviceArtist");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");

    QTest::newRow("hyphen") << "Nova Lane - Golden Hour"
                            << ""
                            << "Nova Lane"
                            << "Golden Hour";
    QTest::newRow("en dash") << "Nova Lane \u2013 Golden Hour"
                             << ""
                             << "Nova Lane"
                             << "Golden Hour";
    QTest::newRow("em dash") << "Nova Lane \u2014 Golden Hour"
                             << ""
                             << "Nova Lane"
                             << "Golden Hour";
    // "Jay-Z" has no blanks around its dash, so it is not split.
    QTest::newRow("no blanks: one name") << "Jay-Z"
                                         << ""
                                         << ""
                                         << "Jay-Z";
    QTest::newRow("first dash splits") << "A - B - Live at Home"
                                       << ""
                                       << "A"
                                       << "B - Live at Home";
    // Nothing stands before the dash, so there is no split; only the leading blank is trimmed off.
    QTest::newRow("nothing before the dash") << " - Song"
                                             << ""
                                             << ""
                                             << "- Song";
    QTest::newRow("nothing after the dash") << "Band - "
                                            << ""
                                            << ""
                                            << "Band -";
    // An artist found in the title wins over the service's artist.
    QTest::newRow("the title's artist over the channel") << "Nova Lane - Golden Hour"
                                                         << "NovaLaneVEVO"
                                                         << "Nova Lane"
                                                         << "Golden Hour";
    // Without a dash, the trimmed service artist is used, and the note is still cut from the
    // title.
    QTest::newRow("the service's artist otherwise") << "Golden Hour (Official Video)"
                                                    << " Nova Lane "
                                                    << "Nova Lane"
                                                    << "Golden Hour";
    QTest::newRow("official video") << "A - T (Official Video)"
                                    << ""
                                    << "A"
                                    << "T";
    QTest::newRow("official music video") << "A - T [Official Music Video]"
                                          << ""
                                          << "A"
                                          << "T";
    QTest::newRow("official audio") << "A - T (official audio)"
                                    << ""
                                    << "A"
                                    << "T";
    QTest::newRow("lyrics") << "A - T (Lyrics)"
                            << ""
                            << "A"
                            << "T";
    QTest::newRow("lyric video") << "A - T (LYRIC VIDEO)"
                                 << ""
                                 << "A"
                                 << "T";
    QTest::newRow("audio") << "A - T (Audio)"
                           << ""
                           << "A"
                           << "T";
    QTest::newRow("HD") << "A - T [HD]"
                        << ""
                        << "A"
                        << "T";
    QTest::newRow("4K") << "A - T (4k)"
                        << ""
                        << "A"
                        << "T";
    QTest::newRow("visualizer") << "A - T ( Visualizer )"
                                << ""
                                << "A"
                                << "T";
    // Notes are removed from the end one after another: [HD] first, then (Official Video).
    QTest::newRow("several notes") << "A - T (Official Video) [HD]"
                                   << ""
                                   << "A"
                                   << "T";
    // Once (Official Video) behind it is gone, (Live) is at the end but stays, since it is not in
    // the set.
    QTest::newRow("live stays") << "A - T (Live) (Official Video)"
                                << ""
                                << "A"
                                << "T (Live)";
    QTest::newRow("remix stays") << "A - T (Remix)"
                                 << ""
                                 << "A"
                                 << "T (Remix)";
    QTest::newRow("featuring stays") << "A - T (feat. B) [Lyric Video]"
                                     << ""
                                     << "A"
                                     << "T (feat. B)";
    QTest::newRow("acoustic stays") << "A - T [Acoustic]"
                                    << ""
                                    << "A"
                                    << "T [Acoustic]";
    // A note followed by more text is not at the end, so it stays.
    QTest::newRow("a note inside the title stays") << "A - T (Official Video) Part 2"
                                                   << ""
                                                   << "A"
                                                   << "T (Official Video) Part 2";
    // A title that is nothing but a note keeps it, so the title never becomes empty this way.
    QTest::newRow("a title that is only a note") << "(Official Video)"
                                                 << ""
                                                 << ""
                                                 << "(Official Video)";
}

// The dialog (and the command line, which takes its proposals) starts from these.
void TestDownloadOptions::artistAndTitleProposals() {
    QFETCH(QString, name);
    QFETCH(QString, serviceArtist);
    QFETCH(QString, artist);
    QFETCH(QString, title);
    TTestFramework framework;
    TDownloadOptions options = Loaded();
    options.SetInfo(Song(name, serviceArtist));
    QCOMPARE(options.Artist(), artist);
    QCOMPARE(options.Title(), title);
    // Artist and title are joined by a bare '-', with no blanks: "Nova Lane-Golden Hour.mp3".
    QCOMPARE(options.FileName(), (artist.isEmpty() ? title : artist + u'-' + title) + ".mp3");
}

void TestDownloadOptions::longTitleOpensTheTagSection() {
    TTestFramework framework;
    // Forty characters, ten more than the 30 that a version 1 tag title holds.
    const QString forty = QStringLiteral("0123456789").repeated(4);
    TDownloadOptions options = Loaded();
    QVERIFY(!options.ShowTagEdit());
    options.SetInfo(Song(forty));
    // Kept whole: only the version 1 tag is cut, which the dialog's hint says.
    QCOMPARE(options.Title(), forty);
    QCOMPARE(options.FileName(), forty + ".mp3");
    // Over 30 characters, the tag section opens and the title is flagged too long; exactly 30 does
    // neither, as shortOne shows.
    QVERIFY(options.ShowTagEdit());
    QVERIFY(options.TitleTooLong());

    TDownloadOptions shortOne = Loaded();
    shortOne.SetInfo(Song(forty.left(30)));
    QVERIFY(!shortOne.ShowTagEdit());
    QVERIFY(!shortOne.TitleTooLong());
}

void TestDownloadOptions::proposalFollowsTitleAndArtistUntilTheNameIsTyped() {
    TTestFramework framework;
    TDownloadOptions options = Loaded();
    // The proposal starts as "Y.mp3", and every artist or title change rebuilds it while the name
    // is still the proposal.
    options.SetInfo(Song("Y"));
    options.SetArtist("X");
    QCOMPARE(options.FileName(), "X-Y.mp3");
    // The album plays no part in the proposed name.
    options.SetAlbum("Z");
    QCOMPARE(options.FileName(), "X-Y.mp3");
    options.SetArtist("");
    QCOMPARE(options.FileName(), "Y.mp3");
    // A title set by hand is kept at full length too.
    options.SetTitle(QStringLiteral("T").repeated(40));
    QCOMPARE(options.Title().size(), 40);
    // From here the typed name sticks: later artist and title changes no longer touch it.
    options.SetFileName("mine.mp3");
    options.SetArtist("X");
    options.SetTitle("Other");
    QCOMPARE(options.FileName(), "mine.mp3");
}

// The cleaning removes apostrophes, forbidden characters, path separators, controls and direction
// marks, and strips leading dots, dashes and blanks. It trims trailing blanks and appends the
// extension unless the name already ends with it in any case.
void TestDownloadOptions::targetPath_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("target");
    QTest::newRow("apostrophe removed") << "Let's Rock & Roll.mp3"
                                        << "/m/Lets Rock & Roll.mp3";
    // The extension check ignores case, so no second ".mp3" is added.
    QTest::newRow("extension in capitals") << "song.MP3"
                                           << "/m/song.MP3";
    QTest::newRow("forbidden characters") << "a:b?c"
                                          << "/m/abc.mp3";
    // The slashes go and the leading dots are stripped, which leaves "etcpasswd" inside /m, not
    // hidden.
    QTest::newRow("no way out of the folder, not hidden") << "../../etc/passwd"
                                                          << "/m/etcpasswd.mp3";
    // Controls vanish without a blank in their place, and the blanks around the name are trimmed.
    QTest::newRow("line breaks and blanks") << "  one\r\ntwo\rthree\n  "
                                            << "/m/onetwothree.mp3";
    // Names from hostile titles: none may hide, pass for an option or carry invisible bytes.
    QTest::newRow("NUL from an HTML answer") << QString("Song") + QChar(u'\0') + "Name.mp3"
                                             << "/m/SongName.mp3";
    // Only the leading dash goes; the "--" inside stays.
    QTest::newRow("leading dash") << "-rf --help.mp3"
                                  << "/m/rf --help.mp3";
    // All dots and blanks at the start are stripped, from ". .bashrc" to "bashrc", and then ".mp3"
    // is added.
    QTest::newRow("leading dot") << ". .bashrc"
                                 << "/m/bashrc.mp3";
    // The escape character goes but the "[2J" after it stays, as do the blanks; the tab
    // disappears, leaving "tabhere".
    QTest::newRow("controls from JSON escapes") << "Bell\a and\x01 tab\there\x1b[2J.mp3"
                                                << "/m/Bell and tabhere[2J.mp3";
    // ".exe" is not the extension asked for, so ".mp3" is appended after the cleaned name.
    QTest::newRow("C1 controls and direction override")
        << QString::fromUtf16(u"Song\u0085\u009b \u202E3pm.exe") << "/m/Song 3pm.exe.mp3";
    QTest::newRow("fine names stay as they are")
        << QString::fromUtf16(u"Zo\u00eb - Caf\u00e9 (Live) [2020] v1.2 \u6771\u4eac.mp3")
        << QString::fromUtf16(u"/m/Zo\u00eb - Caf\u00e9 (Live) [2020] v1.2 \u6771\u4eac.mp3");
    // Dashes and dots after the first character are kept.
    QTest::newRow("dash and dot inside stay") << "a-b...c.mp3"
                                              << "/m/a-b...c.mp3";
}

void TestDownloadOptions::targetPath() {
    QFETCH(QString, fileName);
    QFETCH(QString, target);
    TTestFramework framework;
    TDownloadOptions options = Loaded();
    options.SetFolder("/m");
    options.SetFileName(fileName);
    // The extension passed here is the one that is appended when the name lacks it.
    QCOMPARE(options.GetSaveToFullPath(".mp3"), target);
}

// Check() judges the file name before the folder, so an empty or unusable name is KNoFileName even
// when the folder is missing too. A missing absolute folder is created; a relative one is refused.
void TestDownloadOptions::checkOrder_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");  // "@" stands for the sandbox root
    QTest::addColumn<TDownloadOptions::ECheck>("check");
    using C = TDownloadOptions::ECheck;
    QTest::newRow("existing folder") << "a.mp3"
                                     << "@" << C::KOk;
    QTest::newRow("missing absolute folder is created") << "a.mp3"
                                                        << "@new/deep" << C::KOk;
    QTest::newRow("no file name before no folder") << ""
                                                   << "" << C::KNoFileName;
    // "?*:" are removed and ".MP3" matches the extension, so no name is left.
    QTest::newRow("nothing usable in the name") << "?*:.MP3"
                                                << "@" << C::KNoFileName;
    QTest::newRow("only the extension") << ".mp3"
                                        << "@" << C::KNoFileName;
    // Once the leading dashes, dots, blanks and the control are stripped, nothing of the name is
    // left.
    QTest::newRow("dashes, dots and controls only") << "-.\x01 -.mp3"
                                                    << "@" << C::KNoFileName;
    // "mp3" is a real name in front of the extension, so this passes.
    QTest::newRow("a song named like the extension") << "mp3.mp3"
                                                     << "@" << C::KOk;
    QTest::newRow("no folder") << "a.mp3"
                               << "" << C::KNoFolder;
    // A relative folder is refused, and the check below confirms that nothing was created for it.
    QTest::newRow("relative folder") << "a.mp3"
                                     << "NoSuchMusic" << C::KFolderNotCreatable;
    // "file" is the plain file written at the start, so no folder can be made beneath it.
    QTest::newRow("folder under a file") << "a.mp3"
                                         << "@file/sub" << C::KFolderNotCreatable;
}

void TestDownloadOptions::checkOrder() {
    QFETCH(QString, fileName);
    QFETCH(QString, folder);
    QFETCH(TDownloadOptions::ECheck, check);
    TTestFramework framework;
    // Creates the plain file that the "folder under a file" row needs.
    framework.Sandbox.WriteFile("file", "x");
    TDownloadOptions options = Loaded();
    options.SetFileName(fileName);
    // '@' in the data becomes the sandbox root, so the rows do not depend on where the sandbox
    // lies.
    folder.replace(u'@', framework.Sandbox.Root());
    options.SetFolder(folder);
    QCOMPARE(options.Check(), check);
    if (check == TDownloadOptions::ECheck::KOk) {
        // KOk means the folder exists afterwards, so Check() itself creates a missing one.
        QVERIFY(QFileInfo(folder).isDir());
    } else if (check == TDownloadOptions::ECheck::KFolderNotCreatable) {
        QVERIFY(!QFileInfo(folder).exists());
    }
}

void TestDownloadOptions::recentListsSurviveEveryClose() {
    TTestFramework framework;
    TKrSettings* settings = GlobalSettings();
    {
        TDownloadOptions options = Loaded();
        QVERIFY(options.EmbedCover());  // on at first
        options.SetArtist("Anna");
        options.SetAlbum("");
        options.SetFolder("/typed/by/hand");
        options.SetBitratePosition(3);
        options.SetEmbedCover(false);
        options.Save();  // also what Cancel does
    }
    TDownloadOptions options = Loaded();
    QVERIFY(!options.EmbedCover());
    // The artist set before Save() is in the recent list on the next Load().
    QCOMPARE(options.RecentArtists(), QStringList{"Anna"});
    // An empty album is stored, but an empty entry is not read back.
    QCOMPARE(settings->GetSettingInteger(PipelineKeys::AlbumCount), 1);
    QCOMPARE(options.RecentAlbums(), QStringList{});
    // A folder typed by hand is the last folder, not a recent one.
    QCOMPARE(options.Folder(), "/typed/by/hand");
    QCOMPARE(options.RecentFolders(), QStringList{});
    // The bitrate position and the cover switch come back as saved.
    QCOMPARE(options.BitratePosition(), 3);

    options.SetArtist("Anna");
    options.Save();
    // Saving the same artist again still leaves a single entry.
    QCOMPARE(Loaded().RecentArtists(), QStringList{"Anna"});
    options.ClearRecentArtists();
    // Save() records the current artist, so the artist is emptied as well before saving.
    options.SetArtist("");
    options.Save();
    QCOMPARE(Loaded().RecentArtists(), QStringList{});
}

void TestDownloadOptions::browsedFoldersKeepTheTenNewest() {
    TTestFramework framework;
    TDownloadOptions options = Loaded();
    QStringList newestFirst;
    // Eleven folders, /f0 to /f10, go in. The list keeps the ten newest first, so /f0 drops out.
    for (int i = 0; i < 11; ++i) {
        options.AddRecentFolder("/f" + QString::number(i));
        newestFirst.prepend("/f" + QString::number(i));
    }
    newestFirst.removeLast();
    QCOMPARE(options.RecentFolders(), newestFirst);
    options.Save();
    // The same ten come back in the same order after Save() and a fresh Load().
    QCOMPARE(Loaded().RecentFolders(), newestFirst);
}

// The desktop's music folder, for the window and the command line alike, even before it exists
// (the first download makes it); never the bare home folder, never the desktop.
void TestDownloadOptions::defaultFolderIsTheMusicFolder() {
    TTestFramework framework;
    const QString home = framework.Sandbox.Root() + "home";
    QVERIFY(QDir().mkpath(home + "/Desktop"));
    const QByteArray realHome = qgetenv("HOME");
    // The real values are kept so that the scope guard restores them, even when a failed check
    // returns from the test early.
    const QByteArray realConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", realHome);
        qputenv("XDG_CONFIG_HOME", realConfig);
    });
    // With HOME and XDG_CONFIG_HOME in the sandbox, the default folder is worked out from the fake
    // home alone.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    // No user-dirs file exists yet, so the default is $HOME/Music, and Loaded() does not create
    // it.
    QCOMPARE(Loaded().Folder(), home + "/Music");
    QVERIFY(!QFileInfo::exists(home + "/Music"));

    // Writes the XDG user-dirs file naming the desktop and music folders, with strMusic put in as
    // given and $HOME left unexpanded.
    const auto userDirs = [&framework](const QString& strMusic) {
        framework.Sandbox.WriteFile(
            "home/.config/user-dirs.dirs",
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"" + strMusic + "\"\n");
    };
    userDirs("$HOME/Musik");
    // $HOME in the file is expanded to the sandbox home.
    QCOMPARE(Loaded().Folder(), home + "/Musik");
    // xdg-user-dir's answer for a music folder that was switched off.
    userDirs("$HOME/");
    // A music folder equal to home itself falls back to $HOME/Music instead of the home folder.
    QCOMPARE(Loaded().Folder(), home + "/Music");

    TDownloadOptions options = Loaded();
    options.SetFileName("Song");
    // Check() with the default folder creates $HOME/Music.
    QCOMPARE(options.Check(), TDownloadOptions::ECheck::KOk);
    QVERIFY(QFileInfo(home + "/Music").isDir());

    // A stored MusicSaveTo setting wins over the desktop's music folder.
    GlobalSettings()->SetSettingstring(PipelineKeys::MusicSaveTo, "/chosen");
    QCOMPARE(Loaded().Folder(), "/chosen");
}

QTEST_GUILESS_MAIN(TestDownloadOptions)
#include "tst_DownloadOptions.moc"
