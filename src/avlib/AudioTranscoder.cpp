/*
 * Converts the audio stream of one input file into a new file with a chosen container and encoder,
 * using libavformat, libavcodec and libswresample. A caller sets up OpenInput and SetOutput, then
 * calls Run, which calls Convert. Convert opens the output and reads packets, decodes them
 * (DecodeAvailable) and converts each frame to the encoder's format, rate and layout (Resample).
 * It then trims the samples to the requested start and length while putting them in a FIFO
 * (Queue), and cuts the FIFO into encoder-sized frames (EncodeQueued, EncodeFrame) that go to the
 * muxer. At the end the decoder, resampler, FIFO and encoder are drained in that order, and checks
 * for damaged or short input can still reject the result.
 */
#include "avlib/AudioTranscoder.h"

#include <QFile>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>

namespace {

// Zeroes a buffer of FFmpeg's largest error-text size, so the text is terminated even if
// av_strerror writes nothing, and returns FFmpeg's description of an AVERROR code.
QString AVErrorText(int iError) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(iError, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

// Sets strError to the message, adding ": " and FFmpeg's text when a code is given, and returns
// false so callers can write "return Fail(...)"; for example, Fail(s, "decoding failed", code)
// gives "decoding failed: " followed by FFmpeg's text.
bool Fail(QString& strError, const char* what, int iError = 0) {
    strError = QString::fromLatin1(what);
    if (iError != 0) {
        strError += QStringLiteral(": ") + AVErrorText(iError);
    }
    return false;
}

// The decoder's own format when the encoder takes it (saves a conversion), else its planar or
// packed twin, else the encoder's first choice.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec, AVSampleFormat preferred) {
    // An encoder that lists no formats gets the decoder's format unchanged.
    if (!codec->sample_fmts) {
        return preferred;
    }
    // Candidates are tried in order against the encoder's list; for example, a decoder giving
    // packed S16 to an encoder that lists only S16P matches on the planar twin.
    for (const AVSampleFormat candidate :
         {preferred, av_get_planar_sample_fmt(preferred), av_get_packed_sample_fmt(preferred)}) {
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == candidate) {
                return candidate;
            }
        }
    }
    return codec->sample_fmts[0];
}

// A damaged download shows as packets the decoder rejects. A few are tolerated, as a player
// would, since they cost a blip and not the song.
bool TooManyBadPackets(qint64 iBad, qint64 iTotal) {
    // The limit is the larger of 3 and one percent of the audio packets, using integer division.
    // With 250 packets it is 3, so a fourth bad packet fails. With 1000 packets it is 10, so an
    // eleventh fails.
    return iBad > std::max<qint64>(3, iTotal / 100);
}

// Output samples for a time in microseconds.
qint64 SamplesFor(qint64 iMicroseconds, int iRate) {
    // av_rescale rounds to the nearest sample; for example, 1500000 µs at 44100 Hz gives 66150
    // samples.
    return av_rescale(iMicroseconds, iRate, AV_TIME_BASE);
}

}  // namespace

// The two frames and the packet are allocated once and reused for every read, conversion and
// encoded packet of the run.
TAudioTranscoder::TAudioTranscoder()
    : FConverted(av_frame_alloc()), FDecoded(av_frame_alloc()), FPacket(av_packet_alloc()) {}

// The copied input layout is a plain struct that may hold allocated data, so it is released here;
// every other member is freed by its FFPtr deleter.
TAudioTranscoder::~TAudioTranscoder() {
    av_channel_layout_uninit(&FResamplerInLayout);
}

// An empty ForceFormat lets FFmpeg probe the file; a named format that FFmpeg does not know fails
// before the file is opened.
bool TAudioTranscoder::OpenInput(const TInputOptions& options) {
    const AVInputFormat* format = nullptr;
    if (!options.ForceFormat.isEmpty()) {
        format = av_find_input_format(options.ForceFormat.toUtf8().constData());
        if (!format) {
            return false;
        }
    }
    FInput = FFPtr::OpenInput(options.FileName.toUtf8().constData(), format);
    if (!FInput) {
        return false;
    }
    const AVCodec* codec = nullptr;
    // Picks the audio stream and its decoder in one call; a stream with no available decoder fails
    // here.
    FStreamIndex = av_find_best_stream(FInput.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (FStreamIndex < 0 || !codec) {
        return false;
    }
    // The demuxer drops packets of discarded streams, so reading skips video and cover art;
    // Convert still filters by stream index.
    for (unsigned i = 0; i < FInput->nb_streams; ++i) {
        if (static_cast<int>(i) != FStreamIndex) {
            FInput->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    // Allocation, parameter copy and opening run in order, and the chain stops at the first
    // failure.
    FDecoder.reset(avcodec_alloc_context3(codec));
    return FDecoder &&
           avcodec_parameters_to_context(FDecoder.get(), FInput->streams[FStreamIndex]->codecpar) >=
               0 &&
           avcodec_open2(FDecoder.get(), codec, nullptr) >= 0;
}

// Accepts only outputs that disable video and name a file. The members change only once every
// check has passed, so a failed call leaves an earlier output in place.
bool TAudioTranscoder::SetOutput(const TOutputOptions& options) {
    if (!options.DisableVideo || options.FileName.isEmpty()) {
        return false;
    }
    // The extension picks the container even when the file name carries another one.
    const QString strProbe =
        options.FileExt.isEmpty() ? options.FileName : QStringLiteral("out") + options.FileExt;
    // For example, a FileExt of ".mp3" with a FileName of "song.part" probes "out.mp3", so the MP3
    // muxer is chosen.
    const AVOutputFormat* format = av_guess_format(nullptr, strProbe.toUtf8().constData(), nullptr);
    if (!format) {
        return false;
    }
    // With no codec named, the container's default audio encoder is used.
    const AVCodec* codec =
        options.AudioCodec.isEmpty()
            ? avcodec_find_encoder(format->audio_codec)
            : avcodec_find_encoder_by_name(options.AudioCodec.toUtf8().constData());
    // A codec named by the options that is not an audio encoder is refused.
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO) {
        return false;
    }
    FOutput = options;
    FOutputFormat = format;
    FEncoderCodec = codec;
    return true;
}

// On failure the muxer is released first, which closes its file, and only then is the partial
// output removed. A failure before avio_open leaves the path untouched.
bool TAudioTranscoder::Run(const std::atomic<bool>& stop, QString& strError) {
    const bool bOk = Convert(stop, strError);
    if (!bOk) {
        FMuxer.reset();
        if (FOutputCreated) {
            QFile::remove(FOutput.FileName);
        }
    }
    return bOk;
}

// Needs OpenInput and SetOutput to have succeeded; both leave the members that are checked here
// set.
bool TAudioTranscoder::Convert(const std::atomic<bool>& stop, QString& strError) {
    if (!FInput || !FOutputFormat) {
        return Fail(strError, "task not ready");
    }
    if (!OpenOutput(strError)) {
        return false;
    }
    bool bLimitReached = false;
    // The loop ends at the end of the input or once TimeLength's samples are all queued.
    while (!bLimitReached) {
        // The stop flag is read once per packet, so a stop takes effect within one packet's work.
        if (stop) {
            return Fail(strError, "stopped");
        }
        const int iRead = av_read_frame(FInput.get(), FPacket.get());
        if (iRead == AVERROR_EOF) {
            break;
        }
        if (iRead < 0) {
            return Fail(strError, "input read failed", iRead);
        }
        if (FPacket->stream_index != FStreamIndex) {
            av_packet_unref(FPacket.get());
            continue;
        }
        ++FAudioPackets;
        // The decoder takes its own reference to the data, so the packet is released right after
        // sending and can be reused for the next read.
        const int iSent = avcodec_send_packet(FDecoder.get(), FPacket.get());
        av_packet_unref(FPacket.get());
        // Rejected packets are counted instead of failing the run; the count is judged once
        // reading ends.
        if (iSent == AVERROR_INVALIDDATA) {
            ++FBadPackets;
        } else if (iSent < 0) {
            return Fail(strError, "decoding failed", iSent);
        }
        if (!DecodeAvailable(strError)) {
            return false;
        }
        // FSamplesLeft stays at -1 without a TimeLength, so only a set length ends the loop early.
        bLimitReached = FSamplesLeft == 0;
    }
    // av_read_frame can report the end of the input after the I/O layer hit a real error; this
    // keeps a failed read from passing as a complete file.
    if (FInput->pb && FInput->pb->error < 0 && FInput->pb->error != AVERROR_EOF) {
        return Fail(strError, "input read failed", FInput->pb->error);
    }
    // FBadPackets counts rejections both at sending and at receiving.
    if (TooManyBadPackets(FBadPackets, FAudioPackets)) {
        return Fail(strError, "input is damaged");
    }
    // When the length limit stopped reading, the rest of the input is left unread on purpose, so
    // the decoder is not drained and the length check is skipped. Otherwise, a null packet puts
    // the decoder in draining mode, its last frames are collected, and the resampler is then
    // flushed. FResampler is still null if no frame was ever decoded.
    if (!bLimitReached) {
        avcodec_send_packet(FDecoder.get(), nullptr);
        if (!DecodeAvailable(strError) || (FResampler && !Resample(nullptr, strError))) {
            return false;
        }
        if (InputEndedEarly()) {
            return Fail(strError, "input ends before its stated length");
        }
    }
    // With bFlush set, the FIFO's remainder becomes a last, possibly short frame before the null
    // frame flushes the encoder.
    if (!EncodeQueued(true, strError) || !EncodeFrame(nullptr, strError)) {
        return false;
    }
    // FNextPts counts the samples sent to the encoder, so zero also covers a TimeStart beyond the
    // end of the audio.
    if (FNextPts == 0) {
        return Fail(strError, "input holds no audio");
    }
    // The output is closed here rather than by the deleter so that write errors are reported;
    // avio_closep nulls pb, so TOutputCloser does not close it again.
    const int iTrailer = av_write_trailer(FMuxer.get());
    if (iTrailer < 0) {
        return Fail(strError, "finishing the output failed", iTrailer);
    }
    const int iClose = avio_closep(&FMuxer->pb);
    if (iClose < 0) {
        return Fail(strError, "closing the output failed", iClose);
    }
    return true;
}

// A zero rate or channel count in the options means the decoder's own value; for example,
// AudioSampleRate 0 with 48 kHz input gives 48 kHz output, and the channels get the default layout
// for their count.
bool TAudioTranscoder::OpenOutput(QString& strError) {
    const int iRate = FOutput.AudioSampleRate > 0 ? FOutput.AudioSampleRate : FDecoder->sample_rate;
    const int iChannels =
        FOutput.AudioChannels > 0 ? FOutput.AudioChannels : FDecoder->ch_layout.nb_channels;
    FEncoder.reset(avcodec_alloc_context3(FEncoderCodec));
    if (!FEncoder || iRate <= 0 || iChannels <= 0) {
        return Fail(strError, "no usable audio format");
    }
    FEncoder->sample_rate = iRate;
    av_channel_layout_default(&FEncoder->ch_layout, iChannels);
    FEncoder->sample_fmt = ChooseSampleFormat(FEncoderCodec, FDecoder->sample_fmt);
    // With a time base of 1/rate, a pts is a count of samples, which is how EncodeQueued advances
    // FNextPts.
    FEncoder->time_base = AVRational{1, iRate};
    if (FOutput.AudioBitrate > 0) {
        FEncoder->bit_rate = FOutput.AudioBitrate;
    }

    AVFormatContext* rawMuxer = nullptr;
    const QByteArray fileName = FOutput.FileName.toUtf8();
    int iResult =
        avformat_alloc_output_context2(&rawMuxer, FOutputFormat, nullptr, fileName.constData());
    if (iResult < 0) {
        return Fail(strError, "creating the output failed", iResult);
    }
    FMuxer.reset(rawMuxer);
    // The encoder reads this flag when it is opened, so it has to be set before avcodec_open2.
    if (FOutputFormat->flags & AVFMT_GLOBALHEADER) {
        FEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    iResult = avcodec_open2(FEncoder.get(), FEncoderCodec, nullptr);
    if (iResult < 0) {
        return Fail(strError, "opening the encoder failed", iResult);
    }
    // The output holds this single stream, which EncodeFrame finds as streams[0].
    AVStream* stream = avformat_new_stream(FMuxer.get(), nullptr);
    if (!stream) {
        return Fail(strError, "creating the output stream failed");
    }
    // avformat_write_header may replace this time base, which is why EncodeFrame rescales each
    // packet from the encoder's time base to the stream's.
    stream->time_base = FEncoder->time_base;
    iResult = avcodec_parameters_from_context(stream->codecpar, FEncoder.get());
    if (iResult < 0) {
        return Fail(strError, "creating the output stream failed", iResult);
    }

    iResult = avio_open(&FMuxer->pb, fileName.constData(), AVIO_FLAG_WRITE);
    if (iResult < 0) {
        return Fail(strError, "creating the output file failed", iResult);
    }
    // Set as soon as the file exists, so Run removes it after any later failure.
    FOutputCreated = true;
    // The program writes its own tags afterwards; the MP3 muxer would otherwise put an ID3v2
    // tag naming FFmpeg in front. Its info frame (length for players) is written regardless.
    AVDictionary* muxerOptions = nullptr;
    av_dict_set(&muxerOptions, "id3v2_version", "0", 0);
    av_dict_set(&muxerOptions, "write_id3v1", "0", 0);
    iResult = avformat_write_header(FMuxer.get(), &muxerOptions);
    // The dictionary is freed whether or not the muxer consumed its entries.
    av_dict_free(&muxerOptions);
    if (iResult < 0) {
        return Fail(strError, "writing the output header failed", iResult);
    }

    // The FIFO starts at 16384 samples per channel and av_audio_fifo_write enlarges it as needed.
    FFifo.reset(av_audio_fifo_alloc(FEncoder->sample_fmt, iChannels, 1 << 14));
    if (!FFifo) {
        return Fail(strError, "out of memory");
    }
    // For example, a TimeStart of 2 s at 44100 Hz drops the first 88200 output samples.
    if (FOutput.TimeStart > 0) {
        FSkipSamples = SamplesFor(FOutput.TimeStart, iRate);
    }
    if (FOutput.TimeLength > 0) {
        FSamplesLeft = SamplesFor(FOutput.TimeLength, iRate);
    }
    return true;
}

// Pulls every frame the decoder has ready. EAGAIN means it wants more input, and EOF means a drain
// has finished, so both end the call successfully.
bool TAudioTranscoder::DecodeAvailable(QString& strError) {
    for (;;) {
        const int iResult = avcodec_receive_frame(FDecoder.get(), FDecoded.get());
        if (iResult == AVERROR(EAGAIN) || iResult == AVERROR_EOF) {
            return true;
        }
        if (iResult == AVERROR_INVALIDDATA) {
            ++FBadPackets;
            continue;
        }
        if (iResult < 0) {
            return Fail(strError, "decoding failed", iResult);
        }
        // Counts input seconds at the frame's own rate, which InputEndedEarly compares with the
        // length the file states.
        if (FDecoded->sample_rate > 0) {
            FDecodedSeconds += static_cast<double>(FDecoded->nb_samples) / FDecoded->sample_rate;
        }
        const bool bOk = Resample(FDecoded.get(), strError);
        av_frame_unref(FDecoded.get());
        if (!bOk) {
            return false;
        }
        // Once the length limit is met, the remaining frames are left in the decoder and Convert's
        // loop stops reading.
        if (FSamplesLeft == 0) {
            return true;
        }
    }
}

// An input layout with unspecified order is replaced by the default layout for its channel count
// before it goes to swresample. A resampler already built for the same format, rate and layout is
// kept, and any change builds a new one.
bool TAudioTranscoder::ConfigureResampler(const AVFrame* frame) {
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
        return false;
    }
    const auto format = static_cast<AVSampleFormat>(frame->format);
    if (FResampler && format == FResamplerInFormat && frame->sample_rate == FResamplerInRate &&
        av_channel_layout_compare(&layout, &FResamplerInLayout) == 0) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    // A stream may change its format midway; the resampler starts over for the new one.
    SwrContext* raw = nullptr;
    const int iResult =
        swr_alloc_set_opts2(&raw, &FEncoder->ch_layout, FEncoder->sample_fmt, FEncoder->sample_rate,
                            &layout, format, frame->sample_rate, 0, nullptr);
    // The new layout's allocations now belong to FResamplerInLayout, which is released at the next
    // change or in the destructor.
    FResampler.reset(raw);
    av_channel_layout_uninit(&FResamplerInLayout);
    FResamplerInLayout = layout;
    FResamplerInFormat = format;
    FResamplerInRate = frame->sample_rate;
    return iResult >= 0 && swr_init(FResampler.get()) >= 0;
}

// A null frame drains what the resampler still holds.
bool TAudioTranscoder::Resample(const AVFrame* frame, QString& strError) {
    if (frame && !ConfigureResampler(frame)) {
        return Fail(strError, "unsupported input audio format");
    }
    for (;;) {
        const int iInSamples = frame ? frame->nb_samples : 0;
        const int iCapacity = swr_get_out_samples(FResampler.get(), iInSamples);
        if (iCapacity < 0) {
            return Fail(strError, "resampling failed", iCapacity);
        }
        // Zero means there is nothing left to convert or drain.
        if (iCapacity == 0) {
            return true;
        }
        // FConverted keeps its largest allocation, and nb_samples records that size; it is
        // reallocated only when a larger capacity is needed.
        if (FConverted->nb_samples < iCapacity) {
            av_frame_unref(FConverted.get());
            FConverted->format = FEncoder->sample_fmt;
            FConverted->sample_rate = FEncoder->sample_rate;
            FConverted->nb_samples = iCapacity;
            if (av_channel_layout_copy(&FConverted->ch_layout, &FEncoder->ch_layout) < 0 ||
                av_frame_get_buffer(FConverted.get(), 0) < 0) {
                return Fail(strError, "out of memory");
            }
        }
        // With null input, swr_convert returns samples it still buffers, which is how
        // Resample(nullptr) drains it.
        const int iOut = swr_convert(
            FResampler.get(), FConverted->data, iCapacity,
            frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, iInSamples);
        if (iOut < 0) {
            return Fail(strError, "resampling failed", iOut);
        }
        // Queue applies the start and length trims; EncodeQueued without flushing encodes only
        // whole encoder frames.
        Queue(FConverted->data, iOut);
        if (!EncodeQueued(false, strError)) {
            return false;
        }
        // Fed input is converted in one call; only draining needs to ask again.
        if (frame || iOut == 0) {
            return true;
        }
    }
}

// Drops samples still owed to TimeStart, then caps the count at what TimeLength allows, then
// writes the rest from an offset into each plane. For example, with 100 samples left to skip and
// 1024 given, samples 100 to 1023 are queued.
void TAudioTranscoder::Queue(uint8_t* const* data, int count) {
    int iOffset = 0;
    if (FSkipSamples > 0) {
        const int iDrop = static_cast<int>(std::min<qint64>(count, FSkipSamples));
        FSkipSamples -= iDrop;
        iOffset = iDrop;
        count -= iDrop;
    }
    // At -1 no cap applies; once it reaches 0, every later call queues nothing.
    if (FSamplesLeft >= 0) {
        count = static_cast<int>(std::min<qint64>(count, FSamplesLeft));
        FSamplesLeft -= count;
    }
    if (count <= 0) {
        return;
    }
    const auto format = FEncoder->sample_fmt;
    const int iChannels = FEncoder->ch_layout.nb_channels;
    const bool bPlanar = av_sample_fmt_is_planar(format);
    // A packed stride covers all channels of one sample, so for packed stereo S16, an offset of
    // 100 samples moves 400 bytes into the single plane.
    const int iStride = av_get_bytes_per_sample(format) * (bPlanar ? 1 : iChannels);
    uint8_t* planes[AV_NUM_DATA_POINTERS] = {};
    for (int i = 0; i < (bPlanar ? iChannels : 1); ++i) {
        planes[i] = data[i] + static_cast<ptrdiff_t>(iOffset) * iStride;
    }
    av_audio_fifo_write(FFifo.get(), reinterpret_cast<void**>(planes), count);
}

// An encoder with frame_size 0 takes frames of any size, and 4096 is used for those. If the
// encoder cannot take a short last frame, the flush pads it with silence. For example, at 1152
// with 500 samples left, a full 1152-sample frame is sent carrying 652 silent samples, while
// FNextPts advances by 500 only.
bool TAudioTranscoder::EncodeQueued(bool bFlush, QString& strError) {
    const int iFrameSize = FEncoder->frame_size > 0 ? FEncoder->frame_size : 4096;
    const bool bSmallLast = FEncoderCodec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    for (;;) {
        const int iQueued = av_audio_fifo_size(FFifo.get());
        if (iQueued == 0 || (iQueued < iFrameSize && !bFlush)) {
            return true;
        }
        const int iTake = std::min(iQueued, iFrameSize);
        // Each frame gets its own buffers, since the encoder may keep a reference to a frame it
        // was sent.
        FFPtr::TFrame frame(av_frame_alloc());
        if (!frame) {
            return Fail(strError, "out of memory");
        }
        frame->format = FEncoder->sample_fmt;
        frame->sample_rate = FEncoder->sample_rate;
        frame->nb_samples = bSmallLast ? iTake : iFrameSize;
        if (av_channel_layout_copy(&frame->ch_layout, &FEncoder->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0) {
            return Fail(strError, "out of memory");
        }
        if (iTake < frame->nb_samples) {
            av_samples_set_silence(frame->data, iTake, frame->nb_samples - iTake,
                                   FEncoder->ch_layout.nb_channels, FEncoder->sample_fmt);
        }
        av_audio_fifo_read(FFifo.get(), reinterpret_cast<void**>(frame->data), iTake);
        // The pts counts samples in the encoder's 1/rate time base.
        frame->pts = FNextPts;
        FNextPts += iTake;
        if (!EncodeFrame(frame.get(), strError)) {
            return false;
        }
    }
}

// A null frame flushes the encoder.
bool TAudioTranscoder::EncodeFrame(const AVFrame* frame, QString& strError) {
    int iResult = avcodec_send_frame(FEncoder.get(), frame);
    if (iResult < 0) {
        return Fail(strError, "encoding failed", iResult);
    }
    AVStream* stream = FMuxer->streams[0];
    for (;;) {
        iResult = avcodec_receive_packet(FEncoder.get(), FPacket.get());
        if (iResult == AVERROR(EAGAIN) || iResult == AVERROR_EOF) {
            return true;
        }
        if (iResult < 0) {
            return Fail(strError, "encoding failed", iResult);
        }
        // Converts packet times from 1/rate to whatever time base the muxer settled on for the
        // stream.
        av_packet_rescale_ts(FPacket.get(), FEncoder->time_base, stream->time_base);
        FPacket->stream_index = stream->index;
        iResult = av_interleaved_write_frame(FMuxer.get(), FPacket.get());
        if (iResult < 0) {
            return Fail(strError, "writing the output failed", iResult);
        }
    }
}

// A download cut short still opens, but holds less audio than its container promises. Lengths
// guessed from the bit rate promise nothing.
bool TAudioTranscoder::InputEndedEarly() const {
    if (FInput->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return false;
    }
    const double dStated = FFPtr::StatedSeconds(FInput.get(), FStreamIndex);
    const double dMissing = dStated - FDecodedSeconds;
    // For example, a file stating 200 s that decodes to 195 s is missing 5 s, more than 1 s and
    // more than 4 s, so it is rejected; 0.5 s missing from 30 s is accepted. A stated length of 0
    // gives a negative gap and passes.
    return dMissing > 1.0 && dMissing > dStated * 0.02;
}
