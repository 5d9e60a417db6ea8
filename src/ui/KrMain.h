#pragma once

#include <functional>

class TfrmMain;

// Called once the main window exists, before the message loop: what the program adds to it.
using TMainWindowHook = std::function<void(TfrmMain& main)>;

// The desktop program's whole run: command-line switches, the debug log, the single instance
// and the requests to a running one, the main window and its message loop. Returns the exit
// status when the loop has ended.
int RunApp(int argc, char* argv[], const TMainWindowHook& onMainWindow = {});
