// The search engine's JSON reading, with the Invidious profile's patterns: any answer is cut into
// songs without a crash, and no title, artist or album keeps a control character.
#include <QCoreApplication>

#include <algorithm>

#include "FuzzSupport.h"
#include "framework/NameValueList.h"
#include "framework/ServiceProfile.h"
#include "search/CategoryPages.h"
#include "search/ResultParser.h"
#include "search/ServiceText.h"

namespace {

bool HasControl(const QString& strText) {
    return std::any_of(strText.cbegin(), strText.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    FuzzSupport::UseShippedSettings();
    TServiceProfile profile;
    // If the profile cannot be loaded or put in use, the target aborts before any input runs.
    FuzzSupport::Require(profile.Load(QStringLiteral("invidious")) &&
                             profile.Use(QStringLiteral("https://inv.example")),
                         "the Invidious profile in use");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using FuzzSupport::Require;
    const QString strAnswer = QString::fromUtf8(FuzzSupport::Bytes(data, size));
    QString strDecoded;
    // The decoded text is checked only when decoding succeeds.
    if (TServiceText::DecodeJsonString(strAnswer, strDecoded)) {
        Require(!HasControl(strDecoded), "decoded text without control characters");
    }
    TNameValueList list;
    TResultParser parser;
    parser.ParseAnswer(strAnswer, list);
    for (const QString& strLine : list.Lines()) {
        // Only lines starting with one of these three names are checked, so other fields may keep
        // control characters.
        for (const char* strField : {"TITLE", "ARTIST", "ALBUM"}) {
            if (strLine.startsWith(QLatin1String(strField))) {
                Require(!HasControl(strLine), "a song's text without control characters");
            }
        }
    }
    TNameValueList keywords;
    TCategoryPages pages;
    // The same input is also read as a category answer, and every keyword line it yields must be
    // free of control characters.
    pages.ParseCategoryAnswer(strAnswer, keywords);
    for (const QString& strLine : keywords.Lines()) {
        Require(!HasControl(strLine), "a keyword without control characters");
    }
    return 0;
}
