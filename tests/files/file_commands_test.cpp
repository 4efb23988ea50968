// The file commands' rows of the command table: which line calls what, and a few lines typed
// at a real terminal, the delete question among them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "shell/shell.hpp"
#include "support/piped.hpp"
#include "support/pty_session.hpp"

using namespace testing_support;
using ondrix::shell::detail::Action;
using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;
namespace fs = std::filesystem;

namespace {

// The number in each Call tells apart forms that end in the same action: "create to docs a.txt"
// gives 15 and "create a.txt to docs" gives 16, both as CreateFileTo with the folder first and the
// name second. A change to the order of the forms shows up here even when the action stays the
// same.
TEST(FileCommandTable, LinesReachTheirCalls) {
    // The spelling of a separator decides before its position. "create a to b TO c" splits at "to"
    // and gives folder "b TO c", while "create x TO y To z" splits at the later "To" and gives
    // folder "z" and name "x TO y". Where the folder comes first, as in "CREATE FOLDER TO my docs
    // x", the last word is the name and the folder may hold spaces; "read from" instead takes two
    // words and drops the rest.
    const std::pair<const char*, Call> cases[] = {
        {"read from docs notes.txt extra", {5, Action::ReadFileFrom, {"docs/notes.txt"}}},
        {"READ FROM  docs\tnotes.txt", {5, Action::ReadFileFrom, {"docs/notes.txt"}}},
        {"read from notes.txt", {5, Action::ReadFileFrom, {"notes.txt"}}},
        {"read from ", {5, Action::ReadFileFrom, {""}}},
        {"read from", {6, Action::ReadFile, {"from"}}},
        {"Read  a b.txt", {6, Action::ReadFile, {" a b.txt"}}},
        {"mkdir to projects", {14, Action::Say, {"Invalid command"}}},
        {"mkdir to projects new", {14, Action::CreateFolderTo, {"projects", "new"}}},
        {"mkdir new To projects", {14, Action::CreateFolderTo, {"projects", "new"}}},
        {"create folder a b", {14, Action::CreateFolder, {"a b"}}},
        {"CREATE FOLDER TO my docs x", {14, Action::CreateFolderTo, {"my docs", "x"}}},
        {"create to docs a.txt", {15, Action::CreateFileTo, {"docs", "a.txt"}}},
        {"create to docs", {15, Action::Say, {"Invalid command"}}},
        {"create a.txt to docs", {16, Action::CreateFileTo, {"docs", "a.txt"}}},
        {"create a to b TO c", {16, Action::CreateFileTo, {"b TO c", "a"}}},
        {"create x TO y To z", {16, Action::CreateFileTo, {"z", "x TO y"}}},
        {"create a.txt", {16, Action::CreateFile, {"a.txt"}}},
        {"Create folder x", {16, Action::CreateFile, {"folder x"}}},
        {"tree", {21, Action::Tree, {"tree"}}},
        {"tree ", {22, Action::Tree, {"tree "}}},
        {"TREE src", {22, Action::Tree, {"TREE src"}}},
        {"location", {23, Action::ShowLocation, {}}},
        {"Cd docs", {24, Action::ChangeDirectory, {"docs"}}},
        {"change directory my docs", {25, Action::ChangeDirectory, {"my docs"}}},
        {"rename a.txt to b.txt", {26, Action::RenameFile, {"a.txt", "b.txt"}}},
        {"rename a.txt from docs to b.txt",
         {26, Action::RenameFileFrom, {"docs", "a.txt", "b.txt"}}},
        {"rename a From x y TO b", {26, Action::RenameFileFrom, {"x y", "a", "b"}}},
        {"rename a.txt to b.txt from docs", {26, Action::Say, {"Invalid syntax."}}},
        {"rename a.txt from docs", {26, Action::Say, {"Invalid syntax."}}},
        {"rename a.txt", {26, Action::Say, {"Invalid syntax."}}},
        {"rename a from to b", {26, Action::RenameFileFrom, {"", "a", "b"}}},
        {"delete a.txt", {27, Action::DeleteFile, {"a.txt"}}},
        {"delete a.txt from docs", {27, Action::DeleteFile, {"docs/a.txt"}}},
        {"delete from docs a.txt", {27, Action::DeleteFile, {"docs/a.txt"}}},
        {"delete from docs", {27, Action::Say, {"Invalid syntax."}}},
        {"delete a.txt from ", {27, Action::Say, {"Invalid syntax."}}},  // not '/a.txt'
        {"delete from  a.txt", {27, Action::Say, {"Invalid syntax."}}},
        {"delete a.txt From docs", {27, Action::DeleteFile, {"a.txt From docs"}}},
        {"move a.txt to docs", {28, Action::MoveFile, {"docs", "a.txt"}}},
        {"move a.txt docs", {28, Action::Say, {"Invalid syntax."}}},
        {"copy to docs a.txt", {29, Action::CopyFileTo, {"docs", "a.txt"}}},
        {"COPY TO my docs a.txt", {29, Action::CopyFileTo, {"my docs", "a.txt"}}},
        {"copy to docs", {29, Action::Say, {"Invalid command"}}},
        {"copy a.txt TO docs", {30, Action::CopyFileTo, {"docs", "a.txt"}}},
        {"copy a.txt", {30, Action::CopyFile, {"a.txt"}}},
        {"ls", {31, Action::ListDirectory, {"ls"}}},
        {"LS docs", {31, Action::ListDirectory, {"LS docs"}}},
        {"list docs", {31, Action::ListDirectory, {"list docs"}}},
        {"ls ", {31, Action::ListDirectory, {"ls "}}},
        {"find docs notes.txt", {32, Action::FindFile, {"docs notes.txt"}}},
        {"Info notes.txt", {35, Action::FileInfo, {"notes.txt"}}},
        {"findtext Error log.txt", {39, Action::FindText, {"findtext Error log.txt"}}},
        {"FINDTEXT main", {39, Action::FindText, {"FINDTEXT main"}}},
    };
    // Whole Calls are compared, so argument order and blanks count too, such as the leading space
    // kept in " a b.txt".
    for (const auto& [line, call] : cases) EXPECT_EQ(matchCommand(line), call) << line;
}

// Spellings are accepted one by one, not by ignoring case: "Cd docs" and "LS docs" match in the
// table above, but "cD docs" and "Ls" do not. A word that needs an argument is unknown without
// one, and "location " fails on its trailing blank although "tree " is accepted.
TEST(FileCommandTable, NearMissesAreUnknown) {
    for (const char* line : {"Ls", "lsx", "cd", "cD docs", "location ", "find", "info", "findtext",
                             "mkdir", "copy", "Delete"})
        EXPECT_EQ(matchCommand(line), (Call{0, Action::Say, {"Unknown command."}})) << line;
}

TEST(FileCommandTerminal, DeleteAsksAndReadsItsOwnAnswer) {
    // With echo on, the typed line comes back in the output, which lets the first check below
    // compare the whole exchange as a user sees it.
    PtySession shell({.echo = true});
    shell.expect("Captain> ");
    // The shell prints its real working folder, so symbolic links in the temporary path are
    // resolved before comparing.
    std::string here = fs::canonical(shell.dir()).string();
    shell.folder().write("notes.txt", "data");
    const std::string question =
        "You sure you wanna delete notes.txt from \"" + here + "\" ? (y/n): ";

    // Sent with sendLine and read with expect, so that the echoed line stays in the text; command
    // returns only what follows the echo.
    shell.sendLine("delete notes.txt");
    EXPECT_EQ(unixLines(shell.expect("(y/n): ")), "delete notes.txt\n" + question);
    // Even "yes" is a refusal, as is the empty line below: the answer has to be the single letter.
    EXPECT_EQ(unixLines(shell.command("yes")), "Delete cancelled\n");
    EXPECT_TRUE(fs::exists(shell.dir() / "notes.txt"));
    // The second argument is the text to wait for, because no prompt comes until the question is
    // answered.
    shell.command("delete notes.txt", "(y/n): ");
    EXPECT_EQ(unixLines(shell.command("")), "Delete cancelled\n");

    // The third delete line, and the last one the history below has to list.
    shell.command("delete notes.txt", "(y/n): ");
    EXPECT_EQ(unixLines(shell.command("y")), "notes.txt from \"" + here + "\" is deleted\n");
    EXPECT_FALSE(fs::exists(shell.dir() / "notes.txt"));
    // The answers are not commands: the history holds only the delete lines.
    EXPECT_EQ(unixLines(shell.command("history")),
              "3 commands rendered\n------------------------\n  1  delete notes.txt\n"
              "  2  delete notes.txt\n  3  delete notes.txt\n");
}

TEST(FileCommandTerminal, EndOfInputAtTheDeleteQuestionKeepsTheFile) {
    PtySession shell;
    shell.expect("Captain> ");
    // The file needs contents: an empty one would be deleted without a question, and there would
    // be no answer to read.
    shell.folder().write("notes.txt", "data");
    shell.command("delete notes.txt", "(y/n): ");
    shell.send("\x04");  // Ctrl+D: end of input
    shell.expect("Delete cancelled");
    // The same end of input then ends the shell itself, as a normal exit with status 0 and not as
    // an error.
    int status = shell.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(shell.dir() / "notes.txt"));
}

// One session in which each step builds on the files and folders left by those before it, so the
// lines can't be reordered freely.
TEST(FileCommandTerminal, SplitRulesEndToEnd) {
    PtySession shell;
    shell.expect("Captain> ");
    std::string here = fs::canonical(shell.dir()).string();
    const std::string madeFolder = "Folder created successfully, captain!\n";
    // A single word after "to" can't supply both the folder and the new name, so the line is
    // refused.
    EXPECT_EQ(unixLines(shell.command("mkdir to projects")), "Invalid command\n");
    EXPECT_EQ(unixLines(shell.command("mkdir projects")), madeFolder);
    EXPECT_EQ(unixLines(shell.command("mkdir to projects new")), madeFolder);
    EXPECT_EQ(unixLines(shell.command("mkdir other To projects")), madeFolder);
    EXPECT_TRUE(fs::is_directory(shell.dir() / "projects/new"));
    EXPECT_TRUE(fs::is_directory(shell.dir() / "projects/other"));

    EXPECT_EQ(unixLines(shell.command("create a.txt to projects")),
              "File created successfully, captain!\n");
    // The target folder is written first here, and the message names the copied file without the
    // folder it came from.
    EXPECT_EQ(unixLines(shell.command("copy to projects/new projects/a.txt")),
              "Copied a.txt to " + here + "/projects/new, captain!\n");
    // The file was created empty and so was its copy. The copy gets text of its own, which marks
    // it through the rename and the move until the read near the end.
    shell.folder().write("projects/new/a.txt", "hello");
    EXPECT_EQ(unixLines(shell.command("rename a.txt from projects/new to b.txt")),
              "Renamed successfully.\n");
    // The target is joined to the working folder as typed, hence the "/." in the message.
    EXPECT_EQ(unixLines(shell.command("move projects/new/b.txt TO .")),
              "b.txt moved to " + here + "/., captain!\n");
    // This is the empty original in projects, so no question comes first.
    EXPECT_EQ(unixLines(shell.command("delete a.txt from projects")),
              "a.txt from \"" + here + "/projects\" is deleted\n");
    EXPECT_EQ(unixLines(shell.command("delete from docs")), "Invalid syntax.\n");
    // From here on names resolve inside projects: b.txt is reached through "..", and "new" needs
    // no prefix.
    EXPECT_EQ(unixLines(shell.command("cd projects")),
              "Directory changed to:\n\"" + here + "/projects\"\n");
    EXPECT_EQ(unixLines(shell.command("cd nowhere")), "Directory not found\n");
    EXPECT_EQ(unixLines(shell.command("location")), "You are in: \"" + here + "/projects\"\n");
    // "hello" shows that b.txt at the top is the file written as projects/new/a.txt, renamed and
    // then moved.
    EXPECT_EQ(unixLines(shell.command("read from .. b.txt")), "hello\n");
    // The folder is empty again, since its one file was renamed and moved out.
    EXPECT_EQ(unixLines(shell.command("tree new")),
              "[" + here + "/projects/new]\n\n0 directories and 0 files\n\n");
}

// Names that would set the window title, hide all later text, or start a C1 sequence.
const std::string TITLE = "t\x1b]0;pwned\x07x";
const std::string HIDE = "h\x1b[8mz";
// Two literals, because a hex escape takes every hex digit after it: in one literal the "31" would
// become part of \x9b.
const std::string CSI =
    "c\xc2\x9b"
    "31m";

// Looks for the control characters that TITLE, HIDE and CSI contain. The byte 0x9b is searched for
// only after 0xc2, as by itself it may be the middle of an ordinary UTF-8 character.
bool steersTheTerminal(const std::string& text) {
    return text.find_first_of("\x1b\x07") != std::string::npos ||
           text.find("\xc2\x9b") != std::string::npos;
}

// At a terminal every name from the file system, and each history line, shows its control
// characters as '?'.
TEST(FileCommandTerminal, NamesCannotSteerTheTerminal) {
    PtySession shell;
    shell.expect("Captain> ");
    // The fourth name puts the control character in the extension, which info prints on a line of
    // its own.
    for (const std::string& name : {TITLE, HIDE, CSI, "x." + HIDE})
        shell.folder().write(name, "data");
    // Each control character becomes one '?', and the two bytes of the C1 character in CSI
    // together become a single one.
    const std::string shownTitle = "t?]0;pwned?x", shownHide = "h?[8mz", shownCsi = "c?31m";
    const struct {
        std::string line;
        std::vector<std::string> shown;
    } cases[] = {
        {"ls", {shownTitle, shownHide, shownCsi}},
        {"tree", {"├── " + shownTitle + "\n", "├── " + shownHide + "\n", "├── " + shownCsi}},
        {"find " + TITLE, {"/" + shownTitle + "\"\n"}},
        {"find . " + HIDE, {"\"./" + shownHide + "\"\n"}},
        {"info " + CSI, {"Name        : " + shownCsi + "\n", "/" + shownCsi + "\n"}},
        {"history", {"  3  find " + shownTitle + "\n", "  5  info " + shownCsi + "\n"}},
        {"copy " + HIDE, {"Copied " + shownHide + " to " + shownHide + "_copy, captain!\n"}},
        {"info x." + HIDE, {"Extension   : ." + shownHide + "\n"}},
        {"rename " + TITLE + " from . to " + CSI, {shownTitle, shownCsi}},
    };
    for (const auto& c : cases) {
        std::string output = unixLines(shell.command(c.line));
        // Both checks are needed: the first alone would pass if a command left the name out, the
        // second alone if it printed the raw form as well.
        EXPECT_FALSE(steersTheTerminal(output)) << c.line << ": " << output;
        for (const std::string& shown : c.shown)
            EXPECT_NE(output.find(shown), std::string::npos) << c.line << ": " << output;
    }
    shell.sendLine("delete " + TITLE);
    std::string question = unixLines(shell.expect("(y/n): "));
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(question.rfind("You sure you wanna delete " + shownTitle + " from \"", 0), 0u)
        << question;
    EXPECT_FALSE(steersTheTerminal(question)) << question;
    EXPECT_EQ(unixLines(shell.command("n")), "Delete cancelled\n");

    // The working folder's own name, in what cd, location, move and copy say.
    const std::string folder = "d\x1b[8mir";
    // The sub folder gives the copy below a target, so that its message has to print the working
    // folder's name.
    fs::create_directories(shell.dir() / folder / "sub");
    shell.folder().write(folder + "/a.txt", "A");
    // cd has to come first, as the other lines report the folder they run in. Moving a.txt to "."
    // names the entry itself, which is no clash, so that line also prints the folder.
    for (const std::string& line :
         {"cd " + folder, std::string("location"), std::string("copy a.txt to sub"),
          std::string("move a.txt to .")}) {
        std::string output = unixLines(shell.command(line));
        EXPECT_FALSE(steersTheTerminal(output)) << line << ": " << output;
        EXPECT_NE(output.find("d?[8mir"), std::string::npos) << line << ": " << output;
    }
}

// Into a pipe the same names pass unchanged, for scripts that read them.
TEST(FilePipedOutput, NamesPassUnchanged) {
    // The file is created empty, so the closing delete asks nothing and the script needs no answer
    // line.
    PipedRun run = runPiped("create " + TITLE + "\nls\ntree\nfind " + TITLE + "\ninfo " + TITLE +
                            "\nhistory\ndelete " + TITLE + "\n");
    // ls fills a name up to 25 bytes, control characters included: TITLE has 12, so 13 blanks
    // follow it.
    for (const std::string& raw :
         {TITLE + std::string(25 - TITLE.size(), ' '), "├── " + TITLE + "\n", "/" + TITLE + "\"\n",
          "Name        : " + TITLE + "\n", "  1  create " + TITLE + "\n", TITLE + " from \""})
        EXPECT_NE(run.output.find(raw), std::string::npos) << raw;
    // Catches output that holds the raw name in one place and the cleaned one in another.
    EXPECT_EQ(run.output.find("t?]0"), std::string::npos) << run.output;
}

// A signal ending the shell during a copy leaves the old file and no partial one. The source
// is a large sparse file, so the copy is still under way when its temporary file is seen.
// A copy is no raw-mode command: lines typed while it runs still reach the prompt after it.
TEST(FileCommandTerminal, LinesTypedDuringACopyAreKept) {
    PtySession shell;
    shell.expect("Captain> ");
    fs::create_directory(shell.dir() / "docs");
    shell.folder().write("a.txt", "text\n");
    // Both lines go out in one write, so the second is already waiting while the copy runs. It
    // would be lost if the copy threw away pending terminal input.
    shell.send("copy a.txt to docs\nread docs/a.txt\n");
    shell.expect("Copied a.txt to ");
    // The terminal sends a newline as "\r\n", and expect sees it unconverted.
    shell.expect("text\r\n");
}

TEST(FileCommandTerminal, SignalDuringACopyLeavesTheOldFile) {
    PtySession shell;
    shell.expect("Captain> ");
    fs::create_directory(shell.dir() / "docs");
    shell.folder().write("docs/big.bin", "the earlier copy");
    shell.folder().write("big.bin", "");
    // 64 GiB, nearly all of it a hole that takes no disk space. The shift needs the wide type, as
    // 64 << 30 is 2 to the 36th and overflows a 32-bit int.
    fs::resize_file(shell.dir() / "big.bin", std::uintmax_t{64} << 30);
    shell.sendLine("copy big.bin to docs");
    // Any entry in docs other than big.bin counts as the temporary file, so the test doesn't
    // depend on how that file is named.
    auto partial = [&] {
        for (const auto& entry : fs::directory_iterator(shell.dir() / "docs"))
            if (entry.path().filename() != "big.bin") return true;
        return false;
    };
    // The wait is bounded, so a copy that fails at once ends in a failed assertion and not in a
    // hang.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!partial() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(partial()) << "the copy's temporary file never appeared";
    // Sent only once the temporary file exists; any earlier, there would be nothing to clean up
    // and the test would prove nothing.
    shell.signal(SIGTERM);
    int status = shell.waitExit(30s);
    // The shell has to die of the signal, not exit with a code, so that its parent can tell what
    // ended it.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Asked again after the shell is gone, when nothing is left to remove the temporary file
    // later.
    EXPECT_FALSE(partial());
    EXPECT_EQ(readFileText(shell.dir() / "docs/big.bin"), "the earlier copy");
}

}  // namespace
