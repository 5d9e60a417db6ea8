#pragma once

// "Enter in the search box -> painted result page" in the desktop program's own main window,
// beside the fetch of the same answer alone, at 20 and at 500 songs. Runs in this process, with a
// QApplication of its own; prints its figures on standard output. "Painted" is the result page's
// first contentful paint as the web engine records it, read on the wall clock that both
// processes share (good to a few milliseconds).
int RunSearchToPaint(int argc, char* argv[]);
