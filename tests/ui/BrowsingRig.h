#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

class TCurrentInfo;
class TfrmCenterView;
class TfrmMenu;
class TfrmPlayerFrame;
class TfrmSearchFrame;
class TKrMultiLangData;
class TWebHtmlView;
class TWebMovieHost;

// The browsing frames in one real window, wired the way the main window wires them: the search
// box, the center view, the player and the menu strip.
class TBrowsingRig : public QWidget {
public:
    TBrowsingRig(TCurrentInfo& info, TKrMultiLangData* languageData);

    TfrmSearchFrame* Search;
    TfrmCenterView* Center;
    TfrmPlayerFrame* Player;
    TfrmMenu* Menu;
};

// A script's value in the view's page, waited for.
QVariant Eval(TWebHtmlView* view, const QString& strScript);
QVariant Eval(TWebMovieHost* host, const QString& strScript);
// Waits until the view shows a document that is fully loaded and has the element.
bool WaitForElement(TWebHtmlView* view, const QString& strSelector);
// The song titles of the result page in the view, as the page shows them.
QStringList ResultTitles(TWebHtmlView* view);
