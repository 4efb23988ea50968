// The specs report on small /etc, /proc and /sys trees, with stub lscpu, sudo, dmidecode, lspci.
#include "system/hardware_specs.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using ondrix::hardware_specs::detail::SpecsRoots;
using ondrix::hardware_specs::detail::writeSpecs;

namespace {

const char* CPUINFO =
    "processor\t: 0\nmodel name\t: Example CPU 9000\ncpu MHz\t\t: 3400.998\n"
    "siblings\t: 16\ncpu cores\t: 8\n\n"
    "processor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 1200.000\nsiblings\t: 2\n"
    "cpu cores\t: 1\n\n";

// A machine's trees with one Intel and one NVIDIA adapter; tests change what they look at.
struct Machine {
    TempDir root;
    StubBin bin;

    Machine() {
        root.write("etc/hostname", "deepthought\n");
        root.write("etc/os-release", "NAME=\"Example\"\nPRETTY_NAME=\"Example Linux 12\"\n");
        root.write("proc/sys/kernel/osrelease", "6.1.0-example\n");
        root.write("proc/sys/kernel/arch", "x86_64\n");
        root.write("proc/cpuinfo", CPUINFO);
        root.write("proc/meminfo", "MemFree: 5 kB\nMemTotal:       16777216 kB\n");
        root.write("cpu/cpu0/cache/index0/size", "32K\n");
        root.write("cpu/cpu0/cache/index1/size", "64K\n");
        root.write("cpu/cpu0/cache/index2/size", "1024K\n");
        root.write("cpu/cpu0/cache/index3/size", "8M\n");
        lscpu(
            "Architecture:            x86_64\n"
            "CPU max MHz:             4700.0000\n"
            "CPU min MHz:             800.5000\n");
        bin.add("sudo", 0, "exec \"$@\"");
        bin.add("dmidecode", 0,
                "printf '\\tSize: 16 GB\\n\\tSpeed: 3200 MT/s\\n\\tConfigured Memory Speed: "
                "2933 MT/s\\n'");
        lspci(
            "00:02.0 VGA compatible controller: Intel Corporation UHD Graphics 630\n"
            "00:1f.6 Ethernet controller: Intel Corporation Ethernet Connection\n"
            "01:00.0 3D controller: NVIDIA Corporation TU117M\n"
            "00:02.0 VGA compatible controller: Intel Corporation UHD Graphics 630\n");
        for (const char* tool : {"cat", "grep", "head"}) bin.link(tool);
    }

    void lscpu(const std::string& output) { bin.add("lscpu", 0, printing(output)); }
    void lspci(const std::string& output) { bin.add("lspci", 0, printing(output)); }
    static std::string printing(const std::string& output) {
        return "cat <<'END'\n" + output + "END";
    }

    std::string report(const std::string& disk = "/nonexistent-disk") {
        bin.activate(bin.path());
        std::ostringstream out;
        std::string base = root.path().string();
        writeSpecs(SpecsRoots{base + "/etc", base + "/proc", base + "/cpu", disk}, out);
        return out.str();
    }
};

std::string lineOf(const std::string& report, const std::string& label) {
    std::size_t at = report.find(label);
    if (at == std::string::npos) return "(no " + label + ")";
    return report.substr(at, report.find('\n', at) - at);
}

}  // namespace

TEST(SpecsReport, WholeReportFromEverySource) {
    Machine machine;
    EXPECT_EQ(machine.report(),
              "\n========== ONDRIX SPECS ==========\n\n"
              "Hostname : deepthought\n\n"
              "OS       : Example Linux 12\n"
              "Kernel   : 6.1.0-example\n"
              "Architecture  : x86_64\n\n"
              "CPU      : Example CPU 9000\n"
              "Cores    : 8\n"
              "Threads  : 16\n"
              "Current  : 3400 MHz\n"
              "Minimum  : 800 MHz\n"
              "Boost    : 4700 MHz\n"
              "Cache\n"
              "  L1     : 32KB\n"
              "  L2     : 1024KB\n"
              "  L3     : 8M\n\n"
              "RAM      : 16.00 GB\n"
              "Speed    : 3200 MT/s\n\n"
              "GPU 0    : Intel Corporation UHD Graphics 630\n"
              "GPU 1    : NVIDIA Corporation TU117M\n\n"
              "Disk\n"
              "  Total  : 0.00 GB\n"
              "  Used   : 0.00 GB\n"
              "  Free   : 0.00 GB\n"
              "\n==================================\n");
    EXPECT_EQ(machine.bin.calls("sudo"),
              (std::vector<std::vector<std::string>>{{"dmidecode", "-t", "memory"}}));
    EXPECT_EQ(machine.bin.calls("dmidecode"),
              (std::vector<std::vector<std::string>>{{"-t", "memory"}}));
}

TEST(SpecsReport, OddSourcesKeepTheirDefaults) {
    const struct {
        const char* what;
        void (*change)(Machine&);
        const char* lines;
    } cases[] = {
        {"no cpu MHz line (ARM)",
         [](Machine& m) { m.root.write("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 48.00\n"); },
         "Current  : Unknown MHz"},
        {"clock not a number",
         [](Machine& m) { m.root.write("proc/cpuinfo", "cpu MHz\t\t: fast\n"); },
         "Current  : Unknown MHz"},
        {"no cpuinfo", [](Machine& m) { std::filesystem::remove(m.root / "proc/cpuinfo"); },
         "CPU      : Unknown"},
        {"lscpu says no number", [](Machine& m) { m.lscpu("CPU max MHz:  -\n"); },
         "Boost    : 0 MHz"},
        {"lscpu without a min line", [](Machine& m) { m.lscpu("CPU max MHz:  4700.0\n"); },
         "Minimum  : Unknown MHz"},
        {"no L3 cache",
         [](Machine& m) { std::filesystem::remove_all(m.root / "cpu/cpu0/cache/index3"); },
         "  L3     : Unknown"},
        {"unquoted PRETTY_NAME",
         [](Machine& m) { m.root.write("etc/os-release", "PRETTY_NAME=Plain OS 1\n"); },
         "OS       : Plain OS 1"},
        {"no os-release", [](Machine& m) { std::filesystem::remove(m.root / "etc/os-release"); },
         "OS       : Unknown"},
        {"no hostname", [](Machine& m) { std::filesystem::remove(m.root / "etc/hostname"); },
         "Hostname : "},
        {"no MemTotal", [](Machine& m) { m.root.write("proc/meminfo", "MemFree: 5 kB\n"); },
         "RAM      : 0.00 GB"},
        {"sudo refused", [](Machine& m) { m.bin.add("sudo", 1); }, "Speed    : Unknown"},
        {"no dmidecode", [](Machine& m) { std::filesystem::remove(m.bin.dir() / "dmidecode"); },
         "Speed    : Unknown"},
        {"empty memory slot",
         [](Machine& m) { m.bin.add("dmidecode", 0, "printf '\\tSpeed: Unknown\\n'"); },
         "Speed    : Unknown"},
        {"one AMD adapter",
         [](Machine& m) { m.lspci("03:00.0 VGA compatible controller: AMD Radeon RX 6600\n"); },
         "GPU 0    : AMD Radeon RX 6600\nGPU 1    : None"},
        {"no graphics", [](Machine& m) { m.lspci("00:1f.6 Ethernet controller: x\n"); },
         "GPU 0    : None\nGPU 1    : None"},
    };
    for (const auto& c : cases) {
        Machine machine;
        c.change(machine);
        std::string report = machine.report();
        std::string expected = std::string(c.lines) + "\n";
        std::size_t at = report.find(expected.substr(0, expected.find(": ") + 2));
        EXPECT_EQ(at == std::string::npos ? "" : report.substr(at, expected.size()), expected)
            << c.what;
        EXPECT_NE(report.find("  Free   : "), std::string::npos) << c.what;  // ran to the end
    }
}

TEST(SpecsReport, NoToolsAtAll) {
    Machine machine;
    for (const char* tool : {"lscpu", "sudo", "dmidecode", "lspci"})
        std::filesystem::remove(machine.bin.dir() / tool);
    std::string report = machine.report();
    EXPECT_EQ(lineOf(report, "Minimum"), "Minimum  : Unknown MHz");
    EXPECT_EQ(lineOf(report, "Boost"), "Boost    : Unknown MHz");
    EXPECT_EQ(lineOf(report, "Speed"), "Speed    : Unknown");
    EXPECT_EQ(lineOf(report, "GPU 0"), "GPU 0    : None");
    EXPECT_EQ(lineOf(report, "GPU 1"), "GPU 1    : None");
}

TEST(SpecsReport, DiskFiguresAddUp) {
    Machine machine;
    std::string report = machine.report(machine.root.path().string());
    double total = std::stod(lineOf(report, "  Total").substr(11));
    double used = std::stod(lineOf(report, "  Used").substr(11));
    double free = std::stod(lineOf(report, "  Free").substr(11));
    EXPECT_GT(total, 0);
    EXPECT_NEAR(used + free, total, 0.011);
}

TEST(SpecsShell, ReportThroughTheShellWithStubTools) {
    StubBin bin;
    bin.add("lscpu", 0, "echo 'CPU max MHz: 4700.0000'");
    bin.add("sudo", 1);
    bin.add("lspci");
    bin.link("grep");
    bin.link("head");
    PtySession shell({.path = bin.path()});
    shell.expect("Captain> ");
    std::string report = unixLines(shell.command("Specs"));
    EXPECT_EQ(report.rfind("\n========== ONDRIX SPECS ==========\n\nHostname : ", 0), 0u) << report;
    EXPECT_EQ(lineOf(report, "Boost"), "Boost    : 4700 MHz");
    EXPECT_EQ(lineOf(report, "Speed"), "Speed    : Unknown");
    EXPECT_NE(report.find("\n==================================\n"), std::string::npos);
}
