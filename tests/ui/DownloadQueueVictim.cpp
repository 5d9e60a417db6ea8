// A desktop program that queues three songs against a service that never answers, says so on
// standard output and then keeps running until it is killed. Arguments: the program folder, the
// service's download address and the music folder.
#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include "framework/KrSettings.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "pipeline/DownloadCore.h"
#include "pipeline/DownloadOptions.h"
#include "search/SearchKeys.h"
#include "ui/frmMain.h"

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        return 2;
    }
    CreateGlobalSettings(args[1]);
    auto* main = new TfrmMain;
    main->show();
    main->Downloader()->SetMaxTasks(3);
    GlobalSettings()->SetSettingstring(SearchKeys::DownloadURL, args[2]);
    for (const QString& strTitle : {QStringLiteral("First Light"), QStringLiteral("Second Wind"),
                                    QStringLiteral("Third Rail")}) {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = strTitle.left(5).toLower();
        info.Title = strTitle;
        info.Long = 61;
        TDownloadOptions options;
        options.Load();
        options.SetInfo(info);
        options.SetFolder(args[3]);
        main->Core()->QueueSong(info, options);
    }
    // Once the queue has reached its file, the test may kill the program at any moment.
    QTimer::singleShot(500, main, [main] {
        QTextStream(stdout) << "queued " << main->Downloader()->UnfinishedTasksCount() << Qt::endl;
    });
    return QApplication::exec();
}
