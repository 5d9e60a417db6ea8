/*
 * Makes a frame fill its container by adding it to the container's layout, creating a margin-free
 * vertical layout when there is none, and later removes the frame and deletes it.
 */
#include "ui/DockFrame.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

void DockFrame(QWidget* frame, QWidget* container) {
    QLayout* layout = container->layout();
    // An existing layout is kept, and the frame is appended to it.
    if (layout == nullptr) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    frame->setParent(container);
    layout->addWidget(frame);
    frame->show();
}

void UndockFrame(QWidget* frame) {
    if (QWidget* container = frame->parentWidget(); container && container->layout()) {
        container->layout()->removeWidget(frame);
    }
    frame->hide();
    // Once this returns the frame no longer exists, so callers must drop every pointer to it.
    delete frame;
}
