#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include "playback/MovieHost.h"
#include "ui/WebPageView.h"

// The channel object a movie page sees as "movie": the program sets the page's variables with
// variableChanged, the page sends its commands with fsCommand.
class TMovieBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void SetVariable(const QString& aVar, const QString& aValue);
    // Whether the page has joined the channel and listens to its variables.
    bool Listening() const { return FReady; }

    // Called by the page.
    Q_INVOKABLE void fsCommand(const QString& aCommand, const QString& aArgs);
    Q_INVOKABLE void ready();
    // A player page's state ("playing", "paused", "stopped"), reported as it changes.
    Q_INVOKABLE void playState(const QString& aState);
    // A player page's position and the song's length in seconds, reported as the song plays;
    // aJumped when a seek moved it.
    Q_INVOKABLE void playPosition(double aSeconds, double aLength, bool aJumped);
    // A player page's volume (0 to 1), reported as it changes.
    Q_INVOKABLE void playVolume(double aVolume);

signals:
    void variableChanged(const QString& aVar, const QString& aValue);
    void OnFSCommand(const QString& aCommand, const QString& aArgs);
    void OnPlayState(const QString& aState);
    void OnPlayPosition(double aSeconds, double aLength, bool aJumped);
    void OnPlayVolume(double aVolume);

private:
    bool FReady = false;
    // Values set before the page listened, delivered in order once it does.
    QList<QPair<QString, QString>> FPending;
};

// A web view hosting a movie page from the program's res/ folder, joined to it by a web
// channel. A page that is missing is reported once and leaves the view empty.
class TWebMovieHost : public TWebPageView, public IMovieHost {
    Q_OBJECT
public:
    TWebMovieHost(const QString& strPageName, QWidget* parent = nullptr);

    // The path of the page; whether it exists.
    QString MoviePath() const { return FMoviePath; }
    bool Loaded() const { return FLoaded; }
    TMovieBridge* Bridge() const { return FBridge; }

    // IMovieHost
    void SetVariable(const QString& aVar, const QString& aValue) override;

signals:
    void OnFSCommand(const QString& aCommand, const QString& aArgs);
    void OnPlayState(const QString& aState);
    void OnPlayPosition(double aSeconds, double aLength, bool aJumped);
    void OnPlayVolume(double aVolume);

private:
    TMovieBridge* FBridge;
    QString FMoviePath;
    bool FLoaded = false;
};
