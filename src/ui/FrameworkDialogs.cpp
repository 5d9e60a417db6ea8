/*
 * Wires the main window's Update, About and Options actions and the engine's automatic-update
 * signal to their dialogs. Each lambda captures the window by reference, and the window is also
 * the connection context, so the connections end when it does.
 */
#include "ui/FrameworkDialogs.h"

#include <QAction>

#include "ui/KrAboutForm.h"
#include "ui/KrUpdateForm.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmMain.h"
#include "ui/frmSettings.h"

void ConnectFrameworkDialogs(TfrmMain& main) {
    QObject::connect(main.Action(QStringLiteral("actUpdate")), &QAction::triggered, &main,
                     [&main] { TfrmKrUpdateForm::AppUpdate(&main, true); });
    QObject::connect(main.Action(QStringLiteral("actAbout")), &QAction::triggered, &main,
                     [&main] { TfrmKrAboutForm::AppAbout(&main); });
    // The settings dialog edits the downloader's options, and afterwards the download list window,
    // if one exists, reads them again.
    QObject::connect(main.Action(QStringLiteral("actOption")), &QAction::triggered, &main, [&main] {
        TfrmSettings::Execute(*main.Downloader(), &main);
        // Whatever the answer: the list window shows what holds now.
        if (TfrmDownloadListForm* list = main.DownloadListWindow()) {
            list->SyncOptions();
        }
    });
    QObject::connect(main.Engine(), &TKrEngine::OnBeginAutoUpdate, &main,
                     [&main] { TfrmKrUpdateForm::AppUpdateAuto(&main); });
}
