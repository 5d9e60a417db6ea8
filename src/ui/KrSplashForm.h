#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>

// The start-up picture: a borderless window that shows a PNG with its own transparency,
// centred on the screen, until the main window takes the focus.
class TfrmKrSplashForm : public QWidget {
    Q_OBJECT
public:
    TfrmKrSplashForm();

    // "oem.splash.png" of the program folder, else "res/images/splash.png", else empty.
    static QString PictureFile();
    // Shown and painted at once when App.Splash is on; nullptr otherwise.
    static std::unique_ptr<TfrmKrSplashForm> ShowAtStart();

    const QPixmap& Picture() const { return FPicture; }
    // The start has ended with the main window shown or not. A main window started hidden never
    // takes the focus, so the splash goes now instead of staying on top for good.
    void StartEnded(const QWidget* mainWindow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CloseLater();

    QPixmap FPicture;
};
