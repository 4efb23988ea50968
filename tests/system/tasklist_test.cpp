// The task manager on small /proc trees, and on the real one through the shell.
#include "system/tasklist.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using namespace ondrix::tasklist::detail;

namespace {

// The line above and below the table; tableRows() also uses it to find where the rows begin and
// end.
const std::string RULE = std::string(69, '-') + "\n";

// The flags word of a user process, and of a kernel thread (PF_KTHREAD among others).
constexpr const char* USER_FLAGS = "4194560";
// PF_KTHREAD is the bit 0x200000: 2129984 is 2097152 + 32832 and contains it, while 4194560 is
// 4194304 + 256 and does not.
constexpr const char* KERNEL_FLAGS = "2129984";

// Builds a line of /proc/<pid>/stat, with the flags as field 9 and utime and stime as fields 14
// and 15. `comm` goes in unescaped, so a name may hold blanks and parentheses, as it can in the
// real file.
std::string statLine(int pid, const std::string& comm, int utime, int stime,
                     const char* flags = USER_FLAGS) {
    return std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 " + flags + " 7 0 3 0 " +
           std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 100 1000 50\n";
}

enum class Kind { User, Kernel, Zombie };  // a zombie's command line is empty, as a thread's

// One process as files under proc/<pid>. Leaving a member empty leaves its file out, which is how
// a process that vanished halfway is imitated.
struct Process {
    int pid;
    std::string comm;  // empty: no comm file
    Kind kind;
    std::string status;        // empty: no status file
    std::optional<int> ticks;  // utime, stime is always 0; none: no stat file
};

// Calling it again for the same pid overwrites the files, which is how the second sample is made.
// A file left out on the second call is not deleted.
void addProcess(const TempDir& root, const Process& p) {
    std::string dir = "proc/" + std::to_string(p.pid) + "/";
    // The length of 14 is given because the arguments are separated by zero bytes, at which a
    // plain literal would end: 10 + 1 + 2 + 1.
    root.write(dir + "cmdline",
               p.kind == Kind::User ? std::string("/usr/bin/x\0-v\0", 14) : std::string());
    if (!p.comm.empty()) root.write(dir + "comm", p.comm + "\n");
    // The lines before and after make the reader find State and VmRSS by their labels rather than
    // by position.
    if (!p.status.empty()) root.write(dir + "status", "Name:\tx\n" + p.status + "Threads:\t1\n");
    // The flags follow the kind, so a zombie gets the flags of a user process although its command
    // line is empty.
    if (p.ticks)
        root.write(dir + "stat", statLine(p.pid, p.comm, *p.ticks, 0,
                                          p.kind == Kind::Kernel ? KERNEL_FLAGS : USER_FLAGS));
}

// The report divides by 1024: 10240 kB is shown as 10.00 MB and 64 kB as 0.06.
std::string rss(int kb) {
    return "VmRSS:\t    " + std::to_string(kb) + " kB\n";
}

// A machine with odd processes: long names, a kernel thread, one that vanished, one that
// starts during the sample (added by `secondSample`).
struct OddMachine {
    TempDir root;
    std::string proc = (root / "proc").string();

    OddMachine() {
        // Only the first seven columns count: 100 + 0 + 100 + 800 makes 1000 ticks, 800 of them
        // idle. The 77 in the eighth column would shift every percentage if it were added.
        root.write("proc/stat", "cpu  100 0 100 800 0 0 0 77 0 0\ncpu0 1 2 3 4 5 6 7\n");
        // 16777216 kB is 16 GB with 4 GB available, hence the 12.00 GB and 75.00% in the report.
        root.write("proc/meminfo",
                   "MemTotal:       16777216 kB\nMemFree:  1 kB\nMemAvailable:    4194304 kB\n");
        std::string cpuinfo;
        // Core ids 0 to 3 occur in both sockets, so the eight cores come out right only when the
        // socket is counted as part of the identity.
        for (int socket = 0; socket < 2; ++socket)
            for (int core = 0; core < 4; ++core)
                cpuinfo += "processor\t: 0\nphysical id\t: " + std::to_string(socket) +
                           "\ncore id\t\t: " + std::to_string(core) + "\n\n";
        root.write("proc/cpuinfo", cpuinfo);
        for (const Process& p : firstSample()) addProcess(root, p);
        // These three entries must not be listed: two directory names that are not pure numbers,
        // and a plain file whose name is one.
        root.write("proc/self/stat", "not a process");
        root.write("proc/123abc/stat", "not a process");
        root.write("proc/555", "a file with a pid's name");
    }

    // The names of 100 and 101 sit on either side of the column's limit: 17 characters are shown
    // whole, 18 are cut to 14 plus "...". Process 105 has no status and no stat, 107 no name, and
    // 108 has an escape character in its name.
    static std::vector<Process> firstSample() {
        return {
            {1, "systemd", Kind::User, "State:\tS (sleeping)\n" + rss(10240), 100},
            {2, "kthreadd", Kind::Kernel, "State:\tS (sleeping)\n", 0},
            {100, "abcdefghijklmnopq", Kind::User, "State:\tR (running)\n" + rss(4096), 0},
            {101, "abcdefghijklmnopqr", Kind::User, "State:\tD (disk sleep)\n" + rss(3072), 0},
            {102, "my (odd) app", Kind::User, "State:\tZ (zombie)\n" + rss(2048), 100},
            {103, "weird", Kind::User, "State:\tX (dead)\n" + rss(1024), 10},
            {104, "tracer", Kind::User, "State:\tt (tracing stop)\n" + rss(512), 20},
            {105, "vanished", Kind::User, "", std::nullopt},
            {107, "", Kind::User, "State:\tT (stopped)\n" + rss(100), std::nullopt},
            {108, "evil\x1b[2Jname", Kind::User, "State:\tS (sleeping)\n" + rss(64), std::nullopt},
        };
    }

    // One second later: every process used a share of 1000 ticks, and 106 appeared.
    void secondSample() const {
        // The total rises from 1000 to 2000 and idle from 800 to 1700, so 100 of 1000 ticks were
        // busy: the 10.00% of the report's CPU line.
        root.write("proc/stat", "cpu  150 0 150 1700 0 0 0 999 0 0\n");
        auto later = firstSample();
        // Each share is the difference over those 1000 ticks: pid 1 goes from 100 to 200 for
        // 10.00%, pid 103 from 10 to 160 for 15.00%. Pid 104 falls from 20 to 10 and must be shown
        // as 0.00, not as a negative share.
        const std::pair<int, int> ticks[] = {{1, 200},   {2, 0},     {100, 10}, {101, 50},
                                             {102, 500}, {103, 160}, {104, 10}};
        for (auto [pid, now] : ticks)
            for (Process& p : later)
                if (p.pid == pid) p.ticks = now;
        for (const Process& p : later) addProcess(root, p);
        // It has ticks in the second sample only, so there is no difference to compute and its CPU
        // column says N/A.
        addProcess(root, {106, "newcomer", Kind::User, "State:\tS (sleeping)\n" + rss(256), 5});
    }

    std::string run(const std::string& line) const {
        std::ostringstream out;
        // The last argument is what runTasklist calls between its two samples. Changing the files
        // there replaces the real wait, so the test takes no time and the numbers are exact.
        runTasklist(line, proc, out, [this] { secondSample(); });
        return out.str();
    }
};

// The cores come from the test's cpuinfo but the threads from the real machine, so the expected
// text has to be worked out at run time. hardware_concurrency may return 0, which counts as 1.
std::string coresLine(unsigned cores) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    if (cores == threads) return std::to_string(cores) + " cores\n";
    return std::to_string(cores) + " cores (" + std::to_string(threads) + " threads)\n";
}

// The table rows of a report (between the two rules).
std::vector<std::string> tableRows(const std::string& report) {
    std::size_t start = report.find(RULE);
    std::size_t end = report.find(RULE, start + RULE.size());
    // Checked after both searches: if the first rule is missing, the second search starts at a
    // meaningless position and its result is thrown away here.
    if (start == std::string::npos || end == std::string::npos) return {};
    return testing_support::splitLines(
        report.substr(start + RULE.size(), end - start - RULE.size()));
}

// Runs to the end of the report, so comparing it also shows that nothing follows. Empty when there
// is no footer.
std::string footer(const std::string& report) {
    std::size_t at = report.find("Total tasks: ");
    return at == std::string::npos ? "" : report.substr(at);
}

}  // namespace

TEST(TasklistReport, EveryColumnOfOddProcesses) {
    OddMachine machine;
    // Rows are ordered by falling memory. The kernel thread has a status without VmRSS and counts
    // as 0.00, while the vanished process has no status at all, gets N/A and comes last. The power
    // word follows the CPU share here, and a share of N/A gives Very Low.
    EXPECT_EQ(machine.run("tasklist all"),
              "\n=========== ONDRIX TASK MANAGER ===========\n"
              "CPU:  10.00% used across " +
                  coresLine(8) +
                  "RAM:  12.00 GB / 16.00 GB used (75.00%)\n"
                  "============================================\n\n"
                  "PID     APP NAME            STATE       CPU %    RAM (MB)   POWER       \n" +
                  RULE +
                  "1       systemd             Sleeping    10.00    10.00      Medium      \n"
                  "100     abcdefghijklmnopq   Running     1.00     4.00       Low         \n"
                  "101     abcdefghijklmn...   Disk Wait   5.00     3.00       Medium      \n"
                  "102     my (odd) app        Zombie      40.00    2.00       Very High   \n"
                  "103     weird               X           15.00    1.00       High        \n"
                  "104     tracer              Tracing     0.00     0.50       Very Low    \n"
                  "106     newcomer            Sleeping    N/A      0.25       Very Low    \n"
                  "107     unknown             Stopped     N/A      0.10       Very Low    \n"
                  "108     evil?[2Jname        Sleeping    N/A      0.06       Very Low    \n"
                  "2       kthreadd            Sleeping    0.00     0.00       Very Low    \n"
                  "105     vanished            N/A         N/A      N/A        N/A         \n" +
                  RULE + "Total tasks: 11 | Showing top 11\n\n");
}

TEST(TasklistReport, KernelThreadsHiddenAndCountedWithoutAll) {
    OddMachine machine;
    std::string report = machine.run("tasklist");
    // Ten is the eleven of the full list less the one kernel thread: hidden threads are left out
    // of the total too.
    EXPECT_EQ(footer(report),
              "Total tasks: 10 | Showing top 10 | (1 kernel threads hidden, type 'tasklist all' to "
              "see them)\n\n");
    EXPECT_EQ(report.find("kthreadd"), std::string::npos);
}

// Only the kernel's flag makes a kernel thread: zombies and processes that emptied their
// command line are listed, whatever their name.
TEST(TasklistReport, KernelThreadsByTheirFlag) {
    TempDir root;
    root.write("proc/stat", "cpu  1 1 1 1 1 1 1\n");
    // The names are swapped around on purpose: 401 is called kthreadd but lacks the flag and stays
    // visible, and 402 has no stat file and is therefore treated as a user process.
    const Process processes[] = {
        {2, "kthreadd", Kind::Kernel, "State:\tS (sleeping)\n", 0},
        {30, "kworker/0:1", Kind::Kernel, "State:\tI (idle)\n", 0},
        {400, "defunct", Kind::Zombie, "State:\tZ (zombie)\n", 0},
        {401, "kthreadd", Kind::Zombie, "State:\tS (sleeping)\n" + rss(64), 0},
        {402, "gone", Kind::Zombie, "", std::nullopt},  // no stat to read the flags from
    };
    for (const Process& p : processes) addProcess(root, p);
    const struct {
        const char* line;
        std::set<std::string> pids;
        std::string footer;
    } cases[] = {
        {"tasklist",
         {"400", "401", "402"},
         "Total tasks: 3 | Showing top 3 | (2 kernel threads hidden, type 'tasklist all' to see "
         "them)\n\n"},
        {"tasklist all", {"2", "30", "400", "401", "402"}, "Total tasks: 5 | Showing top 5\n\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        runTasklist(c.line, (root / "proc").string(), out, [] {});
        // A set, because several of these processes have no memory figure and their order among
        // themselves is not what is tested.
        std::set<std::string> pids;
        for (const std::string& row : tableRows(out.str()))
            pids.insert(row.substr(0, row.find(' ')));
        EXPECT_EQ(pids, c.pids) << c.line;
        EXPECT_EQ(footer(out.str()), c.footer) << c.line;
        // The leading line feed ties the match to the start of a row, so 400 cannot be found
        // inside another number.
        EXPECT_NE(out.str().find("\n400     defunct             Zombie      "), std::string::npos)
            << out.str();
    }
}

TEST(TasklistReport, RowLimitFromTheSecondWord) {
    TempDir root;
    root.write("proc/stat", "cpu  1 1 1 1 1 1 1\n");
    // Memory grows with the pid, from 100 kB for 1000 to 119 kB for 1019, so 1019 has to lead
    // whatever the limit.
    for (int i = 0; i < 20; ++i)
        addProcess(root, {1000 + i, "p" + std::to_string(i), Kind::User,
                          "State:\tS (sleeping)\n" + rss(100 + i), i});
    addProcess(root, {2, "kthreadd", Kind::Kernel, "State:\tS (sleeping)\n", 0});
    const std::string hidden = " | (1 kernel threads hidden, type 'tasklist all' to see them)\n\n";
    // Leading digits are enough, so "7x" means 7. Zero, negative numbers, words and numbers too
    // large, for 32 bits or even for 64, fall back to 15. A limit above the number of tasks shows
    // them all, and "all" adds the kernel thread for 21.
    const struct {
        const char* line;
        std::size_t rows;
        std::string footer;
    } cases[] = {
        {"tasklist", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"Tasklist 3", 3, "Total tasks: 20 | Showing top 3" + hidden},
        {"TASKLIST 2 extra words", 2, "Total tasks: 20 | Showing top 2" + hidden},
        {"tasklist 7x", 7, "Total tasks: 20 | Showing top 7" + hidden},
        {"tasklist 25", 20, "Total tasks: 20 | Showing top 20" + hidden},
        {"tasklist 0", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"tasklist -5", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"tasklist abc", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"tasklist 99999999999", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"tasklist 99999999999999999999999", 15, "Total tasks: 20 | Showing top 15" + hidden},
        {"tasklist all", 21, "Total tasks: 21 | Showing top 21\n\n"},
        {"tasklist All", 21, "Total tasks: 21 | Showing top 21\n\n"},
        {"tasklist ALL", 21, "Total tasks: 21 | Showing top 21\n\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        runTasklist(c.line, (root / "proc").string(), out, [] {});
        std::vector<std::string> rows = tableRows(out.str());
        EXPECT_EQ(rows.size(), c.rows) << c.line;
        EXPECT_EQ(footer(out.str()), c.footer) << c.line;
        // Ends the test here when the table is empty, since the next check reads the first row.
        ASSERT_FALSE(rows.empty()) << c.line;
        EXPECT_EQ(rows[0].substr(0, 8), "1019    ") << c.line;  // most RAM
    }
}

TEST(TasklistReport, WrongKeywordAndMissingProc) {
    TempDir root;
    // The second case has both a wrong keyword and a missing directory and expects the keyword
    // message, so the keyword is checked first. The message quotes the first word only.
    const struct {
        const char* line;
        std::string proc;
        const char* expected;
    } cases[] = {
        {"tasklistfoo", "/proc",
         "Error: Unknown command 'tasklistfoo'. Did you mean 'tasklist'?\n\n"},
        {"TASKLISTall 3", (root / "none").string(),
         "Error: Unknown command 'TASKLISTall'. Did you mean 'tasklist'?\n\n"},
        {"tasklist 3", (root / "none").string(),
         "Captain, /proc is missing. Only Linux has /proc\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        bool paused = false;
        runTasklist(c.line, c.proc, out, [&] { paused = true; });
        EXPECT_EQ(out.str(), c.expected) << c.line;
        // Both errors must be reported before sampling starts, without making the user wait.
        EXPECT_FALSE(paused) << c.line;
    }
}

TEST(TasklistReport, LeavesTheStreamInGeneralNotation) {
    OddMachine machine;
    std::ostringstream out;
    // Starts from a different format, so that the test shows runTasklist setting the notation and
    // not merely leaving it alone.
    out << std::fixed << std::setprecision(10);
    runTasklist("tasklist", machine.proc, out, [] {});
    // Clears the text only; the stream keeps its format. With fixed notation and ten digits the
    // next value would read 0.6666666667.
    out.str("");
    out << 2.0 / 3;
    EXPECT_EQ(out.str(), "0.666667");
}

TEST(TasklistReaders, CoresArePhysicalIdAndCoreIdPairs) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    auto block = [](int physical, int core) {
        return "processor\t: 0\nphysical id\t: " + std::to_string(physical) +
               "\ncore id\t\t: " + std::to_string(core) + "\ncpu MHz\t\t: 800\n\n";
    };
    std::string twoSockets, hyperThreads;
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c) twoSockets += block(s, c);
    // Four threads get the core ids 0, 1, 0, 1, which makes two distinct pairs.
    for (int t = 0; t < 4; ++t) hyperThreads += block(0, t % 2);
    const struct {
        const char* what;
        std::optional<std::string> cpuinfo;
        unsigned cores;
    } cases[] = {
        {"two sockets of cores 0-3", twoSockets, 8},
        {"two threads per core", hyperThreads, 2},
        {"no core id lines (ARM)", "processor\t: 0\nBogoMIPS\t: 48.00\n\n", threads},
        {"no cpuinfo", std::nullopt, threads},
    };
    for (const auto& c : cases) {
        TempDir root;
        if (c.cpuinfo) root.write("cpuinfo", *c.cpuinfo);
        // Both start at 0, a value no case expects, so getCoreInfo has to set them even without a
        // cpuinfo file.
        unsigned cores = 0, reported = 0;
        getCoreInfo(root.path().string(), cores, reported);
        EXPECT_EQ(cores, c.cores) << c.what;
        // The thread count comes from the running machine and not from the file, however many
        // processors the file lists.
        EXPECT_EQ(reported, threads) << c.what;
    }
}

TEST(TasklistReaders, TotalCpuCountsSevenColumns) {
    TempDir root;
    root.write("stat", "cpu  1 2 3 40 5 6 7 1000 2000\nintr 99\n");
    std::int64_t idle = -1;
    // 1 + 2 + 3 + 40 + 5 + 6 + 7 = 64; the 1000 and 2000 behind them are ignored. Idle is the
    // fourth column alone, without the 5 after it.
    EXPECT_EQ(getTotalCpu(root.path().string(), idle), 64);
    EXPECT_EQ(idle, 40);
    // An empty file must also reset `idle`, which still holds 40 from the call before.
    root.write("stat", "");
    EXPECT_EQ(getTotalCpu(root.path().string(), idle), 0);
    EXPECT_EQ(idle, 0);
}

TEST(TasklistReaders, ProcessTicksAfterTheLastParenthesis) {
    TempDir root;
    // The name itself looks like the rest of a stat line. Reading on from the first closing
    // parenthesis would take 11 and 12 as the times and give 23 instead of 30.
    root.write("9/stat", statLine(9, ") S 1 2 3 4 5 6 7 8 9 10 11 12 (", 30, 0));
    root.write("8/stat", "8 no name here 1 2 3\n");
    bool measured = false;
    EXPECT_EQ(getProcessTicks((root / "9").string(), measured), 30);
    EXPECT_TRUE(measured);
    // Directory 8 has a line without parentheses and directory 7 does not exist; both give 0
    // ticks.
    for (const char* dir : {"8", "7"}) {
        // Set to true first, so the check below fails unless the reader clears it. The flag is
        // what tells "no data" from a process that really used 0 ticks.
        measured = true;
        EXPECT_EQ(getProcessTicks((root / dir).string(), measured), 0) << dir;
        EXPECT_FALSE(measured) << dir;
    }
}

TEST(TasklistReaders, UsedMemoryNeverNegative) {
    TempDir root;
    // More available than total would give 100 - 150 = -50, which has to be raised to 0.
    root.write("meminfo", "MemTotal: 100 kB\nMemAvailable: 150 kB\n");
    std::int64_t total = 0, used = -1;
    getSystemMemory(root.path().string(), total, used);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(used, 0);
}

// Through the shell on this machine's own /proc.
TEST(TasklistShell, RowsAndFooterAgreeOnTheRealProc) {
    PtySession shell;
    // Waits for the prompt, so that the first command is not typed before the shell is ready.
    shell.expect("Captain> ");

    std::string three = unixLines(shell.command("tasklist 3"));
    ASSERT_NE(three.find("ONDRIX TASK MANAGER"), std::string::npos) << three;
    // Relies on at least three processes other than kernel threads being visible.
    EXPECT_EQ(tableRows(three).size(), 3u) << three;
    EXPECT_NE(footer(three).find(" | Showing top 3"), std::string::npos) << three;

    std::string all = unixLines(shell.command("tasklist all"));
    // The rows are compared with the footer of the same report, because processes come and go
    // between two runs.
    std::size_t rows = tableRows(all).size();
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(footer(all), "Total tasks: " + std::to_string(rows) + " | Showing top " +
                               std::to_string(rows) + "\n\n");
    // Where this process sees the kernel's threads, pid 2 is the one that starts them.
    if (readFileText("/proc/2/stat").starts_with("2 (kthreadd) ")) {
        EXPECT_NE(all.find("kthreadd"), std::string::npos);
        // Looks for the wording only, as the number of kernel threads differs between machines and
        // moments.
        EXPECT_NE(footer(unixLines(shell.command("tasklist"))).find("kernel threads hidden"),
                  std::string::npos);
    }

    // The shell passes this word on because it begins with "tasklist", and the error comes from
    // the task manager itself.
    EXPECT_EQ(unixLines(shell.command("tasklistfoo")),
              "Error: Unknown command 'tasklistfoo'. Did you mean 'tasklist'?\n\n");
}
