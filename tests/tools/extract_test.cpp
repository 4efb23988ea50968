// The extract command with the real archivers, and with stubs where the argument list matters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/platform.hpp"
#include "shell/shell.hpp"
#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/stub_bin.hpp"
#include "support/temp_dir.hpp"
#include "tools/compress.hpp"
#include "tools/extract.hpp"

using namespace testing_support;
namespace fs = std::filesystem;
using ondrix::handleExtractCommand;

namespace {

// Runs one command line through the handler and returns the text it printed. The capture must
// exist before the call and be read while it is still in scope. No result comes back from the
// handler here, so the tests judge it by this text and by what is on disk.
std::string extract(const std::string& line) {
    CoutCapture out;
    handleExtractCommand(line);
    return out.text();
}

std::string capturedCompress(const std::string& line) {
    CoutCapture out;
    ondrix::handleCompressCommand(line);
    return out.text();
}

// The line goes to the system shell, so the caller must quote names with special characters, as
// the rows below do with single quotes or shellQuote. The result is 0 only on success, and in an
// && chain a failing step stops the rest.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// A name that runs three commands if any shell ever reads it unquoted.
const std::string HOSTILE = "it's$(touch${IFS}p1)`touch${IFS}p2`;touch${IFS}p3\"q";

// Gives each test a directory of its own as the working directory, so the relative names in
// command lines resolve there. The order of the members matters: cwd is built from dir, and it is
// destroyed before dir.
class Extract : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};
};

TEST_F(Extract, RealArchiversUnpackIntoAFolderNamedAfterTheArchive) {
    dir.write("pics/one.txt", "one");
    dir.write("pics/deep/two.txt", "two");
    // What an archiver that reads its archive name as a pattern would open instead.
    dir.write("decoy/d.txt", "wrong archive");
    // These decoys are what the later names match when read as patterns: b[1].zip matches b1.zip,
    // the escape in e\k.zip matches ek.zip, and s?.7z matches s1.7z. They must exist before the
    // loop, or a wrong match would find nothing and go unnoticed.
    ASSERT_EQ(run("zip -qr b1.zip decoy && mkdir 'd[1]' && zip -qr 'd[1]/ek.zip' decoy"), 0);
    bool have7z = ondrix::commandExists("7z");
    if (have7z) {
        ASSERT_EQ(run("7z a -bd s1.7z decoy > /dev/null"), 0);
    }
    struct Case {
        std::string archive, make, line, folder;
    };
    const std::string out = (dir / "out").string();
    // The output folder is the file name cut at its first dot, so backup.tar.gz gives backup. The
    // path before it is dropped and a backslash also counts as a separator, so d[1]/e\k.zip gives
    // k. A single word after the archive is the destination even without "to", but two words such
    // as "b c" leave the default in place. The rows share one directory, so each needs a folder of
    // its own: a leftover two.txt could otherwise satisfy a later row.
    const Case cases[] = {
        {"photos.zip", "zip -qr photos.zip pics", "extract photos.zip", "photos"},
        {"x.ZIP", "zip -qr x.ZIP pics", "Extract x.ZIP", "x"},
        {"backup.tar.gz", "tar -czf backup.tar.gz pics", "extract backup.tar.gz to " + out,
         out + "/backup"},
        {"backup.tgz", "tar -czf backup.tgz pics", "extract backup.tgz", "backup"},
        {"plain.tar", "tar -cf plain.tar pics", "extract plain.tar deeper/place",
         "deeper/place/plain"},
        {"a.zip", "zip -qr a.zip pics", "extract a.zip b c", "a"},
        {HOSTILE + ".zip", "zip -qr " + ondrix::shellQuote(HOSTILE + ".zip") + " pics",
         "extract " + HOSTILE + ".zip", HOSTILE},
        {"seven.7z", "7z a -bd seven.7z pics > /dev/null", "extract seven.7z", "seven"},
        {"b[1].zip", "zip -qr 'b[1].zip' pics", "extract b[1].zip", "b[1]"},
        {"d[1]/e\\k.zip", "zip -qr 'd[1]/e\\k.zip' pics", "extract d[1]/e\\k.zip", "k"},
        {"s?.7z", "7z a -bd 's?.7z' pics > /dev/null", "extract s?.7z", "s?"},
        // What the file is counts, not what it is called.
        {"plain.tar.gz", "tar -cf plain.tar.gz pics", "extract plain.tar.gz", "plain"},
        {"zipped.tar", "zip -qr zipped.tar pics", "extract zipped.tar", "zipped"},
        {"gz.zip", "tar -czf gz.zip pics", "extract gz.zip", "gz"},
        {"bz.tar", "tar -cjf bz.tar pics", "extract bz.tar", "bz"},
        {"xz.tgz", "tar -cJf xz.tgz pics", "extract xz.tgz", "xz"},
        {"sevenfold.zip", "7z a -bd -t7z sevenfold.zip pics > /dev/null", "extract sevenfold.zip",
         "sevenfold"},
    };
    for (const Case& test : cases) {
        // 7z may be absent, and then only the rows that need it to build their archive are left
        // out. The other tools are required: without them the assertion on the next line fails.
        if (test.make.starts_with("7z") && !have7z) continue;
        ASSERT_EQ(run(test.make), 0) << test.make;
        EXPECT_EQ(extract(test.line), "Extracting " + test.archive +
                                          "...\nSuccessfully extracted to: " + test.folder + "\n")
            << test.line;
        // This file sits two folders deep, so finding it shows that the archive's inner paths were
        // kept.
        EXPECT_EQ(readFileText(fs::path(test.folder) / "pics/deep/two.txt"), "two") << test.line;
    }
    // The hostile name holds ${IFS} in place of spaces, so it stays one word in the command line.
    // A shell that expanded it would leave p1, p2 or p3 in the working directory.
    for (const char* planted : {"p1", "p2", "p3"}) EXPECT_FALSE(fs::exists(planted)) << planted;
    // Only the planted archives contain a decoy folder, so finding one here would mean a pattern
    // match was opened. Without 7z the folder s? is not made and its check holds trivially.
    for (const char* folder : {"b[1]", "k", "s?"})
        EXPECT_FALSE(fs::exists(fs::path(folder) / "decoy"));
}

TEST_F(Extract, EachArchiverGetsItsArgumentsIntact) {
    StubBin stubs;
    for (const char* program : {"unzip", "tar", "unrar", "7z"}) stubs.add(program);
    stubs.activate(stubs.path());
    struct Case {
        std::string archive, line, program;
        std::vector<std::string> arguments;
        // Empty content leaves only the name to choose by, as in the rows that give none. A
        // signature with zero bytes needs an explicit length, like the 7 in the x.tar row, because
        // a plain literal ends at its first zero.
        std::string content = "";
    };
    // For unzip, each pattern mark is wrapped in brackets so that it matches only itself: a*[?.zip
    // becomes a[*][[][?].zip, while the folder after -d stays as it is. A leading dash, an @ or a
    // host-like colon gets ./ in front. The folder for @list.7z needs no such prefix, since it is
    // joined to -o.
    const Case cases[] = {
        // Marks in folder names say nothing about the archive.
        {"my.zip.files/data.tar",
         "extract my.zip.files/data.tar",
         "tar",
         {"-xf", "my.zip.files/data.tar", "-C", "data"}},
        {"old.tar.d/photos.7z",
         "extract old.tar.d/photos.7z",
         "7z",
         {"x", "-spd", "old.tar.d/photos.7z", "-ophotos"}},
        // The first bytes name the archiver the name does not.
        {"r.zip", "extract r.zip", "unrar", {"x", "-o+", "r.zip", "r/"}, "Rar!\x1a\x07\x01\x00"},
        {"x.tar",
         "extract x.tar",
         "tar",
         {"-xJf", "x.tar", "-C", "x"},
         {"\xfd"
          "7zXZ\0\0",
          7}},
        {"b.7z", "extract b.7z", "tar", {"-xjf", "b.7z", "-C", "b"}, "BZh91AY&SY"},
        {"s.rar", "extract s.rar", "7z", {"x", "-spd", "s.rar", "-os"}, "7z\xbc\xaf\x27\x1c\0\4"},
        {"data.bin", "extract data.bin", "unzip", {"-q", "data.bin", "-d", "data"}, "PK\x03\x04"},
        {"a.rar", "extract a.rar to out", "unrar", {"x", "-o+", "a.rar", "out/a/"}},
        {"my.zip.backup.tar",
         "extract my.zip.backup.tar",
         "unzip",
         {"-q", "my.zip.backup.tar", "-d", "my"}},
        {"k.7z", "EXTRACT k.7z To d", "7z", {"x", "-spd", "k.7z", "-od/k"}},
        {"a*[?.zip", "extract a*[?.zip", "unzip", {"-q", "a[*][[][?].zip", "-d", "a*[?"}},
        {"t.tar", "extract t.tar x", "tar", {"-xf", "t.tar", "-C", "x/t"}},
        {HOSTILE + ".rar",
         "extract " + HOSTILE + ".rar",
         "unrar",
         {"x", "-o+", HOSTILE + ".rar", HOSTILE + "/"}},
        // Neither an option, nor a list file, nor a remote archive on the host "host".
        {"-v.zip", "extract -v.zip", "unzip", {"-q", "./-v.zip", "-d", "./-v"}},
        {"@list.7z", "extract @list.7z", "7z", {"x", "-spd", "./@list.7z", "-o@list"}},
        {"host:b.tar", "extract host:b.tar", "tar", {"-xf", "./host:b.tar", "-C", "./host:b"}},
    };
    for (const Case& test : cases) {
        dir.write(test.archive, test.content);
        // The stubs keep their calls across rows, and several rows use the same program. Comparing
        // with the earlier count shows that this row made exactly one call, and the assertion
        // keeps back() from reading an empty list.
        std::size_t before = stubs.calls(test.program).size();
        std::string output = extract(test.line);
        EXPECT_NE(output.find("\nSuccessfully extracted to: "), std::string::npos) << output;
        auto calls = stubs.calls(test.program);
        ASSERT_EQ(calls.size(), before + 1) << test.line;
        EXPECT_EQ(calls.back(), test.arguments) << test.line;
    }
    for (const char* planted : {"p1", "p2", "p3"}) EXPECT_FALSE(fs::exists(planted)) << planted;
}

TEST_F(Extract, FailuresAndRefusals) {
    StubBin stubs;
    // This stub fails with status 2, which gives the bad.tar row its error. The a.zip row reaches
    // the same message by another route, as there is no unzip to start.
    stubs.add("tar", 2);
    stubs.add("unrar");
    stubs.activate(stubs.path());  // no unzip at all
    dir.write("bad.tar", "");
    dir.write("a.zip", "");
    dir.write("notes.txt", "");
    dir.write("photos.zip", "");
    dir.write("photos", "a file where the folder should go");
    dir.write(".data.zip", "");
    dir.write("w*.7z", "");
    dir.write("v?.rar", "");
    dir.write("v*.rar", "");
    // Opening a pipe for reading blocks until a writer appears, and /dev/zero never ends. The
    // handler therefore has to check the file type before it looks at the content, or this test
    // would hang.
    ASSERT_EQ(mkfifo("pipe.zip", 0600), 0);
    struct Case {
        std::string line, output;
    };
    const Case cases[] = {
        {"extract", "Usage: extract <archive> [to] [destination]\n"},
        {"extractor.zip", "Usage: extract <archive> [to] [destination]\n"},
        {"extract gone.zip", "Error: File 'gone.zip' not found.\n"},
        {"extract notes.txt", "Error: Unsupported archive format.\n"},
        {"extract pipe.zip",
         "Error: 'pipe.zip' isn't a regular file, so there's no archive in it to extract.\n"},
        {"extract /dev/zero",
         "Error: '/dev/zero' isn't a regular file, so there's no archive in it to extract.\n"},
        {"extract bad.tar", "Extracting bad.tar...\nError during extraction.\n"},
        {"extract a.zip", "Extracting a.zip...\nError during extraction.\n"},
        {"extract photos.zip",
         "Error: Could not create the output folder 'photos': Not a directory\n"},
        {"extract .data.zip to d",
         "Error: Could not create an output folder: the name '.data.zip' has nothing before its "
         "first dot.\n"},
        {"extract w*.7z",
         "Error: 7z would read the * in 'w*' as the archive's name, pick a folder without one.\n"},
        {"extract v?.rar",
         "Error: unrar would read the * or ? in 'v?.rar' as a pattern for "
         "other archives, rename it without them.\n"},
        {"extract v*.rar to x",
         "Error: unrar would read the * or ? in 'v*.rar' as a pattern "
         "for other archives, rename it without them.\n"},
    };
    for (const Case& test : cases) EXPECT_EQ(extract(test.line), test.output) << test.line;
    EXPECT_TRUE(fs::is_directory("notes"));  // made before the format was known
    EXPECT_TRUE(fs::is_empty("notes"));
    // The refusal of a file that isn't regular comes before the output folder is made, unlike the
    // refusal of an unknown format.
    EXPECT_FALSE(fs::exists("pipe"));
    // The one call is for bad.tar. Both .rar rows are refused before unrar is started, so its list
    // stays empty.
    EXPECT_EQ(stubs.calls("tar").size(), 1u);
    EXPECT_TRUE(stubs.calls("unrar").empty());
}

// The shell opens what it packs, whatever the archive is called.
TEST_F(Extract, WhatCompressPacksExtractOpens) {
    dir.write("content/inner/a.txt", "packed by the shell");
    ASSERT_NE(capturedCompress("compress content to mine.tar.gz").find("Success!"),
              std::string::npos);
    // The archive holds the content folder itself, so the file comes back below out/mine/content
    // and not directly in out/mine.
    EXPECT_EQ(extract("extract mine.tar.gz to out"),
              "Extracting mine.tar.gz...\nSuccessfully extracted to: out/mine\n");
    EXPECT_EQ(readFileText("out/mine/content/inner/a.txt"), "packed by the shell");
}

// Checks only the lookup, no command is run. Extract and compress receive the whole line, command
// word included, while code receives what follows the first space with its other spaces kept:
// "code  my prog.c " passes on " my prog.c ". The word matches in lower case, capitalised or in
// full capitals, but not as cOMPRESS.
TEST(ToolRows, LinesReachTheirCommands) {
    using ondrix::shell::detail::Action;
    using ondrix::shell::detail::Call;
    using ondrix::shell::detail::matchCommand;
    struct Case {
        std::string line;
        Call call;
    };
    const Case cases[] = {
        {"extractor.zip", {48, Action::Extract, {"extractor.zip"}}},
        {"EXTRACT a.zip", {48, Action::Extract, {"EXTRACT a.zip"}}},
        {"compress", {49, Action::Compress, {"compress"}}},
        {"Compress docs to x", {49, Action::Compress, {"Compress docs to x"}}},
        {"code  my prog.c ", {42, Action::Code, {" my prog.c "}}},
        {"CODE x.py", {42, Action::Code, {"x.py"}}},
        {"code", {0, Action::Say, {"Unknown command."}}},
        {"cOMPRESS docs", {0, Action::Say, {"Unknown command."}}},
    };
    for (const Case& test : cases) EXPECT_EQ(matchCommand(test.line), test.call) << test.line;
}

TEST(ExtractTerminal, ArchiverOutputReachesTheTerminal) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.folder().write("note.txt", "hello");
    // The archive is built by a separate shell, which must first change to the session's folder.
    // Otherwise n.zip would land in the test's own working directory.
    ASSERT_EQ(run("cd " + ondrix::shellQuote(shell.dir().string()) + " && zip -q n.zip note.txt"),
              0);
    std::string output = unixLines(shell.command("extract n.zip to unpacked"));
    EXPECT_EQ(output, "Extracting n.zip...\nSuccessfully extracted to: unpacked/n\n");
    EXPECT_EQ(readFileText(shell.dir() / "unpacked/n/note.txt"), "hello");
    // A second run finds the file there, and unzip asks the user at the terminal.
    shell.sendLine("extract n.zip to unpacked");
    shell.expect("replace unpacked/n/note.txt?");
    // A is unzip's answer for replacing all files. The prompt returns only after it, which is why
    // this run is sent as a line and followed step by step.
    shell.sendLine("A");
    shell.expect("Successfully extracted to: unpacked/n\r\nCaptain> ");
    // A name cannot set the window title: at a terminal its control bytes show as "?".
    EXPECT_NE(shell.command("extract t\x1b]0;owned\x07.zip")
                  .find("Error: File 't?]0;owned?.zip' "
                        "not found."),
              std::string::npos);
}

}  // namespace
