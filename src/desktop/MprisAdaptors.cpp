/*
 * Builds the two media-player adaptors on a player object, each passing calls to it; the player
 * adaptor relays the player's OnSeeked as its own Seeked bus signal, and the root interface's
 * Identity is the application name from the settings.
 */
#include "desktop/MprisAdaptors.h"

#include "framework/KrSettings.h"
#include "framework/SettingKeys.h"

TMprisRootAdaptor::TMprisRootAdaptor(TMprisPlayer* player)
    : QDBusAbstractAdaptor(player), FPlayer(player) {}

QString TMprisRootAdaptor::Identity() const {
    return GlobalSettings()->GetSettingString(SettingKeys::AppName);
}

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisPlayer* player)
    : QDBusAbstractAdaptor(player), FPlayer(player) {
    connect(player, &TMprisPlayer::OnSeeked, this, &TMprisPlayerAdaptor::Seeked);
}
