// The task manager: machine load and the processes by resident memory, read from /proc.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ondrix {

// 'tasklist', 'tasklist <count>' or 'tasklist all'.
void handleTasklistCommand(const std::string& line);

namespace tasklist::detail {

struct Task {
    int pid;
    std::string name;
    std::string state;
    double cpuPercent;   // -1 when not measured
    std::int64_t ramKb;  // -1 when unknown
    std::string power;
};

// Readers of one /proc tree (`procRoot`) or one process folder in it (`processDir`).
void getCoreInfo(const std::string& procRoot, unsigned& cores, unsigned& threads);
std::int64_t getTotalCpu(const std::string& procRoot, std::int64_t& idle);
std::int64_t getProcessTicks(const std::string& processDir, bool& measured);
void getSystemMemory(const std::string& procRoot, std::int64_t& totalKb, std::int64_t& usedKb);

using TickTable = std::map<int, std::int64_t>;
// First pass: the CPU ticks of every process, 0 for those not measured.
TickTable sampleProcessTicks(const std::string& procRoot);
// Second pass: one row per process, CPU shares against the first pass over `totalTicks`.
// Unless `showAll`, kernel threads are left out and counted in `hidden`.
std::vector<Task> readTasks(const std::string& procRoot, const TickTable& firstSample,
                            std::int64_t totalTicks, bool showAll, int& hidden);
void sortByMemory(std::vector<Task>& tasks);

// The command against `procRoot`; `pause` is the sampling interval between the two passes.
void runTasklist(const std::string& line, const std::string& procRoot, std::ostream& out,
                 const std::function<void()>& pause);

}  // namespace tasklist::detail
}  // namespace ondrix
