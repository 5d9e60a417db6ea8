/*
 * Keeps the current skin: its style sheet, file name, frame choice and parsed page colours, plus
 * the top-level forms that follow skin changes and the frame each one carries. LoadSkinFile and
 * RestoreInitialSkin both end in Apply, which sets the sheet application-wide, then adds, removes
 * or refreshes every tracked form's frame, and then emits OnSkinApplied. RestoreInitialSkin brings
 * back the sheet captured by RememberInitialSkin, and that sheet is empty if RememberInitialSkin
 * was never called.
 */
#include "ui/KrSkinManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include "framework/KrLog.h"
#include "framework/KrTextFile.h"
#include "ui/KrSkinFrame.h"

TKrSkinManager::TKrSkinManager(QObject* parent) : QObject(parent) {}

// A frame whose form has already been destroyed has a null QPointer here, and deleting null does
// nothing.
TKrSkinManager::~TKrSkinManager() {
    for (const QPointer<TKrSkinFrame>& frame : std::as_const(FFrames)) {
        delete frame.data();
    }
}

void TKrSkinManager::RememberInitialSkin() {
    FInitialStyleSheet = qApp->styleSheet();
}

QString TKrSkinManager::ReadSkinFile(const QString& strFileName) {
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QString strSheet = KrTextFile::Decode(file.readAll()).Text;
    // Qt resolves relative image paths against the working folder; a skin means its own.
    static const QRegularExpression kRelativeUrl(
        QStringLiteral(R"(url\(\s*(["']?)(?![a-zA-Z][a-zA-Z0-9+.-]*:|/)([^"')]+)\1\s*\))"));
    const QString strFolder = QFileInfo(strFileName).absolutePath();
    QString strResult;
    qsizetype last = 0;
    // The text between matches is copied unchanged. For a skin file in /skins, "url(img/a.png)"
    // becomes url("/skins/img/a.png"), while a path with a scheme or a leading "/" is left as it
    // stands.
    for (QRegularExpressionMatchIterator it = kRelativeUrl.globalMatch(strSheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString strPath = QDir::cleanPath(strFolder + u'/' + match.captured(2));
        strResult += QStringView(strSheet).sliced(last, match.capturedStart() - last);
        strResult += QStringLiteral("url(\"") + strPath + QStringLiteral("\")");
        last = match.capturedEnd();
    }
    strResult += QStringView(strSheet).sliced(last);
    return strResult;
}

void TKrSkinManager::LoadSkinFile(const QString& strFileName, bool bSkinFrame) {
    const QString strSheet = ReadSkinFile(strFileName);
    // The empty sheet is still applied, so a failed load leaves the application with no style
    // sheet at all.
    if (strSheet.isEmpty()) {
        TKrLog::Write(QStringLiteral("Skin file unreadable: ") + strFileName);
    }
    Apply(strSheet, bSkinFrame, strFileName);
}

void TKrSkinManager::RestoreInitialSkin() {
    Apply(FInitialStyleSheet, false, QString());
}

void TKrSkinManager::Apply(const QString& strStyleSheet, bool bSkinFrame,
                           const QString& strFileName) {
    // All state is updated before the sheet and the frames change, so anything connected to
    // OnSkinApplied sees the new values.
    FStyleSheet = strStyleSheet;
    FPageColours = ParsePageColours(strStyleSheet);
    FSkinFileName = strFileName;
    FSkinFrame = bSkinFrame;
    qApp->setStyleSheet(strStyleSheet);
    // Destroyed forms have turned into null QPointers; dropping them here means FrameForm only
    // ever gets live widgets.
    FForms.removeAll(nullptr);
    for (const QPointer<QWidget>& form : std::as_const(FForms)) {
        FrameForm(form);
    }
    emit OnSkinApplied();
}

// The MultilineOption makes ^ and $ match at each line. For example, "@page --bg: #fff;" gives
// ("--bg", "#fff"), while a value containing a quote or a semicolon fails the character class and
// the line is skipped.
QList<QPair<QString, QString>> TKrSkinManager::ParsePageColours(const QString& strStyleSheet) {
    // A skin is a file a user may edit: a value is a colour and nothing that could end the
    // declaration or pull anything in.
    static const QRegularExpression kLine(
        QStringLiteral(R"(^\s*@page\s+(--[a-z][a-z0-9-]*)\s*:\s*([#A-Za-z0-9(),.%\s]+?)\s*;\s*$)"),
        QRegularExpression::MultilineOption);
    QList<QPair<QString, QString>> colours;
    for (auto match = kLine.globalMatch(strStyleSheet); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        colours.append({line.captured(1), line.captured(2)});
    }
    return colours;
}

// Each call empties the table before handing it out, so a refill from a new language leaves no
// texts from the old one behind.
TNameValueList* TKrSkinManager::SkinTexts() {
    FSkinTexts.Clear();
    return &FSkinTexts;
}

QString TKrSkinManager::SkinText(const QString& strKey) const {
    const QString strText = FSkinTexts.Value(strKey);
    return strText.isEmpty() ? strKey : strText;
}

// Each form is registered once. The destroyed connection captures the raw pointer only to use it
// as the hash key for removing the frame entry.
void TKrSkinManager::ApplySkinToForm(QWidget* form) {
    if (form == nullptr || !form->isWindow()) {
        return;  // an embedded frame takes the application's style sheet with its window
    }
    if (!FForms.contains(form)) {
        FForms.append(form);
        connect(form, &QObject::destroyed, this, [this, form] { FFrames.remove(form); });
    }
    FrameForm(form);
}

// There are three cases: add a frame when the skin draws one and the form has none, delete the
// frame when the skin stopped drawing one, and otherwise refresh the existing frame's texts.
void TKrSkinManager::FrameForm(QWidget* form) {
    TKrSkinFrame* frame = FFrames.value(form);
    if (FSkinFrame && frame == nullptr) {
        FFrames.insert(form, new TKrSkinFrame(form, this));
    } else if (!FSkinFrame && frame != nullptr) {
        FFrames.remove(form);
        delete frame;
    } else if (frame != nullptr) {
        frame->UpdateTexts();
    }
}

TKrSkinFrame* TKrSkinManager::FrameOf(const QWidget* form) const {
    return FFrames.value(form);
}
