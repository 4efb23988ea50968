// The file commands' rows of the command table: which line calls what, and a few lines typed
// at a real terminal, the delete question among them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "shell/shell.hpp"
#include "support/pty_session.hpp"

using namespace testing_support;
using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;
namespace fs = std::filesystem;

namespace {

TEST(FileCommandTable, LinesReachTheirCalls) {
    const std::pair<const char*, Call> cases[] = {
        {"read from docs notes.txt extra", {5, "readFileFrom", {"docs/notes.txt"}}},
        {"READ FROM  docs\tnotes.txt", {5, "readFileFrom", {"docs/notes.txt"}}},
        {"read from notes.txt", {5, "readFileFrom", {"notes.txt"}}},
        {"read from ", {5, "readFileFrom", {""}}},
        {"read from", {6, "readFile", {"from"}}},
        {"Read  a b.txt", {6, "readFile", {" a b.txt"}}},
        {"mkdir to projects", {14, "", {"Invalid command"}}},
        {"mkdir to projects new", {14, "createFolderTo", {"projects", "new"}}},
        {"mkdir new To projects", {14, "createFolderTo", {"projects", "new"}}},
        {"create folder a b", {14, "createFolder", {"a b"}}},
        {"CREATE FOLDER TO my docs x", {14, "createFolderTo", {"my docs", "x"}}},
        {"create to docs a.txt", {15, "createFileTo", {"docs", "a.txt"}}},
        {"create to docs", {15, "", {"Invalid command"}}},
        {"create a.txt to docs", {16, "createFileTo", {"docs", "a.txt"}}},
        {"create a to b TO c", {16, "createFileTo", {"b TO c", "a"}}},
        {"create x TO y To z", {16, "createFileTo", {"z", "x TO y"}}},
        {"create a.txt", {16, "createFile", {"a.txt"}}},
        {"Create folder x", {16, "createFile", {"folder x"}}},
        {"tree", {21, "tree", {"tree"}}},
        {"tree ", {22, "tree", {"tree "}}},
        {"TREE src", {22, "tree", {"TREE src"}}},
        {"location", {23, "location", {}}},
        {"Cd docs", {24, "changeDirectory", {"docs"}}},
        {"change directory my docs", {25, "changeDirectory", {"my docs"}}},
        {"rename a.txt to b.txt", {26, "renameFile", {"a.txt", "b.txt"}}},
        {"rename a.txt from docs to b.txt", {26, "renameFileFrom", {"docs", "a.txt", "b.txt"}}},
        {"rename a From x y TO b", {26, "renameFileFrom", {"x y", "a", "b"}}},
        {"rename a.txt to b.txt from docs", {26, "", {"Invalid syntax."}}},
        {"rename a.txt from docs", {26, "", {"Invalid syntax."}}},
        {"rename a.txt", {26, "", {"Invalid syntax."}}},
        {"rename a from to b", {26, "renameFileFrom", {"", "a", "b"}}},
        {"delete a.txt", {27, "deleteFile", {"a.txt"}}},
        {"delete a.txt from docs", {27, "deleteFile", {"docs/a.txt"}}},
        {"delete from docs a.txt", {27, "deleteFile", {"docs/a.txt"}}},
        {"delete from docs", {27, "", {"Invalid syntax."}}},
        {"delete a.txt from ", {27, "", {"Invalid syntax."}}},  // not '/a.txt'
        {"delete from  a.txt", {27, "", {"Invalid syntax."}}},
        {"delete a.txt From docs", {27, "deleteFile", {"a.txt From docs"}}},
        {"move a.txt to docs", {28, "moveFile", {"docs", "a.txt"}}},
        {"move a.txt docs", {28, "", {"Invalid syntax."}}},
        {"copy to docs a.txt", {29, "copyFileTo", {"docs", "a.txt"}}},
        {"COPY TO my docs a.txt", {29, "copyFileTo", {"my docs", "a.txt"}}},
        {"copy to docs", {29, "", {"Invalid command"}}},
        {"copy a.txt TO docs", {30, "copyFileTo", {"docs", "a.txt"}}},
        {"copy a.txt", {30, "copyFile", {"a.txt"}}},
        {"ls", {31, "listDirectory", {"ls"}}},
        {"LS docs", {31, "listDirectory", {"LS docs"}}},
        {"list docs", {31, "listDirectory", {"list docs"}}},
        {"ls ", {31, "listDirectory", {"ls "}}},
        {"find docs notes.txt", {32, "findFile", {"docs notes.txt"}}},
        {"Info notes.txt", {35, "fileInfo", {"notes.txt"}}},
        {"findtext Error log.txt", {39, "findText", {"findtext Error log.txt"}}},
        {"FINDTEXT main", {39, "findText", {"FINDTEXT main"}}},
    };
    for (const auto& [line, call] : cases) EXPECT_EQ(matchCommand(line), call) << line;
}

TEST(FileCommandTable, NearMissesAreUnknown) {
    for (const char* line : {"Ls", "lsx", "cd", "cD docs", "location ", "find", "info", "findtext",
                             "mkdir", "copy", "Delete"})
        EXPECT_EQ(matchCommand(line), (Call{0, "", {"Unknown command."}})) << line;
}

TEST(FileCommandTerminal, DeleteAsksAndReadsItsOwnAnswer) {
    PtySession shell({.echo = true});
    shell.expect("Captain> ");
    std::string here = fs::canonical(shell.dir()).string();
    std::ofstream(shell.dir() / "notes.txt") << "data";
    const std::string question =
        "You sure you wanna delete notes.txt from \"" + here + "\" ? (y/n): ";

    shell.sendLine("delete notes.txt");
    EXPECT_EQ(unixLines(shell.expect("(y/n): ")), "delete notes.txt\n" + question);
    EXPECT_EQ(unixLines(shell.command("yes")), "Delete cancelled\n");
    EXPECT_TRUE(fs::exists(shell.dir() / "notes.txt"));
    shell.command("delete notes.txt", "(y/n): ");
    EXPECT_EQ(unixLines(shell.command("")), "Delete cancelled\n");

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
    std::ofstream(shell.dir() / "notes.txt") << "data";
    shell.command("delete notes.txt", "(y/n): ");
    shell.send("\x04");  // Ctrl+D: end of input
    shell.expect("Delete cancelled");
    int status = shell.waitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(shell.dir() / "notes.txt"));
}

TEST(FileCommandTerminal, SplitRulesEndToEnd) {
    PtySession shell;
    shell.expect("Captain> ");
    std::string here = fs::canonical(shell.dir()).string();
    const std::string madeFolder = "Folder created successfully, captain!\n";
    EXPECT_EQ(unixLines(shell.command("mkdir to projects")), "Invalid command\n");
    EXPECT_EQ(unixLines(shell.command("mkdir projects")), madeFolder);
    EXPECT_EQ(unixLines(shell.command("mkdir to projects new")), madeFolder);
    EXPECT_EQ(unixLines(shell.command("mkdir other To projects")), madeFolder);
    EXPECT_TRUE(fs::is_directory(shell.dir() / "projects/new"));
    EXPECT_TRUE(fs::is_directory(shell.dir() / "projects/other"));

    EXPECT_EQ(unixLines(shell.command("create a.txt to projects")),
              "File created successfully, captain!\n");
    EXPECT_EQ(unixLines(shell.command("copy to projects/new projects/a.txt")),
              "Copied a.txt to " + here + "/projects/new, captain!\n");
    std::ofstream(shell.dir() / "projects/new/a.txt") << "hello";
    EXPECT_EQ(unixLines(shell.command("rename a.txt from projects/new to b.txt")),
              "Renamed successfully.\n");
    EXPECT_EQ(unixLines(shell.command("move projects/new/b.txt TO .")),
              "b.txt moved to " + here + "/., captain!\n");
    EXPECT_EQ(unixLines(shell.command("delete a.txt from projects")),
              "a.txt from \"" + here + "/projects\" is deleted\n");
    EXPECT_EQ(unixLines(shell.command("delete from docs")), "Invalid syntax.\n");
    EXPECT_EQ(unixLines(shell.command("cd projects")),
              "Directory changed to:\n\"" + here + "/projects\"\n");
    EXPECT_EQ(unixLines(shell.command("cd nowhere")), "Directory not found\n");
    EXPECT_EQ(unixLines(shell.command("location")), "You are in: \"" + here + "/projects\"\n");
    EXPECT_EQ(unixLines(shell.command("read from .. b.txt")), "hello\n");
    EXPECT_EQ(unixLines(shell.command("tree new")),
              "[" + here + "/projects/new]\n\n0 directories and 0 files\n\n");
}

}  // namespace
