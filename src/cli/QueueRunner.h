#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "cli/ConsoleDownloadView.h"
#include "pipeline/DownloadCore.h"

// The saved download queue, run from the command line: the download core with a console view,
// until the songs asked for are done.
class TQueueRunner : public QObject {
    Q_OBJECT
public:
    // What the core has to tell goes to onNotice: a text key and the texts for its placeholders.
    using TNoticeHandler = std::function<void(const QString& strTextKey, const QStringList& args)>;

    explicit TQueueRunner(TNoticeHandler onNotice);
    // Stops what still runs, lets the songs being converted finish, and saves the queue.
    ~TQueueRunner() override;

    // Takes over the saved queue (no question asked): loads it, finishes the songs an earlier
    // run cut off and removes stray temporary files.
    void OpenQueue();
    TDownloadCore& Core() { return FCore; }

    // Target paths of the tasks whose songs are not in place yet, in queue order.
    QStringList UnfinishedSavePaths() const;
    // Runs the engine until every given song is converted or its task failed; true for each
    // song that became an MP3.
    QHash<QString, bool> WaitFor(const QStringList& savePaths);
    // Where a song that WaitFor reported converted went: its target, or the next free name when
    // a file took the target meanwhile.
    QString SavedAs(const QString& strSavePath) const {
        return FSavedAs.value(strSavePath, strSavePath);
    }
    // Why the task of a target failed, as its status says.
    QString FailureText(const QString& strSavePath) const;

private:
    void HandleStateChanged(int iIndex, EDownloadState state);
    void Settle(const QString& strSavePath, bool bConverted, const QString& strSavedAs = {});

    TDownloadCore FCore;
    TConsoleDownloadView FView;
    QHash<QString, bool> FResults;
    QHash<QString, QString> FSavedAs;
    QStringList FWaiting;
    class QEventLoop* FLoop = nullptr;
};
