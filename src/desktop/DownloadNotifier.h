#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

class TDownloadCore;
class TMultiDownloader;

// Tells the desktop when a song is done or has failed: a notification over the session bus
// with the song's title and where it was saved, or why it failed. Without a bus, without a
// notification server or with the option off, nothing is shown and nothing is said.
class TDownloadNotifier : public QObject {
    Q_OBJECT
public:
    TDownloadNotifier(TDownloadCore* core, const QString& strDesktopEntry,
                      const QDBusConnection& connection = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr);

    // What a notification says; public for the rules of its text.
    struct TMessage {
        QString Summary;
        QString Body;
    };
    static TMessage Finished(const QString& strTitle, const QString& strSavePath);
    static TMessage Failed(const QString& strTitle, const QString& strReason);

private:
    // strSavedAs: where the song went, which may be another name than the target it was queued
    // with.
    void SongFinished(const QString& strSavePath, bool bConverted, const QString& strSavedAs);
    void TaskFailed(int iIndex);
    void TellFailedTasks();
    // The title of the queued song saved to strSavePath; its file name when there is none.
    QString TitleOf(const QString& strSavePath) const;
    void Show(const TMessage& message, bool bError);
    void Send(const TMessage& message, bool bError);

    TMultiDownloader* FDownloader;
    QString FDesktopEntry;
    QDBusConnection FConnection;
    // The server's capabilities, once it has told them; whether it reads markup in the body.
    bool FCapabilitiesKnown = false;
    bool FBodyMarkup = false;
    bool FAskingCapabilities = false;
    QList<QPair<TMessage, bool>> FWaiting;
    // Failed tasks (save path, title) not told yet: a task whose song could not be converted
    // fails too, and then only the conversion's reason is told.
    QList<QPair<QString, QString>> FFailedTasks;
};
