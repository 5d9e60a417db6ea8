/*
 * Probes a media file through the AV library, keeping the reported name and format.
 */
#include "pipeline/FFDecoder.h"

#include "pipeline/AVLibrary.h"

bool TFFDecoder::LoadFile(const QString& aFileName, const QString& aFormatName) {
    // Cleared first, so a failed probe leaves both names empty.
    FFileName.clear();
    FFormatName.clear();
    const IAVLibrary* library = AVLibrary();
    TMediaProbe probe;
    if (library == nullptr || !library->Probe(aFileName, aFormatName, probe)) {
        return false;
    }
    FFileName = probe.FileName;
    FFormatName = probe.FormatName;
    return true;
}
