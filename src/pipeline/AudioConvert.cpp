/*
 * Builds the output options of an audio conversion and starts one. A TFFEncoder loads the input,
 * gets one task with the input's own file name and demuxer, and takes the output options before it
 * is started. After that its lifetime follows its end event: when the conversion finished and the
 * receiver still exists, the receiver's handler gets the encoder; in every other case the encoder
 * deletes itself.
 */
#include "pipeline/AudioConvert.h"

#include <QPointer>

#include "framework/KrLog.h"
#include "pipeline/AudioCodecs.h"
#include "pipeline/FFEncoder.h"

#include <memory>

namespace {

constexpr int KChannels = 2;
constexpr int KSampleRate = 44100;

}  // namespace

void BuildOutputOptions(const QString& aFileName, const QString& aType, int aLong, int aBitrate,
                        TOutputOptions& aOptions) {
    aOptions = TOutputOptions();
    aOptions.FileName = aFileName;
    aOptions.FileExt = u'.' + aType;
    aOptions.DisableVideo = true;
    aOptions.AudioChannels = KChannels;
    aOptions.AudioSampleRate = KSampleRate;
    // The bit rate is given in kbit/s and stored in bit/s, so 192 becomes 192000.
    aOptions.AudioBitrate = aBitrate * 1000;
    if (aType == AudioCodecs::KTypeMP3) {
        aOptions.AudioCodec = AudioCodecs::KEncoderMP3;
    } else if (aType == AudioCodecs::KTypeAAC) {
        aOptions.AudioCodec = AudioCodecs::KEncoderAAC;
    }
    aOptions.TimeStart = 0;
    // Seconds become microseconds in 64 bits: 3600 s gives 3,600,000,000, which would not fit in
    // an int.
    aOptions.TimeLength = static_cast<qint64>(aLong) * 1000000;
}

bool ConvertToAudio(const QString& aInput, const QString& aOutput, const QString& aConvertType,
                    QObject* aReceiver, const TTerminateEvent& aOnTerminate, int aLong,
                    int aBitrate) {
    if (!TFFEncoder::AVLibLoaded() && !TFFEncoder::LoadAVLib()) {
        return false;  // the caller tells the user: the libraries stay unloaded
    }
    auto encoder = std::make_unique<TFFEncoder>();
    if (!encoder->Decoder().LoadFile(aInput)) {
        TKrLog::Write(QStringLiteral("cannot open ") + aInput, QStringLiteral("FFEncoder"));
        return false;
    }
    TInputOptions input;
    input.FileName = encoder->Decoder().FileName();
    input.ForceFormat = encoder->Decoder().FormatName();
    // A negative index means the encoder took no task.
    const int iTask = encoder->AddTask(input.FileName, &input);
    if (iTask < 0) {
        return false;
    }
    TOutputOptions output;
    BuildOutputOptions(aOutput, aConvertType, aLong, aBitrate, output);
    // A missing receiver fails here, while the unique_ptr still owns the encoder, so nothing
    // starts that nobody would hear the end of.
    if (!encoder->SetOutputFile(iTask, output.FileName, &output) || !aReceiver) {
        return false;
    }

    // From here the encoder is no longer owned by this function; its end event or the failed start
    // below releases it.
    TFFEncoder* running = encoder.release();
    QObject::connect(running, &TFFEncoder::OnTerminate, aReceiver, aOnTerminate);
    // Nobody takes an unfinished encoder, nor one whose receiver is gone: it goes by itself.
    const QPointer<QObject> receiver(aReceiver);
    QObject::connect(running, &TFFEncoder::OnTerminate, running,
                     [running, receiver](QObject*, const TTerminateInfo& info) {
                         if (!info.Finished || receiver.isNull()) {
                             running->deleteLater();
                         }
                     });
    // After a false return no end event follows, so the self-deleting handler would never run and
    // the encoder is deleted here.
    if (!running->Start()) {
        delete running;
        return false;
    }
    return true;
}
