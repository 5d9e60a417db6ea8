#pragma once

class TfrmMain;

// Connects the main window's Update, About and Options commands and the automatic update check
// at the end of start-up to their dialogs.
void ConnectFrameworkDialogs(TfrmMain& main);
