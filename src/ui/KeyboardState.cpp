/*
 * Asks the X server whether Ctrl and Shift are held. It loads libX11 during the call and opens,
 * queries and closes a display inside it, so nothing stays loaded afterwards.
 */
#include "ui/KeyboardState.h"

#include <dlfcn.h>
#include <QByteArray>

namespace {

// The few Xlib entry points used, loaded at run time: the program needs no X library to start
// on a machine without one.
using TOpenDisplay = void* (*)(const char*);
using TCloseDisplay = int (*)(void*);
using TQueryKeymap = int (*)(void*, char[32]);
using TKeysymToKeycode = unsigned char (*)(void*, unsigned long);

constexpr unsigned long kShiftL = 0xffe1, kShiftR = 0xffe2, kControlL = 0xffe3, kControlR = 0xffe4;

}  // namespace

bool CtrlShiftHeld() {
    // Without DISPLAY no connection can be opened, so the library is not loaded at all.
    if (qgetenv("DISPLAY").isEmpty()) {
        return false;
    }
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) {
        return false;
    }
    const auto openDisplay = reinterpret_cast<TOpenDisplay>(dlsym(lib, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<TCloseDisplay>(dlsym(lib, "XCloseDisplay"));
    const auto queryKeymap = reinterpret_cast<TQueryKeymap>(dlsym(lib, "XQueryKeymap"));
    const auto toKeycode = reinterpret_cast<TKeysymToKeycode>(dlsym(lib, "XKeysymToKeycode"));
    bool bHeld = false;
    // If any entry point is missing, the answer is false instead of a call through a null pointer.
    if (openDisplay && closeDisplay && queryKeymap && toKeycode) {
        if (void* display = openDisplay(nullptr)) {
            char keys[32] = {};
            queryKeymap(display, keys);
            const auto down = [&](unsigned long keysym) {
                const unsigned char code = toKeycode(display, keysym);
                // The keymap holds one bit per keycode, so keycode 50 is byte 6, bit 2. A keycode
                // of 0 means the keysym is on no key.
                return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
            };
            bHeld = (down(kControlL) || down(kControlR)) && (down(kShiftL) || down(kShiftR));
            closeDisplay(display);
        }
    }
    dlclose(lib);
    return bHeld;
}
