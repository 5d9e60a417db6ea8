/*
 * Implements the KrUtils helpers in three groups. The text group covers integer and version
 * parsing, placeholder filling, link-parameter splitting, form encoding and decoding, file-name
 * cleaning and command-line checks. The path group covers path joining, file listing, unique file
 * names and file-time and access queries. The system group covers folder lookup, detached
 * launching and a single-instance lock. The only shared state is the set of names UniqueFileName
 * has handed out. Folders are returned through BackslashToSlash and WithTrailingSlash, so they
 * come back with "/" separators and one trailing "/". RuntimeFolder picks the folder
 * CreateInstanceLock uses, falling back to private folders it creates itself.
 */
#include "framework/KrUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "framework/KrIniFile.h"
#include "framework/KrLog.h"
#include "framework/KrTextFile.h"

namespace KrUtils {

namespace {

// Bytes that FormEncode copies unchanged. The test is on single UTF-8 bytes, so each byte of a
// multi-byte character (0x80 and above, negative as char) fails and gets escaped.
bool IsFormSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '!' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' ||
           c == '@' || c == '_';
}

// Only the 52 ASCII letters count, so "-é" is not taken as a switch by IsCmdSwitch.
bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Value of one hexadecimal digit in either case, e.g. 'b' gives 11. Anything else gives -1, which
// FormDecode reads as a malformed escape.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// An unset variable gives an empty string, which each caller here treats as "not set" and replaces
// with its own default.
QString EnvFolder(const char* name) {
    return qEnvironmentVariable(name);
}

}  // namespace

// ---- Text ----------------------------------------------------------------------------------

qint64 StrToInt64Default(const QString& strText, qint64 iDefault) {
    // Surrounding white space is ignored. At most one sign is taken, then the prefix, so "-$FF"
    // gives -255 while "$-FF" gives the default.
    QStringView text = QStringView(strText).trimmed();
    bool bNegative = false;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        bNegative = text[0] == u'-';
        text = text.sliced(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.sliced(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", gives the default.
    if (text.isEmpty()) {
        return iDefault;
    }
    bool bOk = false;
    // The magnitude is parsed unsigned so that the most negative value fits:
    // "-9223372036854775808" has magnitude 2^63, one more than the positive maximum, which the
    // bound below allows only for a negative text.
    const qulonglong magnitude = text.toULongLong(&bOk, base);
    // toULongLong would also take its own sign or prefix; digits only here.
    if (!bOk || text[0] == u'+' || text[0] == u'-' ||
        magnitude > qulonglong(std::numeric_limits<qint64>::max()) + (bNegative ? 1 : 0)) {
        return iDefault;
    }
    // 0 - magnitude is computed unsigned and wraps, so 2^63 becomes the qint64 minimum without
    // overflowing a signed negation.
    return bNegative ? qint64(0 - magnitude) : qint64(magnitude);
}

int StrToIntDefault(const QString& strText, int iDefault) {
    // The qint64 minimum marks failure. It also rejects a text that really is that minimum, which
    // lies outside int anyway.
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    const qint64 value = StrToInt64Default(strText, kNone);
    if (value == kNone || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return iDefault;
    }
    return int(value);
}

bool HasPrefix(const QString& strText, const QString& strPrefix) {
    return strText.startsWith(strPrefix, Qt::CaseInsensitive);
}

QString FillPlaceholders(const QString& strText, const QStringList& args) {
    QString result = strText;
    // One pass per argument, in order, so a replacement that itself contains "{2}" is filled by
    // the later pass.
    for (qsizetype i = 0; i < args.size(); ++i) {
        result.replace(u'{' + QString::number(i + 1) + u'}', args[i]);
    }
    return result;
}

void SplitString(const QString& strText, QChar delimiter, QStringList& list) {
    // Without this check QString::split would append one empty piece for an empty text.
    if (strText.isEmpty()) {
        return;
    }
    list.append(strText.split(delimiter));
}

void ParseLinkParams(const QString& strText, TNameValueList& list, bool bDecode) {
    QString strRest = strText;
    const qsizetype question = strRest.indexOf(u'?');
    if (question >= 0) {
        // Everything up to and including the first "?" is dropped, e.g. "page?a=1&b=2" leaves
        // "a=1&b=2".
        strRest.remove(0, question + 1);
    }
    // A command link has its parameters right after the scheme ("qwz:ACTION=...").
    const qsizetype colon = strRest.indexOf(u':');
    if (colon >= 0) {
        strRest.remove(0, colon + 1);
    }
    QStringList pieces;
    SplitString(strRest, u'&', pieces);
    for (const QString& piece : pieces) {
        if (!bDecode) {
            list.Append(piece);
            continue;
        }
        const qsizetype eq = piece.indexOf(u'=');
        const QString strName = eq < 0 ? piece : piece.first(eq);
        QString strValue;
        // A piece without "=" is a name with an empty value. A value with a malformed escape drops
        // only that piece; the others still go in.
        if (!FormDecode(eq < 0 ? QString() : piece.sliced(eq + 1), strValue)) {
            continue;
        }
        list.SetValue(strName, strValue);
    }
}

QString CharsToHex(const QString& strText) {
    QString result;
    result.reserve(strText.size() * 2);
    for (const QChar c : strText) {
        // Only the low byte of each UTF-16 unit is kept, as two upper-case digits: "A" gives "41",
        // and so does U+0141.
        result += QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

quint32 VersionToInt(const QString& strVersion) {
    // Only the part before the first space counts, and it must have exactly four dot-separated
    // parts.
    const qsizetype space = strVersion.indexOf(u' ');
    const QStringList parts = (space < 0 ? strVersion : strVersion.first(space)).split(u'.');
    if (parts.size() != 4) {
        return 0;
    }
    quint32 result = 0;
    for (const QString& part : parts) {
        result = (result << 8) | (quint32(StrToIntDefault(part, 0)) & 0xFF);
    }
    return result;
}

QString AddURLQuery(const QString& strURL, const QString& strQuery) {
    if (strURL.isEmpty()) {
        return strQuery;
    }
    // The query is joined with "?" when the address has none, with "&" otherwise, and with nothing
    // when the address already ends in either: "a?x=1" plus "y=2" gives "a?x=1&y=2".
    if (!strURL.contains(u'?')) {
        return strURL + u'?' + strQuery;
    }
    if (strURL.endsWith(u'&') || strURL.endsWith(u'?')) {
        return strURL + strQuery;
    }
    return strURL + u'&' + strQuery;
}

namespace {

// The invisible marks that reorder the text around them ("\u202E" shows "3pm.exe" as "exe.mp3").
bool IsBidiControl(QChar c) {
    const char16_t u = c.unicode();
    // Covers the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
    // overrides U+202A to U+202E, and the isolates U+2066 to U+2069.
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

}  // namespace

// A name proposed from a title: without path separators, the characters other systems refuse in
// names, control characters and direction controls, and without a leading "-", "." or space.
// Empty when nothing is left.
QString CleanFileName(const QString& strText) {
    // These characters are removed wherever they occur, not replaced, so "a:b" becomes "ab".
    static const QString kRemoved = QStringLiteral("\\:/\"'|?*><");
    QString result = strText;
    result.removeIf([](QChar c) {
        return kRemoved.contains(c) || c.category() == QChar::Other_Control || IsBidiControl(c);
    });
    // A name that began with "-" would be read as an option by the next program handed it, one
    // that began with "." would be hidden.
    qsizetype iStart = 0;
    while (iStart < result.size() &&
           (result[iStart] == u'-' || result[iStart] == u'.' || result[iStart].isSpace())) {
        ++iStart;
    }
    // Spaces inside the name stay and trimmed() takes trailing ones: " .-song. " gives "song.".
    return result.sliced(iStart).trimmed();
}

bool IsCmdSwitch(const QString& strArg) {
    // Exactly two characters, so "--", "-ab" and "/" alone are parameters.
    return strArg.size() == 2 && (strArg[0] == u'-' || strArg[0] == u'/') &&
           IsAsciiLetter(strArg[1]);
}

QString CmdParam(const QStringList& args) {
    // args[0] is the program itself. A missing second argument, or a switch in second place, gives
    // an empty parameter, and later arguments are never looked at.
    return args.size() > 1 && !IsCmdSwitch(args[1]) ? args[1] : QString();
}

namespace {
// Day zero for DateTimeToDays: noon of 31 December 1899 gives 1.5.
const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();
const double kMsecsPerDay = 86400000.0;
}  // namespace

double DateTimeToDays(const QDateTime& time) {
    // Converted to local time first, so the same instant gives different values in different time
    // zones. Milliseconds since midnight become the fraction, 6:00 being 0.25.
    const QDateTime local = time.toLocalTime();
    return double(local.date().toJulianDay() - kDayZero) +
           local.time().msecsSinceStartOfDay() / kMsecsPerDay;
}

QString HtmlEscape(const QString& strText) {
    QString result;
    // Room for a few escapes before the buffer regrows.
    result.reserve(strText.size() + strText.size() / 8);
    for (const QChar c : strText) {
        switch (c.unicode()) {
            case u'&':
                result += QLatin1String("&amp;");
                break;
            case u'<':
                result += QLatin1String("&lt;");
                break;
            case u'>':
                result += QLatin1String("&gt;");
                break;
            case u'"':
                result += QLatin1String("&quot;");
                break;
            case u'\'':
                result += QLatin1String("&#39;");
                break;
            default:
                result += c;
        }
    }
    return result;
}

QString LocalFileURL(const QString& strPath) {
    // An apostrophe is legal in an address and stays; the page escapes it where it matters.
    return QUrl::fromLocalFile(strPath).toString(QUrl::FullyEncoded);
}

QString FormEncode(const QString& strText) {
    // Each escape is the byte as two upper-case hex digits, so "ä" (two UTF-8 bytes) gives
    // "%C3%A4" and "a b" gives "a+b".
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = strText.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (IsFormSafe(c)) {
            result += QLatin1Char(c);
        } else if (c == ' ') {
            result += u'+';
        } else {
            const auto b = static_cast<unsigned char>(c);
            result += u'%';
            result += QLatin1Char(kHex[b >> 4]);
            result += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return result;
}

bool FormDecode(const QString& strText, QString& strResult) {
    // Bytes are collected first and decoded once at the end, so a character escaped as several
    // "%XX" bytes comes back whole.
    QByteArray bytes;
    bytes.reserve(strText.size());
    const QStringView text(strText);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'+') {
            bytes += ' ';
        } else if (c != u'%') {
            // Plain characters go over as a run, so that a character outside the Basic
            // Multilingual Plane keeps both halves of its surrogate pair.
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != u'+' && text[end] != u'%') {
                ++end;
            }
            bytes += text.sliced(i, end - i).toUtf8();
            i = end - 1;
        } else if (i + 1 < strText.size() && strText[i + 1] == u'%') {
            bytes += '%';
            ++i;
        } else {
            // A "%" too near the end has each missing digit read as -1, so "ab%4" fails as a whole
            // instead of reading past the text.
            const int hi = i + 1 < strText.size() ? HexDigit(strText[i + 1].unicode()) : -1;
            const int lo = i + 2 < strText.size() ? HexDigit(strText[i + 2].unicode()) : -1;
            if (hi < 0 || lo < 0) {
                return false;
            }
            // hi*16+lo always fits one byte, e.g. "%2F" gives 0x2F. It may be part of a multi-byte
            // UTF-8 sequence that later escapes complete.
            bytes += char(hi * 16 + lo);
            i += 2;
        }
    }
    strResult = KrTextFile::DecodeSystemText(bytes);
    return true;
}

// ---- Paths and files -----------------------------------------------------------------------

QString ProgramFileName() {
    // Resolved through the kernel's link to the running executable. canonicalFilePath gives an
    // empty string when the target cannot be resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolder() {
    return WithTrailingSlash(QFileInfo(ProgramFileName()).path());
}

QString ProgramFolderNoSlash() {
    const QString strFolder = ProgramFolder();
    // Drops the one "/" that ProgramFolder appends.
    return strFolder.first(strFolder.size() - 1);
}

QString TempFolder() {
    return WithTrailingSlash(QDir::tempPath());
}

QString LongPathName(const QString& strPath) {
    const QString strCanonical = QFileInfo(strPath).canonicalFilePath();
    if (strCanonical.isEmpty()) {
        return strPath;
    }
    // The canonical path carries no trailing "/", so one is put back when the input had it.
    return strPath.endsWith(u'/') ? WithTrailingSlash(strCanonical) : strCanonical;
}

QString BackslashToSlash(const QString& strPath) {
    QString result = strPath;
    return result.replace(u'\\', u'/');
}

QString WithTrailingSlash(const QString& strPath) {
    const QString result = BackslashToSlash(strPath);
    // An empty path stays empty rather than becoming "/", which JoinPath would take as the root.
    if (result.isEmpty() || result.endsWith(u'/')) {
        return result;
    }
    return result + u'/';
}

QString JoinPath(const QString& strBase, const QString& strPath) {
    const QString strRelative = BackslashToSlash(strPath);
    // An empty base returns the relative path as is: ("", "a\b") gives "a/b", while ("/x", "y")
    // gives "/x/y".
    if (strRelative.startsWith(u'/') || strBase.isEmpty()) {
        return strRelative;
    }
    return WithTrailingSlash(strBase) + strRelative;
}

QString FileNameWithoutExt(const QString& strPath) {
    const QString strName = QFileInfo(BackslashToSlash(strPath)).fileName();
    // Only the last dot counts: "a/b.tar.gz" gives "b.tar", and ".cfg" gives an empty string.
    const qsizetype dot = strName.lastIndexOf(u'.');
    return dot < 0 ? strName : strName.first(dot);
}

void ListFiles(const QString& strMask, QStringList& list, bool bWithFolder) {
    const QFileInfo mask(BackslashToSlash(strMask));
    // The mask is split at its last "/": the folder part is listed and the name part is a wildcard
    // filter, hidden files included. A mask without a folder lists ".", so bWithFolder then
    // prefixes "./".
    const QDir folder(mask.path());
    const QStringList names =
        folder.entryList({mask.fileName()}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& strName : names) {
        list.append(bWithFolder ? WithTrailingSlash(mask.path()) + strName : strName);
    }
}

QString UniqueFileName(const QString& strFolder, const QString& strPrefix, const QString& strExt) {
    // The lock and the set are shared by every call in the process. Holding the lock across the
    // check and the insert keeps two threads from getting the same name.
    static QMutex lock;
    static QSet<QString> given;
    QMutexLocker locker(&lock);
    for (;;) {
        // At most five hex digits (0 to FFFFE), without leading zeros, e.g. prefix "t" and
        // extension "tmp" give "t1A2B.tmp". The file itself is not created here.
        const quint32 number = QRandomGenerator::global()->bounded(0xFFFFFu);
        const QString strPath =
            JoinPath(strFolder, strPrefix + QString::number(number, 16).toUpper() + u'.' + strExt);
        if (!given.contains(strPath) && !QFileInfo::exists(strPath)) {
            given.insert(strPath);
            return strPath;
        }
    }
}

bool DeleteFolderContents(const QString& strFolder, bool bRecursive) {
    QDir folder(strFolder);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links to folders are deleted like files, so recursion never follows a link out of the
        // folder. Without bRecursive, subfolders stay while the files beside them go.
        if (entry.isDir() && !entry.isSymLink()) {
            if (bRecursive) {
                DeleteFolderContents(entry.filePath(), true);
                // rmdir removes the subfolder only once it is empty.
                folder.rmdir(entry.fileName());
            }
        } else {
            QFile::remove(entry.filePath());
        }
    }
    return true;
}

void WriteTextFile(const QString& strText, const QString& strPath) {
    QFile file(strPath);
    // Truncate drops any earlier content, and the text is written as UTF-8 without a byte order
    // mark. When the file cannot be opened it is left as it was.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(strText.toUtf8());
    }
}

bool GetFileCreationTime(const QString& strPath, QDateTime& time) {
    struct statx info {};
    const QByteArray path = QFile::encodeName(strPath);
    // Both times are requested; the returned mask tells whether the file system supplied the birth
    // time.
    if (statx(AT_FDCWD, path.constData(), 0, STATX_BTIME | STATX_CTIME, &info) != 0) {
        return false;
    }
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    // Seconds and nanoseconds are combined into milliseconds, dropping anything finer.
    time = QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000);
    return true;
}

bool HasAccess(int iAccessMode, const QString& strPath) {
    const QByteArray path = QFile::encodeName(strPath);
    // AT_EACCESS checks with the effective user and group ids instead of the real ones.
    return faccessat(AT_FDCWD, path.constData(), iAccessMode, AT_EACCESS) == 0;
}

// ---- System services -----------------------------------------------------------------------

QString UserDataHome() {
    // The first set value wins: the program's own variable, then XDG_DATA_HOME, then
    // ~/.local/share.
    QString strBase = EnvFolder("HALVEX_USER_DATA_HOME");
    if (strBase.isEmpty()) {
        strBase = EnvFolder("XDG_DATA_HOME");
    }
    if (strBase.isEmpty()) {
        strBase = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return WithTrailingSlash(strBase);
}

QString CommonDataHome() {
    const QString strBase = EnvFolder("HALVEX_COMMON_DATA_HOME");
    // Without the variable, the machine-wide base is /var/lib.
    return WithTrailingSlash(strBase.isEmpty() ? QStringLiteral("/var/lib") : strBase);
}

namespace {

// Makes strPath a folder that only this user may enter: created 0700, or found as a real folder
// (not a link) of this user's and set to 0700. False when it is someone else's or not a folder.
bool MakePrivateFolder(const QString& strPath) {
    const QByteArray path = QFile::encodeName(strPath);
    // An existing entry is accepted here; the checks below decide whether it is usable.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a link under the name fails S_ISDIR even if it points to a
    // folder. A folder owned by another user fails the owner test.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    // Only the permission bits are compared. A folder already at 0700 is left alone, and any other
    // mode on this user's folder is narrowed to 0700.
    return (info.st_mode & 07777) == 0700 || chmod(path.constData(), 0700) == 0;
}

}  // namespace

QString RuntimeFolder() {
    const QString strRuntime = EnvFolder("XDG_RUNTIME_DIR");
    // The variable is used only when it names an existing folder, with its permissions left as
    // they are.
    if (!strRuntime.isEmpty() && QFileInfo(strRuntime).isDir()) {
        return WithTrailingSlash(strRuntime);
    }
    // The temporary folder is shared by all users, and the lock and socket names are
    // predictable: in the open, another user could hold the lock or take the handed-over
    // parameter. So they go into a folder of this user's own there.
    const QString strOwn = TempFolder() + QStringLiteral("halvex-") + QString::number(geteuid());
    if (MakePrivateFolder(strOwn)) {
        return WithTrailingSlash(strOwn);
    }
    // Someone else holds that name; the user's data folder is private as well.
    const QString strFallback = UserDataHome() + QStringLiteral("halvex-runtime");
    // The data folder is created first so that mkdir in MakePrivateFolder finds its parent.
    QDir().mkpath(UserDataHome());
    if (!MakePrivateFolder(strFallback)) {
        TKrLog::Write(QStringLiteral("No private runtime folder: neither ") + strOwn +
                          QStringLiteral(" nor ") + strFallback +
                          QStringLiteral(" is this user's own"),
                      QStringLiteral("KrInstance"));
    }
    // Even when refused, never the shared folder itself: a lock that cannot be opened there
    // only costs the single instance.
    return WithTrailingSlash(strFallback);
}

QString RegReadString(const QString& strKey, const QString& strValueName,
                      const QString& strDefault) {
    QString strFile = EnvFolder("HALVEX_REGISTRY_FILE");
    if (strFile.isEmpty()) {
        strFile = QStringLiteral("/etc/halvex/registry.ini");
    }
    // The file is read anew on every call, so each lookup reflects its current content.
    TKrIniFile registry;
    registry.LoadFromFile(strFile);
    return registry.ReadString(strKey, strValueName, strDefault);
}

bool OpenURL(const QString& strURL) {
    // The address goes as a single argument with no shell involved, so spaces or ";" in it are
    // neither split nor interpreted.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {strURL});
}

bool ShellOpenInProgramFolder(const QString& strRelativePath, const QString& strParams) {
    const QString strPath = JoinPath(ProgramFolder(), strRelativePath);
    const QFileInfo info(strPath);
    // An executable file is started directly, with strParams split like a shell command line but
    // without a shell. Anything else, such as a document or a folder, goes to xdg-open. Both run
    // in the file's own folder.
    if (info.isFile() && info.isExecutable()) {
        return QProcess::startDetached(strPath, QProcess::splitCommand(strParams), info.path());
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {strPath}, info.path());
}

bool CreateInstanceLock(const QString& strName) {
    QString strFileName = strName;
    // Separators become "_" so the name stays a single file inside the runtime folder.
    strFileName.replace(u'/', u'_').replace(u'\\', u'_');
    const QByteArray path = QFile::encodeName(RuntimeFolder() + strFileName + u".lock");
    // O_CLOEXEC keeps programs started later from inheriting the descriptor and, with it, the
    // lock.
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return true;
    }
    // Non-blocking. EWOULDBLOCK means another open descriptor holds the lock, even one from an
    // earlier call in this process, and gives false. Any other failure gives true, as an open
    // failure does.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool bHeld = errno == EWOULDBLOCK;
        close(fd);
        return !bHeld;
    }
    return true;  // the descriptor stays open: the kernel releases the lock when the process ends
}

QRect FitRect(const QRect& content, const QRect& target) {
    // A target without area gives an empty rectangle at the target's corner; empty content keeps
    // its own size there.
    if (target.width() == 0 || target.height() == 0) {
        return QRect(target.topLeft(), target.size());
    }
    if (content.width() == 0 || content.height() == 0) {
        return QRect(target.topLeft(), content.size());
    }
    // The cross products below are taken in 64 bits so they cannot overflow int.
    const qint64 cw = content.width(), ch = content.height();
    const qint64 tw = target.width(), th = target.height();
    qint64 w, h;
    // Compares aspect ratios by cross-multiplying. Content 200x100 into a 100x100 target: 100*100
    // < 200*100, so w=100, h=100*100/200=50, centred with a top offset of (100-50)/2=25.
    if (ch * tw < cw * th) {
        w = tw;
        h = tw * ch / cw;
    } else {
        h = th;
        w = th * cw / ch;
    }
    return QRect(int(target.left() + (tw - w) / 2), int(target.top() + (th - h) / 2), int(w),
                 int(h));
}

}  // namespace KrUtils
