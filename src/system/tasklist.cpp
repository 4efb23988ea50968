/*
 * Prints the machine's load and a table of processes, largest memory first. CPU use is a
 * difference: runTasklist reads the tick counters of the machine and of each process, pauses,
 * reads them again and divides each process's gain by the machine's. The first pass leaves a table
 * keyed by pid, which the second pass consults while it builds the rows; these are then sorted,
 * cut to the limit and joined into one string. Processes can vanish at any moment, so unreadable
 * files lead to placeholder values and not to errors. The parsing helpers return views, valid only
 * while the text they came from lives.
 */
#include "system/tasklist.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "base/text.hpp"
#include "system/pseudo_files.hpp"

namespace ondrix {
namespace tasklist::detail {
namespace {

constexpr int DEFAULT_LIMIT = 15;
// reportText shows the smaller of this and the number of tasks.
constexpr int SHOW_ALL_LIMIT = 999999;
constexpr std::size_t NAME_FIT = 17;
// 14 kept characters plus "..." make 17, so a shortened name is no longer than NAME_FIT and still
// leaves a gap in its 20-wide column.
constexpr std::size_t NAME_CUT = 14;
const std::string RULE(69, '-');

// The next blank-separated word of `text`, which is advanced past it; empty at the end.
std::string_view nextWord(std::string_view& text) {
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    // The last word may have no blank after it; find_first_of then gives npos, which min turns
    // into the end of the text.
    std::size_t end = std::min(text.find_first_of(" \t\n\v\f\r", start), text.size());
    std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

// Calls `visit` with each line of `text`, without its newline.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        std::size_t end = std::min(text.find('\n'), text.size());
        visit(text.substr(0, end));
        // Steps over the newline as well; min stops at the end when the last line has none.
        // "a\n\nb" gives "a", "" and "b", while a final newline adds no extra empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The caller cannot tell a missing number from a real 0. ticksOf calls integerPrefix itself
// because it needs that difference.
std::int64_t integerOrZero(std::string_view text) {
    return text::integerPrefix(text).value_or(0);
}

// Pins values outside int to its nearest limit, where a bare cast would turn them into unrelated
// numbers.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Codes are case-sensitive: "T" is stopped, "t" is being traced. A code not in the table is
// returned unchanged, so a new kernel state still shows up.
std::string friendlyState(const std::string& code) {
    static const std::pair<std::string_view, std::string_view> NAMES[] = {
        {"S", "Sleeping"},  {"R", "Running"}, {"Z", "Zombie"},  {"I", "Idle"},
        {"D", "Disk Wait"}, {"T", "Stopped"}, {"t", "Tracing"}, {"", "N/A"}};
    for (auto [from, to] : NAMES)
        if (code == from) return std::string(to);
    return code;
}

// The empty test is needed because all_of is true for an empty range.
bool isPidName(const std::string& name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls `visit` with the pid and folder path of each process folder of `procRoot`.
template <typename Visit>
void forEachProcess(const std::string& procRoot, Visit visit) {
    // The error_code overloads keep the walk from throwing: a folder that cannot be opened gives
    // no visits, and a failed step ends the loop.
    std::error_code error;
    for (std::filesystem::directory_iterator it(procRoot, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // Kept apart from `error`, so a process that exits during the walk is merely skipped and
        // does not stop the loop.
        std::error_code typeError;
        if (!isPidName(name) || !it->is_directory(typeError)) continue;
        visit(clampToInt(integerOrZero(name)), procRoot + "/" + name);
    }
}

// The counters behind a share are not read at the same instant, so the raw ratio can fall slightly
// outside 0 to 100.
double clampPercent(double value) {
    return std::clamp(value, 0.0, 100.0);
}

// The words of a process's stat line after its name, the state first; none when the line
// cannot be read. The name may hold spaces and parentheses: it ends at the last ')'.
std::optional<std::string> statFields(const std::string& processDir) {
    std::string text;
    if (!report::readFile(processDir + "/stat", text)) return std::nullopt;
    text.resize(std::min(text.find('\n'), text.size()));
    // For "42 (a) b) S 1" the search from the right finds the second ')', and + 2 skips it and the
    // blank, leaving "S 1".
    std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    // substr throws when its start lies past the end; min makes a line that ends at ')' give empty
    // fields instead.
    return text.substr(std::min(nameEnd + 2, text.size()));
}

// The kernel marks its own threads in their flags word; an empty command line is no sign of
// one, as a zombie has one too.
bool isKernelThread(std::string_view fields) {
    constexpr std::int64_t PF_KTHREAD = 0x00200000;
    // `fields` is this function's own copy of the view, so skipping words does not move the
    // caller's, and ticksOf can start at the state again.
    for (int skipped = 0; skipped < 6; ++skipped) nextWord(fields);  // state through tpgid
    return (integerOrZero(nextWord(fields)) & PF_KTHREAD) != 0;
}

// User plus system time in clock ticks, from a process's stat fields; none when unreadable.
std::optional<std::int64_t> ticksOf(std::string_view fields) {
    for (int skipped = 0; skipped < 11; ++skipped) nextWord(fields);  // state through cmajflt
    auto utime = text::integerPrefix(nextWord(fields));
    auto stime = text::integerPrefix(nextWord(fields));
    // One missing figure makes the whole reading unknown, so that a partial sum is not taken for a
    // real count.
    if (!utime || !stime) return std::nullopt;
    return *utime + *stime;
}

// A label drawn from the CPU share alone. Each bound belongs to the band above it: 4.99 is "Low",
// exactly 5 is "Medium" and exactly 40 is "Very High".
std::string getPowerUsage(double cpuPercent, bool known) {
    if (!known) return "N/A";
    if (cpuPercent < 1) return "Very Low";
    if (cpuPercent < 5) return "Low";
    if (cpuPercent < 15) return "Medium";
    if (cpuPercent < 40) return "High";
    return "Very High";
}

Task readTask(int pid, const std::string& dir, const std::optional<std::string>& fields,
              const TickTable& firstSample, std::int64_t totalTicks) {
    // Placeholders in member order. Each file read below replaces only its own fields, so a
    // process that exits halfway still gives a usable row.
    Task task{pid, "unknown", "N/A", -1.0, -1, "N/A"};
    std::string text;
    if (report::readFile(dir + "/comm", text)) task.name = text.substr(0, text.find('\n'));

    std::string code;
    bool stateSeen = false;
    if (report::readFile(dir + "/status", text)) {
        forEachLine(text, [&](std::string_view line) {
            if (line.starts_with("State:")) {
                nextWord(line);
                code = nextWord(line);
                stateSeen = true;
            } else if (line.starts_with("VmRSS:")) {
                nextWord(line);
                task.ramKb = integerOrZero(line);
            }
        });
        // Zombies and kernel threads have a state but no VmRSS line: they hold no resident memory,
        // so 0 is right for them. The -1 remains only when no state was read.
        if (task.ramKb < 0 && stateSeen) task.ramKb = 0;
    }

    std::optional<std::int64_t> ticks = fields ? ticksOf(*fields) : std::nullopt;
    auto first = firstSample.find(pid);
    // A process started after the first pass has no entry, so its share stays at -1 and prints as
    // "N/A".
    if (ticks && first != firstSample.end()) {
        // A pid reused during the pause can carry a smaller count than the process before it; the
        // floor keeps the gain from going negative.
        std::int64_t delta = std::max<std::int64_t>(0, *ticks - first->second);
        // The share is of all processors together. If four of them add 400 ticks in total, a
        // process that gained 100 shows 25%, not 100%. The cast comes first to avoid integer
        // division.
        task.cpuPercent = clampPercent(static_cast<double>(delta) / totalTicks * 100.0);
    }
    if (stateSeen) task.state = friendlyState(code);
    task.power = getPowerUsage(std::max(task.cpuPercent, 0.0), stateSeen);
    return task;
}

// One line of the table, each cell left-aligned in its column; longer values are kept whole.
std::string tableLine(const std::array<std::string, 6>& cells) {
    constexpr std::size_t WIDTHS[] = {8, 20, 12, 9, 11, 12};
    std::string line;
    // Sizes are unsigned, so without min a cell of 25 characters in a 20-wide column would wrap to
    // a huge padding; with it the padding is 0.
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += cells[i] + std::string(WIDTHS[i] - std::min(WIDTHS[i], cells[i].size()), ' ');
    return line + "\n";
}

std::string shortName(const std::string& name) {
    // Any process can name itself, escape sequences included.
    return text::printable(name.size() > NAME_FIT ? name.substr(0, NAME_CUT) + "..." : name);
}

// Negative figures are the unknown ones.
std::string figureOrNa(double value) {
    return value < 0 ? "N/A" : report::fixed(value, 2);
}

std::string row(const Task& task) {
    return tableLine({std::to_string(task.pid), shortName(task.name), task.state,
                      figureOrNa(task.cpuPercent),
                      figureOrNa(task.ramKb < 0 ? -1.0 : task.ramKb / 1024.0), task.power});
}

// Gives "4 cores (8 threads)" when the counts differ, and otherwise the core count alone, with the
// singular for 1.
std::string coresText(unsigned cores, unsigned threads) {
    if (cores != threads)
        return std::to_string(cores) + " cores (" + std::to_string(threads) + " threads)\n";
    return std::to_string(cores) + (cores == 1 ? " core\n" : " cores\n");
}

// The machine-wide figures above the table.
struct Summary {
    double cpuPercent;
    unsigned cores;
    unsigned threads;
    std::int64_t totalKb;
    std::int64_t usedKb;
};

std::string reportText(const Summary& machine, const std::vector<Task>& tasks, int limit,
                       int hidden) {
    // From kB to GB in steps of 1024: 8388608 kB gives 8.00.
    double totalGb = machine.totalKb / 1024.0 / 1024.0;
    double usedGb = machine.usedKb / 1024.0 / 1024.0;
    // The total is 0 when meminfo could not be read; the test avoids dividing by it.
    double usedPercent = machine.totalKb >= 1 ? usedGb / totalGb * 100.0 : 0.0;

    std::string text = "\n=========== ONDRIX TASK MANAGER ===========\n";
    text += "CPU:  " + report::fixed(machine.cpuPercent, 2) + "% used across " +
            coresText(machine.cores, machine.threads);
    text += "RAM:  " + report::fixed(usedGb, 2) + " GB / " + report::fixed(totalGb, 2) +
            " GB used (" + report::fixed(usedPercent, 2) + "%)\n";
    text += std::string(44, '=') + "\n\n";
    text += tableLine({"PID", "APP NAME", "STATE", "CPU %", "RAM (MB)", "POWER"});
    text += RULE + "\n";
    // `limit` must not be negative, as the cast would make it huge and show every row. runTasklist
    // passes only positive values.
    std::size_t shown = std::min(tasks.size(), static_cast<std::size_t>(limit));
    for (std::size_t i = 0; i < shown; ++i) text += row(tasks[i]);
    text += RULE + "\n";
    text +=
        "Total tasks: " + std::to_string(tasks.size()) + " | Showing top " + std::to_string(shown);
    if (hidden > 0)
        text += " | (" + std::to_string(hidden) +
                " kernel threads hidden, type 'tasklist all' to see them)";
    return text + "\n\n";
}

}  // namespace

void getCoreInfo(const std::string& procRoot, unsigned& cores, unsigned& threads) {
    // hardware_concurrency may return 0 when it cannot tell. The thread count comes from the
    // running machine, not from `procRoot`.
    threads = std::max(1u, std::thread::hardware_concurrency());
    // Threads of one core share the same package and core numbers, so the set keeps one entry for
    // them: eight processors with four distinct pairs make 4 cores.
    std::set<std::pair<int, int>> pairs;
    int physicalId = 0;
    std::string text;
    if (report::readFile(procRoot + "/cpuinfo", text)) {
        forEachLine(text, [&](std::string_view line) {
            std::size_t colon = line.find(':');
            std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
            if (line.starts_with("physical id")) {
                // Remembered for the "core id" lines that follow, so this relies on cpuinfo
                // listing the package before the core. Without package lines it stays 0.
                physicalId = clampToInt(integerOrZero(value));
            } else if (line.starts_with("core id")) {
                pairs.emplace(physicalId, clampToInt(integerOrZero(value)));
            }
        });
    }
    // Some processors list no core ids; each thread then counts as a core.
    cores = pairs.empty() ? threads : static_cast<unsigned>(pairs.size());
}

std::int64_t getTotalCpu(const std::string& procRoot, std::int64_t& idle) {
    idle = 0;
    std::string text;
    if (!report::readFile(procRoot + "/stat", text) || text.empty()) return 0;
    // The first line sums up all processors; the lines for single ones come after it.
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    nextWord(line);
    std::int64_t total = 0;
    // The columns are user, nice, system, idle, iowait, irq and softirq. For "cpu 10 0 5 80 5 0 0"
    // the total is 100 and idle is 80; iowait is in the total but not in idle.
    for (int column = 0; column < 7; ++column) {
        std::int64_t value = integerOrZero(nextWord(line));
        if (column == 3) idle = value;
        total += value;
    }
    return total;
}

// `measured` tells a process that has used no time yet from one that could not be read, as both
// return 0.
std::int64_t getProcessTicks(const std::string& processDir, bool& measured) {
    std::optional<std::string> fields = statFields(processDir);
    std::optional<std::int64_t> ticks = fields ? ticksOf(*fields) : std::nullopt;
    measured = ticks.has_value();
    return ticks.value_or(0);
}

void getSystemMemory(const std::string& procRoot, std::int64_t& totalKb, std::int64_t& usedKb) {
    std::int64_t available = 0;
    totalKb = 0;
    std::string text;
    if (report::readFile(procRoot + "/meminfo", text)) {
        forEachLine(text, [&](std::string_view line) {
            std::string_view word = nextWord(line);
            if (word == "MemTotal:") totalKb = integerOrZero(line);
            if (word == "MemAvailable:") available = integerOrZero(line);
        });
    }
    // Available memory includes caches the kernel can give back, so those do not count as used:
    // 16000 kB in total with 6000 available gives 10000.
    usedKb = std::max<std::int64_t>(0, totalKb - available);
}

TickTable sampleProcessTicks(const std::string& procRoot) {
    TickTable ticks;
    forEachProcess(procRoot, [&](int pid, const std::string& dir) {
        bool measured = false;
        ticks[pid] = getProcessTicks(dir, measured);
    });
    return ticks;
}

std::vector<Task> readTasks(const std::string& procRoot, const TickTable& firstSample,
                            std::int64_t totalTicks, bool showAll, int& hidden) {
    std::vector<Task> tasks;
    hidden = 0;
    forEachProcess(procRoot, [&](int pid, const std::string& dir) {
        // Read once and used both for the kernel thread test and for the ticks. Without these
        // fields the process cannot be classed, so it keeps its row.
        std::optional<std::string> fields = statFields(dir);
        if (!showAll && fields && isKernelThread(*fields)) {
            ++hidden;
            return;
        }
        tasks.push_back(readTask(pid, dir, fields, firstSample, totalTicks));
    });
    return tasks;
}

// Unknown sizes are -1 and so come last, after the real zeros. Rows of equal size have no
// guaranteed order.
void sortByMemory(std::vector<Task>& tasks) {
    std::sort(tasks.begin(), tasks.end(),
              [](const Task& a, const Task& b) { return a.ramKb > b.ramKb; });
}

void runTasklist(const std::string& line, const std::string& procRoot, std::ostream& out,
                 const std::function<void()>& pause) {
    std::istringstream words(line);
    std::string keyword, count;
    words >> keyword >> count;
    if (keyword != "tasklist" && keyword != "Tasklist" && keyword != "TASKLIST") {
        out << "Error: Unknown command '" << keyword << "'. Did you mean 'tasklist'?\n\n"
            << std::flush;
        return;
    }
    // Stays in force when the count is absent, zero, negative or too large for an int.
    int limit = DEFAULT_LIMIT;
    bool showAll = count == "all" || count == "All" || count == "ALL";
    if (showAll) {
        limit = SHOW_ALL_LIMIT;
    } else if (auto value = text::integerPrefix(count);
               value && *value > 0 && *value <= std::numeric_limits<int>::max()) {
        limit = static_cast<int>(*value);
    }
    // With an error code, exists returns false on failure where the other overload would throw.
    std::error_code error;
    if (!std::filesystem::exists(procRoot, error)) {
        out << "Captain, /proc is missing. Only Linux has /proc\n" << std::flush;
        return;
    }

    Summary machine{};
    getCoreInfo(procRoot, machine.cores, machine.threads);
    std::int64_t idle1 = 0, idle2 = 0;
    // Both passes read the machine's counter before the processes, so the two intervals cover
    // nearly the same stretch of time. Changing the order in one pass would skew the shares.
    std::int64_t total1 = getTotalCpu(procRoot, idle1);
    TickTable firstSample = sampleProcessTicks(procRoot);
    pause();
    std::int64_t total2 = getTotalCpu(procRoot, idle2);
    std::int64_t totalTicks = total2 - total1;
    // Equal totals, as when stat cannot be read, would otherwise divide by zero here and in
    // readTask.
    if (totalTicks == 0) totalTicks = 1;
    // Whatever was not idle counts as used: 400 ticks gained with 300 of them idle give 25%.
    machine.cpuPercent =
        clampPercent(static_cast<double>(totalTicks - (idle2 - idle1)) / totalTicks * 100.0);

    int hidden = 0;
    std::vector<Task> tasks = readTasks(procRoot, firstSample, totalTicks, showAll, hidden);
    // Must come before reportText, which simply takes the first rows up to the limit.
    sortByMemory(tasks);
    getSystemMemory(procRoot, machine.totalKb, machine.usedKb);
    out << reportText(machine, tasks, limit, hidden) << std::flush;
    // Later reports print with the stream's format; leave it as the shell started it.
    out << std::defaultfloat << std::setprecision(6);
}

}  // namespace tasklist::detail

void handleTasklistCommand(const std::string& line) {
    // The command blocks for this second; a shorter pause would gather fewer ticks and make the
    // shares coarser.
    tasklist::detail::runTasklist(line, "/proc", std::cout, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    });
}

}  // namespace ondrix
