// The task manager's own work without its one-second sample: both passes over /proc, the
// sort and one line per process, as `ps -e -o pid,comm,stat,rss` prints its list.
#include <cstdint>
#include <iostream>
#include <string>

#include "system/tasklist.hpp"

using namespace ondrix::tasklist::detail;

int main() {
    const std::string proc = "/proc";
    unsigned cores = 0, threads = 0;
    getCoreInfo(proc, cores, threads);
    std::int64_t idle1 = 0, idle2 = 0;
    std::int64_t total = -getTotalCpu(proc, idle1);
    TickTable first = sampleProcessTicks(proc);
    total += getTotalCpu(proc, idle2);
    int hidden = 0;
    std::vector<Task> tasks = readTasks(proc, first, total == 0 ? 1 : total, true, hidden);
    sortByMemory(tasks);
    std::int64_t totalKb = 0, usedKb = 0;
    getSystemMemory(proc, totalKb, usedKb);

    std::string out;
    for (const Task& task : tasks)
        out += std::to_string(task.pid) + " " + task.name + " " + task.state + " " +
               std::to_string(task.ramKb) + "\n";
    std::cout << out << cores << " cores, " << usedKb << " kB used\n";
    return 0;
}
