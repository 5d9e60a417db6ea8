#include <cstdarg>

#include "avlib/AudioTranscoder.h"
#include "avlib/FFPtr.h"
#include "pipeline/AVLibrary.h"

namespace {

// No song is shorter; a file that says it holds less audio is not one.
constexpr double kMinSeconds = 0.5;

IAVLibrary::TLogSink GLogSink = nullptr;

void LogFFmpegMessage(void* avcl, int iLevel, const char* format, va_list args) {
    const IAVLibrary::TLogSink sink = GLogSink;
    if (iLevel > AV_LOG_WARNING || sink == nullptr) {
        return;
    }
    char line[1024];
    int iPrintPrefix = 1;
    av_log_format_line2(avcl, iLevel, format, args, line, sizeof(line), &iPrintPrefix);
    sink(QString::fromUtf8(line).trimmed());
}

// Whether the file holds an audio stream that FFmpeg can decode and that, where the file states
// its length, lasts long enough to be a song.
bool HasPlausibleAudio(AVFormatContext* input) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) {
        return false;
    }
    const double dSeconds = FFPtr::StatedSeconds(input, index);
    return dSeconds == 0 || dSeconds >= kMinSeconds;
}

class TFFmpegLibrary : public IAVLibrary {
public:
    void SetLogSink(TLogSink sink) override {
        GLogSink = sink;
        av_log_set_callback(sink != nullptr ? LogFFmpegMessage : av_log_default_callback);
    }

    bool HasEncoder(const QString& strName) const override {
        return avcodec_find_encoder_by_name(strName.toUtf8().constData()) != nullptr;
    }

    bool Probe(const QString& strFileName, const QString& strFormatName,
               TMediaProbe& probe) const override {
        const AVInputFormat* format = nullptr;
        if (!strFormatName.isEmpty()) {
            format = av_find_input_format(strFormatName.toUtf8().constData());
            if (!format) {
                return false;
            }
        }
        const FFPtr::TInput input = FFPtr::OpenInput(strFileName.toUtf8().constData(), format);
        if (!input) {
            return false;
        }
        // At its lowest scores FFmpeg's probe takes almost anything for some format (a few lines
        // of text pass for ADPCM); converting such a guess would report a damaged download as a
        // song.
        if ((format == nullptr && input->probe_score <= AVPROBE_SCORE_RETRY) ||
            !HasPlausibleAudio(input.get())) {
            return false;
        }
        probe.FileName = QString::fromUtf8(input->url);
        probe.FormatName = QString::fromUtf8(input->iformat->name);
        return true;
    }

    std::unique_ptr<IAudioTranscoder> NewTranscoder() const override {
        return std::make_unique<TAudioTranscoder>();
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IAVLibrary* HalvexAVLibrary() {
    static TFFmpegLibrary library;
    return &library;
}
