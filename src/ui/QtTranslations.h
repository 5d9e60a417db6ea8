#pragma once

#include <QObject>
#include <QString>

class QTranslator;
class TKrEngine;

// The toolkit's own texts (file choosers, standard buttons, context menus of edit fields) in the
// language the user chose: Qt's translations from the system's translations folder, following
// every language change.
class TQtTranslations : public QObject {
    Q_OBJECT
public:
    explicit TQtTranslations(TKrEngine* engine);
    ~TQtTranslations() override;

    // The locale whose translations are installed, empty for the toolkit's English.
    QString Locale() const { return FLocale; }

private:
    void Follow();

    TKrEngine* FEngine;
    QTranslator* FTranslator = nullptr;
    QString FLocale;
};
