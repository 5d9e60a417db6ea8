/*
 * Runs a batch of audio conversions on worker threads through the process-wide AV library.
 * LoadAVLib checks, under a shared mutex, that the library is present and has every required
 * encoder. Tasks are added and given an output file while no worker exists. Start then spawns
 * threads that take task indices from a shared counter, run each task that has an output, and post
 * OnTerminate for it to the object's thread. Stop only raises a flag the running tasks watch; Join
 * waits for the threads and must come before tasks are added or started again.
 */
#include "pipeline/FFEncoder.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#include "framework/KrLog.h"
#include "pipeline/AVLibrary.h"
#include "pipeline/AudioCodecs.h"

namespace {

const QString KLogTag = QStringLiteral("FFEncoder");

// The load state is process-wide, as the libraries are.
QMutex GLoadMutex;
bool GLoaded = false;
// Set back to false whenever this list changes, so LoadAVLib has to check the new encoders.
QStringList GRequiredEncoders{AudioCodecs::KEncoderMP3};

// FFmpeg's own messages go to the debug log instead of standard error.
void LogFFmpegMessage(const QString& strLine) {
    if (TKrLog::Active()) {
        TKrLog::Write(strLine, QStringLiteral("FFmpeg"));
    }
}

}  // namespace

TFFEncoder::TFFEncoder(QObject* owner) : QObject(owner) {}

// Stop comes first so running tasks end early; Join then waits, since the workers use this object.
TFFEncoder::~TFFEncoder() {
    Stop();
    Join();
}

bool TFFEncoder::AVLibLoaded() {
    QMutexLocker lock(&GLoadMutex);
    return GLoaded;
}

bool TFFEncoder::LoadAVLib() {
    QMutexLocker lock(&GLoadMutex);
    IAVLibrary* library = AVLibrary();
    if (library == nullptr) {
        GLoaded = false;
        return false;
    }
    library->SetLogSink(LogFFmpegMessage);
    GLoaded = true;
    // Goes on past the first missing encoder so that every missing one is logged.
    for (const QString& strName : std::as_const(GRequiredEncoders)) {
        if (!library->HasEncoder(strName)) {
            TKrLog::Write(QStringLiteral("encoder missing: ") + strName, KLogTag);
            GLoaded = false;
        }
    }
    return GLoaded;
}

void TFFEncoder::SetRequiredEncoders(const QStringList& names) {
    QMutexLocker lock(&GLoadMutex);
    GRequiredEncoders = names;
    GLoaded = false;
}

int TFFEncoder::AddTask(const QString& aFileName, const TInputOptions* aOptions) {
    // Workers stay in FWorkers until Join, even after their tasks ended, so tasks can be added
    // only after Join or ClearTasks.
    if (!FWorkers.empty()) {
        return -1;
    }
    TInputOptions options = aOptions ? *aOptions : TInputOptions();
    options.FileName = aFileName;
    const IAVLibrary* library = AVLibrary();
    std::unique_ptr<IAudioTranscoder> task = library ? library->NewTranscoder() : nullptr;
    if (!task || !task->OpenInput(options)) {
        TKrLog::Write(QStringLiteral("cannot decode ") + aFileName, KLogTag);
        return -1;
    }
    FTasks.push_back(std::move(task));
    return static_cast<int>(FTasks.size()) - 1;
}

bool TFFEncoder::SetOutputFile(int aTaskIndex, const QString& aFileName,
                               const TOutputOptions* aOptions) {
    if (!FWorkers.empty() || aTaskIndex < 0 || aTaskIndex >= static_cast<int>(FTasks.size())) {
        return false;
    }
    TOutputOptions options = aOptions ? *aOptions : TOutputOptions();
    options.FileName = aFileName;
    if (!FTasks[aTaskIndex]->SetOutput(options)) {
        TKrLog::Write(QStringLiteral("cannot write ") + aFileName, KLogTag);
        return false;
    }
    return true;
}

bool TFFEncoder::Start(int aThreadCount) {
    if (!FWorkers.empty()) {
        return false;
    }
    const auto iReady = std::count_if(FTasks.begin(), FTasks.end(),
                                      [](const auto& task) { return task->HasOutput(); });
    if (iReady == 0) {
        return false;
    }
    FStop = false;
    FNextTask = 0;
    // With aThreadCount 4 and two tasks that have an output, two threads start; zero or less
    // starts one thread per ready task.
    const auto iThreads = aThreadCount > 0 ? std::min<long>(aThreadCount, iReady) : iReady;
    for (long i = 0; i < iThreads; ++i) {
        FWorkers.emplace_back([this] { RunTasks(); });
    }
    return true;
}

void TFFEncoder::Stop() {
    FStop = true;
}

TOutputOptions TFFEncoder::OutputOptions(int aTaskIndex, int aOutputIndex) const {
    if (aOutputIndex != 0 || aTaskIndex < 0 || aTaskIndex >= static_cast<int>(FTasks.size())) {
        return TOutputOptions();
    }
    return FTasks[aTaskIndex]->Output();
}

void TFFEncoder::ClearTasks() {
    // Joins first, since running workers still refer to the tasks.
    Join();
    FTasks.clear();
}

void TFFEncoder::RunTasks() {
    // Each worker takes the next unclaimed index, so every task runs once across all threads.
    for (size_t i = FNextTask++; i < FTasks.size(); i = FNextTask++) {
        IAudioTranscoder& task = *FTasks[i];
        if (!task.HasOutput()) {
            continue;
        }
        TTerminateInfo info;
        info.TaskIndex = static_cast<int>(i);
        info.Finished = task.Run(FStop, info.ExceptionMsg);
        // A task that ended because of Stop is not reported as an exception.
        info.Exception = !info.Finished && !FStop;
        if (!info.Finished) {
            TKrLog::Write(task.Output().FileName + QStringLiteral(": ") + info.ExceptionMsg,
                          KLogTag);
        }
        // Queued to this object, so the event is dropped if the encoder is gone by then.
        QMetaObject::invokeMethod(
            this, [this, info] { emit OnTerminate(this, info); }, Qt::QueuedConnection);
    }
}

void TFFEncoder::Join() {
    for (std::thread& worker : FWorkers) {
        worker.join();
    }
    FWorkers.clear();
}
