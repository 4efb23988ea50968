/*
 * Gathers the machine's specifications and prints them section by section, from the host name down
 * to disk space. Some values are read from files under the given roots, others are cut out of the
 * output of system commands. Values start out as "Unknown", "None" or zero and are replaced when a
 * source delivers, so a missing tool costs its own lines and the report goes on. Sections are
 * flushed as they are finished, which shows progress while a later command runs.
 */
#include "system/hardware_specs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "system/pseudo_files.hpp"

namespace ondrix {
namespace hardware_specs::detail {
namespace {

const std::string UNKNOWN = "Unknown";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "key<tabs>: value" gives "value": the text from two characters after the first ':'.
std::string valueAfterColon(const std::string& line) {
    std::size_t colon = line.find(':');
    // Keeps substr from throwing when nothing follows the colon: "key:" gives an empty string.
    if (colon == std::string::npos || colon + 2 > line.size()) return "";
    return line.substr(colon + 2);
}

std::string withoutNewlines(std::string text) {
    std::erase(text, '\n');
    return text;
}

// A clock figure such as " 3400.998" as whole MHz, truncated; none when it is no number.
std::optional<long long> wholeMhz(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    // strtod skips leading blanks and leaves `end` at `start` when it finds no number, as for
    // "Unknown". The limit of 9e18 lies just under the largest long long, so the cast below stays
    // defined.
    if (end == start || !std::isfinite(value) || std::fabs(value) >= 9e18) return std::nullopt;
    return static_cast<long long>(value);
}

// Runs `command` through the shell and hands each piece of its output that fits a buffer of
// `bufferSize` to `visit` until `visit` answers false.
void readCommandOutput(const char* command, int bufferSize,
                       const std::function<bool(const std::string&)>& visit) {
    FILE* pipe = popen(command, "r");
    if (!pipe) return;
    std::vector<char> buffer(bufferSize);
    // fgets stores at most `bufferSize` - 1 characters, so a longer line reaches `visit` in
    // several pieces, each looking like a line of its own.
    while (std::fgets(buffer.data(), bufferSize, pipe))
        if (!visit(buffer.data())) break;
    // Also waits for the command to end, and has to be reached after an early break too, or the
    // pipe and the child process would be left behind.
    pclose(pipe);
}

std::string osName(const std::string& etc) {
    std::ifstream release(etc + "/os-release");
    for (std::string line; std::getline(release, line);) {
        if (!line.starts_with("PRETTY_NAME=")) continue;
        // 12 is the length of "PRETTY_NAME=".
        std::string value = line.substr(12);
        // Quotes go only as a pair; the size test keeps a lone quote character from counting as
        // both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return UNKNOWN;
}

std::string readCacheSize(const std::string& cpuRoot, int index) {
    std::string path = cpuRoot + "/cpu0/cache/index" + std::to_string(index) + "/size";
    std::string text;
    if (!report::readFile(path, text)) return UNKNOWN;
    // "32K" and a line break become "32K", then "32KB". Text without a line break is kept whole,
    // because find then gives npos.
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == 'K') text += "B";
    return text;
}

std::string gigabytes(double bytes) {
    return report::fixed(bytes / 1024 / 1024 / 1024, 2);
}

}  // namespace

void writeSpecs(const SpecsRoots& roots, std::ostream& out) {
    out << "\n========== ONDRIX SPECS ==========\n\n" << std::flush;
    out << "Hostname : " << report::readFirstLine(roots.etc + "/hostname") << "\n\n" << std::flush;
    out << "OS       : " << osName(roots.etc) << "\n" << std::flush;
    out << "Kernel   : " << report::readFirstLine(roots.proc + "/sys/kernel/osrelease") << "\n"
        << std::flush;
    out << "Architecture  : " << report::readFirstLine(roots.proc + "/sys/kernel/arch") << "\n\n"
        << std::flush;

    // Each value comes from the first processor block that has it.
    std::string model = UNKNOWN, clock = UNKNOWN, cores = UNKNOWN, threads = UNKNOWN;
    std::ifstream cpuinfo(roots.proc + "/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // A value that has been found fails its first test from then on, so the blocks of further
        // processors change nothing.
        if (model == UNKNOWN && line.starts_with("model name"))
            model = valueAfterColon(line);
        else if (clock == UNKNOWN && line.starts_with("cpu MHz"))
            clock = valueAfterColon(line);
        else if (cores == UNKNOWN && line.starts_with("cpu cores"))
            cores = valueAfterColon(line);
        else if (threads == UNKNOWN && line.starts_with("siblings"))
            threads = valueAfterColon(line);
    }
    std::string boost = UNKNOWN, minimum = UNKNOWN;
    readCommandOutput("lscpu", 512, [&](const std::string& line) {
        std::size_t colon = line.find(':');
        std::string after = colon == std::string::npos ? "" : line.substr(colon + 1);
        // Worked out for every line, though only the two clock lines use it: "CPU max MHz:
        // 4700.0000" gives "4700". The 0 shows up only if such a line holds no number.
        std::string mhz = std::to_string(wholeMhz(after).value_or(0));
        if (contains(line, "CPU max MHz")) boost = mhz;
        if (contains(line, "CPU min MHz")) minimum = mhz;
        // Reads on to the end, since the maximum and the minimum stand on separate lines.
        return true;
    });
    std::optional<long long> current = wholeMhz(clock);
    out << "CPU      : " << model << "\n";
    out << "Cores    : " << cores << "\n";
    out << "Threads  : " << threads << "\n";
    out << "Current  : " << (current ? std::to_string(*current) : UNKNOWN) << " MHz\n";
    out << "Minimum  : " << minimum << " MHz\n";
    out << "Boost    : " << boost << " MHz\n";
    out << "Cache\n";
    // The argument is the kernel's cache index, not the level: on common x86 processors 0 is the
    // L1 data cache and 1 the L1 instruction cache, hence the step from 0 to 2.
    out << "  L1     : " << readCacheSize(roots.cpu, 0) << "\n";
    out << "  L2     : " << readCacheSize(roots.cpu, 2) << "\n";
    out << "  L3     : " << readCacheSize(roots.cpu, 3) << "\n\n" << std::flush;

    std::int64_t memoryKb = 0;
    std::ifstream meminfo(roots.proc + "/meminfo");
    for (std::string line; std::getline(meminfo, line);) {
        if (!line.starts_with("MemTotal:")) continue;
        // 9 is the length of "MemTotal:". The figure is in units of 1024 bytes, so two divisions
        // give gigabytes: 12582912 is shown as 12.00.
        memoryKb = text::integerPrefix(std::string_view(line).substr(9)).value_or(0);
        break;
    }
    out << "RAM      : " << report::fixed(memoryKb / 1024.0 / 1024.0, 2) << " GB\n" << std::flush;

    // sudo may ask for a password here, below what is already on the screen.
    std::string speed = UNKNOWN;
    readCommandOutput(
        "sudo dmidecode -t memory | grep 'Speed:' | head -1", 256, [&](const std::string& line) {
            // "Speed: 3200 MT/s" gives "3200 MT/s"; the line break is removed afterwards because
            // fgets leaves it in.
            std::string value = line.find(':') == std::string::npos ? line : valueAfterColon(line);
            speed = withoutNewlines(value);
            return false;
        });
    out << "Speed    : " << speed << "\n\n" << std::flush;

    std::vector<std::string> adapters;
    readCommandOutput("lspci | grep -Ei 'VGA|3D|Display'", 512, [&](const std::string& line) {
        // Looks for a colon with a space after it, which skips the colons inside the bus address:
        // "01:00.0 VGA compatible controller: Some Card" gives "Some Card".
        std::size_t separator = line.find(": ");
        std::string entry =
            withoutNewlines(separator == std::string::npos ? line : line.substr(separator + 2));
        // Adapters with the same description are kept once, in the order of their first
        // appearance.
        if (std::find(adapters.begin(), adapters.end(), entry) == adapters.end())
            adapters.push_back(entry);
        return true;
    });
    std::string gpu0 = "None", gpu1 = "None";
    // Sorts adapters by the vendor name in their text, not by bus order. A later match replaces an
    // earlier one in the same slot, and a slot without a match stays "None".
    for (const std::string& adapter : adapters) {
        if (contains(adapter, "NVIDIA"))
            gpu1 = adapter;
        else if (contains(adapter, "AMD") || contains(adapter, "Intel"))
            gpu0 = adapter;
    }
    out << "GPU 0    : " << gpu0 << "\n";
    out << "GPU 1    : " << gpu1 << "\n\n" << std::flush;

    std::error_code error;
    std::filesystem::space_info disk = std::filesystem::space(roots.disk, error);
    if (error) disk = {0, 0, 0};  // shown as 0.00 GB rather than the query's error marks
    out << "Disk\n";
    out << "  Total  : " << gigabytes(static_cast<double>(disk.capacity)) << " GB\n";
    // `available` is what an unprivileged process may still use, so space reserved for the system
    // counts as used: 100 GB with 40 available shows 60.
    out << "  Used   : " << gigabytes(static_cast<double>(disk.capacity - disk.available))
        << " GB\n";
    out << "  Free   : " << gigabytes(static_cast<double>(disk.available)) << " GB\n";
    out << "\n==================================\n" << std::flush;
}

}  // namespace hardware_specs::detail

void showSpecs() {
    hardware_specs::detail::writeSpecs({"/etc", "/proc", "/sys/devices/system/cpu", "/"},
                                       std::cout);
}

}  // namespace ondrix
