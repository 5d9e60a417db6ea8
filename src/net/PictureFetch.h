#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// A song's picture from the service. Pictures come from the network and are taken by their
// bytes only: a JPEG or PNG picture of at most KMaxBytes, whatever the answer says it is.
// Anything else (another address scheme, an error status, a larger answer, other bytes) is no
// picture, which is never an error for the song.
//
// Fetch runs on the calling thread (a worker's); Start fetches on a thread of its own and
// reports on the main thread.
class TPictureFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 KMaxBytes = 2 * 1024 * 1024;

    explicit TPictureFetch(QObject* parent = nullptr);
    // Stops a running fetch; it reports nothing.
    ~TPictureFetch() override;

    // "image/jpeg" or "image/png" by the bytes' signature; empty for anything else.
    static QString PictureMime(const QByteArray& bytes);
    // The picture at strURL (http or https only); empty when there is none. Gives up when stop
    // is set, after a few seconds without progress, and when the whole picture is not here
    // within half a minute (iDeadlineMs when positive).
    static QByteArray Fetch(const QString& strURL, const std::atomic_bool& stop,
                            int iDeadlineMs = 0);

    // Fetches strURL in the background; a fetch still running is stopped and reports nothing.
    void Start(const QString& strURL);
    void Abort();

signals:
    // The picture of strURL; empty when there is none.
    void OnPicture(const QString& strURL, const QByteArray& picture);

private:
    std::shared_ptr<std::atomic_bool> FStop;
};
