#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include "framework/KrEngine.h"
#include "framework/NameValueList.h"

class QWidget;
class TKrSkinFrame;

// Applies the engine's skin choice to the program. A skin file is a Qt style sheet (UTF-8) with
// optional images beside it, named in the sheet by relative url(...) paths. The sheet goes to the
// whole application, so every window, dialog and frame takes it; a ".skn" skin also draws its own
// frame over each top-level window given to ApplySkinToForm, a ".nsf.skn" skin leaves the system
// frame. The initial look is plain Qt.
class TKrSkinManager : public QObject, public IKrSkinApplier {
    Q_OBJECT
public:
    explicit TKrSkinManager(QObject* parent = nullptr);
    ~TKrSkinManager() override;

    void RememberInitialSkin() override;
    void LoadSkinFile(const QString& strFileName, bool bSkinFrame) override;
    void RestoreInitialSkin() override;
    // Our skin files carry no texts of their own, so the table is handed out empty and the
    // engine fills it from the current language: a later language change then reaches the
    // dialogs too, instead of only the names the first language left out.
    TNameValueList* SkinTexts() override;

    // A text of the skin's table; the key itself when the table lacks it.
    QString SkinText(const QString& strKey) const;
    bool SkinFrame() const { return FSkinFrame; }
    QString StyleSheet() const { return FStyleSheet; }
    QString SkinFileName() const { return FSkinFileName; }
    // The colours the skin gives the program's pages: its "@page --name: value;" lines, in
    // order. Only CSS custom property names and plain colour values are taken.
    const QList<QPair<QString, QString>>& PageColours() const { return FPageColours; }
    static QList<QPair<QString, QString>> ParsePageColours(const QString& strStyleSheet);

    // Every window, dialog and frame calls this at creation. A top-level window gets the skinned
    // frame while the skin draws one, and follows later skin changes until it is destroyed.
    void ApplySkinToForm(QWidget* form);
    TKrSkinFrame* FrameOf(const QWidget* form) const;

    // The style sheet text of a skin file: relative url(...) paths made absolute against the
    // file's folder. Empty when the file cannot be read.
    static QString ReadSkinFile(const QString& strFileName);

signals:
    void OnSkinApplied();

private:
    void Apply(const QString& strStyleSheet, bool bSkinFrame, const QString& strFileName);
    void FrameForm(QWidget* form);

    QString FInitialStyleSheet;
    QString FStyleSheet;
    QString FSkinFileName;
    QList<QPair<QString, QString>> FPageColours;
    bool FSkinFrame = false;
    TNameValueList FSkinTexts;
    QList<QPointer<QWidget>> FForms;
    QHash<const QWidget*, QPointer<TKrSkinFrame>> FFrames;
};
