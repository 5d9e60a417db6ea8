/*
 * Finds, versions and describes the program the external resolver runs. Candidates lists
 * executable files. Choose takes the user's program, or compares the candidates by Order of their
 * versions. CachedVersion runs a program for its version only when the process-wide cache, guarded
 * by a mutex, has no entry whose modification time and size still match the file. Status turns a
 * choice into the texts shown to the user.
 */
#include "net/ResolverProgram.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"

const QString TResolverProgram::KName = QStringLiteral("yt-dlp");

namespace {

// yt-dlp's date version, with the revision of a second build on one day or a nightly's time.
const QRegularExpression& VersionPattern() {
    // "2025.11.12" captures year, month and day; "2025.11.12.5" adds 5 as the revision.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})(?:\\.(\\d{1,6}))?$"));
    return pattern;
}

struct TKnownVersion {
    QDateTime Modified;
    qint64 Size = 0;
    QString Version;
};

QMutex& CacheLock() {
    static QMutex lock;
    return lock;
}

QHash<QString, TKnownVersion>& Cache() {
    static QHash<QString, TKnownVersion> cache;
    return cache;
}

}  // namespace

QStringList TResolverProgram::Candidates() {
    QStringList found;
    const auto add = [&found](const QString& strPath) {
        const QFileInfo info(strPath);
        if (strPath.isEmpty() || !info.isFile() || !info.isExecutable()) {
            return;
        }
        // Duplicates are found by canonical path, so a search-path link to the file in
        // ~/.local/bin counts once; the absolute path is what gets stored.
        const QString strCanonical = info.canonicalFilePath();
        for (const QString& strKnown : found) {
            if (QFileInfo(strKnown).canonicalFilePath() == strCanonical) {
                return;
            }
        }
        found.append(info.absoluteFilePath());
    };
    add(QStandardPaths::findExecutable(KName));
    add(QDir::homePath() + QStringLiteral("/.local/bin/") + KName);
    return found;
}

TResolverProgram::TChoice TResolverProgram::Choose(const QString& strUserProgram,
                                                   bool bAskVersion) {
    TChoice choice;
    const QString strUser = strUserProgram.trimmed();
    if (!strUser.isEmpty()) {
        choice.UserChosen = true;
        // A name with a slash is taken as a path, anything else is looked up on the search path. A
        // missing or non-executable file leaves the path empty.
        choice.Path = strUser.contains(u'/') ? strUser : QStandardPaths::findExecutable(strUser);
        if (!choice.Path.isEmpty() && !QFileInfo(choice.Path).isExecutable()) {
            choice.Path.clear();
        }
    } else {
        const QStringList candidates = Candidates();
        // Starting at -2 lets even a candidate without a version (Order -1) be chosen. Ties keep
        // the earlier candidate, so the search path's program wins over an equal one in
        // ~/.local/bin.
        qint64 best = -2;
        for (const QString& strCandidate : candidates) {
            // One program needs no comparison.
            if (candidates.size() == 1 && !bAskVersion) {
                choice.Path = strCandidate;
                break;
            }
            const QString strVersion = CachedVersion(strCandidate);
            if (Order(strVersion) > best) {
                best = Order(strVersion);
                choice.Path = strCandidate;
                choice.Version = strVersion;
            }
        }
    }
    // The user's program and the single-candidate shortcut have no version yet.
    if (bAskVersion && !choice.Path.isEmpty() && choice.Version.isEmpty()) {
        choice.Version = CachedVersion(choice.Path);
    }
    return choice;
}

QString TResolverProgram::CachedVersion(const QString& strPath) {
    const QFileInfo info(strPath);
    {
        const QMutexLocker locker(&CacheLock());
        const auto known = Cache().constFind(strPath);
        if (known != Cache().cend() && known->Modified == info.lastModified() &&
            known->Size == info.size()) {
            return known->Version;
        }
    }
    // The program runs outside the lock, so two threads may ask at once, and the later insert
    // wins. An empty answer is cached too, so the program is not asked again until the file
    // changes.
    const QString strVersion = AskVersion(strPath);
    const QMutexLocker locker(&CacheLock());
    Cache().insert(strPath, {info.lastModified(), info.size(), strVersion});
    return strVersion;
}

QString TResolverProgram::AskVersion(const QString& strProgram, int iTimeLimitMs) {
    QProcess process;
    // With input from the null device, the program cannot wait for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // No configuration of the user's: it could add options that change what is printed.
    process.start(strProgram, {QStringLiteral("--ignore-config"), QStringLiteral("--version")});
    if (!process.waitForStarted(iTimeLimitMs)) {
        return QString();
    }
    // Each wait may use the full limit, so the whole call can take up to twice iTimeLimitMs.
    if (!process.waitForFinished(iTimeLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QString();
    }
    // A version is one short line; nothing longer is read.
    const QString strLine =
        QString::fromUtf8(process.readAllStandardOutput().left(256)).section(u'\n', 0, 0).trimmed();
    // The answer counts only after a normal exit with code 0, and only when the line parses to a
    // real date.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                   Order(strLine) >= 0
               ? strLine
               : QString();
}

QDate TResolverProgram::ReleaseDate(const QString& strVersion) {
    const QRegularExpressionMatch match = VersionPattern().match(strVersion);
    if (!match.hasMatch()) {
        return QDate();
    }
    // An impossible date such as month 13 makes an invalid QDate, which Order treats as no
    // version.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

bool TResolverProgram::Outdated(const QString& strVersion, const QDate& today) {
    const QDate released = ReleaseDate(strVersion);
    // With KOutdatedDays at 90, a release 90 days before today is not outdated and one 91 days
    // before is.
    return released.isValid() && released.daysTo(today) > KOutdatedDays;
}

TResolverProgram::TStatus TResolverProgram::Status(const TKrEngine& engine, const TChoice& choice,
                                                   const QDate& today) {
    const auto text = [&engine](QLatin1String key, const QStringList& args) {
        return KrUtils::FillPlaceholders(engine.GetAppString(key), args);
    };
    TStatus status;
    if (choice.Path.isEmpty()) {
        status.Program = text(LangKeys::ResolverNotFound, {KName});
        status.Warning = text(LangKeys::ResolverHowToGet, {KName});
        return status;
    }
    status.Program = choice.Version.isEmpty()
                         ? text(LangKeys::ResolverNoVersion, {choice.Path})
                         : text(LangKeys::ResolverVersion, {choice.Path, choice.Version});
    if (Outdated(choice.Version, today)) {
        status.Warning =
            text(LangKeys::ResolverOutdated, {choice.Version, QString::number(KOutdatedDays)}) +
            u' ' + text(LangKeys::ResolverHowToGet, {KName});
    }
    return status;
}

qint64 TResolverProgram::Order(const QString& strVersion) {
    const QDate released = ReleaseDate(strVersion);
    if (!released.isValid()) {
        return -1;
    }
    const QString strRevision = VersionPattern().match(strVersion).captured(4);
    // The revision has at most 6 digits, so it stays below the multiplier and any later day
    // outranks every revision. For example, "2025.11.12.5" ranks 5 above "2025.11.12", whose empty
    // revision counts as 0.
    return released.toJulianDay() * 1000000 + strRevision.toLongLong();
}
