// CPU time of this process, so that a benchmark's figure ignores time spent waiting.
#pragma once

#include <time.h>

inline double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
