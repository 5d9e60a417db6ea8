#pragma once

class TMultiDownloader;

// What the options dialog shows and stores: start at log-on, the automatic update check, the
// restart of incomplete tasks at start, the download list shown for new tasks, the task limit
// of the download engine and the notification when a download ends.
struct TOptionChoices {
    bool AutoRun = false;
    bool AutoUpdate = false;
    bool Restart = true;
    bool ShowAddTask = false;
    int MaxTasks = 1;
    bool NotifyDownloadEnd = true;

    static TOptionChoices Load(const TMultiDownloader& downloader);
    // Whether a download's end is announced on the desktop: on until the user switches it off.
    static bool NotifyDownloadEndOn();
    // Stores every choice and applies it: the log-on entry is written or removed, and the
    // engine takes the new limit at once (a raised one starts waiting tasks, a lowered one
    // queues the tasks beyond it again).
    void Save(TMultiDownloader& downloader) const;
};
