/*
 * Runs the command-line program and the sample service as real processes for end-to-end tests.
 * Start must succeed before any other call: it launches the service, learns its port, copies the
 * program into the sandbox's program folder and writes there a const.dat aimed at that port. Cli
 * and StartCli then run the copy, and the helpers build queue files, paths and service addresses
 * from the sandbox and the port. The destructor kills the service.
 */
#include "CliFixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include "framework/KrIniFile.h"
#include "net/CommaText.h"

bool TCliFixture::Start(const QStringList& serviceOptions) {
    FService.start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-sample-service"),
                   QStringList{"--port", "0"} + serviceOptions);
    if (!FService.waitForStarted()) {
        return false;
    }
    QRegularExpressionMatch match;
    QDeadlineTimer deadline(20000);
    // peek leaves the output unread, so each pass searches everything printed so far, up to 4096
    // bytes, for up to 20 seconds.
    while (!(match = QRegularExpression("listening on http://127.0.0.1:(\\d+)/")
                         .match(QString::fromUtf8(FService.peek(4096))))
                .hasMatch()) {
        if (deadline.hasExpired()) {
            return false;
        }
        FService.waitForReadyRead(100);
    }
    FPort = match.captured(1);

    // A program folder of our own: the program itself, and const.dat aimed at this service.
    FCli = FSandbox.ProgramFolder() + "halvex-cli";
    // The copy fails if the destination already exists, so Start runs once per fixture.
    if (!QFile::copy(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex-cli"), FCli)) {
        return false;
    }
    QFile::setPermissions(FCli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString constDat =
        QString::fromUtf8(ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/data/const.dat")));
    // A const.dat without the expected address makes Start fail instead of leaving the program
    // aimed at the fixed port.
    if (!constDat.contains("127.0.0.1:47815")) {
        return false;
    }
    constDat.replace("127.0.0.1:47815", "127.0.0.1:" + FPort);
    FSandbox.WriteFile("program/const.dat", constDat);
    return true;
}

TCliFixture::~TCliFixture() {
    FService.kill();
    FService.waitForFinished();
}

TCliFixture::TResult TCliFixture::Cli(const QStringList& args, int iTimeoutMs) const {
    QProcess process;
    StartCli(process, args);
    TResult result;
    // On timeout the program is killed and the default result goes back: exit code -1 and empty
    // output.
    if (!process.waitForFinished(iTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TCliFixture::StartCli(QProcess& process, const QStringList& args) const {
    process.start(FCli, args);
    process.waitForStarted();
}

QString TCliFixture::QueueFile() const {
    return FSandbox.UserDataHome() + "Halvex/downloadlist.sav";
}

QString TCliFixture::TempFolder() const {
    return FSandbox.UserDataHome() + "Halvex/Downloading/";
}

QString TCliFixture::ServiceURL(const QString& strPath) const {
    return "http://127.0.0.1:" + FPort + "/" + strPath;
}

QString TCliFixture::SongId(int iIndex) {
    // Takes the SHA-1 of "halvex-sample-song-" plus the index, encodes it as URL-safe Base64
    // without padding and keeps the first 11 characters.
    const QByteArray seed = "halvex-sample-song-" + QByteArray::number(iIndex);
    return QString::fromLatin1(
        QCryptographicHash::hash(seed, QCryptographicHash::Sha1)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .left(11));
}

void TCliFixture::WriteQueue(const QList<TTask>& tasks) const {
    TKrIniFile ini;
    ini.WriteString("Global", "ItemCount", QString::number(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TTask& task = tasks[i];
        const QString section = QString::number(i);
        // The temporary file is named after the save path's file name; "music/a.mp3" gives
        // TempFolder() + "a.mp3.mtd".
        const QString temp = TempFolder() + QFileInfo(task.SavePath).fileName() + ".mtd";
        ini.WriteString(section, "URL", ServiceURL("watch?v=") + task.Id);
        ini.WriteString(section, "FileName", temp);
        ini.WriteString(
            section, "Comment",
            CommaText::Join(QStringList{"Action=2", "Id=" + task.Id, "Title=" + task.Title,
                                        "Long=0", "SavePath=" + task.SavePath, "ConvertType=mp3",
                                        "TempPath=" + temp, "Bitrate=64"} +
                            task.Extra));
        // Sections are numbered from 0, matching ItemCount.
        ini.WriteString(section, "State", QString::number(task.State));
        ini.WriteString(section, "INeedRedirect", "1");
        ini.WriteString(section, "RedirectTheme", "1");
    }
    QDir().mkpath(QFileInfo(QueueFile()).path());
    ini.SaveToFile(QueueFile());
}

QString TCliFixture::Tags(const QStringList& files) {
    QProcess python;
    // Prints one line per file in argument order, "-" when reading the tag fails; the output is
    // taken after a wait of up to 60 seconds.
    python.start("/usr/bin/python3",
                 QStringList{"-c",
                             "import sys, mutagen.id3 as m\n"
                             "for f in sys.argv[1:]:\n"
                             "    try:\n"
                             "        t = m.ID3(f)\n"
                             "        print(t['TIT2'], t.get('TPE1', ''), t.get('TALB', ''), "
                             "sep='|')\n"
                             "    except Exception:\n"
                             "        print('-')\n"} +
                     files);
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput());
}
