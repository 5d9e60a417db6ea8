#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "pipeline/FFOptions.h"

// One conversion: the audio track of one input decoded, resampled and encoded into one output
// file. Opened and configured on one thread, run on another; a failed run leaves no output.
class IAudioTranscoder {
public:
    virtual ~IAudioTranscoder() = default;
    // Opens the input and its best audio stream's decoder. False when there is nothing to decode.
    virtual bool OpenInput(const TInputOptions& options) = 0;
    // Checks that FFmpeg has the container and encoder the options ask for.
    virtual bool SetOutput(const TOutputOptions& options) = 0;
    virtual bool HasOutput() const = 0;
    virtual const TOutputOptions& Output() const = 0;
    // Converts until the input ends, the length limit is reached or stop is set. On failure the
    // output file is removed and strError says why.
    virtual bool Run(const std::atomic<bool>& stop, QString& strError) = 0;
};

// What FFmpeg makes of a media file.
struct TMediaProbe {
    // The file name as FFmpeg reports it after opening.
    QString FileName;
    // The demuxer that recognised the file ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "mp3").
    QString FormatName;
};

// FFmpeg and the hundred codec libraries behind it live in a module of their own, loaded at the
// first conversion: linked into the programs, they would double the dynamic linker's work at
// every start, for a window that may never convert a song.
class IAVLibrary {
public:
    virtual ~IAVLibrary() = default;
    using TLogSink = void (*)(const QString& strLine);

    // Where FFmpeg's warnings and errors go instead of standard error.
    virtual void SetLogSink(TLogSink sink) = 0;
    virtual bool HasEncoder(const QString& strName) const = 0;
    // Opens and probes a file, with the named demuxer when one is given. False when FFmpeg
    // cannot open it, recognises it only with a low score, or finds no decodable audio in it of
    // at least half a second.
    virtual bool Probe(const QString& strFileName, const QString& strFormatName,
                       TMediaProbe& probe) const = 0;
    virtual std::unique_ptr<IAudioTranscoder> NewTranscoder() const = 0;
};

// The module's one entry point, an extern "C" function of this name and type.
constexpr char KAVLibraryEntry[] = "HalvexAVLibrary";
using TAVLibraryEntry = IAVLibrary* (*)();

// The loaded library, or nullptr when the module cannot be loaded (the reason is logged). The
// module is looked for beside the program; it is loaded once per process and never unloaded.
IAVLibrary* AVLibrary();
