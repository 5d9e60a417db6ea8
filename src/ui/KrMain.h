#pragma once

// The desktop program's whole run: command-line switches, the debug log, the single instance
// and the requests to a running one, the main window and its message loop. Returns the exit
// status when the loop has ended.
int RunApp(int argc, char* argv[]);
