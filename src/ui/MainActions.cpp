/*
 * Fills a menu from a list of object names found below owner.
 */
#include "ui/MainActions.h"

#include <QAction>
#include <QMenu>

void FillMenu(QMenu* menu, const QObject* owner, std::initializer_list<QLatin1String> items) {
    for (const QLatin1String& strItem : items) {
        // A name is tried first as a sub-menu and then as an action; in a release build Q_ASSERT_X
        // does nothing, so an unknown name is simply skipped.
        if (strItem == QLatin1String("-")) {
            menu->addSeparator();
        } else if (auto* subMenu = owner->findChild<QMenu*>(strItem)) {
            menu->addMenu(subMenu);
        } else if (auto* action = owner->findChild<QAction*>(strItem)) {
            menu->addAction(action);
        } else {
            Q_ASSERT_X(false, "FillMenu", "menu item without an action");
        }
    }
}
