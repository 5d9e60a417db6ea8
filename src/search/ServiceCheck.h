#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QTimer;
class TKrEngine;
class TSingleDownloader;

// Tries a service before it is chosen: one search with the service's own keys (const.dat's for
// the sample catalogue, a profile's for an instance), nothing stored. The answer is cut with the
// same parser as a real search, so the count is what the user would see.
class TServiceCheck : public QObject {
    Q_OBJECT
public:
    enum class EOutcome {
        // The search answered; the count of songs may be 0.
        KFound,
        // The instance address is no web address, or the profile cannot be read.
        KBadAddress,
        // No answer: the service cannot be reached, answered with an error or not in time.
        KUnreachable,
        // The answer came, but a pattern of the service does not compile.
        KPatternError,
    };
    Q_ENUM(EOutcome)

    static constexpr int KTimeLimitMs = 30000;
    // What a Test searches for: a word every music service knows.
    static constexpr QLatin1String KTestKeyword{"music"};

    explicit TServiceCheck(QObject* owner = nullptr);

    // The keys the service would use: strProfile's for strInstance over const.dat's, or const.dat's
    // alone for the sample catalogue. Empty when the profile or the address is unusable.
    static QHash<QString, QString> ServiceKeys(const QString& strProfile,
                                               const QString& strInstance);

    // What the user is told about a finished check, in the engine's language.
    static QString OutcomeText(const TKrEngine& engine, EOutcome outcome, int iSongs,
                               const QString& strDetail, const QString& strKeyword);

    // Starts a search for strKeyword; one under way is abandoned. OnFinished follows, once.
    void Start(const QString& strProfile, const QString& strInstance, const QString& strKeyword);
    void Cancel();
    bool Busy() const { return FBusy; }

signals:
    // iSongs counts the songs when the outcome is KFound; strDetail names a pattern error.
    void OnFinished(TServiceCheck::EOutcome outcome, int iSongs, const QString& strDetail);

private:
    void Finish(EOutcome outcome, int iSongs = 0, const QString& strDetail = QString());
    void HandleAnswer(const QString& strAnswer);

    TSingleDownloader* FFetcher;
    QTimer* FTimer;
    QHash<QString, QString> FKeys;
    bool FBusy = false;
};
