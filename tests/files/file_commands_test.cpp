// The file commands' rows of the command table: which line calls what, and a few lines typed
// at a real terminal, the delete question among them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "shell/shell.hpp"
#include "support/pty_session.hpp"

using namespace testing_support;
using ondrix::shell::detail::Action;
using ondrix::shell::detail::Call;
using ondrix::shell::detail::matchCommand;
namespace fs = std::filesystem;

namespace {

TEST(FileCommandTable, LinesReachTheirCalls) {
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
    for (const auto& [line, call] : cases) EXPECT_EQ(matchCommand(line), call) << line;
}

TEST(FileCommandTable, NearMissesAreUnknown) {
    for (const char* line : {"Ls", "lsx", "cd", "cD docs", "location ", "find", "info", "findtext",
                             "mkdir", "copy", "Delete"})
        EXPECT_EQ(matchCommand(line), (Call{0, Action::Say, {"Unknown command."}})) << line;
}

TEST(FileCommandTerminal, DeleteAsksAndReadsItsOwnAnswer) {
    PtySession shell;
    shell.expect("Captain> ");
    std::string here = fs::canonical(shell.dir()).string();
    shell.folder().write("notes.txt", "data");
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
    shell.folder().write("notes.txt", "data");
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
    shell.folder().write("projects/new/a.txt", "hello");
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
