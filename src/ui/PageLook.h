#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QWebEnginePage;

// Gives the program's own pages the user's language and skin.
// Texts come from the language tables' "Pages" section: every element with data-text="Key" gets
// that text, data-title="Key" its tooltip, and page scripts ask halvexText(key, fallback).
// Colours come from the skin: its "@page --name: value;" lines become the pages' CSS variables.
// Both enter a page as JSON and are set only as text and as style properties, never as markup;
// a change reaches the open document at once, without a reload that would stop a playing song.
class TPageLook : public QObject {
    Q_OBJECT
public:
    // Joins the page's documents from now on; the object is a child of the page.
    static void Attach(QWebEnginePage* page);

    // The section's texts as one JSON object, current language first, English for the rest.
    static QString TextsJson();
    // The current skin's page colours as one JSON object.
    static QString ColoursJson();

private:
    explicit TPageLook(QWebEnginePage* page);
    void InstallTexts();
    void InstallColours();
    void ReplaceScript(const QString& strName, const QString& strSource);

    QWebEnginePage* FPage;
};
