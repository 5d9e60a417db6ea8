#pragma once

#include <QByteArray>

// The web engine's command line. Once QTWEBENGINE_CHROMIUM_FLAGS is set the engine takes its
// switches from there alone, and of a switch given twice only the last counts; so every switch
// the program needs is merged into that variable, next to those already in it.
namespace WebEngineFlags {

// Appends switches to the variable as they are.
void Append(const QByteArray& switches);

// The page's <audio> stays the program's own: the engine registers no media player of its own
// on the session bus and takes no media keys, which the program's player answers. Called
// before the first web view exists.
void KeepMediaSessionToTheProgram();

}  // namespace WebEngineFlags
