#pragma once

// Whether both Ctrl and Shift are held down right now, asked of the X server before any window
// exists. False where no such query exists (no X display, Wayland without X).
bool CtrlShiftHeld();
