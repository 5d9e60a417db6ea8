/*
 * Turns the menu page's "MENU" commands into center-view page changes or signals, and keeps the
 * page's marked button in step with the center view's active page. kPageButtons is indexed by the
 * center view's page constants, so FSCommand reads it from name to action and ShowPage reads it
 * from page to name.
 */
#include "playback/MenuPanel.h"

#include <iterator>

#include "playback/MovieHost.h"
#include "search/CenterView.h"

namespace {

// The menu page's buttons of the center view's pages, by page.
const char* const kPageButtons[] = {"MP3SEARCH", "HOTSONGS", "CATEGORIES", "ADVANCESEARCH"};
// The page's variable that names the button to mark.
const QString kCurrentMenuVar = QStringLiteral("currentmenu");

}  // namespace

TMenuPanel::TMenuPanel(TCenterView* centerView, QObject* parent)
    : QObject(parent), FCenterView(centerView) {
    connect(FCenterView, &TCenterView::OnPageChanged, this, &TMenuPanel::ShowPage);
}

void TMenuPanel::FSCommand(const QString& aCommand, const QString& aArgs) {
    if (aCommand.compare(QLatin1String("MENU"), Qt::CaseInsensitive) != 0) {
        return;
    }
    const auto is = [&aArgs](const char* name) {
        return aArgs.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is(kPageButtons[TCenterView::KResultPage])) {
        emit OnShowSearch();
    } else if (is(kPageButtons[TCenterView::KHomePage])) {
        FCenterView->ShowHotSongs();
    } else if (is(kPageButtons[TCenterView::KCategoryPage])) {
        FCenterView->ShowCategory();
    } else if (is(kPageButtons[TCenterView::KAdvPage])) {
        FCenterView->ShowAdvSearch();
    } else if (is("OPTIONS")) {
        emit OnOptions();
    }
}

void TMenuPanel::SetMovieHost(IMovieHost* host) {
    FHost = host;
    // A host set after the view has already changed page would show no mark until the next change,
    // so the active page is pushed at once.
    ShowPage(FCenterView->ActivePage());
}

void TMenuPanel::ShowPage(int aPage) {
    // A null host, a negative page or a page past the table sets nothing.
    if (FHost != nullptr && aPage >= 0 && aPage < int(std::size(kPageButtons))) {
        FHost->SetVariable(kCurrentMenuVar, QLatin1String(kPageButtons[aPage]));
    }
}
