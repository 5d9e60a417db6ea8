#pragma once

#include <QIcon>

// The program's own pictures, drawn from icons/*.svg at the sizes a desktop asks for (the
// platform may lack an SVG renderer).
namespace AppIcons {

QIcon AppIcon();
QIcon SearchIcon();

}  // namespace AppIcons
