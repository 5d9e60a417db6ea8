#include "playback/MenuPanel.h"

#include "search/CenterView.h"

TMenuPanel::TMenuPanel(TCenterView* centerView, QObject* parent)
    : QObject(parent), FCenterView(centerView) {}

void TMenuPanel::FSCommand(const QString& aCommand, const QString& aArgs) {
    if (aCommand.compare(QLatin1String("MENU"), Qt::CaseInsensitive) != 0) {
        return;
    }
    const auto is = [&aArgs](const char* name) {
        return aArgs.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("MP3SEARCH")) {
        emit OnShowSearch();
    } else if (is("HOTSONGS")) {
        FCenterView->ShowHotSongs();
    } else if (is("CATEGORIES")) {
        FCenterView->ShowCategory();
    } else if (is("ADVANCESEARCH")) {
        FCenterView->ShowAdvSearch();
    } else if (is("OPTIONS")) {
        emit OnOptions();
    }
}
