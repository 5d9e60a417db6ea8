/*
 * Keeps the application's Qt base translator in step with the engine's language locale. The
 * constructor connects to language changes and calls Follow once. Follow swaps the translator, and
 * the destructor uninstalls it.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"

TQtTranslations::TQtTranslations(TKrEngine* engine) : QObject(engine), FEngine(engine) {
    connect(engine, &TKrEngine::OnLanguageChanged, this, &TQtTranslations::Follow);
    Follow();
}

TQtTranslations::~TQtTranslations() {
    if (FTranslator != nullptr) {
        QCoreApplication::removeTranslator(FTranslator);
    }
}

void TQtTranslations::Follow() {
    const QString strLocale = FEngine->LanguageLocale();
    // FLocale is cleared whenever no translator is installed, so returning to English runs again
    // but loads nothing.
    if (strLocale == FLocale) {
        return;
    }
    if (FTranslator != nullptr) {
        QCoreApplication::removeTranslator(FTranslator);
        delete FTranslator;
        FTranslator = nullptr;
    }
    FLocale.clear();
    // English is the toolkit's own language: nothing to load.
    if (strLocale.isEmpty() || strLocale.startsWith(QLatin1String("en"))) {
        return;
    }
    auto* translator = new QTranslator(this);
    // For the locale "de", this looks for qtbase_de in Qt's translations folder. On failure
    // FLocale stays empty.
    if (!translator->load(QLocale(strLocale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        TKrLog::Write(QStringLiteral("No Qt translations for ") + strLocale);
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    FTranslator = translator;
    FLocale = strLocale;
}
