// The shell as a user meets it: through a terminal, and through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/launch.hpp"
#include "support/piped.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_screen.hpp"

extern char** environ;

using namespace testing_support;

namespace {

const char* BANNER =
    " \n==================================\n      Welcome to Ondrix!\n"
    "==================================\n \nWelcome aboard, Captain!\n \n \n";

// Output of a whole run with standard input from a pipe; the run must end with status 0.
std::string pipedOutput(const std::string& input) {
    PipedRun run = runPiped(input);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    return run.output;
}

// Where a run's standard output goes when writing to it fails.
enum class Output {
    FullDisk,               // /dev/full
    Closed,                 // ondrix >&-
    PipeClosedAfterBanner,  // the reader goes away once it has seen the first prompt
};

struct FailedOutputRun {
    std::string errors;  // standard error
    int status = -1;     // wait status
    bool fileMade = false;
};

// Runs the shell with `output` and SIGPIPE as `pipeSignal`, on input that would create a file.
FailedOutputRun runWithFailingOutput(Output output, void (*pipeSignal)(int)) {
    TempDir dir;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    int input[2], errors[2], reader[2];
    if (pipe(input) != 0 || pipe(errors) != 0 || pipe(reader) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, pipeSignal);
        dup2(input[0], STDIN_FILENO);
        dup2(errors[1], STDERR_FILENO);
        if (output == Output::FullDisk) dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        if (output == Output::PipeClosedAfterBanner) dup2(reader[1], STDOUT_FILENO);
        if (output == Output::Closed) close(STDOUT_FILENO);
        for (int fd = 3; fd < 64; ++fd) close(fd);
        execOndrix(dir.path(), std::move(environment));
    }
    close(input[0]);
    close(errors[1]);
    close(reader[1]);
    if (output == Output::PipeClosedAfterBanner) {
        std::string seen;
        char buffer[256];
        for (ssize_t got; seen.find("Captain> ") == std::string::npos &&
                          (got = read(reader[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(got));
    }
    close(reader[0]);
    // A shell that has already gone must fail this test, not end it by SIGPIPE.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::string lines = "version\ncreate made.txt\n";
    auto ignored = write(input[1], lines.data(), lines.size());
    (void)ignored;
    close(input[1]);
    std::signal(SIGPIPE, previous);
    FailedOutputRun run;
    run.errors = readToEnd(errors[0]);
    close(errors[0]);
    waitpid(pid, &run.status, 0);
    run.fileMade = std::filesystem::exists(dir / "made.txt");
    return run;
}

}  // namespace

TEST(ShellTerminal, BannerThenPromptAndUnknownLines) {
    PtySession shell;
    EXPECT_EQ(unixLines(shell.expect("Captain> ")), std::string(BANNER) + "Captain> ");
    EXPECT_EQ(unixLines(shell.command("")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command(" help")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("hElp")), "Unknown command.\n");
    EXPECT_EQ(unixLines(shell.command("version")),
              "Ondrix v0.04 very skibidi sigma omega epsilon\n");
}

TEST(ShellTerminal, EndOfInputEndsEveryModeWithStatusZero) {
    for (const char* mode : {"", "talk", "game"}) {
        PtySession shell;
        shell.expect("Captain> ");
        if (*mode) shell.sendLine(mode);
        shell.drain(100ms);
        shell.send("\x04");  // Ctrl+D at an empty line
        int status = shell.waitExit();
        ASSERT_TRUE(WIFEXITED(status)) << mode;
        EXPECT_EQ(WEXITSTATUS(status), 0) << mode;
    }
}

TEST(ShellPipe, PrintsEverythingAndExitsAtEndOfInput) {
    std::string output = pipedOutput("version\nhistory\n");
    EXPECT_EQ(output, std::string(BANNER) +
                          "Captain> Ondrix v0.04 very skibidi sigma omega epsilon\n"
                          "Captain> 1 commands rendered\n------------------------\n  1  version\n"
                          "Captain> \n");
    // A colour set at the prompt does not outlive the shell.
    EXPECT_EQ(pipedOutput("color red\n"),
              std::string(BANNER) + "Captain> \x1b[38;2;255;0;0mCaptain> \x1b[0m\n");
}

// A line far longer than any command (a file with no line break) is passed over whole, without
// taking all memory, and the lines after it run; a line just within the bound still runs.
TEST(ShellPipe, AnEndlessLineIsSkippedAndTheShellGoesOn) {
    std::string output = pipedOutput(std::string(3 << 20, 'a') + "\nversion\n");
    EXPECT_EQ(output, std::string(BANNER) +
                          "Captain> That line is too long for me, Captain: I skipped it.\n"
                          "Captain> Ondrix v0.04 very skibidi sigma omega epsilon\nCaptain> \n");
    output = pipedOutput("print \"" + std::string((1 << 20) - 10, 'b') + "\"\n");
    EXPECT_NE(output.find("Captain> " + std::string((1 << 20) - 10, 'b') + "\n"),
              std::string::npos);
}

TEST(ShellScreen, BannerAndClear) {
    TmuxScreen screen;
    screen.startOndrix();
    ASSERT_TRUE(screen.waitFor("Welcome aboard, Captain!"));
    EXPECT_TRUE(screen.waitFor("      Welcome to Ondrix!"));
    EXPECT_TRUE(screen.waitFor("Captain> "));
    screen.typeLine("clear");
    ASSERT_TRUE(screen.waitForGone("Welcome aboard"));
    EXPECT_EQ(screen.row(0), "Captain> ");
}

TEST(ShellTerminal, HistoryRecordsEveryModeButNeverItself) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("history")), "0 commands rendered. (History is empty!)\n");
    shell.command("talk", "YOU> ");
    shell.command("hello", "YOU> ");
    shell.command("exit");
    shell.command("game", "GAME> ");
    shell.command("games", "GAME> ");
    shell.command("exit");
    shell.command("");
    shell.command("   ");
    EXPECT_EQ(unixLines(shell.command("history 3x")),
              "3 commands rendered\n------------------------\n"
              "  6  games\n  7  exit\n  8     \n");
    EXPECT_EQ(unixLines(shell.command("history 0")),
              "Please provide a valid number greater than 0.\n");
    EXPECT_EQ(unixLines(shell.command("history abc")),
              "Invalid syntax. Usage: 'history' or 'history <number>'\n");
    EXPECT_EQ(unixLines(shell.command("historyx")), "");
    std::string all = unixLines(shell.command("history"));
    EXPECT_EQ(all.substr(0, all.find('\n')), "12 commands rendered");
    EXPECT_NE(all.find("  1  history\n"), std::string::npos);
    EXPECT_EQ(all.substr(all.rfind("  12  ")), "  12  historyx\n");
}

TEST(ShellTerminal, ModesTakeEveryLine) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("game", "GAME> ")), "Entering Gaming Mode....\n");
    EXPECT_EQ(unixLines(shell.command("talk", "GAME> ")),
              "Unknown game command, atleast for me.\n");
    EXPECT_EQ(unixLines(shell.command("exit")), "Leaving Gaming Mode...\n");
    EXPECT_EQ(unixLines(shell.command("Talk", "YOU> ")), "Entering Talk Mode...\n");
    EXPECT_EQ(unixLines(shell.command("help", "YOU> ")), "I am too stupid to understand that.\n");
    EXPECT_EQ(unixLines(shell.command("exit")), "Leaving Talk Mode...\n");
}

TEST(ShellTerminal, HackSequence) {
    PtySession shell;
    shell.expect("Captain> ");
    EXPECT_EQ(unixLines(shell.command("hack nasa")),
              "Connecting...\nConnected, captain!\nBypassing firewall...\n"
              "Decrypting quantum encryption...\nDownloading files...\n\n"
              "Skill issue, do it yourself you dumbass! What, you don't know how to hack NASA? "
              "Womp womp :P\n\n");
}

TEST(ShellPipe, EndOfInputInEveryModeAndInTheStopwatch) {
    EXPECT_EQ(
        pipedOutput("talk\nhello"),
        std::string(BANNER) + "Captain> Entering Talk Mode...\nYOU> Greetings, Captain!\nYOU> \n");
    EXPECT_EQ(pipedOutput("game\n"),
              std::string(BANNER) + "Captain> Entering Gaming Mode....\nGAME> \n");
    // What follows a line in the pipe is still there for the built-in that reads keys itself:
    // the rain ends on the "x", and the shell reads "version" after it.
    std::string rained = pipedOutput("matrix\nxversion\n");
    EXPECT_EQ(rained.find("Unknown command."), std::string::npos);
    EXPECT_TRUE(
        rained.ends_with("Captain> Ondrix v0.04 very skibidi sigma omega epsilon\nCaptain> \n"))
        << rained.substr(rained.size() > 300 ? rained.size() - 300 : 0);
    std::string stopped = pipedOutput("stopwatch\n");
    EXPECT_EQ(stopped, std::string(BANNER) + "Captain> Press ENTER to stop.\n\nCaptain> \n");
}

// As cat and grep do: one line on standard error, a failed status, and no command run unseen.
TEST(ShellOutput, FailedWritesEndTheShellWithAReason) {
    const struct {
        const char* what;
        Output output;
        const char* reason;
    } cases[] = {
        {"full disk", Output::FullDisk, "No space left on device"},
        {"closed", Output::Closed, "Bad file descriptor"},
        {"reader gone, SIGPIPE ignored", Output::PipeClosedAfterBanner, "Broken pipe"},
    };
    for (const auto& c : cases) {
        FailedOutputRun run = runWithFailingOutput(c.output, SIG_IGN);
        EXPECT_EQ(run.errors,
                  std::string("ondrix: can't write the output, Captain: ") + c.reason + "\n")
            << c.what;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1)
            << c.what << ": " << run.status;
        EXPECT_FALSE(run.fileMade) << c.what;
    }
    // SIGPIPE keeps its default: it ends the shell, as it ends any program writing to a pipe.
    FailedOutputRun run = runWithFailingOutput(Output::PipeClosedAfterBanner, SIG_DFL);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGPIPE) << run.status;
    EXPECT_EQ(run.errors, "");
    EXPECT_FALSE(run.fileMade);
}
