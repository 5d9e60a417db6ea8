#pragma once

#include <QObject>

class TKrUpdateCheck;
class TSingleDownloader;

// Fetches what an update check asks for with the page fetcher and hands the outcome back:
// any media type, a text answer, no cache, no waiting.
class TUpdateFetcher : public QObject {
    Q_OBJECT
public:
    // The check must outlive this object or be its owner.
    explicit TUpdateFetcher(TKrUpdateCheck& check, QObject* owner = nullptr);

    TSingleDownloader* Downloader() const { return FDownload; }

private:
    TSingleDownloader* FDownload;
};
