#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class TKrEngine;

// Which yt-dlp the external resolver runs, and how old it is. A distribution's yt-dlp falls
// behind the video service within weeks, and users install a current one with pipx or pip into
// ~/.local/bin, usually after the search path's; so the newest of the two is taken, unless the
// user named a program. Versions are release dates ("2025.11.12", nightly builds add a
// ".REVISION"), as "yt-dlp --version" prints them.
class TResolverProgram {
public:
    // The name looked up on the search path and in ~/.local/bin.
    static const QString KName;
    static constexpr int KVersionTimeLimitMs = 15000;
    // A version older than this is likely refused by the service.
    static constexpr int KOutdatedDays = 90;

    struct TChoice {
        // Absolute path; empty when no program was found.
        QString Path;
        // As the program printed it; empty when it printed none or was not asked.
        QString Version;
        // The user named it.
        bool UserChosen = false;
    };

    // Where a program of that name is looked for: the search path's, then ~/.local/bin's;
    // each file once.
    static QStringList Candidates();
    // The user's program (strUserProgram, a path or a name on the search path) when set, else
    // the newest candidate. With bAskVersion the choice's version is known afterwards; without
    // it, versions are asked only to compare two candidates. Answers are remembered for the
    // process as long as the file is not changed.
    static TChoice Choose(const QString& strUserProgram, bool bAskVersion);

    // "strProgram --version" without a shell, within the time limit: its first line when that
    // names a version, else empty.
    static QString AskVersion(const QString& strProgram, int iTimeLimitMs = KVersionTimeLimitMs);
    // The release date of a version; invalid when it names none.
    static QDate ReleaseDate(const QString& strVersion);
    // Whether a version is older than KOutdatedDays on today; unknown versions are not.
    static bool Outdated(const QString& strVersion, const QDate& today);

    // What the user is told about the choice, in the engine's language: which program with which
    // version (or that none was found), and the text that says how to get a current one; the
    // second is empty unless the version is outdated on today.
    struct TStatus {
        QString Program;
        QString Warning;
    };
    static TStatus Status(const TKrEngine& engine, const TChoice& choice, const QDate& today);

private:
    // Version and revision as one number to compare; -1 when the text names no version.
    static qint64 Order(const QString& strVersion);
    static QString CachedVersion(const QString& strPath);
};
