#pragma once

// What a killed run of either program leaves behind of the files they keep: temporaries of the
// settings files, of the task list file and of tag rewrites beside the songs. Each program
// removes them at start, right after taking the instance lock: only the lock's holder rewrites
// tags, so none of those is being written at that moment. In the user data folder, which any
// program may be writing (settings) and all users may share, only temporaries left unchanged for
// a minute go.
class TStaleTemporaries {
public:
    // Searches the user data folders, the save folders the settings remember and the folders of
    // the saved queue's songs.
    static void RemoveAll();
};
