/*
 * Shows the start-up picture in a borderless, translucent, stay-on-top window centred on the
 * primary screen. ShowAtStart creates it only when the splash setting is on, and paints it at
 * once. The splash closes itself through CloseLater when there is no picture, when another window
 * takes the focus, when it loses activation, or when StartEnded reports a main window that is not
 * visible.
 */
#include "ui/KrSplashForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "framework/KrSettings.h"
#include "framework/KrUtils.h"
#include "framework/SettingKeys.h"

TfrmKrSplashForm::TfrmKrSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmKrSplashForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    const QString strFile = PictureFile();
    // Without a picture the window has nothing to show. It still schedules its own close, so a
    // caller that shows it sees it go again on the next event loop pass.
    if (strFile.isEmpty() || !FPicture.load(strFile)) {
        CloseLater();
        return;
    }
    // deviceIndependentSize divides the pixmap's pixels by its device pixel ratio, so a
    // high-resolution picture keeps its logical size.
    setFixedSize(FPicture.deviceIndependentSize().toSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.left() + (screen.width() - width()) / 2,
         screen.top() + (screen.height() - height()) / 2);
    // The main window taking the focus ends the splash.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (focused != nullptr && focused != windowHandle()) {
            CloseLater();
        }
    });
}

// The candidates are tried in order under ConstDataPath, so an OEM picture takes precedence over
// the standard one.
QString TfrmKrSplashForm::PictureFile() {
    const QString strFolder = GlobalSettings()->ConstDataPath();
    for (const QString& strName :
         {QStringLiteral("oem.splash.png"), QStringLiteral("res/images/splash.png")}) {
        const QString strFile = KrUtils::JoinPath(strFolder, strName);
        if (QFileInfo(strFile).isFile()) {
            return strFile;
        }
    }
    return QString();
}

std::unique_ptr<TfrmKrSplashForm> TfrmKrSplashForm::ShowAtStart() {
    if (!GlobalSettings()->GetSettingBool(SettingKeys::AppSplash)) {
        return nullptr;
    }
    auto splash = std::make_unique<TfrmKrSplashForm>();
    splash->show();
    // repaint paints synchronously, so the picture appears even though start-up may not run the
    // event loop for a while.
    splash->repaint();
    return splash;
}

void TfrmKrSplashForm::StartEnded(const QWidget* mainWindow) {
    if (mainWindow == nullptr || !mainWindow->isVisible()) {
        CloseLater();
    }
}

void TfrmKrSplashForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode copies the picture's alpha unchanged onto the translucent window, so transparent
    // pixels stay see-through instead of being blended.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, FPicture);
}

void TfrmKrSplashForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CloseLater();
    }
    QWidget::changeEvent(event);
}

void TfrmKrSplashForm::CloseLater() {
    // The close is queued, so it runs after the current constructor or event handler has returned
    // rather than inside it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
