// findtext: its messages, and its line search against a plain line-by-line reference.
#include "files/find_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "support/capture.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class FindText : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedCwd cwd{dir.path()};

    std::string run(const std::string& line) {
        CoutCapture capture;
        ondrix::findText(line);
        return capture.text();
    }
};

TEST_F(FindText, Messages) {
    dir.write("log.txt", "error here\nError here\nError and Error\nlast Error");
    fs::create_directory(dir / "docs");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Case {
        const char* line;
        std::string output;
    } cases[] = {
        {"findtext main", "Usage: findtext <word> <filename>\n"},
        {"findtext ", "Usage: findtext <word> <filename>\n"},
        {"findtext x missing.txt", "File not found, captain!\n"},
        {"findtext x docs", "Error reading file, womp womp.\n"},
        {"findtext x fifo", "Error reading file, womp womp.\n"},       // no writer: would block
        {"findtext x /dev/zero", "Error reading file, womp womp.\n"},  // would never end
        {"findtext x log.txt/inside", "File not found, captain!\n"},
        {"findtext warning log.txt", "No matches found for 'warning'.\n"},
        {"findtext Error log.txt extra",
         "  Line 2: Error here\n  Line 3: Error and Error\n  Line 4: last Error\n"},
        {"FINDTEXT \t error  log.txt", "  Line 1: error here\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.output) << c.line;
}

// The word comes back in the message: at a terminal its control characters show as '?'.
TEST(FindTextTerminal, TheWordCannotSteerTheTerminal) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.folder().write("log.txt", "nothing here\n");
    EXPECT_EQ(unixLines(shell.command("findtext t\x1b]0;pwned\x07x log.txt")),
              "No matches found for 't?]0;pwned?x'.\n");
}

TEST_F(FindText, FileThatCannotBeOpened) {
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("locked.txt", "x\n");
    fs::permissions(dir / "locked.txt", fs::perms::none);
    EXPECT_EQ(runUnprivileged([&] { return run("findtext x locked.txt"); }),
              "Could not open file.\n");
}

TEST_F(FindText, SizeWarningAboveOneHundredMebibytes) {
    const std::uintmax_t limit = 100 * 1024 * 1024;
    fs::path sparse = dir.write("sparse", "");
    fs::resize_file(sparse, limit);
    EXPECT_EQ(run("findtext x sparse"), "No matches found for 'x'.\n");
    fs::resize_file(sparse, limit + 1);
    EXPECT_EQ(run("findtext x sparse"),
              "Whoa, that file is huge (100 MB). Proceeding with caution...\n"
              "No matches found for 'x'.\n");
}

// What the search must print: every line holding `word`, numbered from 1.
std::string reference(const std::string& text, const std::string& word) {
    std::ostringstream out;
    std::size_t number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find(word) != std::string::npos)
            out << "  Line " << number << ": " << line << '\n';
        start = end + 1;
    }
    return out.str();
}

using ondrix::find_text::detail::Access;

std::string search(const fs::path& file, const std::string& word, std::size_t chunk,
                   Access access = Access::Mapped) {
    int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::ostringstream out;
    ondrix::find_text::detail::searchLines(fd, word, out, chunk, access);
    ::close(fd);
    return out.str();
}

// Lines of every length up to several chunks, with NUL bytes, carriage returns, empty lines,
// and the word at either end, across chunk edges, and sometimes missing a final line break.
std::string randomText(std::mt19937& random) {
    const std::string pieces[] = {"ab", "a", "b", "abcab", "c", std::string(1, '\0'), "\r", "\n"};
    std::string text;
    int pieceCount = static_cast<int>(random() % 400);
    for (int i = 0; i < pieceCount; ++i) {
        if (random() % 50 == 0) text += std::string(random() % 300, 'z');
        text += pieces[random() % std::size(pieces)];
    }
    return text;
}

TEST(FindTextSearch, AgreesWithLineByLineReading) {
    TempDir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text = randomText(random);
        fs::path file = dir.write("text", text);
        for (const std::string word : {"ab", "a", "abcab", "zzzz", "b\rc"}) {
            std::string expected = reference(text, word);
            for (Access access : {Access::Mapped, Access::Read})
                for (std::size_t chunk : {1, 5, 16, 64, 1 << 20})
                    ASSERT_EQ(search(file, word, chunk, access), expected)
                        << "round " << round << " word " << word << " chunk " << chunk
                        << (access == Access::Mapped ? " mapped" : " read");
        }
    }
}

// Long enough for the wide steps of the search and of the line count.
TEST(FindTextSearch, AgreesOnALargeText) {
    TempDir dir;
    std::mt19937 random(11);
    std::string text;
    while (text.size() < (1 << 20)) text += randomText(random);
    fs::path file = dir.write("text", text);
    for (const std::string word : {"ab", "abcab", "b\rc"}) {
        std::string expected = reference(text, word);
        for (Access access : {Access::Mapped, Access::Read})
            EXPECT_EQ(search(file, word, 1 << 16, access), expected) << word;
    }
    // Line breaks only: every byte-wide counter of the count fills up.
    file = dir.write("breaks", std::string(70000, '\n') + "ab\n");
    for (Access access : {Access::Mapped, Access::Read})
        EXPECT_EQ(search(file, "ab", 1 << 20, access), "  Line 70001: ab\n");
}

TEST(FindTextSearch, LinesLongerThanTheBufferArePrintedWhole) {
    TempDir dir;
    std::string longLine = std::string(3 << 20, 'x') + "needle" + std::string(1 << 20, 'y');
    fs::path file = dir.write("long", "short needle\n" + longLine + "\nneedle at the end");
    for (Access access : {Access::Mapped, Access::Read}) {
        EXPECT_EQ(
            search(file, "needle", 1 << 20, access),
            "  Line 1: short needle\n  Line 2: " + longLine + "\n  Line 3: needle at the end\n");
        EXPECT_EQ(search(file, "absent", 1 << 20, access), "");
    }
}

TEST(FindTextSearch, AWordWithALineBreakMatchesNothing) {
    TempDir dir;
    fs::path file = dir.write("two", "a\nb\n");
    EXPECT_EQ(search(file, "a\nb", 16), "");
}

// A pseudo-file says its size is 0: it is read to its end all the same.
TEST(FindTextSearch, PseudoFilesAreReadToTheirEnd) {
    std::string version = readFileText("/proc/version");
    ASSERT_FALSE(version.empty());
    std::string word = version.substr(0, 5);
    EXPECT_EQ(search("/proc/version", word, 1 << 20), reference(version, word));
}

// Cuts the file down to nothing at the first output, as a log rotation by truncation would.
class TruncatingOutput : public std::stringbuf {
  public:
    explicit TruncatingOutput(fs::path file) : file_(std::move(file)) {}

  protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        fs::resize_file(file_, 0);
        return std::stringbuf::xsputn(text, size);
    }

  private:
    fs::path file_;
};

// A mapped file cut short under the search ends it with an error instead of a crash.
TEST(FindTextSearch, AFileCutShortMeanwhileIsAnError) {
    TempDir dir;
    std::string text;
    for (int line = 0; text.size() < (16 << 20); ++line)
        text += "needle on line " + std::to_string(line) + "\n";
    fs::path file = dir.write("log", text);
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    TruncatingOutput truncating(file);
    std::ostream out(&truncating);
    EXPECT_THROW(ondrix::find_text::detail::searchLines(fd, "needle", out), std::system_error);
    ::close(fd);
    EXPECT_EQ(reference(text, "needle").rfind(truncating.str(), 0), 0u);
}

}  // namespace
