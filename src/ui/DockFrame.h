#pragma once

class QWidget;

// Puts a frame into its container so that it fills it: the container gets a zero-margin layout
// (made once), the frame becomes its only child in that layout, and is shown.
void DockFrame(QWidget* frame, QWidget* container);
// Takes a docked frame out of its container and destroys it.
void UndockFrame(QWidget* frame);
