/*
 * Gives a web page the program's texts and skin colours without reloading it. The constructor
 * installs two scripts that run at each document's creation, each carrying a JSON table. It then
 * follows language changes and applied skins: every change rebuilds the stored script for later
 * documents and also pushes the new table into the open document through the function that script
 * defined. The page owns the object, so both follow-ups end with the page.
 */
#include "ui/PageLook.h"

#include <QColor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "framework/KrEngine.h"
#include "framework/LangKeys.h"
#include "ui/KrSkinManager.h"
#include "ui/frmMain.h"

namespace {

// Names under which each script is kept in the page's collection; ReplaceScript finds and removes
// the previous copy by this name.
const QString kTextsScript = QStringLiteral("halvextexts");
const QString kColoursScript = QStringLiteral("halvexcolours");

// Runs before the page's own scripts; applies the texts once the document is parsed, and again
// whenever the program hands over a new table.
const char* const kTextsSource = R"JS(
(function (texts) {
    function own(key) { return Object.prototype.hasOwnProperty.call(texts, key); }
    function apply() {
        document.querySelectorAll('[data-text]').forEach(function (e) {
            if (own(e.dataset.text)) { e.textContent = texts[e.dataset.text]; }
        });
        document.querySelectorAll('[data-title]').forEach(function (e) {
            if (own(e.dataset.title)) { e.title = texts[e.dataset.title]; }
        });
        document.dispatchEvent(new Event('halvextexts'));
    }
    window.halvexText = function (key, fallback) { return own(key) ? texts[key] : fallback; };
    window.halvexSetTexts = function (next) { texts = next; apply(); };
    if (document.readyState === 'loading') {
        document.addEventListener('DOMContentLoaded', apply);
    } else {
        apply();
    }
})(%1);
)JS";

// Style properties set through the object model are not inline markup: the pages' security
// policy, which forbids inline styles, stays as strict as it is.
const char* const kColoursSource = R"JS(
(function (colours) {
    function apply() {
        var root = document.documentElement;
        if (!root) { return; }
        for (var i = root.style.length - 1; i >= 0; --i) {
            if (root.style[i].indexOf('--') === 0) { root.style.removeProperty(root.style[i]); }
        }
        Object.keys(colours).forEach(function (name) { root.style.setProperty(name, colours[name]); });
    }
    window.halvexSetColours = function (next) { colours = next; apply(); };
    apply();
    document.addEventListener('DOMContentLoaded', apply);
})(%1);
)JS";

// Null when frmMain() gives no main window; every caller checks it and falls back to an empty
// colour table or to white.
TKrSkinManager* Skins() {
    TfrmMain* main = frmMain();
    return main != nullptr ? main->Skins() : nullptr;
}

}  // namespace

// The scripts are installed before anything else, so the first document the page creates already
// carries both tables. The "window.halvexSetTexts &&" guard skips a document in which the injected
// script has not defined the function.
TPageLook::TPageLook(QWebEnginePage* page) : QObject(page), FPage(page) {
    InstallTexts();
    InstallColours();
    // Without an engine the texts are installed once and never follow a language change.
    if (TKrEngine* engine = GlobalEngine()) {
        connect(engine, &TKrEngine::OnLanguageChanged, this, [this] {
            InstallTexts();
            FPage->runJavaScript(
                QStringLiteral("window.halvexSetTexts && window.halvexSetTexts(%1);")
                    .arg(TextsJson()));
        });
    }
    if (TKrSkinManager* skins = Skins()) {
        connect(skins, &TKrSkinManager::OnSkinApplied, this, [this] {
            InstallColours();
            FPage->runJavaScript(
                QStringLiteral("window.halvexSetColours && window.halvexSetColours(%1);")
                    .arg(ColoursJson()));
        });
    }
}

// No pointer is returned: the object is a QObject child of the page and is deleted with it.
void TPageLook::Attach(QWebEnginePage* page) {
    new TPageLook(page);
}

// For the entry "Title=Welcome to {AppName}" and the application name "Kr", the result is
// {"Title":"Welcome to Kr"}. The replacement ignores case, so "{appname}" is replaced too. A
// repeated name keeps its last value. With no engine or no language data, the result is "{}".
QString TPageLook::TextsJson() {
    QJsonObject texts;
    if (TKrEngine* engine = GlobalEngine(); engine != nullptr && engine->LanguageData()) {
        TNameValueList section;
        engine->LanguageData()->GetSectionStrings(LangKeys::PagesSection, section);
        const QString strAppName = engine->AppName();
        for (qsizetype i = 0; i < section.Count(); ++i) {
            texts.insert(section.Name(i),
                         section.ValueFromIndex(i).replace(QStringLiteral("{AppName}"), strAppName,
                                                           Qt::CaseInsensitive));
        }
    }
    // Compact JSON is a valid JavaScript object literal, so it can stand in for %1 in the script
    // source and in the runJavaScript calls.
    return QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact));
}

QString TPageLook::ColoursJson() {
    QJsonObject colours;
    if (TKrSkinManager* skins = Skins()) {
        for (const auto& [strName, strValue] : skins->PageColours()) {
            colours.insert(strName, strValue);
        }
    }
    return QString::fromUtf8(QJsonDocument(colours).toJson(QJsonDocument::Compact));
}

void TPageLook::InstallTexts() {
    ReplaceScript(kTextsScript, QString::fromLatin1(kTextsSource).arg(TextsJson()));
}

void TPageLook::InstallColours() {
    ReplaceScript(kColoursScript, QString::fromLatin1(kColoursSource).arg(ColoursJson()));
    // What shows before a document has painted: the skin's paper, not a white flash.
    QColor paper = Qt::white;
    // Several "--paper" entries leave the last valid one. A value QColor cannot parse is skipped,
    // and white remains.
    if (TKrSkinManager* skins = Skins()) {
        for (const auto& [strName, strValue] : skins->PageColours()) {
            if (strName == u"--paper" && QColor::isValidColorName(strValue)) {
                paper = QColor::fromString(strValue);
            }
        }
    }
    FPage->setBackgroundColor(paper);
}

// Removing every copy by name keeps one script per name. Without the removal, each language or
// skin change would add another copy that also runs on each new document. DocumentCreation runs it
// before the page's own scripts. MainWorld lets those scripts see halvexText. It runs only in the
// top-level frame.
void TPageLook::ReplaceScript(const QString& strName, const QString& strSource) {
    QWebEngineScriptCollection& scripts = FPage->scripts();
    for (const QWebEngineScript& old : scripts.find(strName)) {
        scripts.remove(old);
    }
    QWebEngineScript script;
    script.setName(strName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(strSource);
    scripts.insert(script);
}
