#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

// The command-line program and the sample catalogue service, both as real processes, in a
// sandbox whose const.dat points the program at the service.
class TCliFixture {
public:
    struct TResult {
        int ExitCode = -1;  // -1: crashed or killed
        QString Out;
        QString Err;
    };

    // Starts the service with these further options ("--layout", "invidious"); false when it did
    // not come up.
    bool Start(const QStringList& serviceOptions = {});
    ~TCliFixture();

    TResult Cli(const QStringList& args, int iTimeoutMs = 120000) const;
    // The program, started and left running.
    void StartCli(QProcess& process, const QStringList& args) const;

    const TTestSandbox& Sandbox() const { return FSandbox; }
    QString Music() const { return FSandbox.Root() + QStringLiteral("music/"); }
    QString QueueFile() const;
    QString TempFolder() const;
    // The service's address for a path ("watch?v=").
    QString ServiceURL(const QString& strPath) const;
    // The identifier of the sample catalogue's song number iIndex (from 0).
    static QString SongId(int iIndex);

    // A saved queue of these tasks, as the programs write it.
    struct TTask {
        QString Id;
        QString Title;
        QString SavePath;
        int State = 1;
        QStringList Extra;  // further comment lines
    };
    void WriteQueue(const QList<TTask>& tasks) const;

    // Title, artist and album of each file's ID3v2 tag ("-" for a file without one), one line
    // each, as mutagen reads them.
    static QString Tags(const QStringList& files);

private:
    TTestSandbox FSandbox;
    QProcess FService;
    QString FCli;
    QString FPort;
};
