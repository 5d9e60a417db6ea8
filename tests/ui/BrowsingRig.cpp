/*
 * Builds the browsing frames into one window with the signal wiring the main window uses, and
 * gives tests helpers that read its web pages. The order of construction follows the dependencies:
 * the search and player frames come first because the center view takes their logic objects, and
 * the menu comes after the center logic it drives. Eval runs a script in the page's own world.
 * WaitForElement polls in the program's world every 50 ms until the document has finished loading
 * and holds the element.
 */
#include "BrowsingRig.h"

#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "WebTestUtils.h"
#include "playback/PlayerFrame.h"
#include "search/CenterView.h"
#include "search/SearchFrame.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmMenu.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmSearchFrame.h"

namespace {

// Waits end at their event; this bounds only a wait for one that never comes, generously, as a
// loaded machine slows the web engine several times over.
const int kWaitMs = 120000;

}  // namespace

TBrowsingRig::TBrowsingRig(TCurrentInfo& info, TKrMultiLangData* languageData) {
    Search = new TfrmSearchFrame(this);
    Player = new TfrmPlayerFrame(info, this);
    // Needs Search->Logic() and Player->Player(), so both frames must already exist.
    Center = new TfrmCenterView(info, Search->Logic(), Player->Player(), languageData, this);
    // These two connections form a loop: a new search result becomes the player's playlist, and
    // the player's play requests go back to the center view to be carried out.
    QObject::connect(Center->Logic(), &TCenterView::OnSearchResultChanged, Player->Player(),
                     &TPlayerFrame::SetPlaylist);
    QObject::connect(Player->Player(), &TPlayerFrame::OnPlayRequest, Center->Logic(),
                     &TCenterView::ProcessUrlInfo);
    Menu = new TfrmMenu(Center->Logic(), this);
    QObject::connect(Search->Logic(), &TSearchFrame::OnSearch, Center->Logic(),
                     &TCenterView::StartSearch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Menu);
    layout->addWidget(Search);
    // Stretch 1 against the default 0 of the others gives the center view all spare height.
    layout->addWidget(Center, 1);
    layout->addWidget(Player);
    resize(600, 700);
    Menu->LoadPlayer(QStringLiteral("menu2.html"));
}

QVariant Eval(TWebHtmlView* view, const QString& strScript) {
    return EvalInPage(view->page(), strScript);
}

QVariant Eval(TWebMovieHost* host, const QString& strScript) {
    return EvalInPage(host->page(), strScript);
}

bool WaitForElement(TWebHtmlView* view, const QString& strSelector) {
    const QString strScript =
        QStringLiteral("document.readyState === 'complete' && !!document.querySelector('%1')")
            .arg(strSelector);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        if (EvalInDocument(view->page(), strScript).toBool()) {
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// An invalid value from a timed-out script turns into an empty list here.
QStringList ResultTitles(TWebHtmlView* view) {
    return Eval(view, QStringLiteral("Array.from(document.querySelectorAll('td.title'), "
                                     "function (c) { return c.textContent; })"))
        .toStringList();
}
