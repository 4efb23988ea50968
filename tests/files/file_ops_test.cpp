// The file and folder operations on a temporary folder, message by message.
#include "files/file_ops.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "files/file_helpers.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class FileOps : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::string here = dir.path().string();

    std::string run(const std::function<void()>& operation, const std::string& input = "") {
        CinFeed feed(input);
        CoutCapture capture;
        operation();
        return capture.text();
    }
};

TEST(FileHelpers, QuotedPathEscapesQuotesAndBackslashes) {
    EXPECT_EQ(ondrix::files::quotedPath("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(ondrix::files::quotedPath("/x\"y\\z"), "\"/x\\\"y\\\\z\"");
}

TEST_F(FileOps, ReadPrintsEveryLineEndingEachWithANewline) {
    dir.write("notes.txt", "one\n\ntwo");
    EXPECT_EQ(run([] { ondrix::readFile("notes.txt"); }), "one\n\ntwo\n");
    dir.write("docs/a.txt", "in docs\n");
    EXPECT_EQ(run([] { ondrix::readFileFrom("docs/a.txt"); }), "in docs\n");
    EXPECT_EQ(run([] { ondrix::readFile("missing.txt"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::readFile("docs"); }), "File not found.\n");
    std::string longLine(300000, 'x');
    dir.write("long.txt", longLine);
    EXPECT_EQ(run([] { ondrix::readFile("long.txt"); }), longLine + "\n");
}

TEST_F(FileOps, CreateFolder) {
    const std::string made = "Folder created successfully, captain!\n";
    EXPECT_EQ(run([] { ondrix::createFolder("a"); }), made);
    EXPECT_EQ(run([] { ondrix::createFolder("a"); }), made);  // exists already
    EXPECT_EQ(run([] { ondrix::createFolderTo("a", "b"); }), made);
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_EQ(run([] { ondrix::createFolder("x/y"); }), "Couldn't create folder, womp womp.\n");
    dir.write("plain", "");
    EXPECT_EQ(run([] { ondrix::createFolder("plain"); }), "Couldn't create folder, womp womp.\n");
    EXPECT_EQ(run([] { ondrix::createFolder(""); }), "Couldn't create folder, womp womp.\n");
}

TEST_F(FileOps, CreateFileKeepsAnExistingFilesContents) {
    const std::string made = "File created successfully, captain!\n";
    EXPECT_EQ(run([] { ondrix::createFile("new.txt"); }), made);
    EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));
    dir.write("kept.txt", "precious");
    EXPECT_EQ(run([] { ondrix::createFile("kept.txt"); }), made);
    EXPECT_EQ(readFileText(dir / "kept.txt"), "precious");

    fs::create_directory(dir / "docs");
    EXPECT_EQ(run([] { ondrix::createFileTo("docs", "a.txt"); }), made);
    EXPECT_TRUE(fs::exists(dir / "docs/a.txt"));
    EXPECT_EQ(run([] { ondrix::createFileTo("nowhere", "a.txt"); }), "Couldn't create file.\n");
    EXPECT_EQ(run([] { ondrix::createFile("docs"); }), "Couldn't create file.\n");
}

TEST_F(FileOps, Rename) {
    dir.write("a.txt", "A");
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "b.txt"); }), "Renamed successfully.\n");
    EXPECT_EQ(readFileText(dir / "b.txt"), "A");
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "c.txt"); }), "I couldn't rename file\n");

    dir.write("docs/old", "O");
    EXPECT_EQ(run([] { ondrix::renameFileFrom("docs", "old", "new"); }), "Renamed successfully.\n");
    EXPECT_EQ(readFileText(dir / "docs/new"), "O");
    std::string failure = run([] { ondrix::renameFileFrom("docs", "gone", "new2"); });
    EXPECT_NE(failure.find("rename"), std::string::npos) << failure;
    EXPECT_NE(failure.find("docs/gone"), std::string::npos) << failure;
    EXPECT_NE(failure.find("docs/new2"), std::string::npos) << failure;
    EXPECT_EQ(failure.back(), '\n');
}

TEST_F(FileOps, RenameAndMoveNeverReplaceAnExistingEntry) {
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    dir.write("docs/a.txt", "kept");
    dir.write("docs/c.txt", "C");
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "b.txt"); }), "I couldn't rename file\n");
    std::string clash = run([] { ondrix::renameFileFrom("docs", "c.txt", "a.txt"); });
    EXPECT_NE(clash.find("docs/a.txt"), std::string::npos) << clash;
    std::string missing = run([] { ondrix::renameFileFrom("docs", "gone", "a.txt"); });
    EXPECT_EQ(missing.find("exists"), std::string::npos) << missing;
    EXPECT_EQ(run([] { ondrix::moveFile("docs", "a.txt"); }), "I couldn't move file\n");
    EXPECT_EQ(readFileText(dir / "a.txt"), "A");
    EXPECT_EQ(readFileText(dir / "b.txt"), "B");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "kept");
    EXPECT_EQ(readFileText(dir / "docs/c.txt"), "C");
    // Naming the entry itself is no clash.
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "./a.txt"); }), "Renamed successfully.\n");
}

TEST_F(FileOps, DeleteAsksOnlyForFilesHoldingData) {
    dir.write("empty.txt", "");
    fs::create_directory(dir / "hollow");
    EXPECT_EQ(run([] { ondrix::deleteFile("empty.txt"); }),
              "empty.txt from \"" + here + "\" is deleted\n");
    EXPECT_EQ(run([] { ondrix::deleteFile("hollow"); }),
              "hollow from \"" + here + "\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "empty.txt"));
    EXPECT_FALSE(fs::exists(dir / "hollow"));

    dir.write("full/inside", "x");
    EXPECT_EQ(run([] { ondrix::deleteFile("full"); }), "I couldn't delete file\n");
    EXPECT_TRUE(fs::exists(dir / "full/inside"));
    EXPECT_EQ(run([] { ondrix::deleteFile("missing"); }), "File not found.\n");

    fs::create_symlink("nothing-there", dir / "dangling");
    EXPECT_EQ(run([] { ondrix::deleteFile("dangling"); }),
              "dangling from \"" + here + "\" is deleted\n");
    EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
}

TEST_F(FileOps, DeleteConfirmation) {
    dir.write("docs/notes.txt", "data");
    const std::string question =
        "You sure you wanna delete notes.txt from \"" + here + "/docs\" ? (y/n): ";
    for (const char* answer : {"yes\n", "n\n", "\n", "", "y \n", "Yy\n"}) {
        EXPECT_EQ(run([] { ondrix::deleteFile("docs/notes.txt"); }, answer),
                  question + "Delete cancelled\n")
            << answer;
        EXPECT_TRUE(fs::exists(dir / "docs/notes.txt")) << answer;
    }
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/notes.txt"); }, "Y\nnext\n"),
              question + "notes.txt from \"" + here + "/docs\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "docs/notes.txt"));

    dir.write("other.txt", "data");
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/../other.txt"); }, "y\n"),
              "You sure you wanna delete other.txt from \"" + here +
                  "/docs/..\" ? (y/n): " + "other.txt from \"" + here + "/docs/..\" is deleted\n");
}

TEST_F(FileOps, DeleteFolderWithTrailingSlashNamesTheFolder) {
    fs::create_directories(dir / "docs/old");
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/old/"); }),
              "old from \"" + here + "/docs\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "docs/old"));
}

TEST_F(FileOps, Move) {
    dir.write("a.txt", "A");
    dir.write("plain", "");
    fs::create_directory(dir / "docs");
    EXPECT_EQ(run([] { ondrix::moveFile("nowhere", "missing"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::moveFile("nowhere", "a.txt"); }), "Directory not found\n");
    EXPECT_EQ(run([] { ondrix::moveFile("plain", "a.txt"); }), "Directory not found\n");
    EXPECT_EQ(run([] { ondrix::moveFile("docs", "a.txt"); }),
              "a.txt moved to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "A");
    EXPECT_EQ(run([] { ondrix::moveFile("docs", "docs"); }), "I couldn't move file\n");
}

TEST_F(FileOps, MovingAFolderWithTrailingSlashPutsItInside) {
    dir.write("src/main.c", "int main;");
    fs::create_directory(dir / "backup");  // empty: a plain rename would replace it
    EXPECT_EQ(run([] { ondrix::moveFile("backup", "src/"); }),
              "src moved to " + here + "/backup, captain!\n");
    EXPECT_EQ(readFileText(dir / "backup/src/main.c"), "int main;");
}

TEST_F(FileOps, CopyNames) {
    struct Case {
        const char* source;
        const char* copy;
    } cases[] = {{"notes.txt", "notes_copy.txt"},
                 {"archive.tar.gz", "archive.tar_copy.gz"},
                 {"Makefile", "Makefile_copy"},
                 {".bashrc", ".bashrc_copy"}};
    for (const Case& c : cases) {
        dir.write(std::string("sub/") + c.source, c.source);
        std::string source = std::string("sub/") + c.source;
        EXPECT_EQ(run([&] { ondrix::copyFile(source); }),
                  std::string("Copied ") + c.source + " to " + c.copy + ", captain!\n");
        EXPECT_EQ(readFileText(dir / "sub" / c.copy), c.source);
    }
}

TEST_F(FileOps, CopyReplacesAnEarlierCopyAndRefusesFolders) {
    dir.write("a.txt", "first");
    run([] { ondrix::copyFile("a.txt"); });
    dir.write("a.txt", "second");
    EXPECT_EQ(run([] { ondrix::copyFile("a.txt"); }), "Copied a.txt to a_copy.txt, captain!\n");
    EXPECT_EQ(readFileText(dir / "a_copy.txt"), "second");
    fs::create_directory(dir / "docs");
    EXPECT_EQ(run([] { ondrix::copyFile("docs"); }), "I couldn't copy file\n");
    EXPECT_EQ(run([] { ondrix::copyFile("missing"); }), "File not found.\n");
}

TEST_F(FileOps, CopyTo) {
    dir.write("a.txt", "A");
    dir.write("plain", "");
    dir.write("docs/a.txt", "old");
    EXPECT_EQ(run([] { ondrix::copyFileTo("docs", "missing"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::copyFileTo("plain", "a.txt"); }), "Directory not found\n");
    EXPECT_EQ(run([] { ondrix::copyFileTo("docs", "a.txt"); }),
              "Copied a.txt to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "A");
    // Onto itself: refused, and the file keeps its data.
    EXPECT_EQ(run([] { ondrix::copyFileTo(".", "a.txt"); }), "I couldn't copy file\n");
    EXPECT_EQ(readFileText(dir / "a.txt"), "A");
}

TEST_F(FileOps, ChangeDirectoryAndLocation) {
    fs::create_directory(dir / "d \"q\"");
    EXPECT_EQ(run([] { ondrix::changeDirectory("d \"q\""); }),
              "Directory changed to:\n\"" + here + "/d \\\"q\\\"\"\n");
    EXPECT_EQ(run([] { ondrix::changeDirectory("missing"); }), "Directory not found\n");
    EXPECT_EQ(run([] { ondrix::location(); }), "\"" + here + "/d \\\"q\\\"\"\n");
    EXPECT_EQ(run([] { ondrix::changeDirectory(""); }), "Directory not found\n");
}

TEST_F(FileOps, LocationOfAVanishedFolder) {
    fs::create_directory(dir / "doomed");
    ScopedCwd inside(dir / "doomed");
    fs::remove(dir / "doomed");
    EXPECT_EQ(run([] { ondrix::location(); }),
              "nowhere, captain! This folder was removed; cd to another one.\n");
    EXPECT_EQ(run([] { ondrix::changeDirectory(".."); }).substr(0, 22), "Directory changed to:\n");
}

}  // namespace
