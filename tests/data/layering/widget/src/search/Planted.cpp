// A widget below the window.
#include <QWidget>
