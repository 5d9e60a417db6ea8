/*
 * Turns download outcomes into desktop notifications over the session bus. Song outcomes arrive
 * from the core's OnSongFinished and task failures from the downloader's state changes; failures
 * are collected and told later from a queued call, so a song outcome that comes in between removes
 * its task's failure and only its own notification is shown. Show holds messages until one
 * asynchronous GetCapabilities has told whether the server reads markup, and Send then builds the
 * Notify call, escaping the body for such a server.
 */
#include "desktop/DownloadNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

#include "desktop/BusText.h"
#include "desktop/DesktopKeys.h"
#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/OptionChoices.h"
#include "pipeline/SongRecord.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kIcon = QStringLiteral("halvex");
// The server decides how long a notification stays.
constexpr int kServerTimeout = -1;

// Gives empty text when there is no engine, so a notification then has an empty summary.
QString AppString(const QString& strName) {
    return GlobalEngine() != nullptr ? GlobalEngine()->GetAppString(strName) : QString();
}

}  // namespace

// Of all state changes only KFailed is passed on; the downloader is taken from the core once,
// here.
TDownloadNotifier::TDownloadNotifier(TDownloadCore* core, const QString& strDesktopEntry,
                                     const QDBusConnection& connection, QObject* parent)
    : QObject(parent),
      FDownloader(core->Downloader()),
      FDesktopEntry(strDesktopEntry),
      FConnection(connection) {
    connect(core, &TDownloadCore::OnSongFinished, this, &TDownloadNotifier::SongFinished);
    connect(FDownloader, &TMultiDownloader::OnStateChanged, this,
            [this](TDownloadList*, int iIndex, EDownloadState state) {
                if (state == EDownloadState::KFailed) {
                    TaskFailed(iIndex);
                }
            });
}

TDownloadNotifier::TMessage TDownloadNotifier::Finished(const QString& strTitle,
                                                        const QString& strSavePath) {
    // Title and path both go through BusText::Line; the path fills the first placeholder of the
    // saved-to text.
    return {AppString(DesktopKeys::NotifyFinished),
            BusText::Line(strTitle) + u'\n' +
                KrUtils::FillPlaceholders(AppString(DesktopKeys::NotifySavedTo),
                                          {BusText::Line(strSavePath)})};
}

TDownloadNotifier::TMessage TDownloadNotifier::Failed(const QString& strTitle,
                                                      const QString& strReason) {
    // Only the title is filtered; the reason is used as given, which the callers here take from
    // the language table.
    return {AppString(DesktopKeys::NotifyFailed), BusText::Line(strTitle) + u'\n' + strReason};
}

void TDownloadNotifier::SongFinished(const QString& strSavePath, bool bConverted,
                                     const QString& strSavedAs) {
    // A song outcome cancels its task's pending failure, so a song that could not be converted
    // gives one notification with the conversion's reason, not two.
    FFailedTasks.removeIf([&](const auto& task) { return task.first == strSavePath; });
    if (bConverted) {
        // An empty strSavedAs means the song went to its target.
        const QString strPlace = strSavedAs.isEmpty() ? strSavePath : strSavedAs;
        Show(Finished(TitleOf(strPlace), strPlace), false);
    } else {
        Show(Failed(TitleOf(strSavePath), AppString(DesktopKeys::NotifyNotConverted)), true);
    }
}

void TDownloadNotifier::TaskFailed(int iIndex) {
    // Items gives null for an index not in the list; nothing is noted then.
    const TDownloadItem* item = FDownloader->DownloadList()->Items(iIndex);
    if (item == nullptr) {
        return;
    }
    const TSongRecord song = TSongRecord::Of(item);
    const QString strSavePath = song.SavePath();
    QString strTitle = song.Title();
    // The file name without its last extension: "/music/Song.mp3" gives "Song".
    if (strTitle.isEmpty()) {
        strTitle = QFileInfo(strSavePath).completeBaseName();
    }
    // Told from the event loop, after the song's own outcome, which may follow at once.
    if (FFailedTasks.isEmpty()) {
        QMetaObject::invokeMethod(this, &TDownloadNotifier::TellFailedTasks, Qt::QueuedConnection);
    }
    FFailedTasks.append({strSavePath, strTitle});
}

void TDownloadNotifier::TellFailedTasks() {
    // The list is emptied before anything is shown, so a failure noted meanwhile starts a new
    // batch.
    for (const auto& [strSavePath, strTitle] : std::exchange(FFailedTasks, {})) {
        Show(Failed(strTitle, AppString(DesktopKeys::NotifyNotDownloaded)), true);
    }
}

QString TDownloadNotifier::TitleOf(const QString& strSavePath) const {
    const TDownloadList* list = FDownloader->DownloadList();
    // The first queued item with this path and a non-empty title wins; without one the file's base
    // name is used.
    for (int i = 0; i < list->ItemCount(); ++i) {
        const TSongRecord song = TSongRecord::Of(list->Items(i));
        if (song.SavePath() == strSavePath && !song.Title().isEmpty()) {
            return song.Title();
        }
    }
    return QFileInfo(strSavePath).completeBaseName();
}

void TDownloadNotifier::Show(const TMessage& message, bool bError) {
    // Checked before any queuing: with no connection or the option off the message is dropped, not
    // kept for later.
    if (!FConnection.isConnected() || !TOptionChoices::NotifyDownloadEndOn()) {
        return;
    }
    if (FCapabilitiesKnown) {
        Send(message, bError);
        return;
    }
    // The first notification waits for the server's capabilities: a server that reads markup
    // in the body gets the titles escaped. No server, no answer: nothing is shown.
    FWaiting.append({message, bError});
    // Only one capabilities request runs at a time; messages shown meanwhile only join FWaiting.
    if (FAskingCapabilities) {
        return;
    }
    FAskingCapabilities = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(FConnection.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                FAskingCapabilities = false;
                // The waiting messages are taken out whatever the reply; after an error they are
                // dropped, and as FCapabilitiesKnown stays false the next Show asks again.
                const QDBusPendingReply<QStringList> reply = *call;
                const auto waiting = std::exchange(FWaiting, {});
                if (reply.isError()) {
                    return;  // no server: the desktop shows nothing, and so do we
                }
                FCapabilitiesKnown = true;
                FBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                for (const auto& [message, bError] : waiting) {
                    Send(message, bError);
                }
            });
}

void TDownloadNotifier::Send(const TMessage& message, bool bError) {
    // Titles come from the network: with a server that reads markup they are text, not markup.
    const QString strBody = FBodyMarkup ? message.Body.toHtmlEscaped() : message.Body;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The urgency hint has to be a byte: 1 (normal) for failures, 0 (low) for finished songs.
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), FDesktopEntry},
        {QStringLiteral("category"),
         bError ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete")},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(bError ? 1 : 0))},
    };
    // Notify's arguments in order: application name, replaces-id 0 for a new notification, icon,
    // summary, body, no actions, hints and the timeout.
    notify << GlobalSettings()->GetSettingString(SettingKeys::AppName) << uint(0) << kIcon
           << message.Summary << strBody << QStringList() << hints << kServerTimeout;
    // Nobody waits for the answer: a server that has gone away changes nothing here.
    FConnection.asyncCall(notify);
}
