#pragma once

#include <QString>
#include <QStringList>

#include "framework/NameValueList.h"
#include "search/UrlInfo.h"

class TDownloadItem;

// A song's data as its download task carries it: the task's comment, Name=Value lines that are
// saved with the queue. Read and written through typed fields; lines it does not know and the
// order of the lines stay as they are, so a record read and written back is the same text.
class TSongRecord {
public:
    TSongRecord() = default;
    explicit TSongRecord(const QStringList& lines) : FLines(lines) {}
    // The lines of a new task, in the order the queue file has always had them.
    static TSongRecord OfRequest(const TUrlInfo& info);
    // A task's record; empty for no task.
    static TSongRecord Of(const TDownloadItem* item);
    // Puts the record into the task's comment.
    void WriteTo(TDownloadItem* item) const;
    const QStringList& Lines() const { return FLines.Lines(); }

    QString Id() const;
    QString Title() const;
    QString Artist() const;
    QString Album() const;
    // Length in whole seconds; 0 when missing or not a number.
    int Long() const;
    // The full path of the finished song.
    QString SavePath() const;
    void SetSavePath(const QString& strPath);
    QString TempPath() const;
    void SetTempPath(const QString& strPath);
    QString ConvertType() const;
    // kbit/s; 128 when missing or not a number.
    int Bitrate() const;
    // The address of the song's picture; empty for none.
    QString Picture() const;

    // Whether the song reached its target converted and tagged; records saved before this was
    // kept count as complete.
    bool IsComplete() const;
    // Whether the record itself says the song is complete (records that predate it do not).
    bool IsRecordedComplete() const;
    void SetComplete(bool bComplete);
    // The hidden folder the song is being made in; empty when none.
    QString PartPath() const;
    void SetPartPath(const QString& strPath);
    // Why the task failed, as the name of a text of the language tables; empty when the task did
    // not fail for a reason of the pipeline's own.
    QString Failure() const;
    void SetFailure(const QString& strTextKey);

private:
    QString Text(QLatin1String key) const { return FLines.Value(key); }
    void SetText(QLatin1String key, const QString& strValue) { FLines.SetValue(key, strValue); }

    TNameValueList FLines;
};
