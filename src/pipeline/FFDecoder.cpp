#include "pipeline/FFDecoder.h"

#include "pipeline/FFPtr.h"

namespace {

// No song is shorter; a file that says it holds less audio is not one.
constexpr double kMinSeconds = 0.5;

// Whether the file holds an audio stream that FFmpeg can decode and that, where the file states
// its length, lasts long enough to be a song.
bool HasPlausibleAudio(AVFormatContext* input) {
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr) {
        return false;
    }
    const AVStream* stream = input->streams[index];
    double dSeconds = 0;
    if (stream->duration > 0) {
        dSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (input->duration > 0) {
        dSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    return dSeconds == 0 || dSeconds >= kMinSeconds;
}

}  // namespace

bool TFFDecoder::LoadFile(const QString& aFileName, const QString& aFormatName) {
    FFileName.clear();
    FFormatName.clear();
    const AVInputFormat* format = nullptr;
    if (!aFormatName.isEmpty()) {
        format = av_find_input_format(aFormatName.toUtf8().constData());
        if (!format) {
            return false;
        }
    }
    const FFPtr::TInput input = FFPtr::OpenInput(aFileName.toUtf8().constData(), format);
    if (!input) {
        return false;
    }
    // At its lowest scores FFmpeg's probe takes almost anything for some format (a few lines of
    // text pass for ADPCM); converting such a guess would report a damaged download as a song.
    if ((format == nullptr && input->probe_score <= AVPROBE_SCORE_RETRY) ||
        !HasPlausibleAudio(input.get())) {
        return false;
    }
    FFileName = QString::fromUtf8(input->url);
    FFormatName = QString::fromUtf8(input->iformat->name);
    return true;
}
