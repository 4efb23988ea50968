// The battery report on power-supply folders of desktops and laptops.
#include "system/battery.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using ondrix::battery::detail::writeBatteryReport;

namespace {

using Supply = std::map<std::string, std::string>;  // attribute file -> contents

const std::string NO_BATTERY = "No battery detected.\nThis machine is probably a desktop.\n";
const std::string TOP = "\n========== BATTERY REPORT ==========\n\n";
const std::string BOTTOM = "\n=====================================\n";
const Supply MAINS = {{"online", "1\n"}, {"type", "Mains\n"}};
const Supply UNPLUGGED = {{"online", "0\n"}, {"type", "Mains\n"}};
// A wireless mouse's battery, as its driver reports it.
const Supply MOUSE = {{"type", "Battery\n"},
                      {"scope", "Device\n"},
                      {"status", "Discharging\n"},
                      {"capacity", "30\n"},
                      {"voltage_now", "3700000\n"}};

Supply battery(const std::string& status) {
    return {{"type", "Battery\n"},
            {"status", status + "\n"},
            {"capacity", "80\n"},
            {"energy_full", "45000000\n"},
            {"energy_full_design", "50000000\n"},
            {"cycle_count", "120\n"},
            {"technology", "Li-ion\n"},
            {"power_now", "12345678\n"},
            {"voltage_now", "12600000\n"},
            {"current_now", "980000\n"}};
}

std::string report(const std::map<std::string, Supply>& supplies) {
    TempDir root;
    std::filesystem::create_directory(root / "power_supply");
    for (const auto& [name, attributes] : supplies)
        for (const auto& [file, contents] : attributes)
            root.write("power_supply/" + name + "/" + file, contents);
    std::ostringstream out;
    writeBatteryReport((root / "power_supply").string(), out);
    return out.str();
}

std::string fullReport(const std::string& status) {
    return TOP + "Status      : " + status +
           "\n"
           "Charge      : 80%\n"
           "Health      : 90.0%\n"
           "Cycles      : 120\n"
           "Technology  : Li-ion\n"
           "Power       : 12.3 W\n"
           "Voltage     : 12.60 V\n"
           "Current     : 0.98 A\n" +
           BOTTOM;
}

}  // namespace

TEST(BatteryReport, StatusFromMainsAndTheStatusFile) {
    const struct {
        const char* what;
        std::map<std::string, Supply> supplies;
        std::string expected;
    } cases[] = {
        {"desktop, no supplies", {}, NO_BATTERY},
        {"mains adapter only", {{"AC", MAINS}}, NO_BATTERY},
        {"charging on mains",
         {{"AC", MAINS}, {"BAT0", battery("Charging")}},
         fullReport("Charging")},
        {"full on mains", {{"AC", MAINS}, {"BAT0", battery("Full")}}, fullReport("Fully charged")},
        {"not charging on mains",
         {{"AC", MAINS}, {"BAT0", battery("Not charging")}},
         fullReport("Plugged in")},
        {"discharging on mains",
         {{"AC", MAINS}, {"BAT0", battery("Discharging")}},
         fullReport("Discharging")},
        {"unplugged though the file says Full",
         {{"AC", UNPLUGGED}, {"BAT0", battery("Full")}},
         fullReport("On battery")},
        {"a later adapter is online",
         {{"AC0", UNPLUGGED}, {"AC1", MAINS}, {"BAT0", battery("Charging")}},
         fullReport("Charging")},
        {"no adapter at all", {{"BAT0", battery("Charging")}}, fullReport("On battery")},
    };
    for (const auto& c : cases) EXPECT_EQ(report(c.supplies), c.expected) << c.what;
}

TEST(BatteryReport, TheMachinesOwnBatteryOnly) {
    Supply system = battery("Charging");
    system["scope"] = "System\n";
    Supply capacityOnly = {{"type", "USB\n"}, {"capacity", "50\n"}};
    const struct {
        const char* what;
        std::map<std::string, Supply> supplies;
        std::string expected;
    } cases[] = {
        // Made before and after the battery, so that one of them comes first in the folder.
        {"a mouse beside the battery",
         {{"AC", MAINS}, {"0_mouse", MOUSE}, {"BAT0", battery("Charging")}},
         fullReport("Charging")},
        {"the battery beside a mouse",
         {{"AC", MAINS}, {"BAT0", battery("Charging")}, {"hidpp_battery_0", MOUSE}},
         fullReport("Charging")},
        {"only a mouse", {{"AC", MAINS}, {"hidpp_battery_0", MOUSE}}, NO_BATTERY},
        {"scope System", {{"AC", MAINS}, {"BAT0", system}}, fullReport("Charging")},
        {"a capacity on a supply that is no battery", {{"usb", capacityOnly}}, NO_BATTERY},
        {"a battery without a charge file",
         {{"AC", MAINS}, {"BAT0", {{"type", "Battery\n"}, {"status", "Full\n"}}}},
         TOP + "Status      : Fully charged\n" + BOTTOM},
    };
    for (const auto& c : cases) EXPECT_EQ(report(c.supplies), c.expected) << c.what;
}

TEST(BatteryReport, OnlyTheLinesWhoseFilesExist) {
    Supply sparse = {{"type", "Battery\n"},
                     {"capacity", "55\n"},
                     {"charge_full", "4000000\n"},
                     {"charge_full_design", "5000000\n"}};
    EXPECT_EQ(report({{"AC", MAINS}, {"BAT1", sparse}}),
              TOP + "Status      : Unknown\nCharge      : 55%\n" + BOTTOM);

    Supply noDesign = {{"type", "Battery\n"},
                       {"capacity", "55\n"},
                       {"energy_full", "0\n"},
                       {"energy_full_design", "0\n"}};
    EXPECT_EQ(report({{"AC", MAINS}, {"BAT1", noDesign}}),
              TOP + "Status      : Unknown\nCharge      : 55%\n" + BOTTOM);
}

TEST(BatteryReport, FailuresStopTheReportWithAMessage) {
    // Only a whole number is a reading.
    for (const char* power : {"lots\n", "12abc\n", "12.5\n", "\n", " 12\n"}) {
        Supply broken = battery("Charging");
        broken["power_now"] = power;
        EXPECT_EQ(report({{"AC", MAINS}, {"BAT0", broken}}),
                  TOP +
                      "Status      : Charging\nCharge      : 80%\nHealth      : 90.0%\n"
                      "Cycles      : 120\nTechnology  : Li-ion\n"
                      "Couldn't read battery information.\n")
            << power;
    }
    Supply discharging = battery("Discharging");
    discharging["current_now"] = "-980000\n";
    EXPECT_NE(report({{"BAT0", discharging}}).find("Current     : -0.98 A\n"), std::string::npos);

    TempDir root;
    std::ostringstream out;
    writeBatteryReport((root / "missing").string(), out);
    EXPECT_EQ(out.str(), "Couldn't read battery information.\n");
}

TEST(BatteryShell, ReportOrNoBatteryThroughTheShell) {
    PtySession shell;
    shell.expect("Captain> ");
    std::string output = unixLines(shell.command("BATTERY"));
    bool known = output == NO_BATTERY || output.rfind(TOP, 0) == 0 ||
                 output == "Couldn't read battery information.\n";
    EXPECT_TRUE(known) << output;
}
