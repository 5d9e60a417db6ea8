/*
 * Opens an input into an owning pointer that closes it on every failure path, and reads the length
 * a file states for a stream or for itself.
 */
#include "avlib/FFPtr.h"

namespace FFPtr {

TInput OpenInput(const char* fileName, const AVInputFormat* format) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, fileName, format, nullptr) < 0) {
        return nullptr;
    }
    TInput input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0 || input->nb_streams == 0) {
        return nullptr;
    }
    return input;
}

double StatedSeconds(const AVFormatContext* input, int iStream) {
    const AVStream* stream = input->streams[iStream];
    // The stream's own duration, in its time base, is preferred; the container's duration is in
    // AV_TIME_BASE units (microseconds).
    if (stream->duration > 0) {
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    if (input->duration > 0) {
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    }
    return 0;
}

}  // namespace FFPtr
