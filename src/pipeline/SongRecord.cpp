/*
 * Gives typed access to the Name=Value lines of a task's comment. Each getter reads through Text
 * and each setter writes through SetText into FLines; numbers are kept as decimal text. Of copies
 * a task's comment into a record, and WriteTo puts the lines back. A record is changed on a copy,
 * so a caller must call WriteTo for the task to see any change.
 */
#include "pipeline/SongRecord.h"

#include "framework/KrUtils.h"
#include "net/DownloadItem.h"
#include "pipeline/PipelineKeys.h"

namespace {

// Completion is stored as "0" or "1". IsComplete accepts every value except "0", while
// IsRecordedComplete accepts only "1".
const QString kIncomplete = QStringLiteral("0");
const QString kComplete = QStringLiteral("1");
constexpr int kDefaultBitrate = 128;

}  // namespace

TSongRecord TSongRecord::OfRequest(const TUrlInfo& info) {
    TSongRecord record;
    record.SetText(CommentKeys::Action, QString::number(int(info.Action)));
    record.SetText(CommentKeys::Id, info.Id);
    record.SetText(CommentKeys::SC_Key, info.SC_Key);
    record.SetText(CommentKeys::Title, info.Title);
    record.SetText(CommentKeys::Long, QString::number(info.Long));
    record.SetText(CommentKeys::SavePath, info.SavePath);
    record.SetText(CommentKeys::Page, QString::number(info.Page));
    record.SetText(CommentKeys::ConvertType, info.ConvertType);
    record.SetText(CommentKeys::Popularity, info.Popularity);
    record.SetText(CommentKeys::PId, QString::number(info.PId));
    record.SetText(CommentKeys::TempPath, info.TempPath);
    record.SetText(CommentKeys::Artist, info.Artist);
    record.SetText(CommentKeys::Album, info.Album);
    record.SetText(CommentKeys::Bitrate, QString::number(info.Bitrate));
    record.SetText(CommentKeys::Picture, info.Picture);
    // A new request ends with Complete set to "0", so the song counts as unfinished until it is
    // recorded in place.
    record.SetComplete(false);
    return record;
}

TSongRecord TSongRecord::Of(const TDownloadItem* item) {
    // A null task yields an empty record, whose getters return empty text or the numeric defaults.
    return item == nullptr ? TSongRecord() : TSongRecord(item->Comment());
}

void TSongRecord::WriteTo(TDownloadItem* item) const {
    // item is dereferenced, so the caller must pass a live task.
    item->SetComment(FLines.Lines());
}

QString TSongRecord::Id() const {
    return Text(CommentKeys::Id);
}

QString TSongRecord::Title() const {
    return Text(CommentKeys::Title);
}

QString TSongRecord::Artist() const {
    return Text(CommentKeys::Artist);
}

QString TSongRecord::Album() const {
    return Text(CommentKeys::Album);
}

int TSongRecord::Long() const {
    return KrUtils::StrToIntDefault(Text(CommentKeys::Long), 0);
}

QString TSongRecord::SavePath() const {
    return Text(CommentKeys::SavePath);
}

void TSongRecord::SetSavePath(const QString& strPath) {
    SetText(CommentKeys::SavePath, strPath);
}

QString TSongRecord::TempPath() const {
    return Text(CommentKeys::TempPath);
}

void TSongRecord::SetTempPath(const QString& strPath) {
    SetText(CommentKeys::TempPath, strPath);
}

QString TSongRecord::ConvertType() const {
    return Text(CommentKeys::ConvertType);
}

int TSongRecord::Bitrate() const {
    // Missing or non-numeric text falls back to 128.
    return KrUtils::StrToIntDefault(Text(CommentKeys::Bitrate), kDefaultBitrate);
}

QString TSongRecord::Picture() const {
    return Text(CommentKeys::Picture);
}

bool TSongRecord::IsComplete() const {
    return Text(CommentKeys::Complete) != kIncomplete;
}

bool TSongRecord::IsRecordedComplete() const {
    return Text(CommentKeys::Complete) == kComplete;
}

void TSongRecord::SetComplete(bool bComplete) {
    SetText(CommentKeys::Complete, bComplete ? kComplete : kIncomplete);
}

QString TSongRecord::PartPath() const {
    return Text(CommentKeys::PartPath);
}

void TSongRecord::SetPartPath(const QString& strPath) {
    SetText(CommentKeys::PartPath, strPath);
}

QString TSongRecord::Failure() const {
    return Text(CommentKeys::Failure);
}

void TSongRecord::SetFailure(const QString& strTextKey) {
    SetText(CommentKeys::Failure, strTextKey);
}
