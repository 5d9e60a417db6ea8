/*
 * Builds a web view that hides the engine's browser behaviour. One event filter watches the view
 * and each child it gains: it swallows filtered keys, and it records the moment of a real left
 * click or activation key press, which TakeUserActivation reads once and then clears. A user
 * script injected at document creation blocks text selection, and createWindow hands back no view.
 * The scheme helpers judge an address by its lowercased scheme alone.
 */
#include "ui/WebPageView.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

TWebPageView::TWebPageView(QWidget* parent) : QWebEngineView(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // The engine renders into a child widget made later; keys reach that child, so the filter
    // goes onto every child as it arrives.
    installEventFilter(this);
}

// Backspace, Shift and F5 are kept from the page whatever modifiers are held; N only with Control
// held, so a plain n still types.
bool TWebPageView::IsFilteredKey(int iKey, Qt::KeyboardModifiers modifiers) {
    switch (iKey) {
        case Qt::Key_Backspace:
        case Qt::Key_Shift:
        case Qt::Key_F5:
            return true;
        case Qt::Key_N:
            return modifiers.testFlag(Qt::ControlModifier);
        default:
            return false;
    }
}

void TWebPageView::DisableTextSelection() {
    QWebEngineScript script;
    script.setName(QStringLiteral("noselect"));
    // Injecting at document creation puts the listener in place before any page script runs, and
    // sub-frames get it too; capturing on the document stops selectstart before any element can
    // handle it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "document.addEventListener('selectstart', function (e) { e.preventDefault(); }, true);"));
    page()->scripts().insert(script);
}

// Reading and clearing happen in one step, so one click allows at most one navigation. For
// example, a click at 0 ms asked about at 1200 ms gives true, and asking again gives false; a
// timer never started, or started more than 3000 ms ago, gives false.
bool TWebPageView::TakeUserActivation() {
    const bool bActive =
        FUserActivation.isValid() && !FUserActivation.hasExpired(KUserActivationMs);
    FUserActivation.invalidate();
    return bActive;
}

bool TWebPageView::IsEngineScheme(const QUrl& url) {
    static const QStringList schemes{QStringLiteral("http"),  QStringLiteral("https"),
                                     QStringLiteral("file"),  QStringLiteral("data"),
                                     QStringLiteral("about"), QStringLiteral("blob")};
    // Lowercasing makes "HTTPS" match; an address without a scheme matches none.
    return schemes.contains(url.scheme().toLower());
}

bool TWebPageView::IsLocalDocument(const QUrl& url) {
    const QString strScheme = url.scheme().toLower();
    return strScheme == QLatin1String("file") || strScheme == QLatin1String("data");
}

bool TWebPageView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // Input that the window system delivered; a page's script never passes here.
            if (watched != this && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                FUserActivation.start();
            }
            break;
        case QEvent::ChildAdded:
            if (watched == this) {
                // Only direct children of the view get the filter, as they are added.
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (IsFilteredKey(key->key(), key->modifiers())) {
                // Press, release and shortcut override are all stopped, so neither the page nor a
                // shortcut sees the key.
                event->accept();
                return true;
            }
            // Enter and Space follow the focused link.
            if (event->type() == QEvent::KeyPress && watched != this &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                 key->key() == Qt::Key_Space)) {
                FUserActivation.start();
            }
            break;
        }
        default:
            break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

// Returning null refuses every new window, whatever type the page asked for.
QWebEngineView* TWebPageView::createWindow(QWebEnginePage::WebWindowType type) {
    Q_UNUSED(type);
    return nullptr;
}
