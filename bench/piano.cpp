// Time from the piano command to its chart: the eight notes synthesised into a fresh folder,
// then the player probe. With the built shell as argument, also measured end to end at a pty.
//   build/<dir>/bench/bench_piano [path/to/ondrix]
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "tools/piano.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's vector in run order. There must be at
// least one sample; with an even count the upper of the two middle values is shown, so 30 runs
// give the 16th smallest.
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-34s median %7.2f ms   min %7.2f ms   max %7.2f ms   (%zu runs)\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
}

// Reads from the pty until `text` arrives; false on a 10 s time-out.
bool readUntil(int master, std::string& seen, const std::string& text) {
    // One deadline covers the whole call, however often output arrives. The poll below waits at
    // most 100 ms, so a silent program still brings the loop back to this check.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // The search covers all of `seen`, including what earlier calls read, so a caller has to clear
    // it before waiting for a text that has already appeared.
    while (seen.find(text) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void endToEnd(const char* binary, int runs) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return;
    if (pid == 0) {
        execl(binary, binary, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the stdio flush, so output the parent had
        // buffered before the fork is not printed a second time.
        _exit(127);
    }
    std::string seen;
    std::vector<double> samples;
    // The first prompt is awaited outside the timing, so the shell's own start is not part of a
    // sample.
    if (readUntil(master, seen, "Captain> ")) {
        for (int run = 0; run < runs; ++run) {
            seen.clear();
            auto start = Clock::now();
            // A short write or a time-out ends the loop, but samples taken so far are still
            // reported.
            if (write(master, "piano\n", 6) != 6 || !readUntil(master, seen, "q to quit")) break;
            samples.push_back(millisecondsSince(start));
            seen.clear();
            if (write(master, "q", 1) != 1 || !readUntil(master, seen, "Captain> ")) break;
        }
    }
    // Killing the shell instead of asking it to quit keeps waitpid from hanging after a wait that
    // timed out.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    if (!samples.empty()) report("end to end, 'piano' to chart", samples);
}

}  // namespace

int main(int argc, char** argv) {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char base[] = "/tmp/ondrix_bench_piano.XXXXXX";
    if (!mkdtemp(base)) return 1;
    const std::string fixed = std::string(base) + "/ondrix_piano";

    std::vector<double> synthesis, probe;
    for (int run = 0; run < 100; ++run) {
        auto start = Clock::now();
        ondrix::piano::detail::prepareScratch(fixed);
        // The sample is taken before removeScratch, so deleting the folder costs nothing in the
        // figure.
        synthesis.push_back(millisecondsSince(start));
        ondrix::piano::detail::removeScratch();
    }
    for (int run = 0; run < 30; ++run) {
        auto start = Clock::now();
        ondrix::piano::detail::playerPrefix(ondrix::commandExists);
        probe.push_back(millisecondsSince(start));
    }
    // rmdir takes only an empty folder, so the notes' folder must be gone by now.
    rmdir(base);
    report("folder + eight notes", synthesis);
    report("player probe (two shell starts)", probe);
    if (argc > 1) endToEnd(argv[1], 30);
    return 0;
}
