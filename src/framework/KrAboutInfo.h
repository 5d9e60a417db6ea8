#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class TKrEngine;

// What the About box shows, composed from the language tables and the settings.
struct TKrAboutInfo {
    QString Caption;
    // Name, version, copyright and, for a translated language, its translator.
    QStringList Lines;
    QString OkCaption;
    QString SupportCaption;
    QString SupportURL;
    // The licence-agreement and privacy links, shown only with about.showlink.
    bool ShowLinks = false;
    QString EulaURL;
    QString PrivacyURL;

    static TKrAboutInfo Compose(const TKrEngine& engine);
};

// The logo rule of the framework's dialogs: with a picture, the client area takes the picture's
// width and the logo panel its height (the dialog grows or shrinks by the difference); without
// one, the panel is hidden and the dialog shrinks by its height.
struct TKrLogoLayout {
    QSize ClientSize;
    int PanelHeight = 0;
    bool PanelVisible = false;

    static TKrLogoLayout Fit(const QSize& clientSize, int iPanelHeight, const QSize& pictureSize);
};
