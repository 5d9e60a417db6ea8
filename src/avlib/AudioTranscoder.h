/*
 * Declares the FFmpeg implementation of IAudioTranscoder. It owns every FFmpeg object through
 * FFPtr's owning pointers, so it cannot be copied. Its members follow the stages of one Run: input
 * and decoder, output and encoder, resampler and FIFO, then counters that carry trimming,
 * timestamps and the damage checks from call to call.
 */
#pragma once

#include <QString>

#include <atomic>

#include "avlib/FFPtr.h"
#include "pipeline/AVLibrary.h"
#include "pipeline/FFOptions.h"

// A conversion over FFmpeg's libraries.
class TAudioTranscoder : public IAudioTranscoder {
public:
    TAudioTranscoder();
    ~TAudioTranscoder() override;
    TAudioTranscoder(const TAudioTranscoder&) = delete;
    TAudioTranscoder& operator=(const TAudioTranscoder&) = delete;

    bool OpenInput(const TInputOptions& options) override;
    bool SetOutput(const TOutputOptions& options) override;
    // True once SetOutput has succeeded.
    bool HasOutput() const override { return FOutputFormat != nullptr; }
    const TOutputOptions& Output() const override { return FOutput; }
    bool Run(const std::atomic<bool>& stop, QString& strError) override;

private:
    bool Convert(const std::atomic<bool>& stop, QString& strError);
    bool OpenOutput(QString& strError);
    bool DecodeAvailable(QString& strError);
    bool Resample(const AVFrame* frame, QString& strError);
    bool ConfigureResampler(const AVFrame* frame);
    void Queue(uint8_t* const* data, int count);
    bool EncodeQueued(bool bFlush, QString& strError);
    bool EncodeFrame(const AVFrame* frame, QString& strError);
    bool InputEndedEarly() const;

    FFPtr::TInput FInput;
    int FStreamIndex = -1;
    FFPtr::TCodec FDecoder;

    TOutputOptions FOutput;
    const AVOutputFormat* FOutputFormat = nullptr;
    const AVCodec* FEncoderCodec = nullptr;
    FFPtr::TOutput FMuxer;
    FFPtr::TCodec FEncoder;
    // Tells Run whether a failure left a file of this run on disk to remove.
    bool FOutputCreated = false;

    FFPtr::TSwr FResampler;
    AVSampleFormat FResamplerInFormat = AV_SAMPLE_FMT_NONE;
    int FResamplerInRate = 0;
    // Layout that the current resampler was built for, owned here and released in the destructor.
    AVChannelLayout FResamplerInLayout{};
    FFPtr::TFrame FConverted;
    FFPtr::TFifo FFifo;
    FFPtr::TFrame FDecoded;
    FFPtr::TPacket FPacket;

    qint64 FSkipSamples = 0;   // output samples still to drop before TimeStart
    qint64 FSamplesLeft = -1;  // output samples still allowed by TimeLength; -1 unlimited
    // Next pts in samples, and the total handed to the encoder so far.
    qint64 FNextPts = 0;
    double FDecodedSeconds = 0;  // how much audio the input actually held
    qint64 FAudioPackets = 0;
    qint64 FBadPackets = 0;
};
