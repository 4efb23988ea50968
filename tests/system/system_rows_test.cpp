// Which lines reach the system reports, and with what.
#include <gtest/gtest.h>

#include "shell/shell.hpp"

using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;

TEST(SystemRows, FormsAndArguments) {
    const Call unknown{0, "", {"Unknown command."}};
    const struct {
        const char* line;
        Call call;
    } cases[] = {
        {"specs", {33, "showSpecs", {}}},
        {"SPECS", {33, "showSpecs", {}}},
        {"sPecs", unknown},
        {"battery", {36, "batteryStatus", {}}},
        {"Battery", {36, "batteryStatus", {}}},
        {"battery ", unknown},
        {"ip", {44, "showIpInfo", {}}},
        {"IP", {44, "showIpInfo", {}}},
        {"Ip", unknown},
        {"ip a", unknown},
        {"wifi", {46, "handleWifiCommand", {}}},
        {"Wifi", {46, "handleWifiCommand", {}}},
        {"wifi connect Home pw", {47, "handleWifiConnectCommand", {"Home pw"}}},
        {"wifi connect ", {47, "handleWifiConnectCommand", {""}}},
        {"wifi connect", unknown},
        {"Wifi connect home", unknown},
        {"tasklist", {50, "handleTasklistCommand", {"tasklist"}}},
        {"TASKLIST 3", {50, "handleTasklistCommand", {"TASKLIST 3"}}},
        {"tasklistall", {50, "handleTasklistCommand", {"tasklistall"}}},
        {"taskList", unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(matchCommand(c.line), c.call) << c.line;
}
