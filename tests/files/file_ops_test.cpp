// The file and folder operations on a temporary folder, message by message.
#include "files/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "files/file_helpers.hpp"
#include "support/capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own and makes it the working folder, so the operations
// can take plain relative names. The order of the members matters: cwd is built from dir's path,
// and since members are destroyed in reverse, it goes before the folder does.
class FileOps : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::string here = dir.path().string();

    // Runs one operation with `input` as its standard input and returns what it printed. Feed and
    // capture last for this one call, so the text of one operation never runs into the next. With
    // the default empty input a question meets the end of input at once, which counts as a no, and
    // the test can't hang waiting for an answer.
    std::string run(const std::function<void()>& operation, const std::string& input = "") {
        CinFeed feed(input);
        CoutCapture capture;
        operation();
        return capture.text();
    }
};

// The names in `folder`, to show that no temporary file was left behind.
std::set<std::string> namesIn(const fs::path& folder) {
    // A directory is listed in no particular order; the set sorts the names, so they can be
    // compared directly.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The path is wrapped in quotes, and a quote or backslash within it gets a backslash in front:
// /x"y\z becomes "/x\"y\\z". The messages of changeDirectory and location are expected in the same
// form.
TEST(FileHelpers, QuotedPathEscapesQuotesAndBackslashes) {
    EXPECT_EQ(ondrix::files::quotedPath("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(ondrix::files::quotedPath("/x\"y\\z"), "\"/x\\\"y\\\\z\"");
}

TEST_F(FileOps, ReadPrintsEveryLineEndingEachWithANewline) {
    // The last line has no newline in the file, yet the output ends with one; the empty line in
    // the middle is kept.
    dir.write("notes.txt", "one\n\ntwo");
    EXPECT_EQ(run([] { ondrix::readFile("notes.txt"); }), "one\n\ntwo\n");
    dir.write("docs/a.txt", "in docs\n");
    EXPECT_EQ(run([] { ondrix::readFileFrom("docs/a.txt"); }), "in docs\n");
    EXPECT_EQ(run([] { ondrix::readFile("missing.txt"); }), "File not found.\n");
    // A folder gets the same message as a missing file.
    EXPECT_EQ(run([] { ondrix::readFile("docs"); }), "File not found.\n");
    // A line far longer than common buffer sizes, to show that it is neither cut nor split.
    std::string longLine(300000, 'x');
    dir.write("long.txt", longLine);
    EXPECT_EQ(run([] { ondrix::readFile("long.txt"); }), longLine + "\n");
}

TEST_F(FileOps, CreateFolder) {
    const std::string made = "Folder created successfully, captain!\n";
    EXPECT_EQ(run([] { ondrix::createFolder("a"); }), made);
    // An existing folder counts as success, so the command can be repeated.
    EXPECT_EQ(run([] { ondrix::createFolder("a"); }), made);  // exists already
    EXPECT_EQ(run([] { ondrix::createFolderTo("a", "b"); }), made);
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    // Only the last part of the path is created: x doesn't exist, so x/y fails.
    EXPECT_EQ(run([] { ondrix::createFolder("x/y"); }), "Couldn't create folder, womp womp.\n");
    // The name is taken by a file, which is not accepted as the folder already being there.
    dir.write("plain", "");
    EXPECT_EQ(run([] { ondrix::createFolder("plain"); }), "Couldn't create folder, womp womp.\n");
    EXPECT_EQ(run([] { ondrix::createFolder(""); }), "Couldn't create folder, womp womp.\n");
}

TEST_F(FileOps, CreateFileKeepsAnExistingFilesContents) {
    const std::string made = "File created successfully, captain!\n";
    EXPECT_EQ(run([] { ondrix::createFile("new.txt"); }), made);
    EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));
    // Creating must not truncate: the message is the same as for a new file, so only the contents
    // can show a loss.
    dir.write("kept.txt", "precious");
    EXPECT_EQ(run([] { ondrix::createFile("kept.txt"); }), made);
    EXPECT_EQ(readFileText(dir / "kept.txt"), "precious");

    fs::create_directory(dir / "docs");
    EXPECT_EQ(run([] { ondrix::createFileTo("docs", "a.txt"); }), made);
    EXPECT_TRUE(fs::exists(dir / "docs/a.txt"));
    // Missing parent folders are not created on the way.
    EXPECT_EQ(run([] { ondrix::createFileTo("nowhere", "a.txt"); }), "Couldn't create file.\n");
    EXPECT_EQ(run([] { ondrix::createFile("docs"); }), "Couldn't create file.\n");
}

TEST_F(FileOps, Rename) {
    dir.write("a.txt", "A");
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "b.txt"); }), "Renamed successfully.\n");
    EXPECT_EQ(readFileText(dir / "b.txt"), "A");
    // The source went away with the first rename, so this is the case of a missing file.
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "c.txt"); }), "I couldn't rename file\n");

    dir.write("docs/old", "O");
    EXPECT_EQ(run([] { ondrix::renameFileFrom("docs", "old", "new"); }), "Renamed successfully.\n");
    EXPECT_EQ(readFileText(dir / "docs/new"), "O");
    // renameFileFrom reports the failure in detail, while renameFile has one fixed sentence. Only
    // the paths and the word "rename" are checked, as the rest of the text may differ between
    // systems.
    std::string failure = run([] { ondrix::renameFileFrom("docs", "gone", "new2"); });
    EXPECT_NE(failure.find("rename"), std::string::npos) << failure;
    EXPECT_NE(failure.find("docs/gone"), std::string::npos) << failure;
    EXPECT_NE(failure.find("docs/new2"), std::string::npos) << failure;
    EXPECT_EQ(failure.back(), '\n');
}

// A plain rename on POSIX silently replaces an existing file, so the operations have to refuse by
// themselves. The contents are compared after all the attempts, when any of them could have done
// damage.
TEST_F(FileOps, RenameAndMoveNeverReplaceAnExistingEntry) {
    dir.write("a.txt", "A");
    dir.write("b.txt", "B");
    dir.write("docs/a.txt", "kept");
    dir.write("docs/c.txt", "C");
    EXPECT_EQ(run([] { ondrix::renameFile("a.txt", "b.txt"); }), "I couldn't rename file\n");
    std::string clash = run([] { ondrix::renameFileFrom("docs", "c.txt", "a.txt"); });
    EXPECT_NE(clash.find("docs/a.txt"), std::string::npos) << clash;
    // The source is missing and the target exists. The message has to be about the missing source,
    // so it must not say that something exists.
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

// A link and what it leads to, or two hard links of one file, are two entries: an existing
// target, refused, with both left as they were.
TEST_F(FileOps, RenameAndMoveTellLinksFromTheEntryItself) {
    // real.txt has a link leading to it, and b.txt, c.txt and hl/b.txt are three names of one
    // file. Comparing what the paths lead to would take each of these pairs for the same entry.
    dir.write("real.txt", "contents");
    fs::create_symlink("real.txt", dir / "link.txt");
    dir.write("b.txt", "shared");
    fs::create_hard_link(dir / "b.txt", dir / "c.txt");
    dir.write("docs/a.txt", "in docs");
    fs::create_symlink("docs/a.txt", dir / "a.txt");
    fs::create_directory(dir / "hl");
    fs::create_hard_link(dir / "b.txt", dir / "hl/b.txt");
    // The hard link cases need a check of their own: when both names belong to one file, POSIX
    // rename does nothing and reports success.
    struct Case {
        std::function<void()> operation;
        const char* refusal;
    } cases[] = {
        {[] { ondrix::renameFile("link.txt", "real.txt"); }, "I couldn't rename file\n"},
        {[] { ondrix::renameFile("real.txt", "link.txt"); }, "I couldn't rename file\n"},
        {[] { ondrix::renameFile("b.txt", "c.txt"); }, "I couldn't rename file\n"},
        {[] { ondrix::moveFile("docs", "a.txt"); }, "I couldn't move file\n"},
        {[] { ondrix::moveFile("hl", "b.txt"); }, "I couldn't move file\n"},
    };
    // Everything is checked after each case, so the index tells which operation did the damage.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(run(cases[i].operation), cases[i].refusal) << i;
        EXPECT_EQ(readFileText(dir / "real.txt"), "contents") << i;
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt")) << i;
        EXPECT_EQ(readFileText(dir / "c.txt"), "shared") << i;
        // Still three names: b.txt, c.txt and hl/b.txt. A lost one would lower the count even
        // though the text stays readable through the others.
        EXPECT_EQ(fs::hard_link_count(dir / "b.txt"), 3u) << i;
        // symlink_status doesn't follow links, so a link moved over this file would not pass as a
        // regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "docs/a.txt"))) << i;
        EXPECT_TRUE(fs::is_symlink(dir / "a.txt")) << i;
    }
    std::string clash = run([] { ondrix::renameFileFrom(".", "link.txt", "real.txt"); });
    EXPECT_NE(clash.find("exists"), std::string::npos) << clash;

    // The same entry, however it is written, is no clash; the link itself moves as a name.
    EXPECT_EQ(run([] { ondrix::renameFile("docs/a.txt", "docs/../docs/a.txt"); }),
              "Renamed successfully.\n");
    EXPECT_EQ(run([] { ondrix::renameFile("link.txt", "other-link.txt"); }),
              "Renamed successfully.\n");
    // The entry is still a link with its old target text, so the link was renamed and not the file
    // behind it.
    EXPECT_EQ(fs::read_symlink(dir / "other-link.txt"), "real.txt");
}

// run feeds no input here, and the whole output is compared, so an unexpected question would show
// up as extra text.
TEST_F(FileOps, DeleteAsksOnlyForFilesHoldingData) {
    dir.write("empty.txt", "");
    fs::create_directory(dir / "hollow");
    EXPECT_EQ(run([] { ondrix::deleteFile("empty.txt"); }),
              "empty.txt from \"" + here + "\" is deleted\n");
    EXPECT_EQ(run([] { ondrix::deleteFile("hollow"); }),
              "hollow from \"" + here + "\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "empty.txt"));
    EXPECT_FALSE(fs::exists(dir / "hollow"));

    // A folder that isn't empty is refused outright, without a question, and its contents stay.
    dir.write("full/inside", "x");
    EXPECT_EQ(run([] { ondrix::deleteFile("full"); }), "I couldn't delete file\n");
    EXPECT_TRUE(fs::exists(dir / "full/inside"));
    EXPECT_EQ(run([] { ondrix::deleteFile("missing"); }), "File not found.\n");

    // The link's target doesn't exist, so a check that follows links would report the file as
    // missing; the link itself has to be looked at.
    fs::create_symlink("nothing-there", dir / "dangling");
    EXPECT_EQ(run([] { ondrix::deleteFile("dangling"); }),
              "dangling from \"" + here + "\" is deleted\n");
    // is_symlink and not exists, since exists follows the link and would say false even if it were
    // still there.
    EXPECT_FALSE(fs::is_symlink(dir / "dangling"));
}

TEST_F(FileOps, DeleteConfirmation) {
    dir.write("docs/notes.txt", "data");
    const std::string question =
        "You sure you wanna delete notes.txt from \"" + here + "/docs\" ? (y/n): ";
    // All of these mean no: longer words, a trailing blank, an empty line and the end of input.
    // Only "y" or "Y" alone on the line deletes.
    for (const char* answer : {"yes\n", "n\n", "\n", "", "y \n", "Yy\n"}) {
        EXPECT_EQ(run([] { ondrix::deleteFile("docs/notes.txt"); }, answer),
                  question + "Delete cancelled\n")
            << answer;
        EXPECT_TRUE(fs::exists(dir / "docs/notes.txt")) << answer;
    }
    // Just the first line is the answer; the line waiting behind it changes nothing in the output.
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/notes.txt"); }, "Y\nnext\n"),
              question + "notes.txt from \"" + here + "/docs\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "docs/notes.txt"));

    dir.write("other.txt", "data");
    // The folder is shown as it was typed, with "/docs/.." left in place. The docs folder has to
    // exist for that path to resolve, though it is empty by now.
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/../other.txt"); }, "y\n"),
              "You sure you wanna delete other.txt from \"" + here +
                  "/docs/..\" ? (y/n): " + "other.txt from \"" + here + "/docs/..\" is deleted\n");
}

TEST_F(FileOps, DeleteFolderWithTrailingSlashNamesTheFolder) {
    fs::create_directories(dir / "docs/old");
    // For a path ending in a slash, std::filesystem gives an empty filename, so without special
    // care the message would name nothing and show docs/old as the folder.
    EXPECT_EQ(run([] { ondrix::deleteFile("docs/old/"); }),
              "old from \"" + here + "/docs\" is deleted\n");
    EXPECT_FALSE(fs::exists(dir / "docs/old"));
}

TEST_F(FileOps, Move) {
    dir.write("a.txt", "A");
    dir.write("plain", "");
    fs::create_directory(dir / "docs");
    // Both names are wrong, which fixes the order of the checks: the source comes before the
    // target folder.
    EXPECT_EQ(run([] { ondrix::moveFile("nowhere", "missing"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::moveFile("nowhere", "a.txt"); }), "Directory not found\n");
    // The target exists but is a plain file, which gets the same answer as a missing folder.
    EXPECT_EQ(run([] { ondrix::moveFile("plain", "a.txt"); }), "Directory not found\n");
    EXPECT_EQ(run([] { ondrix::moveFile("docs", "a.txt"); }),
              "a.txt moved to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "A");
    // This would put docs at docs/docs, inside itself, which no rename can do.
    EXPECT_EQ(run([] { ondrix::moveFile("docs", "docs"); }), "I couldn't move file\n");
}

TEST_F(FileOps, MovingAFolderWithTrailingSlashPutsItInside) {
    dir.write("src/main.c", "int main;");
    fs::create_directory(dir / "backup");  // empty: a plain rename would replace it
    // The filename of "src/" is empty, so joining it to the target would give "backup/" itself,
    // and the rename would replace that empty folder with src. The check of backup/src/main.c
    // shows that src went inside.
    EXPECT_EQ(run([] { ondrix::moveFile("backup", "src/"); }),
              "src moved to " + here + "/backup, captain!\n");
    EXPECT_EQ(readFileText(dir / "backup/src/main.c"), "int main;");
}

TEST_F(FileOps, CopyNames) {
    // The suffix goes before the last extension only, so archive.tar.gz becomes
    // archive.tar_copy.gz. The leading dot of .bashrc starts no extension, so there the suffix
    // goes at the end.
    struct Case {
        const char* source;
        const char* copy;
    } cases[] = {{"notes.txt", "notes_copy.txt"},
                 {"archive.tar.gz", "archive.tar_copy.gz"},
                 {"Makefile", "Makefile_copy"},
                 {".bashrc", ".bashrc_copy"}};
    for (const Case& c : cases) {
        // Each file holds its own name as text, so a copy made from the wrong source would be
        // noticed.
        dir.write(std::string("sub/") + c.source, c.source);
        std::string source = std::string("sub/") + c.source;
        EXPECT_EQ(run([&] { ondrix::copyFile(source); }),
                  std::string("Copied ") + c.source + " to " + c.copy + ", captain!\n");
        // The copy lies beside its source in sub, not in the working folder, although the message
        // gives bare names.
        EXPECT_EQ(readFileText(dir / "sub" / c.copy), c.source);
    }
}

TEST_F(FileOps, CopyReplacesAnEarlierCopyAndRefusesFolders) {
    dir.write("a.txt", "first");
    // The output is ignored: this call only makes the earlier copy that the second one has to
    // replace.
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
    // docs/a.txt exists with other contents. Unlike a move, a copy replaces it, and without
    // asking.
    EXPECT_EQ(run([] { ondrix::copyFileTo("docs", "a.txt"); }),
              "Copied a.txt to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "A");
    // Onto itself: refused, and the file keeps its data.
    EXPECT_EQ(run([] { ondrix::copyFileTo(".", "a.txt"); }), "I couldn't copy file\n");
    // Opening the target for writing before comparing it with the source would have emptied the
    // one file that both names mean.
    EXPECT_EQ(readFileText(dir / "a.txt"), "A");
}

// Copy writes a complete new file and renames it over the target: the old one survives any
// failure, a link there is replaced rather than written through, and nothing partial is left.
TEST_F(FileOps, CopyReplacesTheTargetOnlyWhenTheNewFileIsComplete) {
    dir.write("a.txt", "new");
    dir.write("elsewhere.txt", "kept");
    dir.write("docs/a.txt", "old");
    // A mode narrower than new files usually get, so that equal permissions below can only come
    // from the source.
    fs::permissions(dir / "a.txt", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run([] { ondrix::copyFileTo("docs", "a.txt"); }),
              "Copied a.txt to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/a.txt"), "new");
    EXPECT_EQ(fs::status(dir / "docs/a.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Nothing but the target is left, so the temporary file became a.txt and was not left beside
    // it.
    EXPECT_EQ(namesIn(dir / "docs"), std::set<std::string>{"a.txt"});

    fs::create_directory(dir / "links");
    // The link text is resolved from the folder the link lies in, hence the "..".
    fs::create_symlink("../elsewhere.txt", dir / "links/a.txt");
    fs::create_directory(dir / "hard");
    fs::create_hard_link(dir / "elsewhere.txt", dir / "hard/a.txt");
    // Writing into the existing target would change elsewhere.txt through either kind of link.
    // Renaming a new file over it changes just the entry in that folder, so "kept" must survive
    // both rounds.
    for (const char* folder : {"links", "hard"}) {
        EXPECT_EQ(run([&] { ondrix::copyFileTo(folder, "a.txt"); }),
                  "Copied a.txt to " + here + "/" + folder + ", captain!\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / folder / "a.txt"))) << folder;
        EXPECT_EQ(readFileText(dir / folder / "a.txt"), "new") << folder;
        EXPECT_EQ(readFileText(dir / "elsewhere.txt"), "kept") << folder;
        EXPECT_EQ(namesIn(dir / folder), std::set<std::string>{"a.txt"}) << folder;
    }
}

// Only an ordinary user meets it: root may write every file.
TEST_F(FileOps, CopyLeavesAWriteProtectedTargetAlone) {
    // The folders are opened to everyone, so the ordinary user can reach the files and create new
    // ones in docs.
    fs::permissions(dir.path(), fs::perms(0777));
    dir.write("a.txt", "new");
    fs::path old = dir.write("docs/a.txt", "old");
    fs::permissions(dir.path() / "docs", fs::perms(0777));
    // Renaming over a file needs write permission on its folder, not on the file, and docs allows
    // it. The refusal therefore has to come from a look at the target's own mode.
    fs::permissions(old, fs::perms(0444));
    // Only root can give a file away; an ordinary user running the tests owns it already.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(old.c_str(), 65534, 65534), 0);
    }
    std::string said =
        runUnprivileged([&] { return run([] { ondrix::copyFileTo("docs", "a.txt"); }); });
    EXPECT_EQ(said, "I couldn't copy file\n");
    EXPECT_EQ(readFileText(old), "old");
    EXPECT_EQ(namesIn(dir.path() / "docs"), std::set<std::string>{"a.txt"});
}

TEST_F(FileOps, CopyReadsAPseudoFileToItsEnd) {
    // Files under /proc report a size of 0 although they hold text. A copy that trusts the size
    // would come out empty, so it has to read until the end.
    std::string version = readFileText("/proc/version");
    ASSERT_FALSE(version.empty());
    fs::create_directory(dir / "docs");
    EXPECT_EQ(run([] { ondrix::copyFileTo("docs", "/proc/version"); }),
              "Copied version to " + here + "/docs, captain!\n");
    EXPECT_EQ(readFileText(dir / "docs/version"), version);
    // The text already ends in a newline, so reading it adds none.
    EXPECT_EQ(run([] { ondrix::readFile("/proc/version"); }), version);
}

// A few KiB of file system, filled by the copy: the earlier copy there stays whole.
TEST_F(FileOps, CopyOntoAFullFileSystemKeepsTheOldFile) {
    fs::create_directory(dir / "small");
    // Mounting needs privileges the test run may not have; without them the test is skipped, not
    // failed.
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    // Unmounts in its destructor, so this happens on every way out of the test and before the
    // fixture's own folder goes. MNT_DETACH works even if something in there is still in use.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{dir / "small"};
    // 512 KiB for a file system of 64 KiB: the copy starts normally and runs out of space while
    // writing.
    dir.write("big.bin", std::string(512 * 1024, 'n'));
    dir.write("small/big.bin", "the earlier copy");
    EXPECT_EQ(run([] { ondrix::copyFileTo("small", "big.bin"); }), "I couldn't copy file\n");
    EXPECT_EQ(readFileText(dir / "small/big.bin"), "the earlier copy");
    // The unfinished temporary file has to be gone too, or it would go on filling the small file
    // system.
    EXPECT_EQ(namesIn(dir / "small"), std::set<std::string>{"big.bin"});
}

// FIFOs and devices are never opened so as to block, nor read without end: each command gives
// its own failure, and the entry stays as it was.
TEST_F(FileOps, SpecialFilesGetEachCommandsFailure) {
    // Opening a FIFO normally waits for the other end, and nobody opens it here, so an operation
    // that did so would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "docs");
    ASSERT_EQ(::mkfifo((dir / "docs/a.txt").c_str(), 0644), 0);
    dir.write("a.txt", "A");
    // /dev/zero stands for input that never ends and a FIFO for an open that never returns. The
    // last case has an ordinary source and a FIFO as its target, which must not be replaced the
    // way an ordinary file is.
    struct Case {
        std::function<void()> operation;
        const char* failure;
    } cases[] = {
        {[] { ondrix::readFile("fifo"); }, "File not found.\n"},
        {[] { ondrix::readFileFrom("/dev/zero"); }, "File not found.\n"},
        {[] { ondrix::createFile("fifo"); }, "Couldn't create file.\n"},
        {[] { ondrix::createFileTo("/dev", "null"); }, "Couldn't create file.\n"},
        {[] { ondrix::copyFile("fifo"); }, "I couldn't copy file\n"},
        {[] { ondrix::copyFileTo("docs", "/dev/zero"); }, "I couldn't copy file\n"},
        {[] { ondrix::copyFileTo("docs", "a.txt"); }, "I couldn't copy file\n"},  // onto a FIFO
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(run(cases[i].operation), cases[i].failure) << i;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_fifo(dir / "docs/a.txt"));
    // Neither a copy of the FIFO nor a temporary file has appeared.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"a.txt", "docs", "fifo"}));
    EXPECT_EQ(namesIn(dir / "docs"), std::set<std::string>{"a.txt"});
}

TEST_F(FileOps, ChangeDirectoryAndLocation) {
    // A name with a blank and quotes, to show the escaping in both messages.
    fs::create_directory(dir / "d \"q\"");
    EXPECT_EQ(run([] { ondrix::changeDirectory("d \"q\""); }),
              "Directory changed to:\n\"" + here + "/d \\\"q\\\"\"\n");
    EXPECT_EQ(run([] { ondrix::changeDirectory("missing"); }), "Directory not found\n");
    // Comes after a failed change, so it also shows that the failure left the working folder where
    // it was.
    EXPECT_EQ(run([] { ondrix::location(); }), "\"" + here + "/d \\\"q\\\"\"\n");
    EXPECT_EQ(run([] { ondrix::changeDirectory(""); }), "Directory not found\n");
}

TEST_F(FileOps, LocationOfAVanishedFolder) {
    fs::create_directory(dir / "doomed");
    // Makes the doomed folder the working folder; Linux allows removing it even so, and the
    // process is then in a folder without a path.
    ScopedCwd inside(dir / "doomed");
    fs::remove(dir / "doomed");
    EXPECT_EQ(run([] { ondrix::location(); }),
              "nowhere, captain! This folder was removed; cd to another one.\n");
    // ".." still leads out of the removed folder. Only the first 22 characters are compared, which
    // is the sentence with its newline; the path after it is left open.
    EXPECT_EQ(run([] { ondrix::changeDirectory(".."); }).substr(0, 22), "Directory changed to:\n");
}

}  // namespace
