#pragma once

#include <QLatin1String>
#include <initializer_list>

class QMenu;
class QObject;

// Fills a menu from item names: the object name of an action ("actExit") or of a menu
// ("mniSkins", added as a sub-menu), both found below owner; "-" is a separator.
void FillMenu(QMenu* menu, const QObject* owner, std::initializer_list<QLatin1String> items);
