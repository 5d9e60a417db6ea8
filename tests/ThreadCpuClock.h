#pragma once

#include <QtGlobal>

#include <time.h>

// The processor time the calling thread has used, in milliseconds. A bound on the work a step
// may do is set in it, not in wall time: other processes on a loaded machine take the processor
// away for seconds, but they do not add to this thread's own time.
inline qint64 ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
