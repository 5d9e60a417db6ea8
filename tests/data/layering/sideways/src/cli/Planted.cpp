// The command-line program has no player.
#include "playback/PlayerFrame.h"
