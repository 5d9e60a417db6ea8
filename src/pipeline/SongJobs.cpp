#include "pipeline/SongJobs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include "framework/KrEngine.h"
#include "framework/KrLog.h"
#include "framework/LangKeys.h"
#include "net/PictureFetch.h"
#include "pipeline/AudioConvert.h"
#include "pipeline/FFEncoder.h"
#include "pipeline/FreeFFVCLThread.h"
#include "pipeline/PipelineKeys.h"
#include "pipeline/QueueStore.h"
#include "pipeline/SongFiles.h"
#include "pipeline/SongTagger.h"

namespace {

const QString kLogTag = QStringLiteral("KrPipeline");

}  // namespace

TSongJobs::TSongJobs(TQueueStore* store, std::function<int()> slotCount, QObject* parent)
    : QObject(parent), FStore(store), FSlots(std::move(slotCount)) {}

TSongJobs::~TSongJobs() {
    // Songs still waiting for a conversion are left to the next start.
    FClosed = true;
    WaitForSongs();
}

void TSongJobs::Finish() {
    WaitForSongs();
    FClosed = true;
}

QSet<QString> TSongJobs::Inputs() const {
    QSet<QString> inputs;
    for (const TJob& job : FJobs) {
        inputs.insert(job.Input);
    }
    return inputs;
}

void TSongJobs::StartSong(TDownloadItem* item, const QString& strInput) {
    FWaitingSongs.append({item, strInput});
    StartWaitingSongs();
}

void TSongJobs::StartWaitingSongs() {
    // Conversions share the machine with the downloads: as many at once as tasks may run.
    const int iSlots = qMax(1, FSlots());
    // The orderly end lets the waiting songs through as well: their downloads are complete.
    while (!FClosed && FJobs.size() < iSlots && !FWaitingSongs.isEmpty()) {
        const auto [item, strInput] = FWaitingSongs.takeFirst();
        // A task removed meanwhile, or downloading again, has no download to convert any more.
        if (item && !item->Busy()) {
            BeginSong(item, strInput);
        }
    }
}

void TSongJobs::ReportLater(int iJob, const QString& strFailure) {
    // Reported from the event loop, as every outcome is, so a caller that starts songs and then
    // waits for them misses none.
    QMetaObject::invokeMethod(
        this,
        [this, iJob, strFailure] {
            SongDone(iJob, TOutcome{QString(), strFailure});
        },
        Qt::QueuedConnection);
}

void TSongJobs::BeginSong(TDownloadItem* item, const QString& strInput) {
    TSongRecord song = TSongRecord::Of(item);
    TJob job;
    job.Item = item;
    job.Input = strInput;
    job.Song = song;
    job.PartPath = SongFiles::NewPartFolder(song.SavePath());
    // Saved before anything is created, so that a kill from here on leaves a song that the next
    // start finishes and no hidden folder that nobody knows.
    song.SetComplete(false);
    song.SetPartPath(job.PartPath);
    song.WriteTo(item);
    FStore->Save();

    const int iJob = FNextJob++;
    FJobs.insert(iJob, job);
    if (!SongFiles::CreatePartFolder(job.PartPath)) {
        ReportLater(iJob, PipelineTexts::FailureSave);
        return;
    }
    const bool bStarted = ConvertToAudio(
        strInput, SongFiles::PartFile(job.PartPath), song.ConvertType(), this,
        [this, iJob](QObject* sender, const TTerminateInfo& info) {
            EncoderTerminated(sender, info, iJob);
        },
        song.Long(), song.Bitrate());
    if (!bStarted) {
        if (!TFFEncoder::AVLibLoaded()) {
            emit OnNotice(LangKeys::MsgAVLibLoadFailed, {}, KrDlg::KError);
        }
        ReportLater(iJob, PipelineTexts::FailureConvert);
    }
}

void TSongJobs::EncoderTerminated(QObject* sender, const TTerminateInfo& info, int iJob) {
    if (info.TaskIndex < 0 || !info.Finished || !FJobs.contains(iJob)) {
        SongDone(iJob, TOutcome{QString(), PipelineTexts::FailureConvert});
        return;
    }
    const TSongRecord song = FJobs.value(iJob).Song;
    auto* release = new TFreeFFVCLThread(
        sender,
        [this, iJob, song](const QString& aFileName) {
            const TOutcome outcome = ConvertFinished(aFileName, song, FStopPictures);
            QMetaObject::invokeMethod(
                this, [this, iJob, outcome] { SongDone(iJob, outcome); }, Qt::QueuedConnection);
        },
        info.TaskIndex);
    FReleaseThreads.removeAll(nullptr);
    FReleaseThreads.append(release);
    release->start();
}

TSongJobs::TOutcome TSongJobs::ConvertFinished(const QString& aFileName, const TSongRecord& song,
                                               const std::atomic_bool& stopPicture) {
    if (aFileName.isEmpty()) {
        return TOutcome{QString(), PipelineTexts::FailureConvert};
    }
    if (const std::unique_ptr<TSongTagger> tagger = TSongTagger::ForType(song.ConvertType())) {
        // A picture that cannot be had leaves the song without a cover, nothing more.
        const QString strPicture = song.Picture();
        const QByteArray cover =
            strPicture.isEmpty() ? QByteArray() : TPictureFetch::Fetch(strPicture, stopPicture);
        if (!strPicture.isEmpty() && cover.isEmpty()) {
            TKrLog::Write(QStringLiteral("No cover picture from ") + strPicture, kLogTag);
        }
        // An untagged song is not the song asked for: it stays out of the target.
        if (!tagger->WriteTags(aFileName, song, cover)) {
            TKrLog::Write(QStringLiteral("Cannot write the tags of ") + aFileName, kLogTag);
            return TOutcome{QString(), PipelineTexts::FailureTags};
        }
    }
    // A file that appeared at the target meanwhile is not ours: the song takes the next name.
    const QString strSavedAs = SongFiles::PutInPlace(aFileName, song.SavePath());
    return TOutcome{strSavedAs,
                    strSavedAs.isEmpty() ? QString(PipelineTexts::FailureSave) : QString()};
}

void TSongJobs::SongDone(int iJob, const TOutcome& outcome) {
    const TJob job = FJobs.take(iJob);
    const bool bConverted = !outcome.SavedAs.isEmpty();
    if (bConverted && job.Item) {
        // Recorded before the part folder and the download go: a run cut off in between finds
        // the song in place, and removes the folder the queue still names.
        TSongRecord song = TSongRecord::Of(job.Item);
        song.SetComplete(true);
        song.SetSavePath(outcome.SavedAs);
        song.WriteTo(job.Item);
        FStore->Save();
    }
    SongFiles::RemovePartFolder(job.PartPath);
    // The download has served its purpose; a song that did not make it is downloaded again.
    QFile::remove(job.Input);
    if (job.Item) {
        TSongRecord song = TSongRecord::Of(job.Item);
        song.SetPartPath(QString());
        song.WriteTo(job.Item);
        if (!bConverted && job.Item->DownloadState() == EDownloadState::KFinished) {
            FailTask(job.Item, outcome.Failure);
        }
        FStore->ScheduleSave();
    }
    emit OnSongFinished(job.Song.SavePath(), bConverted, outcome.SavedAs);
    StartWaitingSongs();
    if (FJobs.isEmpty() && FIdleLoop != nullptr) {
        FIdleLoop->quit();
    }
}

void TSongJobs::FailTask(TDownloadItem* item, const QString& strFailure) {
    TSongRecord song = TSongRecord::Of(item);
    song.SetFailure(strFailure);
    song.WriteTo(item);
    item->Fail();
}

void TSongJobs::WaitForSongs() {
    FStopPictures = true;
    if (!FJobs.isEmpty()) {
        QEventLoop loop;
        FIdleLoop = &loop;
        loop.exec();
        FIdleLoop = nullptr;
    }
    if (FReleaseThreads.isEmpty()) {
        return;
    }
    // Each has reported its song and does no more than return.
    for (const QPointer<TFreeFFVCLThread>& thread : std::as_const(FReleaseThreads)) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
    FReleaseThreads.clear();
    // Encoders released by those threads go now, not at some later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
