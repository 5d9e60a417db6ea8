#include "ui/WebPageView.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

TWebPageView::TWebPageView(QWidget* parent) : QWebEngineView(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // The engine renders into a child widget made later; keys reach that child, so the filter
    // goes onto every child as it arrives.
    installEventFilter(this);
}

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
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "document.addEventListener('selectstart', function (e) { e.preventDefault(); }, true);"));
    page()->scripts().insert(script);
}

bool TWebPageView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == this) {
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (IsFilteredKey(key->key(), key->modifiers())) {
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

QWebEngineView* TWebPageView::createWindow(QWebEnginePage::WebWindowType type) {
    Q_UNUSED(type);
    return nullptr;
}
