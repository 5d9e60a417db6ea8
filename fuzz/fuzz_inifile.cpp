// INI text and queue files as another program or a crash may leave them: the INI reader's text
// reads back as itself once written, and any queue file loads, saves and loads again to the
// same tasks.
#include <QCoreApplication>
#include <QFile>

#include "FuzzSupport.h"
#include "framework/KrIniFile.h"
#include "net/DownloadItem.h"
#include "net/DownloadList.h"
#include "net/MultiDownloader.h"
#include "net/TaskListFile.h"

namespace {

// Joins each item's URL, file name and comment lines with '|', so two lists compare as string
// lists, item order included.
QStringList Tasks(const TDownloadList& list) {
    QStringList tasks;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem* item = list.Items(i);
        tasks << item->URL() + u'|' + item->FileName() + u'|' + item->Comment().join(u'\n');
    }
    return tasks;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    FuzzSupport::UseShippedSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using FuzzSupport::Require;
    const QByteArray bytes = FuzzSupport::Bytes(data, size);

    TKrIniFile ini;
    ini.LoadFromString(QString::fromUtf8(bytes));
    // The property is checked on the written text rather than on the input, because the first load
    // may change any input. Writing that text again must then give it back unchanged.
    const QString strWritten = ini.ToString();
    TKrIniFile reread;
    reread.LoadFromString(strWritten);
    Require(reread.ToString() == strWritten, "INI text reads back as itself");

    // Both paths are fixed per process, so each input overwrites the previous run's files.
    static const QString strQueue = FuzzSupport::WorkFolder() + QStringLiteral("queue.sav");
    static const QString strSaved = FuzzSupport::WorkFolder() + QStringLiteral("saved.sav");
    {
        QFile file(strQueue);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            // When the input cannot be written to the file, the input is skipped rather than
            // failed.
            return 0;
        }
    }
    TMultiDownloader first;
    if (!TTaskListFile::Load(*first.DownloadList(), strQueue)) {
        // A file that does not load is allowed; only a queue that loaded must survive a save and a
        // second load.
        return 0;
    }
    Require(TTaskListFile::Save(*first.DownloadList(), strSaved), "the queue saves");
    TMultiDownloader second;
    Require(TTaskListFile::Load(*second.DownloadList(), strSaved), "the saved queue loads");
    // Items are compared by URL, file name and comment only, in order.
    Require(Tasks(*second.DownloadList()) == Tasks(*first.DownloadList()),
            "the saved queue holds the same tasks");
    return 0;
}
