// Listing, tree drawing, find by name and the file report, on temporary folder trees.
#include "files/listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/capture.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Runs the listing, tree, find and report commands inside a fresh temporary folder and compares
// their console text with what that folder should give. Each test builds its files through `dir`,
// calls the command through `run`, and checks the captured output whole or, where the order of
// entries is open, by fragments and counts. `dir` must stay the first member: `cwd` and `here` are
// initialised from its path, and members are destroyed in reverse order, so `cwd` ends before the
// folder object does.
class Listing : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};
    std::string here = dir.path().string();

    std::string run(const std::function<void()>& operation) {
        CoutCapture capture;
        operation();
        return capture.text();
    }

    // Names of `folder` in the order the file system gives them.
    std::vector<std::string> names(const fs::path& folder) {
        // Directory order is unspecified but should repeat while the folder is unchanged, so
        // expectations are built from this list rather than from sorted names. Call it after the
        // last change to the folder: a list taken before a file is added or removed no longer
        // matches.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        return found;
    }
};

std::string field(const std::string& name) {
    // The size test keeps the unsigned subtraction from wrapping: a 30-character name would
    // otherwise ask for a huge number of spaces. "a" gets 24 spaces, a name of exactly 25 gets
    // none.
    return name + std::string(name.size() < 25 ? 25 - name.size() : 0, ' ');
}

TEST_F(Listing, ThreeColumnsOfTwentyFiveCharacters) {
    const std::string longName(25, 'n');
    for (const std::string& name : {std::string("a"), std::string("bb"), longName})
        dir.write("four/" + name, "");
    fs::create_directory(dir / "four/dir");
    std::vector<std::string> order = names(dir / "four");
    // Four entries fill one row of three and leave one over. A full row brings its own line break,
    // and a partial row needs one added, so both layouts end with a single blank line.
    std::string expected = "\n" + field(order[0]) + field(order[1]) + field(order[2]) + "\n" +
                           field(order[3]) + "\n\n";
    EXPECT_EQ(run([] { ondrix::listDirectory("ls four"); }), expected);

    fs::remove(dir / "four/a");
    order = names(dir / "four");
    EXPECT_EQ(run([] { ondrix::listDirectory("LIST four"); }),
              "\n" + field(order[0]) + field(order[1]) + field(order[2]) + "\n\n");
}

// Many more entries than one read of the folder returns: every name once, in the file system's
// order, and the walks see them all.
TEST_F(Listing, FoldersLargerThanOneReadOfThem) {
    fs::create_directory(dir / "many");
    // The temporary stream closes at the end of each statement, so 20000 files never hold more
    // than one descriptor open here.
    for (int i = 0; i < 20000; ++i)
        std::ofstream(dir / "many" / ("entry_" + std::to_string(i) + ".txt"));
    std::vector<std::string> order = names(dir / "many");
    std::string expected = "\n";
    for (std::size_t i = 0; i < order.size(); ++i)
        expected += field(order[i]) + (i % 3 == 2 ? "\n" : "");
    // 20000 leaves a remainder of 2, so the last row holds two names and still needs its line
    // break before the blank line. With a multiple of 3 the loop has already written that break.
    expected += order.size() % 3 != 0 ? "\n\n" : "\n";
    EXPECT_EQ(run([] { ondrix::listDirectory("ls many"); }), expected);
    EXPECT_TRUE(
        run([] { ondrix::tree("tree many"); }).ends_with("\n0 directories and 20000 files\n\n"));
    // The last name in directory order is the one a walk reaches only after going through all the
    // others, so stopping early would miss it.
    EXPECT_EQ(run([&] { ondrix::findFile("many " + order.back()); }),
              "\"many/" + order.back() + "\"\n");
}

TEST_F(Listing, LongNameIsFollowedDirectlyByTheNext) {
    // Whichever comes first, 25 or 30 characters, the other follows it with no space.
    const std::string exact(25, 'n'), longer(30, 'x');
    dir.write("two/" + exact, "");
    dir.write("two/" + longer, "");
    std::vector<std::string> order = names(dir / "two");
    EXPECT_EQ(run([] { ondrix::listDirectory("list two"); }), "\n" + order[0] + order[1] + "\n\n");
}

TEST_F(Listing, EmptyMissingAndWorkingFolder) {
    fs::create_directory(dir / "empty");
    EXPECT_EQ(run([] { ondrix::listDirectory("ls empty"); }), "\n\n");
    EXPECT_EQ(run([] { ondrix::listDirectory("ls missing"); }),
              "\nDirectory not found, womp womp.\n");
    // A trailing space counts as an empty folder name and is refused, while a bare "ls" lists the
    // working folder. `tree` differs: it draws the working folder in both cases.
    EXPECT_EQ(run([] { ondrix::listDirectory("ls "); }), "\nDirectory not found, womp womp.\n");
    EXPECT_EQ(run([] { ondrix::listDirectory("ls"); }), "\n" + field("empty") + "\n\n");
}

TEST_F(Listing, TreeDrawsEveryLevelAndCounts) {
    dir.write("app/src/main.cpp", "");
    EXPECT_EQ(run([] { ondrix::tree("tree app"); }),
              "[" + here + "/app]\n├── [src]\n│   ├── main.cpp\n\n1 directories and 1 files\n\n");
    dir.write("app/readme", "");
    std::string drawn = run([] { ondrix::tree("tree"); });
    // The 5 extra characters are the opening bracket, "/.", the closing bracket and the line
    // break. The root is shown as the working folder joined with ".", not shortened.
    EXPECT_EQ(drawn.substr(0, here.size() + 5), "[" + here + "/.]\n");
    EXPECT_NE(drawn.find("├── [app]\n│   ├── [src]\n│   │   ├── main.cpp\n"), std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find("│   ├── readme\n"), std::string::npos) << drawn;
    // The root itself is not counted: the directories are app and src, the files main.cpp and
    // readme.
    EXPECT_TRUE(drawn.ends_with("\n2 directories and 2 files\n\n")) << drawn;
    EXPECT_EQ(run([] { ondrix::tree("tree "); }), drawn);
}

TEST_F(Listing, TreeOfAMissingFolder) {
    // A missing folder still gets its heading and zero counts, with no error message, unlike `ls`.
    EXPECT_EQ(run([] { ondrix::tree("tree missing"); }),
              "[" + here + "/missing]\n\n0 directories and 0 files\n\n");
}

TEST_F(Listing, TreeDrawsALinkToAnAncestorButDoesNotEnterIt) {
    dir.write("top/mid/leaf", "");
    fs::create_directory_symlink("..", dir / "top/mid/up");           // back to top
    fs::create_directory_symlink("../../top", dir / "top/mid/loop");  // top again, by name
    // On POSIX this call makes an ordinary symbolic link whatever the target is, so the entry must
    // be drawn and counted as a file.
    fs::create_directory_symlink("leaf", dir / "top/mid/file");       // a link to a file
    std::string drawn = run([] { ondrix::tree("tree top"); });
    EXPECT_NE(drawn.find("│   ├── [up]\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("│   ├── [loop]\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("│   ├── file\n"), std::string::npos) << drawn;
    // Anything drawn below mid's own entries would start with two bars, so their absence shows
    // that neither link was entered. The counts agree: mid, up and loop are directories, leaf and
    // file are files.
    EXPECT_EQ(drawn.find("│   │   "), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with("\n3 directories and 2 files\n\n")) << drawn;
}

TEST_F(Listing, TreeEntersALinkToAFolderElsewhere) {
    dir.write("other/inner.txt", "");
    dir.write("top/x", "");
    fs::create_directory_symlink("../other", dir / "top/link");
    std::string drawn = run([] { ondrix::tree("tree top"); });
    EXPECT_NE(drawn.find("├── [link]\n│   ├── inner.txt\n"), std::string::npos) << drawn;
    // The link counts as the one directory, and the files are x and inner.txt, the latter reached
    // through the link.
    EXPECT_TRUE(drawn.ends_with("\n1 directories and 2 files\n\n")) << drawn;
}

TEST_F(Listing, UnreadableFolders) {
    // The temporary folder is opened to everyone so that the unprivileged run can pass through it.
    // That run is needed because root ignores permission bits and would read the locked folder
    // anyway.
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("top/locked/notes.txt", "");
    dir.write("top/open/notes.txt", "");
    fs::permissions(dir / "top/locked", fs::perms::none);
    EXPECT_EQ(runUnprivileged([&] {
                  int directories = 0, files = 0;
                  std::string drawn =
                      run([&] { ondrix::printTree("top/locked", directories, files, "> "); });
                  // Appending both counters to the drawn text lets one comparison show that
                  // nothing was printed and neither counter moved.
                  return drawn + std::to_string(directories) + std::to_string(files);
              }),
              "00");
    // The tree skips what it may not read; so does find, which goes on to the rest.
    std::string drawn = runUnprivileged([&] { return run([] { ondrix::tree("tree top"); }); });
    EXPECT_NE(drawn.find("├── [locked]\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("├── [open]\n│   ├── notes.txt\n"), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with("\n2 directories and 1 files\n\n")) << drawn;
    EXPECT_EQ(runUnprivileged([&] { return run([] { ondrix::findFile("top notes.txt"); }); }),
              "\"top/open/notes.txt\"\n");
    // Without a folder argument the match is printed with its full path; with one, as above, the
    // path starts from the folder as typed.
    EXPECT_EQ(runUnprivileged([&] { return run([] { ondrix::findFile("notes.txt"); }); }),
              "\"" + here + "/top/open/notes.txt\"\n");
}

TEST_F(Listing, FindInTheWorkingFolder) {
    dir.write("a/notes.txt", "");
    fs::create_directories(dir / "b/notes.txt");
    dir.write("b/notes.txt/notes.txt", "");
    dir.write("c/Notes.txt", "");
    std::string found = run([] { ondrix::findFile("notes.txt"); });
    // Sibling folders may come in any order, so each path is looked for separately and the line
    // count of 3 rules out extras such as c/Notes.txt, whose case differs. A folder with the
    // wanted name is itself a match and is searched too.
    for (const char* path : {"/a/notes.txt\"\n", "/b/notes.txt\"\n", "/b/notes.txt/notes.txt\"\n"})
        EXPECT_NE(found.find("\"" + here + path), std::string::npos) << found;
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 3) << found;
    // A folder's own line comes before what is inside it.
    EXPECT_LT(found.find(here + "/b/notes.txt\""), found.find(here + "/b/notes.txt/notes.txt"));
    EXPECT_EQ(run([] { ondrix::findFile("NOTES.TXT"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::findFile(""); }), "File not found.\n");
}

// Records how much had been written at each flush.
class FlushLog : public std::stringbuf {
  public:
    std::vector<std::size_t> flushedAt;

  protected:
    // Flushing a stream calls this on its buffer. Nothing is read back out, so the size of the
    // text is the total written so far. Returning 0 reports success; -1 would put `std::cout` in a
    // failed state.
    int sync() override {
        flushedAt.push_back(str().size());
        return 0;
    }
};

TEST_F(Listing, FindShowsEachMatchAsSoonAsItIsFound) {
    dir.write("a/notes.txt", "");
    dir.write("b/notes.txt", "");
    FlushLog log;
    std::streambuf* previous = std::cout.rdbuf(&log);
    ondrix::findFile("notes.txt");
    // `log` is a local object, so the old buffer must be back before it is destroyed, or
    // `std::cout` would point at a dead one.
    std::cout.rdbuf(previous);
    std::string found = log.str();
    // If there is no line break, `npos` plus 1 wraps to 0, which the next check catches.
    std::size_t firstLineEnd = found.find('\n') + 1;
    ASSERT_GT(firstLineEnd, 0u) << found;
    // With a 20-character folder path each line is 35 characters long, so there must be a flush at
    // exactly 35. A single flush at the end would be logged at 70.
    EXPECT_NE(std::find(log.flushedAt.begin(), log.flushedAt.end(), firstLineEnd),
              log.flushedAt.end())
        << found;
}

TEST_F(Listing, FindDoesNotFollowLinksToFolders) {
    dir.write("real/target", "");
    fs::create_directory_symlink("real", dir / "alias");
    // The file can be reached through real and through alias, but one line is expected. This is
    // the opposite of `tree`, which enters a link to a folder elsewhere.
    EXPECT_EQ(run([] { ondrix::findFile("target"); }), "\"" + here + "/real/target\"\n");
}

TEST_F(Listing, FindInAFolder) {
    dir.write("docs/deep/notes.txt", "");
    dir.write("notes.txt", "");
    // Words after the second are ignored, and the notes.txt outside docs is not reported because
    // the search starts in docs.
    EXPECT_EQ(run([] { ondrix::findFile("docs notes.txt extra"); }), "\"docs/deep/notes.txt\"\n");
    EXPECT_EQ(run([] { ondrix::findFile("  docs\tnotes.txt"); }), "\"docs/deep/notes.txt\"\n");
    EXPECT_EQ(run([] { ondrix::findFile("docs nothing"); }), "File not found.\n");
    EXPECT_EQ(run([] { ondrix::findFile("missing notes.txt"); }), "Directory not found.\n");
    // A path that names a file gets the same message as one that does not exist.
    EXPECT_EQ(run([] { ondrix::findFile("notes.txt notes.txt"); }), "Directory not found.\n");
}

// Folders appear and vanish beside the one that holds the match while the walks run: find and
// tree pass over what vanished and still reach the match, every time.
TEST_F(Listing, WalksCarryOnPastEntriesThatVanish) {
    dir.write("root/stable/needle", "");
    fs::create_directory(dir / "root/churn");
    std::atomic<bool> stop = false;
    std::thread churn([&] {
        for (unsigned round = 0; !stop; ++round) {
            // The 64 names are reused in turn: round 0 creates folder 0 and round 64 finds it
            // there and removes it. The `error_code` overloads matter because an exception leaving
            // a thread's function ends the whole process.
            fs::path folder = dir / "root/churn" / std::to_string(round % 64);
            std::error_code ignored;
            if (fs::exists(folder, ignored)) {
                fs::remove_all(folder, ignored);
            } else {
                fs::create_directories(folder / "inner", ignored);
                std::ofstream(folder / "inner/file") << "x";
            }
        }
    });
    // The checks in this loop are EXPECT, not ASSERT, because an ASSERT would return from the test
    // with `churn` still joinable, and destroying a joinable thread terminates the program. The
    // `HasFailure` break gives the early exit instead.
    for (int round = 0; round < 300; ++round) {
        EXPECT_EQ(run([] { ondrix::findFile("root needle"); }), "\"root/stable/needle\"\n")
            << round;
        std::string drawn = run([] { ondrix::tree("tree root"); });
        EXPECT_NE(drawn.find("├── [stable]\n│   ├── needle\n"), std::string::npos) << drawn;
        if (HasFailure()) break;
    }
    // The flag has to be set before the join, which would otherwise wait forever. The join in turn
    // must come before `stop` and `dir` go away, since the thread uses both by reference.
    stop = true;
    churn.join();
}

TEST_F(Listing, InAVanishedWorkingFolder) {
    fs::create_directory(dir / "doomed");
    // The folder has to be entered before it is removed. The process then stands in a folder that
    // no longer has a path, so anything that needs the absolute working path fails.
    ScopedCwd inside(dir / "doomed");
    fs::remove(dir / "doomed");
    EXPECT_EQ(run([] { ondrix::findFile("x"); }), "Search failed.\n");
    EXPECT_EQ(run([] { ondrix::tree("tree"); }), "Directory not found\n");
    // The failure message stands on a line of its own.
    EXPECT_EQ(run([] { ondrix::fileInfo("."); }),
              "========== FILE REPORT ==========\n\nName        : .\nType        : Directory\n"
              "Couldn't read file information.\n");
}

std::string localStamp(std::time_t seconds) {
    std::tm parts{};
    // The conversion uses the machine's own time zone, so the expected stamp is not tied to one
    // zone. A date with a four-digit year takes 19 characters plus the terminator, well within the
    // buffer.
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &parts);
    return text;
}

void setModified(const fs::path& path, std::time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT here leaves only this helper: the test is marked as failed but goes on
    // running.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(Listing, ReportOnAFile) {
    dir.write("notes.txt", std::string(120, 'x'));
    setModified(dir / "notes.txt", 1709647629);
    EXPECT_EQ(run([] { ondrix::fileInfo("notes.txt"); }),
              "========== FILE REPORT ==========\n\n"
              "Name        : notes.txt\n"
              "Type        : File\n"
              "Extension   : .txt\n"
              "Size        : 120 bytes\n"
              "Location    : " +
                  here + "/notes.txt\n" + "Last edit   : " + localStamp(1709647629) + "\n" +
                  "\n=================================\n");
    dir.write("Makefile", "");
    std::string report = run([] { ondrix::fileInfo("Makefile"); });
    // A name without a dot still gets its Extension line, left empty after the colon and space.
    EXPECT_NE(report.find("\nExtension   : \nSize        : 0 bytes\n"), std::string::npos)
        << report;
}

TEST_F(Listing, ReportOnAFolderHasNoExtensionOrSize) {
    fs::create_directories(dir / "docs/sub");
    setModified(dir / "docs/sub", 1000000000);
    // The trailing slash must not empty the name, which is still "sub", while the location keeps
    // the ".." and the slash exactly as typed.
    EXPECT_EQ(run([] { ondrix::fileInfo("docs/../docs/sub/"); }),
              "========== FILE REPORT ==========\n\n"
              "Name        : sub\n"
              "Type        : Directory\n"
              "Location    : " +
                  here + "/docs/../docs/sub/\n" + "Last edit   : " + localStamp(1000000000) + "\n" +
                  "\n=================================\n");
    EXPECT_EQ(run([] { ondrix::fileInfo("missing"); }), "File not found.\n");
}

TEST_F(Listing, ReportOnADanglingLinkStopsAtItsLastEdit) {
    fs::create_symlink("nowhere", dir / "dangling");
    // The link itself counts as existing, so the answer is a report and not "File not found." Its
    // type reads File, yet no Extension or Size line appears, and the closing rule is missing
    // because the report ends at the failure.
    EXPECT_EQ(run([] { ondrix::fileInfo("dangling"); }),
              "========== FILE REPORT ==========\n\nName        : dangling\nType        : File\n"
              "Location    : " +
                  here + "/dangling\nCouldn't read file information.\n");
}

}  // namespace
