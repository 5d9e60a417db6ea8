/*
 * Connects an update check to a page fetcher set up for any media type, no cache, no waiting and
 * the ANSI charset. A fetch request aborts the running fetch and starts a text fetch of the new
 * address. A text answer goes to the check's AnswerReceived, and an error goes to FetchFailed.
 */
#include "net/UpdateFetcher.h"

#include "framework/KrUpdateCheck.h"
#include "net/SingleDownloader.h"

TUpdateFetcher::TUpdateFetcher(TKrUpdateCheck& check, QObject* owner)
    : QObject(owner), FDownload(new TSingleDownloader(this)) {
    FDownload->setObjectName(QStringLiteral("sdDownload"));
    FDownload->SetAcceptTypes(QStringLiteral("*/*"));
    FDownload->SetUseCache(false);
    FDownload->SetWaitThread(false);
    FDownload->SetHttpCharset(THttpCharset::KAnsi);

    connect(&check, &TKrUpdateCheck::FetchRequested, FDownload, [this](const QString& strURL) {
        // Aborted before the address changes, so the new fetch does not start over a running one.
        FDownload->Abort();
        FDownload->SetURL(strURL);
        FDownload->GetString();
    });
    connect(&check, &TKrUpdateCheck::AbortRequested, FDownload, &TSingleDownloader::Abort);
    // The sender argument is ignored; the check hears only the answer text.
    connect(FDownload, &TSingleDownloader::OnDoneString, &check,
            [&check](TSingleDownloader*, const QString& strAnswer) {
                check.AnswerReceived(strAnswer);
            });
    connect(FDownload, &TSingleDownloader::OnError, &check,
            [&check](TSingleDownloader*) { check.FetchFailed(); });
}
