/*
 * Builds the program's icons from compiled-in PNG resources, one file per listed size, and
 * registers the resource block before each lookup.
 */
#include "ui/AppIcons.h"

// Kept outside any namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace AppIcons {

namespace {
QIcon FromSizes(const QString& strName, std::initializer_list<int> sizes) {
    InitUiResources();
    QIcon icon;
    for (int iSize : sizes) {
        // For "search" at size 16 this gives ":/halvex/ui/search-16.png".
        icon.addFile(QStringLiteral(":/halvex/ui/%1-%2.png").arg(strName).arg(iSize));
    }
    return icon;
}
}  // namespace

QIcon AppIcon() {
    return FromSizes(QStringLiteral("halvex"), {16, 24, 32, 48, 64, 128});
}

QIcon SearchIcon() {
    return FromSizes(QStringLiteral("search"), {16, 32});
}

}  // namespace AppIcons
