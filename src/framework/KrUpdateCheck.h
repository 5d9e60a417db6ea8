#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// How one update check behaves.
struct TKrUpdateOptions {
    bool ShowModal = false;       // the dialog waits for the user
    bool ShowConnecting = false;  // the dialog shows while the answer is awaited
    bool DoUpdate = false;        // the answer is reported
    bool Process = false;         // compact progress look (unused)
    bool AutoClose = false;       // a shown result closes itself after a countdown

    bool operator==(const TKrUpdateOptions&) const = default;
};

// One check of the update server: asks for the "Update" page, stores the settings an accepted
// answer hands over and decides what the dialog shows. The fetch itself is someone else's: this
// object asks for it (FetchRequested, AbortRequested) and is told the outcome (AnswerReceived,
// FetchFailed). Everything runs on the user-interface thread.
class TKrUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TKrUpdateCheck(QObject* owner = nullptr);

    // The manual check always shows itself and reports; bWait makes it modal.
    static TKrUpdateOptions ManualOptions(bool bWait);
    // The automatic check runs only while the user wants automatic checks, and then once
    // Update.Days whole days have passed since the last answer.
    static bool AutoCheckDue(const QDateTime& now);
    // It reports only when the user wants automatic checks and the program ran before, and
    // shows a window only for a newer version.
    static TKrUpdateOptions AutoOptions();

    void Start(const TKrUpdateOptions& options);
    void AnswerReceived(const QString& strAnswer);
    void FetchFailed();
    // The user gave up: the fetch stops and a late answer is ignored.
    void Cancel();

    const TKrUpdateOptions& Options() const { return FOptions; }
    // A fetch is outstanding and its answer wanted.
    bool Updating() const { return FUpdating; }
    // What the dialog shows, and the page its OK opens (empty when none).
    QString Info() const { return FInfo; }
    QString URL() const { return FURL; }

    // The automatic-check choice: hidden and never stored when Update.NoAutoCheck is on.
    static bool AutoCheckChoiceShown();
    static bool AutoCheckChoice();
    static void StoreAutoCheckChoice(bool bChecked);

    // Seconds a self-closing result stays, at least 5.
    static int DelaySeconds();
    // The countdown label after iElapsed whole seconds.
    static QString CountdownText(int iElapsed);

signals:
    void FetchRequested(const QString& strURL);
    void AbortRequested();
    // Info() and URL() hold the result; the dialog shows it (and shows itself when hidden).
    void ShowResult();
    // Nothing to show: the dialog closes.
    void CloseRequested();

private:
    bool DialogVisible() const { return FOptions.ShowModal || FOptions.ShowConnecting; }
    void ApplyModifications(const class TKrUpdateAnswer& answer);
    void Finish(bool bNetError);

    bool FUpdating = false;
    QString FInfo;
    QString FURL;
    TKrUpdateOptions FOptions;
};
