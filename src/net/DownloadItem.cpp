/*
 * Runs one download as a small state machine. Download starts a transfer thread, either to a file
 * or into a string. HandleDone then ends the task, asks the stream resolver for a fresh address
 * and resumes, or runs Redirect, which turns a fetched page into the real address. Resolver
 * answers come back through HandleURIGot, which starts the file transfer. FRun counts runs so a
 * handler can tell whether a stop or restart happened in the meantime, and StopWork restores the
 * first address and redirect options before any new start.
 */
#include "net/DownloadItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <utility>

#include "framework/KrLog.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/YoutubeFLVGet.h"

namespace {

qint64 MonotonicMs() {
    // A single clock for the whole process, started on first use, so every item's speed and
    // time-left samples share one time base that does not jump with the wall clock.
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

}  // namespace

TDownloadItem::TDownloadItem(QObject* owner) : QObject(owner), FFLVGet(new TYoutubeFLVGet(this)) {
    connect(FFLVGet, &TYoutubeFLVGet::OnURIGot, this,
            [this](const QString& strURL, int) { HandleURIGot(strURL); });
    connect(FFLVGet, &TYoutubeFLVGet::OnBadResponse, this,
            [this](const QString&) { HandleBadResponse(); });
    // A resolver failure only records its kind and detail; it does not change the state here.
    connect(FFLVGet, &TYoutubeFLVGet::OnExternalFailed, this,
            [this](EExternalFailure failure, const QString& strDetail) {
                FResolverFailure = failure;
                FResolverDetail = strDetail;
            });
}

TDownloadItem::~TDownloadItem() {
    PrepareDestroy();
}

void TDownloadItem::SetTimeouts(int iConnectMs, int iReceiveMs) {
    FConnectTimeout = iConnectMs;
    FReceiveTimeout = iReceiveMs;
    FFLVGet->SetTimeouts(iConnectMs, iReceiveMs);
}

double TDownloadItem::Speed() const {
    return FThread ? FRate.BytesPerSecond(MonotonicMs()) : 0;
}

qint64 TDownloadItem::SecondsLeft() const {
    return FThread ? FRate.SecondsLeft(MonotonicMs(), FBytesTotal) : -1;
}

void TDownloadItem::PrepareDestroy() {
    // Set first, so SetState emits nothing more for an item on its way out.
    FDestroyFlag = true;
    if (FThread) {
        FThread->Detach();
        FThread = nullptr;
    }
    FFLVGet->Cancel();
}

void TDownloadItem::SetState(EDownloadState state) {
    if (state == FDownloadState || FDestroyFlag) {
        return;
    }
    FDownloadState = state;
    emit OnItemStateChanged(this, FURL, state);
}

void TDownloadItem::RestoreState(EDownloadState state) {
    // Sets the state without emitting a signal; a finished task also shows 100%.
    FDownloadState = state;
    if (state == EDownloadState::KFinished) {
        FProgressPercent = 100;
    }
}

void TDownloadItem::Download() {
    if (FURL.isEmpty()) {
        SetState(EDownloadState::KFailed);
        return;
    }
    // FURLOrg keeps the first address, which StopWork puts back after redirects and resolver
    // answers have replaced FURL.
    if (FURLOrg.isEmpty()) {
        FURLOrg = FURL;
    }
    FResolvedAgain = false;
    FResolverFailure = EExternalFailure::KNone;
    FResolverDetail.clear();
    // A fresh Download starts from the beginning; only the resolve-again path in HandleDone sets
    // FResume.
    FResume = TResumePoint();
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    // A task that must be redirected first fetches its page as a string.
    if (FRedirectOptions.YesINeedRedirect) {
        FDownloadType = EDownloadType::KString;
    }
    StartTransfer(FDownloadType == EDownloadType::KFile);
}

void TDownloadItem::StartTransfer(bool bToFile) {
    if (FThread) {
        return;
    }
    THttpRequest request;
    request.URL = FURL;
    request.AcceptTypes = FAcceptTypes;
    request.Agent = FAgent;
    request.Referer = FReferer;
    request.UserName = FUserName;
    request.Password = FPassword;
    request.UseCache = FUseCache;
    request.BinaryData = FBinaryData;
    request.FailOnHttpError = bToFile;
    request.ConnectTimeoutMs = FConnectTimeout;
    request.ReceiveTimeoutMs = FReceiveTimeout;
    if (!bToFile) {
        // The watch page; the song itself may be as long as it is.
        request.MaxTextBytes = TTransferThread::TextSizeLimit();
        request.TotalTimeoutMs = TTransferThread::TextDeadlineMs();
        request.KeepHttps = true;
    }

    TResumePoint resume = std::exchange(FResume, TResumePoint());
    if (bToFile && resume.Offset == 0 && FResumeTotal > 0) {
        // What an earlier transfer of the file left, perhaps in an earlier run, is asked for no
        // more: the server is asked for the rest, and a server that does not continue the same
        // body gets the file fetched whole.
        const qint64 iHeld = QFileInfo(FFileName).size();
        // With 300 bytes on disk and FResumeTotal 1000, the server is asked for bytes from 300 on;
        // an empty or complete file is fetched whole.
        if (iHeld > 0 && iHeld < FResumeTotal) {
            resume = TResumePoint{iHeld, FResumeTotal};
        }
    }
    auto* thread = new THttpDownloadThread(request, bToFile, FFileName, FHttpCharset, resume);
    FThread = thread;
    ++FRun;
    FBytesDone = 0;
    FBytesTotal = 0;
    FRate.Reset();
    connect(thread, &TTransferThread::OnLog, this, &TDownloadItem::OnLog, Qt::QueuedConnection);
    // Captured now, so progress signals keep naming the address this thread fetches even after
    // FURL changes.
    const QString strThreadURL = FURL;
    thread->SetChunkHandler([this, strThreadURL, bToFile](qint64 iTotal, qint64 iReaded) {
        HandleProgress(iTotal, iReaded);
        if (bToFile && iTotal > 0) {
            // The full size is remembered so a later transfer can resume from what is on disk.
            FResumeTotal = iTotal;
        }
        emit OnItemProgress(this, strThreadURL, iTotal, iReaded);
        SetState(EDownloadState::KDownloading);
    });
    thread->SetDoneHandler([this](TTransferThread* done) { HandleDone(done); });
    thread->StartWork();
    SetState(EDownloadState::KBeforeConnecting);
}

void TDownloadItem::HandleProgress(qint64 iTotal, qint64 iReaded) {
    FBytesDone = iReaded;
    FBytesTotal = iTotal;
    FRate.Add(MonotonicMs(), iReaded);
}

bool TDownloadItem::MayResolveAgain(const THttpDownloadThread* worker) const {
    return worker->ToFile() && worker->AddressExpired() && !FResolvedAgain &&
           FOrgRedirectOptions.RedirectTheme == ERedirectTheme::KYouTube && !FYouTubeId.isEmpty();
}

void TDownloadItem::HandleDone(TTransferThread* thread) {
    // A handler of the signals below may destroy the item; the QPointer tells whether it still
    // exists.
    const QPointer<TDownloadItem> self(this);
    auto* worker = static_cast<THttpDownloadThread*>(thread);
    TKrLog::Write(QStringLiteral("Finished"), KNetLogTag);
    emit OnLog(QStringLiteral("Finished"));
    // Cleared first, so a StartTransfer called from a handler or from Redirect is not refused.
    FThread = nullptr;
    FResult = worker->Result();
    // This happens only once per Download, only for file transfers of a KYouTube task whose id is
    // known.
    if (!FResult && MayResolveAgain(worker)) {
        // The stream address expired, or the service refuses to pass it through: a new one
        // continues the file where this one stopped, from the external resolver where there is
        // one.
        FResolvedAgain = true;
        // For example, with 4 MB of 10 MB received, the transfer that HandleURIGot starts resumes
        // at 4 MB of 10 MB.
        FResume = TResumePoint{worker->BytesReaded(), worker->FileSize()};
        FFLVGet->SetYoutubeID(FYouTubeId);
        FFLVGet->Get(true);
        return;
    }
    const quint64 run = FRun;
    if (FResult) {
        if (worker->ToFile()) {
            emit OnItemDoneFile(this, FURL, FFileName, worker->FileSize());
        } else {
            FResultString = worker->StringResult();
            if (!FRedirectOptions.YesINeedRedirect) {
                emit OnItemDoneString(this, FURL, FResultString);
            }
        }
    } else {
        emit OnError(this);
    }
    // A handler that removed, stopped or restarted the task has decided what comes next.
    if (!self || FDestroyFlag || FRun != run) {
        return;
    }
    // The flag is cleared before Redirect, so the transfer it starts ends the task instead of
    // redirecting again.
    if (FRedirectOptions.YesINeedRedirect) {
        FRedirectOptions.YesINeedRedirect = false;
        Redirect();
        return;
    }
    SetState(FResult ? EDownloadState::KFinished : EDownloadState::KFailed);
}

void TDownloadItem::Redirect() {
    switch (FRedirectOptions.RedirectTheme) {
        case ERedirectTheme::KDirect:
            FURL = FRedirectOptions.RedirectURL;
            StartTransfer(true);
            return;
        case ERedirectTheme::KYouTube: {
            // The id is whatever follows the first "=": "watch?v=abc" gives "abc", and an address
            // without "=" is used whole.
            const qsizetype eq = FURL.indexOf(u'=');
            FYouTubeId = eq < 0 ? FURL : FURL.sliced(eq + 1);
            FFLVGet->SetYoutubeID(FYouTubeId);
            FFLVGet->Get();
            return;
        }
        case ERedirectTheme::KCustom: {
            const TMultiDownloader* owner = FList ? FList->Owner() : nullptr;
            if (!owner || !owner->OnRedirectEvent()) {
                break;
            }
            QString strURL = FURL;
            TRedirOptions options{FRedirectOptions.YesINeedRedirect, FRedirectOptions.RedirectTheme,
                                  QString()};
            // The handler gets the fetched page and may rewrite the address and options. Download
            // then starts over with them, and if YesINeedRedirect is still set, the new address is
            // fetched as a page again.
            owner->OnRedirectEvent()(this, FResultString, strURL, options);
            FURL = strURL;
            FRedirectOptions = options;
            Download();
            return;
        }
    }
    // A plan nobody can carry out must not hold its slot for ever.
    SetState(EDownloadState::KFailed);
}

void TDownloadItem::HandleURIGot(const QString& strURL) {
    if (strURL.isEmpty()) {
        SetState(EDownloadState::KFailed);
        return;
    }
    FURL = strURL;
    StartTransfer(true);
}

void TDownloadItem::HandleBadResponse() {
    SetState(EDownloadState::KFailed);
}

void TDownloadItem::StopWork() {
    // A new run number makes a HandleDone that is already emitting return without changing the
    // state.
    ++FRun;
    if (FThread) {
        FThread->Detach();
        FThread = nullptr;
    }
    FFLVGet->Cancel();
    if (!FURLOrg.isEmpty()) {
        FURL = FURLOrg;
    }
    FRedirectOptions = FOrgRedirectOptions;
}

void TDownloadItem::Abort() {
    if (FDownloadState == EDownloadState::KFinished) {
        return;
    }
    StopWork();
    // KAbort is passed through, so listeners see the abort before the task is ready again.
    SetState(EDownloadState::KAbort);
    SetState(EDownloadState::KReady);
}

void TDownloadItem::Reset() {
    if (FDownloadState == EDownloadState::KFinished) {
        return;
    }
    StopWork();
    SetState(EDownloadState::KReady);
}

void TDownloadItem::Fail() {
    StopWork();
    SetState(EDownloadState::KFailed);
}

void TDownloadItem::ReDownload() {
    StopWork();
    SetState(EDownloadState::KReady);
}
