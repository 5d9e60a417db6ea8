#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;
class TKrEngine;

// Why an external resolution gave no address.
enum class EExternalFailure : int {
    KNone = 0,
    // The program is not installed; the detail names it.
    KMissing,
    // It ended with an error; the detail is what it wrote on its error output.
    KFailed,
    // It ran past the time limit and was stopped.
    KTimedOut,
    // It ended without printing a web address (or printed more than a stream address can be).
    KNoAddress,
    // The watch address is not a web address.
    KBadWatchURL,
};

// Asks an external program (yt-dlp and compatible ones) for the direct audio address of a watch
// page. The program runs without a shell, from an argument list, with a time limit and bounded
// output; the first web address it prints is the stream. Everything is reported on the thread
// that started it, exactly once per Start unless Stop came first.
class TExternalResolver : public QObject {
    Q_OBJECT
public:
    // The package that provides the default program.
    static const QString KPackage;
    static const QString KDefaultProgram;
    static constexpr int KTimeLimitMs = 60000;
    // What is kept of each output stream; a stream address is far shorter.
    static constexpr qsizetype KOutputLimit = 64 * 1024;

    explicit TExternalResolver(QObject* owner = nullptr);
    ~TExternalResolver() override;

    // strWatchURLFormat with every "%s" replaced by the id (percent-encoded); empty when the
    // result is not an http(s) address.
    static QString WatchAddress(const QString& strWatchURLFormat, const QString& strID);
    // What the user is told about a failure, in the engine's language; the program's own error
    // lines are joined into one. Empty for KNone.
    static QString FailureText(const TKrEngine& engine, EExternalFailure failure,
                               const QString& strProgram, const QString& strDetail);
    // The program's arguments for one watch address.
    static QStringList Arguments(const QString& strWatchURL);

    // The user's program; empty: the newest yt-dlp of the search path and ~/.local/bin.
    void SetProgram(const QString& strProgram);
    // The program that runs (or ran): the user's, the newest found, or the default name when
    // none was found.
    QString Program() const;
    void SetTimeLimit(int iMs) { FTimeLimitMs = iMs; }

    // Starts a resolution of strWatchURL; one still running is stopped first.
    void Start(const QString& strWatchURL);
    // Stops the program; nothing more is reported.
    void Stop();
    bool Busy() const { return FProcess != nullptr; }

signals:
    void OnResolved(const QString& strURL);
    void OnFailed(EExternalFailure failure, const QString& strDetail);

private:
    void Collect(QByteArray& buffer, const QByteArray& chunk);
    void HandleFinished(bool bCrashed, int iExitCode);
    void Fail(EExternalFailure failure, const QString& strDetail);

    QString FProgram;
    // The program the last start chose when the user named none.
    QString FChosen;
    int FTimeLimitMs = KTimeLimitMs;
    QProcess* FProcess = nullptr;
    QTimer* FTimer = nullptr;
    QByteArray FOut;
    QByteArray FErr;
    bool FOverflow = false;
};
