#include "pipeline/StaleTemporaries.h"

#include <QFileInfo>
#include <QSet>

#include <utility>

#include "framework/KrSettings.h"
#include "framework/KrTextFile.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadOptions.h"
#include "pipeline/ReplacementFile.h"
#include "pipeline/SongRecord.h"

void TStaleTemporaries::RemoveAll() {
    GlobalSettings()->RemoveStaleTemporaries();
    const QString strListFile = TDownloadCore::DownloadListFileName();
    // The user data folder may be the one all users share, and another user's program holds a
    // lock of its own: its write of the list may be going on right now.
    constexpr int kSettledSeconds = 60;
    KrTextFile::RemoveLeftovers(strListFile, kSettledSeconds);

    TDownloadOptions options;
    options.Load();
    QSet<QString> folders{options.Folder()};
    for (const QString& strFolder : options.RecentFolders()) {
        folders.insert(strFolder);
    }
    const TDownloadCore queue;  // read only: nothing is started
    const TDownloadList* list = queue.Downloader()->DownloadList();
    queue.Downloader()->DownloadList()->LoadFromFile(strListFile);
    for (int i = 0; i < list->ItemCount(); ++i) {
        const QString strSavePath = TSongRecord::Of(list->Items(i)).SavePath();
        if (!strSavePath.isEmpty()) {
            folders.insert(QFileInfo(strSavePath).path());
        }
    }
    for (const QString& strFolder : std::as_const(folders)) {
        if (!strFolder.isEmpty()) {
            TReplacementFile::RemoveLeftovers(strFolder);
        }
    }
}
