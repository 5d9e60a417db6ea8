#include <QGuiApplication>

#include "desktop/DownloadNotifier.h"
#include "desktop/MprisPlayer.h"
#include "playback/PlayerFrame.h"
#include "ui/KrMain.h"
#include "ui/frmMain.h"

namespace {

const QString kAppId = QStringLiteral(HALVEX_APP_ID);

// The program's faces on the session bus: the player for the desktop's media controls and the
// notifications when a download ends. Without a bus the program runs as it would without them.
void JoinTheDesktop(TfrmMain& main) {
    if (TPlayerFrame* player = main.Player()) {
        auto* mpris = new TMprisPlayer(player, kAppId, player);
        QObject::connect(mpris, &TMprisPlayer::OnRaise, &main, [&main] {
            main.RestoreFromTray();
            main.raise();
            main.activateWindow();
        });
        QObject::connect(mpris, &TMprisPlayer::OnQuit, &main, &TfrmMain::Exit);
        mpris->Register();
    }
    new TDownloadNotifier(main.Core(), kAppId, QDBusConnection::sessionBus(), &main);
}

}  // namespace

int main(int argc, char* argv[]) {
    // The desktop matches windows to the installed entry by this name (Wayland's app id).
    QGuiApplication::setDesktopFileName(kAppId);
    return RunApp(argc, argv, JoinTheDesktop);
}
