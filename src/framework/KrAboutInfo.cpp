/*
 * Assembles the About box's caption, lines and links from the engine's language tables and the
 * settings, and computes dialog and logo-panel sizes for a given picture.
 */
#include "framework/KrAboutInfo.h"

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "framework/LangKeys.h"
#include "framework/SettingKeys.h"

TKrAboutInfo TKrAboutInfo::Compose(const TKrEngine& engine) {
    TKrSettings* settings = GlobalSettings();
    TKrAboutInfo info;
    info.Caption = engine.GetLibString(LangKeys::AboutCaption);
    info.OkCaption = engine.GetLibString(LangKeys::BtnOkCaption);
    info.Lines = {engine.GetLibString(LangKeys::AboutLine1),
                  engine.GetLibStringEx(LangKeys::AboutLine2,
                                        {settings->GetSettingString(SettingKeys::AppVer)}),
                  settings->GetSettingString(SettingKeys::AppCopyright)};
    const QString strLanguage = engine.Language();
    // An empty language name or English adds no translator line.
    if (!strLanguage.isEmpty() && strLanguage != u"English") {
        info.Lines.append(engine.GetLibStringEx(LangKeys::AboutLine3,
                                                {strLanguage, engine.LanguageTranslator()}));
    }
    info.SupportCaption = engine.GetLibString(LangKeys::LblSupportCaption);
    info.SupportURL = engine.GetURL(QStringLiteral("support"), true);
    info.ShowLinks = settings->GetSettingBool(SettingKeys::AboutShowLink);
    // When the links are hidden, their URLs are not looked up and stay empty.
    if (info.ShowLinks) {
        info.EulaURL = engine.GetURL(QStringLiteral("eula"), true);
        info.PrivacyURL = engine.GetURL(QStringLiteral("privary"), true);
    }
    return info;
}

TKrLogoLayout TKrLogoLayout::Fit(const QSize& clientSize, int iPanelHeight,
                                 const QSize& pictureSize) {
    if (pictureSize.isEmpty()) {
        // For example, a 400x300 client with a 60-pixel panel and no picture becomes 400x240, with
        // the panel hidden.
        return {QSize(clientSize.width(), clientSize.height() - iPanelHeight), 0, false};
    }
    // A 300x80 picture with a 400x300 client and a 60-pixel panel gives a 300x320 client and an
    // 80-pixel panel.
    return {QSize(pictureSize.width(), clientSize.height() + pictureSize.height() - iPanelHeight),
            pictureSize.height(), true};
}
