// The Wi-Fi commands with a stub nmcli that logs how it was called.
#include "system/wifi.hpp"

#include <gtest/gtest.h>

#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// The whole text printed after the first line of either command when nmcli cannot be run. It
// begins with its own line break, so the tests append it directly to SCANNING or to the
// "connecting to" line.
const std::string NO_NMCLI =
    "\ncouldnt find nmcli on this system.\n"
    "ondrix wifi stuff works by calling into linux's own\n"
    "networkmanager (nmcli) - it needs that installed and\n"
    "running to do anything. usually already there by default\n"
    "on ubuntu and most desktop linux distros\n";
const std::string SCANNING = "scanning for wifi networks...\n\n";

}  // namespace

// SCANNING comes first whatever happens, and nmcli's exit decides what follows. Code 0 adds
// nothing, 4 is shown as a number, 127 (a shell's code for a command not found) gives NO_NMCLI
// instead, and a stub that kills itself with signal 9 has no exit code and is shown as -1.
TEST(WifiList, ExitCodeOfNmcliDecidesTheMessage) {
    const struct {
        int code;
        const char* script;
        std::string expected;
    } cases[] = {
        {0, "", SCANNING},
        {4, "", SCANNING + "\nnmcli didnt like something there, exit code 4\n"},
        {127, "", SCANNING + NO_NMCLI},
        {0, "kill -9 $$", SCANNING + "\nnmcli didnt like something there, exit code -1\n"},
    };
    for (const auto& c : cases) {
        // A new stub per case keeps its log to this case's single call.
        StubBin bin;
        bin.add("nmcli", c.code, c.script);
        bin.activate(bin.path());
        CoutCapture out;
        ondrix::handleWifiCommand();
        EXPECT_EQ(out.text(), c.expected) << c.code << c.script;
        EXPECT_EQ(bin.calls("nmcli"), (Calls{{"device", "wifi", "list"}}));
    }
}

// The first word is the network and the second the password; further words are dropped, so "Home
// secret ignored words" passes on just Home and secret. The last case holds shell syntax that has
// to reach nmcli as plain characters.
TEST(WifiConnect, WordsBecomeSeparateArguments) {
    const struct {
        const char* arguments;
        std::vector<std::string> nmcli;
    } cases[] = {
        {"Home", {"device", "wifi", "connect", "Home"}},
        {"  Home  ", {"device", "wifi", "connect", "Home"}},
        {"Home secret ignored words", {"device", "wifi", "connect", "Home", "password", "secret"}},
        {"caf\xc3\xa9;rm$HOME '$(touch${IFS}pwned)'",
         {"device", "wifi", "connect", "caf\xc3\xa9;rm$HOME", "password", "'$(touch${IFS}pwned)'"}},
    };
    for (const auto& c : cases) {
        // An empty folder to run in: had a shell expanded the touch in the last case, a file would
        // appear here and the is_empty check below would fail.
        TempDir cwd;
        ScopedCwd inside(cwd.path());
        StubBin bin;
        bin.add("nmcli");
        bin.activate(bin.path());
        CoutCapture out;
        ondrix::handleWifiConnectCommand(c.arguments);
        // Element 3 is the network name, after device, wifi and connect.
        EXPECT_EQ(out.text(), "connecting to \"" + c.nmcli[3] + "\"...\n\n") << c.arguments;
        EXPECT_EQ(bin.calls("nmcli"), Calls{c.nmcli}) << c.arguments;
        EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << c.arguments;
    }
}

TEST(WifiConnect, FailuresAndUsage) {
    StubBin bin;
    bin.add("nmcli", 4);
    bin.activate(bin.path());
    {
        CoutCapture out;
        ondrix::handleWifiConnectCommand("Home wrong");
        EXPECT_EQ(out.text(),
                  "connecting to \"Home\"...\n\n\ncouldnt connect (nmcli exit code 4)\n"
                  "probably a wrong password or the network isnt in range\n");
    }
    for (const char* blank : {"", "   ", "\t"}) {
        CoutCapture out;
        ondrix::handleWifiConnectCommand(blank);
        EXPECT_EQ(out.text(), "usage: wifi connect <network name> [password]\n");
    }
    // The one call came from "Home wrong"; the blank lines ended at the usage text before nmcli
    // was started.
    EXPECT_EQ(bin.calls("nmcli").size(), 1u);
}

TEST(WifiCommands, WithoutNmcliOnTheSearchPath) {
    StubBin empty;
    empty.activate(empty.path());
    CoutCapture out;
    ondrix::handleWifiCommand();
    // The same text as for exit code 127 in WifiList. take() is used so that the second comparison
    // sees just the second command's output.
    EXPECT_EQ(out.take(), SCANNING + NO_NMCLI);
    ondrix::handleWifiConnectCommand("Home pass");
    EXPECT_EQ(out.take(), "connecting to \"Home\"...\n\n" + NO_NMCLI);
}

TEST(WifiShell, CommandsThroughTheShell) {
    StubBin bin;
    bin.add("nmcli", 0, "echo 'IN-USE  SSID  MODE  CHAN'");
    PtySession shell({.path = bin.path()});
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("WIFI")), SCANNING + "IN-USE  SSID  MODE  CHAN\n");
    EXPECT_EQ(unixLines(shell.command("wifi connect Home pw")),
              "connecting to \"Home\"...\n\nIN-USE  SSID  MODE  CHAN\n");
    // Capitals work in WIFI alone but not in "Wifi connect". Without a blank after it "wifi
    // connect" is unknown too, while with blanks it reaches the command and gets the usage text.
    EXPECT_EQ(unixLines(shell.command("Wifi connect Home")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("wifi connect")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("wifi connect    ")),
              "usage: wifi connect <network name> [password]\n");
    EXPECT_EQ(bin.calls("nmcli"), (Calls{{"device", "wifi", "list"},
                                         {"device", "wifi", "connect", "Home", "password", "pw"}}));
}

TEST(WifiShell, CtrlCEndsNmcliAndNotTheShell) {
    StubBin bin;
    // exec puts sleep in the place of the stub's shell, so Ctrl+C ends the very process that was
    // started as nmcli.
    bin.add("nmcli", 0, "echo waiting; exec sleep 20");
    // The search path holds just the stub folder, so sleep has to be linked into it.
    bin.link("sleep");
    PtySession shell({.path = bin.path(), .echo = true});
    shell.expect("Captain> ");
    shell.sendLine("wifi connect Slow");
    // Ctrl+C may be sent only once nmcli is running, otherwise it would reach the shell at its
    // prompt.
    shell.expect("waiting");
    shell.send("\x03");
    EXPECT_EQ(unixLines(shell.expect("Captain> ")),
              "\n^C\ncouldnt connect (nmcli exit code -1)\n"
              "probably a wrong password or the network isnt in range\nCaptain> ");
    EXPECT_EQ(unixLines(shell.command("wifi connect")), "Unknown command.\n");
}
