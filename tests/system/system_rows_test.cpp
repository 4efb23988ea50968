// Which lines reach the system reports, and with what.
#include <gtest/gtest.h>

#include "shell/shell.hpp"

using ondrix::shell::detail::Action;
using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;

// Commands match in a few fixed spellings, not regardless of case: "specs" and "SPECS" work,
// "sPecs" does not.
TEST(SystemRows, FormsAndArguments) {
    const Call unknown{0, Action::Say, {"Unknown command."}};
    // "wifi connect " with its blank yields one empty argument, while without the blank the line
    // is unknown. For tasklist a matching beginning is enough, and the whole line is passed on, so
    // runTasklist itself has to reject "tasklistfoo".
    const struct {
        const char* line;
        Call call;
    } cases[] = {
        {"specs", {33, Action::ShowSpecs, {}}},
        {"SPECS", {33, Action::ShowSpecs, {}}},
        {"sPecs", unknown},
        {"battery", {36, Action::BatteryStatus, {}}},
        {"Battery", {36, Action::BatteryStatus, {}}},
        {"battery ", unknown},
        {"ip", {44, Action::ShowIpInfo, {}}},
        {"IP", {44, Action::ShowIpInfo, {}}},
        {"Ip", unknown},
        {"ip a", unknown},
        {"wifi", {46, Action::Wifi, {}}},
        {"Wifi", {46, Action::Wifi, {}}},
        {"wifi connect Home pw", {47, Action::WifiConnect, {"Home pw"}}},
        {"wifi connect ", {47, Action::WifiConnect, {""}}},
        {"wifi connect", unknown},
        {"Wifi connect home", unknown},
        {"tasklist", {50, Action::Tasklist, {"tasklist"}}},
        {"TASKLIST 3", {50, Action::Tasklist, {"TASKLIST 3"}}},
        {"tasklistall", {50, Action::Tasklist, {"tasklistall"}}},
        {"taskList", unknown},
    };
    // Compares number, action and arguments together.
    for (const auto& c : cases) EXPECT_EQ(matchCommand(c.line), c.call) << c.line;
}
