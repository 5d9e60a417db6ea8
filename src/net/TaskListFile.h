#pragma once

#include <QString>

class TDownloadList;

// The file that keeps the task queue across restarts: section "Global" with "ItemCount", then
// one section per task, named by its position, with URL, FileName, Caption, Comment, State,
// INeedRedirect, RedirectTheme and RedirectURL in that order, then FileSize when the whole length
// of the task's download is known. UTF-8, written atomically.
class TTaskListFile {
public:
    // False, with the previous file left intact, when the file cannot be written.
    static bool Save(const TDownloadList& list, const QString& strFileName);
    // Appends the file's tasks to the list; a missing file adds nothing. The task sections the
    // file holds are read in the order of their numbers, those below "ItemCount" only; no task is
    // made up for a number the file lacks. A task whose file the list already holds is dropped.
    // Restored tasks are queued (or finished) and raise nothing. False when the file exists but
    // could not be read: the list does not hold what the file does.
    static bool Load(TDownloadList& list, const QString& strFileName);
};
