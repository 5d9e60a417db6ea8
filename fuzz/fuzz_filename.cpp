// File names proposed from any title or typed as any text: what the download options accept is
// a plain name inside the chosen folder, never hidden, never an option, without control or
// direction characters, never the extension alone.
#include <QCoreApplication>

#include <QDir>
#include <algorithm>

#include "FuzzSupport.h"
#include "framework/KrUtils.h"
#include "pipeline/DownloadOptions.h"

namespace {

// A name fails if it is empty, starts with '-' or '.', or starts or ends with white space. It also
// fails if any character is '/', a control character, or in U+202A to U+202E or U+2066 to U+2069,
// the Unicode direction embeddings, overrides and isolates. For example " song" fails on its
// leading space, and "a/b" fails on its '/'.
bool IsSafeName(const QString& strName) {
    if (strName.isEmpty() || strName.startsWith(u'-') || strName.startsWith(u'.') ||
        strName.front().isSpace() || strName.back().isSpace()) {
        return false;
    }
    return std::none_of(strName.cbegin(), strName.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'/' || c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    });
}

void CheckProposal(const TDownloadOptions& options, const QString& strFolder) {
    using FuzzSupport::Require;
    // A name that Check refuses is an accepted outcome, so only options that pass are held to the
    // properties.
    if (options.Check() != TDownloadOptions::ECheck::KOk) {
        return;
    }
    const QString strPath = options.GetSaveToFullPath(TDownloadOptions::KMp3Extension);
    Require(strPath.startsWith(strFolder + u'/'), "the target inside the folder");
    // Skips the folder and its slash; a remainder still holding a sub-folder fails IsSafeName on
    // its '/'.
    const QString strName = strPath.sliced(strFolder.size() + 1);
    Require(IsSafeName(strName), "an accepted name is a plain, visible name");
    Require(strName.compare(TDownloadOptions::KMp3Extension, Qt::CaseInsensitive) != 0,
            "never the extension alone");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, so the application object lives for the whole process and exists before the settings
    // are created.
    static QCoreApplication app(*argc, *argv);
    FuzzSupport::UseShippedSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using FuzzSupport::Require;
    static const QString strFolder = FuzzSupport::WorkFolder() + QStringLiteral("music");
    // The folder is made once per process, but its result is checked on every input.
    static const bool bFolder = QDir().mkpath(strFolder);
    Require(bFolder, "the music folder");
    // Invalid UTF-8 becomes replacement characters, so the text is always a valid QString.
    const QString strText = QString::fromUtf8(FuzzSupport::Bytes(data, size));

    const QString strClean = KrUtils::CleanFileName(strText);
    // An empty result passes, since cleaning may remove every character.
    Require(strClean.isEmpty() || IsSafeName(strClean), "a cleaned name is plain and visible");

    TDownloadOptions typed;
    typed.SetFolder(strFolder);
    // The same text is tested twice: here as a name the user types, below as a title from which a
    // name is proposed.
    typed.SetFileName(strText);
    CheckProposal(typed, strFolder);

    TUrlInfo info;
    info.Title = strText;
    TDownloadOptions proposed;
    proposed.SetFolder(strFolder);
    proposed.SetInfo(info);
    CheckProposal(proposed, strFolder);
    return 0;
}
