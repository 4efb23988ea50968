// The compress command's archives, checked byte by byte and read back by two tar programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "base/platform.hpp"
#include "base/workers.hpp"
#include "support/capture.hpp"
#include "support/piped.hpp"
#include "support/pty_session.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"
#include "tools/compress.hpp"
#include "tools/tar_writer.hpp"

using namespace testing_support;
namespace fs = std::filesystem;
using ondrix::handleCompressCommand;

namespace {

// A tar reader written from the ustar layout alone, as strict as the format allows.
struct Entry {
    std::string name;  // prefix and name joined
    // '0' for a file, '5' for a folder.
    char type;
    std::string mode, uid, gid, size, mtime;  // the raw fields
    // Without the zeros that fill its last block.
    std::string data;
};

// The raw bytes of a field, terminators included, so that tests can check how it is ended.
std::string field(const std::string& block, std::size_t at, std::size_t width) {
    return block.substr(at, width);
}

// A field's text up to its first null. A name that fills its field has no null; find then gives
// npos and the whole field is returned.
std::string text(const std::string& block, std::size_t at, std::size_t width) {
    std::string raw = block.substr(at, width);
    return raw.substr(0, raw.find('\0'));
}

// Walks the archive header by header, using each size field to find the next one, and checks every
// header on the way. It uses EXPECT because ASSERT cannot be used in a function that returns a
// value; on a broken archive the entries read so far are still returned.
std::vector<Entry> readTar(const std::string& bytes) {
    std::vector<Entry> entries;
    EXPECT_EQ(bytes.size() % 512, 0u);
    const std::string zeros(512, '\0');
    for (std::size_t at = 0; at + 512 <= bytes.size();) {
        std::string block = bytes.substr(at, 512);
        // A block of zeros ends the archive. From there exactly two blocks may remain: fewer would
        // cut the end mark short, more would be stray data.
        if (block == zeros) {
            EXPECT_EQ(bytes.substr(at), std::string(1024, '\0')) << "end blocks";
            return entries;
        }
        unsigned sum = 0;
        // The checksum is summed with its own eight bytes, 148 to 155, counted as blanks. Bytes
        // are added as unsigned, otherwise those above 127 in a name would subtract.
        for (std::size_t i = 0; i < 512; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
        EXPECT_EQ(std::strtoul(field(block, 148, 6).c_str(), nullptr, 8), sum);
        // Six octal digits, then a null and a blank, fill the field.
        EXPECT_EQ(field(block, 154, 2), std::string("\0 ", 2));
        // The literal is in two pieces because "\000" in one would be read as a single octal
        // escape. The length is given because the text has a null inside.
        EXPECT_EQ(field(block, 257, 8), std::string("ustar\0"
                                                    "00",
                                                    8));
        // Links are packed as what they point to or skipped, so no header may name a link target.
        EXPECT_EQ(field(block, 157, 100), std::string(100, '\0')) << "linkname";
        EXPECT_EQ(field(block, 265, 80), std::string(80, '\0')) << "owner names, devices";
        EXPECT_EQ(field(block, 500, 12), std::string(12, '\0'));
        Entry entry;
        std::string prefix = text(block, 345, 155);
        // The slash between the two fields is not stored in the header and has to be put back
        // here.
        entry.name = (prefix.empty() ? "" : prefix + "/") + text(block, 0, 100);
        entry.type = block[156];
        entry.mode = field(block, 100, 8);
        entry.uid = field(block, 108, 8);
        entry.gid = field(block, 116, 8);
        entry.size = field(block, 124, 12);
        entry.mtime = field(block, 136, 12);
        // Octal digits: "00000001001" is 513.
        std::size_t size = std::strtoull(entry.size.c_str(), nullptr, 8);
        // Data takes up whole blocks: 0 stays 0, 512 stays 512 and 513 becomes 1024.
        std::size_t padded = (size + 511) / 512 * 512;
        entry.data = bytes.substr(at + 512, size);
        // The rest of the last block must be zeros, not leftovers of an earlier buffer.
        EXPECT_EQ(bytes.substr(at + 512 + size, padded - size), std::string(padded - size, '\0'));
        entries.push_back(entry);
        at += 512 + padded;
    }
    // Reached only when the blocks ran out before a block of zeros was met.
    ADD_FAILURE() << "no end blocks";
    return entries;
}

// For comparing regardless of order. A name packed twice would show up just once, so tests that
// care also check the number of entries.
std::map<std::string, std::string> contents(const std::vector<Entry>& entries) {
    std::map<std::string, std::string> byName;
    for (const Entry& entry : entries) byName[entry.name] = entry.data;
    return byName;
}

// What a folder holds, links followed: "name/" for folders, file contents otherwise.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // The iterator does not enter linked folders, while is_directory() and reading do follow
    // links: a link to a folder is listed as "name/" with nothing below it, so a loop cannot run
    // on.
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string name = item.path().lexically_relative(root).string();
        tree[item.is_directory() ? name + "/" : name] =
            item.is_directory() ? "" : readFileText(item.path());
    }
    return tree;
}

// Takes the line as typed, with the command word, and returns what was printed. The archive itself
// stays on disk for the test to read.
std::string compress(const std::string& line) {
    CoutCapture out;
    handleCompressCommand(line);
    return out.text();
}

// As compress, but with a given number of worker threads; 0 does the work without any.
std::string compressWith(const std::string& line, unsigned workers) {
    CoutCapture out;
    ondrix::compress::detail::compressWith(line, workers);
    return out.text();
}

// Returns the wait status of the shell, so 0 means that the command ran and succeeded.
int run(const std::string& command) {
    return std::system(command.c_str());
}

// Gives each test an empty folder as its current folder, so that relative paths and the default
// archive in "./" stay inside it.
class Compress : public ::testing::Test {
  protected:
    TempDir dir;
    // Declared after dir and so destroyed before it: the folder must still exist when the current
    // folder is changed back.
    ScopedCwd cwd{dir.path()};
};

// The first header is compared with one built here by hand, byte for byte; the other entries go
// through readTar.
TEST_F(Compress, FolderArchiveHasExactHeadersBlocksAndEnd) {
    dir.write("docs/empty", "");
    // With the empty file, the three sizes around a block: 0, 512 and 513 bytes take 0, 1 and 2
    // data blocks.
    dir.write("docs/block", std::string(512, 'a'));
    dir.write("docs/sub/over", std::string(513, 'b'));

    std::string output = compress("compress docs");
    EXPECT_TRUE(output.starts_with("Compressing docs natively into ./docs.tar...\n")) << output;
    EXPECT_TRUE(output.ends_with("\nSuccess! Compressed to: ./docs.tar\n")) << output;
    for (const char* name : {"docs/empty", "docs/block", "docs/sub/over"})
        EXPECT_NE(output.find(std::string("  [+] Packed: ") + name + "\n"), std::string::npos);

    std::string bytes = readFileText("docs.tar");
    // 2 folder headers, 3 file headers, 0 + 1 + 2 data blocks, 2 end blocks.
    EXPECT_EQ(bytes.size(), 10u * 512);

    std::string expected(512, '\0');
    expected.replace(0, 5, "docs/");
    // From offset 100: mode, uid and gid of 8 bytes each, size and mtime of 12 each, and the
    // checksum of 8, together 56. The checksum is left as blanks until it has been summed.
    expected.replace(100, 56,
                     std::string("0000777\0"
                                 "0000000\0"
                                 "0000000\0"
                                 "00000000000\0"
                                 "00000000000\0"
                                 "        ",
                                 56));
    expected[156] = '5';
    expected.replace(257, 8,
                     std::string("ustar\0"
                                 "00",
                                 8));
    // Has to come after all other fields are filled in, since it covers them.
    unsigned sum = 0;
    for (unsigned char c : expected) sum += c;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    // Replaces the blanks by six digits, a null and a blank. The null written by snprintf is not
    // copied from digits but added here.
    expected.replace(148, 8, std::string(digits, 6) + std::string("\0 ", 2));
    EXPECT_EQ(bytes.substr(0, 512), expected);

    std::vector<Entry> entries = readTar(bytes);
    // Checked before contents() is used, because the map would hide an entry packed twice.
    ASSERT_EQ(entries.size(), 5u);
    for (const Entry& entry : entries) {
        bool folder = entry.name.ends_with('/');
        EXPECT_EQ(entry.type, folder ? '5' : '0') << entry.name;
        // Fixed modes, zero owners and zero times: the archive depends on names and contents, not
        // on who packed them or when.
        EXPECT_EQ(entry.mode, std::string(folder ? "0000777" : "0000666") + '\0');
        EXPECT_EQ(entry.uid, std::string("0000000\0", 8));
        EXPECT_EQ(entry.gid, std::string("0000000\0", 8));
        EXPECT_EQ(entry.mtime, std::string("00000000000\0", 12));
    }
    // A folder comes before what it holds, so that unpacking can create it first.
    EXPECT_EQ(entries[0].name, "docs/");
    EXPECT_EQ(contents(entries),
              (std::map<std::string, std::string>{{"docs/", ""},
                                                  {"docs/empty", ""},
                                                  {"docs/block", std::string(512, 'a')},
                                                  {"docs/sub/", ""},
                                                  {"docs/sub/over", std::string(513, 'b')}}));
    for (const Entry& entry : entries) {
        if (entry.name == "docs/sub/over") {
            // 513 in octal is 1001.
            EXPECT_EQ(entry.size, std::string("00000001001\0", 12));
        }
    }
}

// An existing folder as destination gets the archive under the source's name. Another name gets
// ".tar" unless it already has an archive ending, where case does not matter (y.ZIP). Without the
// word "to" the further words are ignored, and a "to" with nothing after it is itself the
// destination, hence to.tar. The default name drops just the last extension: a.tar.gz gives
// a.tar.tar.
TEST_F(Compress, DestinationRulesNameTheArchive) {
    struct Case {
        std::string line, archive, topEntry;
    };
    const Case cases[] = {
        {"compress notes.txt", "./notes.tar", "notes.txt"},
        {"compress x to backups", "backups/x.tar", "x"},
        {"compress x to out/new", "out/new.tar", "x"},
        {"compress x to y.ZIP", "y.ZIP", "x"},
        {"compress x TO z.tar.bak", "z.tar.bak", "x"},
        {"compress x a b", "./x.tar", "x"},
        {"compress x to", "to.tar", "x"},
        {"compress a.tar.gz", "./a.tar.tar", "a.tar.gz"},
        {"compress ./backups/../x", "./x.tar", "x"},
    };
    for (const Case& test : cases) {
        // A new folder per case, because an archive or folder made by one case would change what
        // the next destination means.
        TempDir place;
        ScopedCwd inside(place.path());
        place.write("notes.txt", "n");
        place.write("x", "x");
        place.write("a.tar.gz", "g");
        // Makes "backups" a folder before the command runs, unlike "out", which the command has to
        // create.
        fs::create_directory("backups");
        std::string output = compress(test.line);
        // Cuts the source out of the line: it starts at 9, after "compress ", and runs to the next
        // blank. Without a next blank find gives npos, and substr stops at the end of the line.
        EXPECT_EQ(output, "Compressing " + test.line.substr(9, test.line.find(' ', 9) - 9) +
                              " natively into " + test.archive + "...\n  [+] Packed: " +
                              test.topEntry + "\n\nSuccess! Compressed to: " + test.archive + "\n")
            << test.line;
        std::vector<Entry> entries = readTar(readFileText(test.archive));
        ASSERT_EQ(entries.size(), 1u) << test.line;
        EXPECT_EQ(entries[0].name, test.topEntry);
    }
}

TEST_F(Compress, MessagesForBadLinesAndUnwritableArchives) {
    dir.write("x", "keep me");
    dir.write("x.tar", "an old archive");
    dir.write("file.txt", "");
    // A folder in the place where the archive would go.
    fs::create_directories("taken/x.tar");
    struct Case {
        std::string line, output;
    };
    const Case cases[] = {
        {"compress", "Usage: compress <file/folder> [to] [destination_path/archive_name]\n"},
        {"compress   ", "Usage: compress <file/folder> [to] [destination_path/archive_name]\n"},
        {"compress ghost", "Error: 'ghost' doesn't exist, can't compress phantom files lol\n"},
        {"compress x to taken",
         "Compressing x natively into taken/x.tar...\n"
         "Error: Could not create output archive file.\n"},
        {"compress x to file.txt/y.tar",
         "Error: Could not create the folder 'file.txt': Not a directory\n"},
        {"compress x.tar to x.tar",
         "Compressing x.tar natively into x.tar...\n"
         "Error: The archive would overwrite x.tar itself, pick another destination.\n"},
    };
    // The point of failure shows in the output: a missing source and a failed folder are reported
    // before the "Compressing" line, an archive that cannot be created and one that would
    // overwrite its source after it.
    for (const Case& test : cases) EXPECT_EQ(compress(test.line), test.output) << test.line;
    // The archive that was also the source must still hold its old contents after the refusal.
    EXPECT_EQ(readFileText("x.tar"), "an old archive");
}

TEST_F(Compress, ArchiveInsideTheTreeAndLinkLoopsAreLeftOut) {
    dir.write("docs/a.txt", "a");
    dir.write("docs/sub/b.txt", "b");
    fs::create_symlink("..", "docs/sub/up");         // back to docs: would never end
    fs::create_symlink("a.txt", "docs/alias.txt");   // a link to a file packs the file
    fs::create_symlink("nowhere", "docs/dangling");  // skipped without a word
    ASSERT_EQ(mkfifo("docs/pipe", 0600), 0);         // likewise

    // docs is an existing folder, so the archive becomes docs/docs.tar, inside the tree being
    // walked.
    std::string output = compress("compress docs to docs");
    EXPECT_NE(output.find("  [!] Skipped docs/sub/up/: it leads back into a folder that is being "
                          "packed\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Skipped docs/docs.tar: that is the archive being written\n"),
              std::string::npos)
        << output;
    // What is neither a file nor a folder is left out without a line, unlike the two skips above.
    EXPECT_EQ(output.find("dangling"), std::string::npos);
    EXPECT_EQ(output.find("pipe"), std::string::npos);
    EXPECT_EQ(contents(readTar(readFileText("docs/docs.tar"))),
              (std::map<std::string, std::string>{{"docs/", ""},
                                                  {"docs/a.txt", "a"},
                                                  {"docs/alias.txt", "a"},
                                                  {"docs/sub/", ""},
                                                  {"docs/sub/b.txt", "b"}}));

    // "." names its contents without "./", and the default archive ./.tar sits among them.
    output = compress("compress .");
    EXPECT_TRUE(output.starts_with("Compressing . natively into ./.tar...\n")) << output;
    std::map<std::string, std::string> packed = contents(readTar(readFileText(".tar")));
    // The start folder still has its own entry, named "./", while its contents go without that
    // prefix.
    EXPECT_EQ(packed.count("./"), 1u);
    EXPECT_EQ(packed.count(".tar"), 0u);
    // The archive of the first run is an ordinary file in this second one, so it is packed whole;
    // only the archive now being written is left out.
    EXPECT_EQ(packed.at("docs/docs.tar"), readFileText("docs/docs.tar"));
}

// A backslash is an ordinary character in a name here: turned into "/", "..\\x" would climb
// out of the folder the archive is unpacked in.
TEST_F(Compress, BackslashesStayPartOfTheName) {
    dir.write("docs\\one/a\\b", "a");
    // A single file name directly in the folder, not a path: none of its characters is a separator
    // here.
    dir.write("docs\\one/..\\..\\up", "u");
    compress("compress docs\\one");
    EXPECT_EQ(contents(readTar(readFileText("docs\\one.tar"))),
              (std::map<std::string, std::string>{
                  {"docs\\one/", ""}, {"docs\\one/a\\b", "a"}, {"docs\\one/..\\..\\up", "u"}}));
}

// Completion in a shell leaves a slash after a folder's name; the archive still holds the
// folder and is named after it, and a destination ending in a slash is a folder.
TEST_F(Compress, TrailingSlashStillNamesTheFolder) {
    dir.write("docs/sub/a.txt", "a");
    dir.write("src/main.c", "m");
    struct Case {
        std::string line, archive;
        std::map<std::string, std::string> packed;
    };
    const std::map<std::string, std::string> docs{
        {"docs/", ""}, {"docs/sub/", ""}, {"docs/sub/a.txt", "a"}};
    const Case cases[] = {
        {"compress docs/", "./docs.tar", docs},
        {"compress docs//", "./docs.tar", docs},
        {"compress docs/.", "./docs.tar", docs},
        {"compress src/", "./src.tar", {{"src/", ""}, {"src/main.c", "m"}}},
        {"compress src to newdir/", "newdir/src.tar", {{"src/", ""}, {"src/main.c", "m"}}},
        {"compress docs/ to out/deeper/", "out/deeper/docs.tar", docs},
    };
    // The cases share one folder and three of them write docs.tar, so replacing an earlier archive
    // is exercised as well.
    for (const Case& test : cases) {
        std::string output = compress(test.line);
        EXPECT_TRUE(output.ends_with("\nSuccess! Compressed to: " + test.archive + "\n")) << output;
        EXPECT_EQ(contents(readTar(readFileText(test.archive))), test.packed) << test.line;
    }
    // Taking the name from behind the last slash would give an empty name and an archive called
    // just ".tar".
    EXPECT_FALSE(fs::exists(".tar"));
    EXPECT_FALSE(fs::exists("newdir/.tar"));
    EXPECT_EQ(contents(readTar(readFileText("docs.tar"))), docs) << "src/ wrote beside it";
}

TEST_F(Compress, LongNamesUseThePrefixFieldAndReadBackInTwoTarPrograms) {
    // 5 + 60 + 1 + 70 = 136 bytes, more than the 100 of the name field, so entries below it need
    // the prefix field too. Names merely cut to the field would make "one" and "two" the same.
    const std::string deep = "docs/" + std::string(60, 'f') + "/" + std::string(70, 'g');
    dir.write(deep + "/one", "first");  // shares its first 99 bytes with the next
    dir.write(deep + "/two", "second");
    dir.write("docs/empty", "");
    dir.write("docs/nested/deeper/leaf.txt", "leaf");
    // Two levels up from docs/nested/deeper is docs itself, so this link leads back into the tree.
    fs::create_symlink("../..", "docs/nested/deeper/loop");
    // Its only slash leaves 120 bytes behind it, too many for the name field, so there is no place
    // to split.
    const std::string unsplittable = "docs/" + std::string(120, 'u');
    dir.write(unsplittable, "cannot be named");

    std::string output = compress("compress docs to packed.tar");
    EXPECT_NE(output.find("  [!] Skipped " + unsplittable + ": the name is too long for tar\n"),
              std::string::npos)
        << output;
    std::map<std::string, std::string> packed = contents(readTar(readFileText("packed.tar")));
    EXPECT_EQ(packed.at(deep + "/one"), "first");
    EXPECT_EQ(packed.at(deep + "/two"), "second");

    // Expected is what lies on disk, less the two entries the command leaves out: the loop and the
    // name that cannot be split.
    std::map<std::string, std::string> expected = treeOf(dir / "docs");
    std::erase_if(expected, [&](const auto& item) {
        return item.first.starts_with("nested/deeper/loop") || "docs/" + item.first == unsplittable;
    });
    // Two independent programs unpack into folders named after themselves, so that one's result
    // cannot cover up an error of the other.
    for (const char* reader : {"tar", "bsdtar"}) {
        fs::create_directory(reader);
        ASSERT_EQ(run(std::string(reader) + " -xf packed.tar -C " + reader), 0) << reader;
        EXPECT_EQ(treeOf(fs::path(reader) / "docs"), expected) << reader;
    }
    // The stored time is 0, which is listed as 1970-01-01 00:00 only in UTC.
    ASSERT_EQ(run("TZ=UTC tar -tvf packed.tar > listing.txt"), 0);
    std::string listing = readFileText("listing.txt");
    // Owners are shown as 0/0 because the header carries no owner names.
    EXPECT_NE(listing.find("drwxrwxrwx 0/0               0 1970-01-01 00:00 docs/\n"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("-rw-rw-rw- 0/0               5 1970-01-01 00:00 " + deep + "/one\n"),
              std::string::npos)
        << listing;
}

// The prefix holds up to 155 bytes and the name up to 100, and the slash between them is dropped.
// In the last case neither slash works: the first leaves 50 + 1 + 60 = 111 bytes for the name, the
// second puts 150 + 1 + 50 = 201 into the prefix.
TEST(CompressNames, SplitAtASlashSoBothFieldsFit) {
    using ondrix::compress::detail::splitName;
    struct Case {
        std::string name;
        bool fits;
        std::string prefix, rest;
    };
    const std::string hundred(100, 'n');
    const Case cases[] = {
        {"docs/a", true, "", "docs/a"},
        {hundred, true, "", hundred},
        {"p/" + hundred, true, "p", hundred},
        {"p/" + hundred + "/", false, "", ""},  // the folder's own "/" cannot start a name
        {"p/q/" + std::string(99, 'n') + "/", true, "p/q", std::string(99, 'n') + "/"},
        {std::string(101, 'n'), false, "", ""},
        {std::string(155, 'p') + "/x", true, std::string(155, 'p'), "x"},
        {std::string(156, 'p') + "/x", false, "", ""},
        {std::string(150, 'p') + "/" + std::string(50, 'q') + "/" + std::string(60, 'r'), false, "",
         ""},
    };
    for (const Case& test : cases) {
        auto split = splitName(test.name);
        ASSERT_EQ(split.has_value(), test.fits) << test.name;
        // For a name that does not fit there is no split to compare, and reading one would be
        // undefined.
        if (!split) continue;
        EXPECT_EQ(split->prefix, test.prefix) << test.name;
        EXPECT_EQ(split->name, test.rest) << test.name;
    }
}

TEST_F(Compress, FilesTooBigForTheSizeFieldAreSkippedWithAMessage) {
    dir.write("docs/small", "s");
    fs::path big = dir.write("docs/big", "");
    // The first size beyond the limit. The field's eleven octal digits end at 8^11 - 1, one byte
    // short of 8 GiB.
    fs::resize_file(big, ondrix::compress::detail::MAX_FILE_SIZE + 1);  // sparse: no disk used
    std::string output = compress("compress docs");
    // The oversized file is skipped before a header is written for it, so the archive stays
    // readable and the small file is still packed.
    EXPECT_NE(output.find("  [!] Skipped docs/big: tar holds files of up to 8 GiB only\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(contents(readTar(readFileText("docs.tar"))),
              (std::map<std::string, std::string>{{"docs/", ""}, {"docs/small", "s"}}));
}

using ondrix::compress::detail::DataCopy;
using ondrix::compress::detail::KERNEL_COPY_FROM;

// The kernel's copy and the buffer's give the same archive byte for byte, also where the
// kernel may not copy (into an archive opened for appending) and the buffer takes over, and
// with the buffers written by other threads.
TEST_F(Compress, KernelCopyAndBufferCopyWriteTheSameBytes) {
    // Sizes on both sides of a tar block and of the size from which the kernel is asked to copy,
    // and one of several MiB with an odd end.
    const std::uint64_t sizes[] = {0,
                                   1,
                                   511,
                                   512,
                                   513,
                                   KERNEL_COPY_FROM - 1,
                                   KERNEL_COPY_FROM,
                                   KERNEL_COPY_FROM + 1,
                                   3 * 1024 * 1024 + 7};
    std::map<std::string, std::string> expected;
    for (std::uint64_t size : sizes) {
        std::string data(size, '\0');
        // Bytes depend on position and size, so data that is shifted or put under another file's
        // name does not compare equal.
        for (std::size_t at = 0; at < size; ++at) data[at] = char(at * 7 + size);
        expected["file" + std::to_string(size)] = data;
        dir.write("file" + std::to_string(size), data);
    }
    // Writes the same entries in the map's order through the given way of copying. `flags` are
    // added when opening the archive, and `writers` is the number of threads that write full
    // buffers.
    auto pack = [&](DataCopy copy, int flags, unsigned writers = 0) {
        int archive = open("out.tar", O_WRONLY | O_CREAT | O_TRUNC | flags, 0644);
        EXPECT_GE(archive, 0);
        {
            // Declared before the writer, which holds a pointer to it, and therefore destroyed
            // after it.
            ondrix::Workers threads(writers);
            ondrix::compress::detail::TarWriter out(archive, copy, &threads);
            for (const auto& [name, data] : expected) {
                int source = open(name.c_str(), O_RDONLY);
                EXPECT_TRUE(out.writeHeader(name, data.size(), false));
                EXPECT_TRUE(out.copyData(source, data.size())) << name;
                close(source);
            }
            // Completes the archive and has to come before the descriptor is closed.
            out.finish();
        }
        close(archive);
        return readFileText("out.tar");
    };
    // The buffered copy is checked against the expected contents first, and then serves as the
    // reference for the other ways.
    std::string throughBuffer = pack(DataCopy::ThroughBuffer, 0);
    EXPECT_EQ(contents(readTar(throughBuffer)), expected);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(pack(DataCopy::InKernel, 0) == throughBuffer);
    EXPECT_TRUE(pack(DataCopy::InKernel, O_APPEND) == throughBuffer);
    // Buffers written by other threads while the next one fills.
    EXPECT_TRUE(pack(DataCopy::ThroughBuffer, 0, 2) == throughBuffer);
    EXPECT_TRUE(pack(DataCopy::InKernel, 0, 2) == throughBuffer);
}

// The data of an entry whose file reads short is made up with zeros to the header's size.
TEST_F(Compress, UnreadableDataKeepsTheArchiveWellFormed) {
    dir.write("ten", "0123456789");
    struct Case {
        const char* source;
        std::uint64_t size;
        bool complete;
        std::string data;
    };
    // `complete` is what copyData returns: whether the file supplied all the bytes announced. A
    // longer file counts as complete, because only the announced size is taken.
    const Case cases[] = {
        {"ten", 600, false, "0123456789" + std::string(590, '\0')},  // shrank since its stat
        {"ten", 4, true, "0123"},                                    // grew: the size holds
        {".", 1500, false, std::string(1500, '\0')},                 // every read fails
        // The same past the size the kernel copies from.
        {"ten", KERNEL_COPY_FROM + 100, false,
         "0123456789" + std::string(KERNEL_COPY_FROM + 90, '\0')},
        {".", KERNEL_COPY_FROM, false, std::string(KERNEL_COPY_FROM, '\0')},
    };
    for (const Case& test : cases) {
        int archive = open("out.tar", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A folder can be opened for reading, but read fails on it, which gives the case where no
        // data arrives at all.
        int source = open(test.source, O_RDONLY);
        ASSERT_GE(archive, 0);
        ASSERT_GE(source, 0);
        {
            ondrix::compress::detail::TarWriter out(archive);
            // The size is fixed here, before any data is read. If the file then gives less, zeros
            // have to fill the gap, or the next header would not be where a reader looks for it.
            ASSERT_TRUE(out.writeHeader("entry", test.size, false));
            EXPECT_EQ(out.copyData(source, test.size), test.complete) << test.source;
            out.finish();
        }
        close(source);
        close(archive);
        std::vector<Entry> entries = readTar(readFileText("out.tar"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].data, test.data) << test.source;
    }
}

// However many threads open, read and copy the files, the archive and every line come out
// the same and in the walk's order: more files than may be open at once, large ones copied in
// beside small ones, and entries that are only reported.
TEST_F(Compress, EveryNumberOfWorkersGivesTheSameArchiveAndLines) {
    // Sizes 0 to 599, so these files take none, one or two blocks.
    for (int i = 0; i < 600; ++i) dir.write("docs/many/f" + std::to_string(i), std::string(i, 'm'));
    // The values around 65536 and the two large ones make small and large files meet in one
    // archive; 20 << 20 is 20971520 bytes.
    const std::size_t sizes[] = {0, 511, 65535, 65536, 65537, 3 * 1024 * 1024 + 1, 20 << 20};
    for (std::size_t size : sizes) {
        std::string data(size, '\0');
        for (std::size_t at = 0; at < size; ++at) data[at] = char(at * 13 + size);
        dir.write("docs/sizes/s" + std::to_string(size), data);
    }
    // The folder's own name leaves 121 bytes after its only usable slash and cannot be stored. The
    // file inside can: its path splits into a prefix of 125 bytes and "inner".
    dir.write("docs/" + std::string(120, 'n') + "/inner", "fits");  // a folder too long alone
    fs::create_symlink("..", "docs/sizes/loop");
    ASSERT_EQ(mkfifo("docs/sizes/pipe", 0600), 0);
    // The run without threads is the reference for the runs below.
    const std::string expectedOutput = compressWith("compress docs to one.tar", 0);
    const std::string expectedArchive = readFileText("one.tar");
    // Makes sure that the reference itself contains the skips and the large file; otherwise equal
    // outputs would prove little.
    EXPECT_NE(expectedOutput.find("  [!] Skipped docs/sizes/loop/: it leads back"),
              std::string::npos);
    EXPECT_NE(expectedOutput.find("  [+] Packed: docs/sizes/s20971520\n"), std::string::npos);
    EXPECT_NE(expectedOutput.find("n/: the name is too long for tar\n"), std::string::npos);
    // The folders docs, many and sizes, the files, and the one inside the long-named folder.
    EXPECT_EQ(contents(readTar(expectedArchive)).size(), 3 + 600u + 7 + 1);
    for (unsigned workers : {1u, 2u, 3u, 4u, 8u}) {
        // The same archive name in every run, because it is part of the printed lines. It lies
        // outside docs, so an earlier result is not packed into the next.
        EXPECT_EQ(compressWith("compress docs to one.tar", workers), expectedOutput) << workers;
        EXPECT_TRUE(readFileText("one.tar") == expectedArchive) << workers << " workers";
    }
}

// Reading ahead never holds more files open than the process may have.
TEST_F(Compress, ReadingAheadKeepsWithinTheLimitOfOpenFiles) {
    std::map<std::string, std::string> expected{{"docs/", ""}};
    // 30 folders of 4 files are 120 files, three times the limit set below.
    for (int folder = 0; folder < 30; ++folder) {
        std::string name = "docs/d" + std::to_string(folder) + "/";
        expected[name] = "";
        for (int file = 0; file < 4; ++file) {  // large enough to be held open until copied
            // The length tells the folder and the letter the file, so contents that ended up under
            // a wrong name are noticed.
            std::string data(70 * 1024 + folder, char('a' + file));
            expected[name + "f" + std::to_string(file)] = data;
            dir.write(name + "f" + std::to_string(file), data);
        }
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // Only the soft limit is lowered, so the old value can be restored below without special
    // rights.
    rlimit few = before;
    few.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    std::string output = compressWith("compress docs", 4);
    // Restored before the checks, so that a failing one cannot leave the low limit to later tests.
    setrlimit(RLIMIT_NOFILE, &before);
    // A file that could not be opened for lack of descriptors would show up as a skipped entry.
    EXPECT_EQ(output.find("[!]"), std::string::npos) << output;
    EXPECT_EQ(contents(readTar(readFileText("docs.tar"))), expected);
}

using ondrix::compress::detail::copyIntoArchive;

// Data copied in beside the walk lands in the room left for it, byte for byte, with zeros for
// what a file no longer has; also where the archive cannot be mapped and is written plainly.
TEST_F(Compress, CopiesIntoReservedRoomMatchTheBufferedArchive) {
    const std::uint64_t mib = 1024 * 1024;
    std::string data(17 * mib + 3, '\0');  // past one mapping's step
    // 251 does not divide a block, page or MiB, so data that lands a whole number of those away
    // from its place does not match.
    for (std::size_t at = 0; at < data.size(); ++at) data[at] = char(at % 251);
    dir.write("big", data);
    struct Case {
        std::uint64_t size;  // as the header says
        bool whole;
    };
    // In the last case the header announces 1 MiB more than the file holds: the copy is not whole
    // and that last MiB must be zeros.
    const Case cases[] = {{data.size(), true}, {100 * 1024, true}, {data.size() + mib, false}};
    for (const Case& test : cases) {
        std::string expected = data.substr(0, test.size);
        expected.resize(test.size, '\0');
        for (int flags : {O_RDWR, O_WRONLY}) {  // a write-only archive cannot be mapped
            int archive = open("out.tar", flags | O_CREAT | O_TRUNC, 0644);
            int source = open("big", O_RDONLY);
            ASSERT_GE(archive, 0);
            ASSERT_GE(source, 0);
            {
                ondrix::compress::detail::TarWriter out(archive);
                ASSERT_TRUE(out.writeHeader("first", 1, false));
                out.appendData("1");
                ASSERT_TRUE(out.writeHeader("entry", test.size, false));
                // Leaves room for the data and returns its place in the archive, while the writer
                // goes on behind it.
                std::uint64_t offset = out.reserveData(test.size);
                // The offset is 512 for the first header, 512 for its one byte with padding and
                // 512 for the second header.
                EXPECT_EQ(offset % 4096, 1536u);  // a mapping starts on a page: not here
                // Written before the reserved room is filled, as when a large file is still being
                // copied while the walk goes on. The late copy must not touch it.
                ASSERT_TRUE(out.writeHeader("last", 4, false));
                out.appendData("last");
                ondrix::compress::detail::Copied copied =
                    copyIntoArchive(archive, offset, source, test.size);
                EXPECT_EQ(copied.whole, test.whole) << test.size;
                // A source that runs short is not a write error: it is told by `whole` alone.
                EXPECT_EQ(copied.writeError, 0);
                out.finish();
            }
            close(source);
            close(archive);
            std::vector<Entry> entries = readTar(readFileText("out.tar"));
            ASSERT_EQ(entries.size(), 3u) << test.size << " " << flags;
            EXPECT_EQ(entries[0].data, "1");
            EXPECT_TRUE(entries[1].data == expected) << test.size << " " << flags;
            EXPECT_EQ(entries[2].data, "last");
        }
    }
}

// A small tmpfs that fills up, unmounted again when the test ends.
class SmallDisk {
  public:
    // Mounting can fail, for want of rights for instance, and then the folder is an ordinary one
    // without a size limit. Tests must therefore ask mounted() before they rely on it filling up.
    explicit SmallDisk(const fs::path& where) : where_(where) {
        fs::create_directory(where_);
        mounted_ = run("mount -t tmpfs -o size=64k tmpfs " + ondrix::shellQuote(where_.string()) +
                       " 2>/dev/null") == 0;
    }
    // Unmounts only what was mounted. In a test of the fixture this runs before the temporary
    // folder is removed, because the test's own objects are destroyed first.
    ~SmallDisk() {
        if (mounted_) run("umount " + ondrix::shellQuote(where_.string()));
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

// Sorted, because a folder is listed in no fixed order. Hidden names are included, so a temporary
// file left behind would show.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Compress, AFullDiskKeepsTheEarlierArchiveAndLeavesNoPartialFile) {
    SmallDisk disk(dir / "small");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // 200 KiB cannot fit on a disk of 64 KiB.
    dir.write("big", std::string(200 * 1024, 'b'));
    struct Case {
        std::string earlier;  // empty: no archive there before
        std::string stopped;
    };
    const Case cases[] = {
        {"an old archive", "Stopped; the earlier small/big.tar is left as it was.\n"},
        {"", "Stopped; no archive was written.\n"},
    };
    // No threads; threads reading ahead and writing the buffers; threads also copying in.
    for (unsigned workers : {0u, 2u, 4u})
        for (const Case& test : cases) {
            // An empty `earlier` stands for no file at all, so nothing is created for it.
            if (!test.earlier.empty()) dir.write("small/big.tar", test.earlier);
            // The file is reported as packed before the error, since lines follow the walk and the
            // failed write is noticed later.
            EXPECT_EQ(compressWith("compress big to small", workers),
                      "Compressing big natively into small/big.tar...\n  [+] Packed: big\n"
                      "Error: Could not write the archive: No space left on device\n" +
                          test.stopped)
                << workers << " workers";
            if (test.earlier.empty()) {
                // No archive existed, so a failure must leave no file of any name behind.
                EXPECT_TRUE(fs::is_empty("small"));
            } else {
                EXPECT_EQ(namesIn("small"), std::vector<std::string>{"big.tar"});
                EXPECT_EQ(readFileText("small/big.tar"), test.earlier);
                // The next case needs the disk empty again.
                fs::remove("small/big.tar");
            }
        }
}

// An archive path that is a link is a name to replace: nothing is written where it points.
TEST_F(Compress, ALinkAtTheDestinationIsReplacedNotWrittenThrough) {
    struct Case {
        std::string what;
        // Called once the case's own folder is the current one, so its relative names resolve
        // there.
        void (*makeLink)();
    };
    const Case cases[] = {
        {"symbolic link into the tree", [] { fs::create_symlink("docs/notes.txt", "backup.tar"); }},
        {"hard link into the tree", [] { fs::create_hard_link("docs/notes.txt", "backup.tar"); }},
        {"symbolic link to /dev/full", [] { fs::create_symlink("/dev/full", "backup.tar"); }},
        {"dangling link", [] { fs::create_symlink("nowhere/x.tar", "backup.tar"); }},
    };
    for (const Case& test : cases) {
        TempDir place;
        ScopedCwd inside(place.path());
        place.write("docs/notes.txt", "my notes");
        test.makeLink();
        std::string output = compress("compress docs to backup.tar");
        EXPECT_TRUE(output.ends_with("\nSuccess! Compressed to: backup.tar\n")) << test.what;
        // For the hard link this is the telling check: both names share one file, so writing into
        // backup.tar in place would change the notes.
        EXPECT_EQ(readFileText("docs/notes.txt"), "my notes") << test.what;
        // symlink_status looks at the name itself, so a link that was kept would not count as a
        // regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("backup.tar"))) << test.what;
        EXPECT_EQ(
            contents(readTar(readFileText("backup.tar"))),
            (std::map<std::string, std::string>{{"docs/", ""}, {"docs/notes.txt", "my notes"}}))
            << test.what;
        // Nothing else may have appeared, neither a temporary file nor the target of the dangling
        // link.
        EXPECT_EQ(namesIn("."), (std::vector<std::string>{"backup.tar", "docs"})) << test.what;
    }
}

TEST_F(Compress, ReplacingAnArchiveKeepsItsPermissionsAndLeavesItOutOfTheTree) {
    dir.write("docs/a.txt", "a");
    dir.write("docs/docs.tar", "the previous archive");
    // Narrower than a new file usually gets, so the check below can tell whether the old
    // permissions were carried over.
    fs::permissions("docs/docs.tar", fs::perms::owner_read | fs::perms::owner_write);
    std::string output = compress("compress docs to docs");
    // The previous archive lies in the tree under the final name and has to be recognized and left
    // out, although it is not the file the new data goes to.
    EXPECT_NE(output.find("  [!] Skipped docs/docs.tar: that is the archive being written\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(contents(readTar(readFileText("docs/docs.tar"))),
              (std::map<std::string, std::string>{{"docs/", ""}, {"docs/a.txt", "a"}}));
    EXPECT_EQ(fs::status("docs/docs.tar").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(namesIn("docs"), (std::vector<std::string>{"a.txt", "docs.tar"}));
}

// None of these may open a FIFO or read a device: each would block or never end.
TEST_F(Compress, SpecialFilesAreRefusedWithoutBlocking) {
    dir.write("x", "x");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    ASSERT_EQ(mkfifo("pipe.tar", 0600), 0);
    // The link itself may be replaced, whereas the FIFO named directly as a destination is
    // refused.
    fs::create_symlink("pipe.tar", "via-link.tar");
    struct Case {
        std::string line, output;
    };
    const Case cases[] = {
        {"compress pipe",
         "Error: 'pipe' isn't a file or a folder, there's nothing in it I can "
         "pack.\n"},
        {"compress /dev/zero",
         "Error: '/dev/zero' isn't a file or a folder, there's nothing in "
         "it I can pack.\n"},
        {"compress x to pipe.tar",
         "Compressing x natively into pipe.tar...\nError: Could not create output archive file.\n"},
    };
    for (const Case& test : cases) EXPECT_EQ(compress(test.line), test.output) << test.line;
    // The refused destination must still be the FIFO and not a file put in its place.
    EXPECT_EQ(fs::status("pipe.tar").type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists("pipe.tar.tar"));
    // A link to a FIFO is a name like any other link: replaced, never opened.
    EXPECT_TRUE(compress("compress x to via-link.tar")
                    .ends_with("Success! Compressed to: "
                               "via-link.tar\n"));
    // Replacing the link must not have touched what it pointed to.
    EXPECT_EQ(fs::status("pipe.tar").type(), fs::file_type::fifo);
}

// Runs the command as a user who cannot read what root made private (root reads everything).
std::string compressWithoutPrivileges(const std::string& line) {
    // The printed text is handed back as the result, while the archive is left in the folder for
    // the test to read.
    return testing_support::runUnprivileged([&] { return compress(line); });
}

TEST_F(Compress, PrivateFilesAndFoldersAreReportedAndTheWalkGoesOn) {
    // The unprivileged user must be able to create the archive in this folder.
    fs::permissions(dir.path(), fs::perms::all);
    dir.write("docs/open.txt", "open");
    fs::permissions(dir.write("docs/secret.txt", "secret"), fs::perms::none);
    dir.write("docs/locked/inside.txt", "hidden");
    // Taken away only after the file inside has been written.
    fs::permissions("docs/locked", fs::perms::none);
    dir.write("docs/listable/unreachable.txt", "u");  // may be listed, not entered
    // Read without execute permission: the names can be listed, but nothing below can be opened.
    fs::permissions("docs/listable",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    dir.write("docs/zlast.txt", "after the locked ones");

    std::string output = compressWithoutPrivileges("compress docs");
    for (const char* line :
         {"  [!] Skipped docs/secret.txt: could not open it: Permission denied\n",
          "  [!] Skipped docs/locked/: could not open it: Permission denied\n",
          "  [!] Skipped docs/listable/unreachable.txt: could not open it: Permission denied\n",
          "  [+] Packed: docs/zlast.txt\n", "\nSuccess! Compressed to: ./docs.tar\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    // docs/listable/ has an entry because the folder itself could be opened and listed;
    // docs/locked/ has none because it could not.
    EXPECT_EQ(contents(readTar(readFileText("docs.tar"))),
              (std::map<std::string, std::string>{{"docs/", ""},
                                                  {"docs/open.txt", "open"},
                                                  {"docs/listable/", ""},
                                                  {"docs/zlast.txt", "after the locked ones"}}));

    // Only a start folder that cannot be read ends the command.
    EXPECT_EQ(compressWithoutPrivileges("compress docs/locked"),
              "Compressing docs/locked natively into ./locked.tar...\n"
              "Error: Could not open the folder 'locked/': Permission denied\n"
              "Stopped; no archive was written.\n");
    // The failure comes after the archive's name was announced, so this checks that the name was
    // not left behind as a file.
    EXPECT_FALSE(fs::exists("locked.tar"));
}

// Files and folders come and go while the walk runs; every archive is still whole.
TEST_F(Compress, EntriesThatVanishMidWalkAreSkipped) {
    // These never change, so whatever happens beside them they must be in the archive.
    for (int i = 0; i < 200; ++i) dir.write("docs/stable/f" + std::to_string(i), "s");
    std::atomic<bool> done{false};
    const fs::path churn = dir / "docs/churn";
    // Creates and removes folders under fifty changing names until told to stop. The error codes
    // are ignored on purpose: without them a failed call would throw and end the process.
    std::thread churner([&] {
        for (int round = 0; !done; ++round) {
            fs::path item = churn / ("d" + std::to_string(round % 50));
            std::error_code ignored;
            fs::create_directories(item / "deeper", ignored);
            std::ofstream(item / "deeper/file") << "c";
            fs::remove_all(item, ignored);
        }
    });
    for (int run = 0; run < 30; ++run) {
        std::string output = compress("compress docs");
        // EXPECT and not ASSERT: returning early would destroy a thread that has not been joined,
        // which ends the program.
        EXPECT_TRUE(output.ends_with("\nSuccess! Compressed to: ./docs.tar\n")) << output;
        std::map<std::string, std::string> packed = contents(readTar(readFileText("docs.tar")));
        EXPECT_EQ(packed.at("docs/stable/f199"), "s");
    }
    // Set before the join, which would otherwise wait forever.
    done = true;
    churner.join();
}

// The whole shell ends on these, as at any other moment; the earlier archive survives whole.
TEST(CompressTerminal, ASignalMidWayLeavesTheEarlierArchiveAndNoTemporaryFile) {
    struct Case {
        const char* what;
        int signal;  // 0: Ctrl+C typed at the terminal
    };
    for (const Case& test : {Case{"Ctrl+C", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
        // A new shell per case, since the signal ends it.
        PtySession shell;
        shell.expect("Captain> ");
        const fs::path& dir = shell.dir();
        // 3000 long lines of output are far more than a terminal buffers, so the command is
        // certain to stall before it is done.
        for (int i = 0; i < 3000; ++i)
            writeFile(
                dir / "docs" / ("a-file-name-long-enough-to-fill-the-screen-" + std::to_string(i)),
                "x");
        writeFile(dir / "old.tar", "the earlier archive");
        // Nothing reads the terminal now, so the shell stops at a full screen buffer, mid-way.
        shell.sendLine("compress docs to old.tar");
        // The archive grows under a hidden name that starts with its final name and a dot. Seeing
        // it proves that the work has begun.
        auto hasTemporary = [&] {
            for (const auto& item : fs::directory_iterator(dir))
                if (item.path().filename().string().starts_with(".old.tar.")) return true;
            return false;
        };
        // Waits for up to 1000 times 10 ms, about ten seconds.
        for (int wait = 0; wait < 1000 && !hasTemporary(); ++wait)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(hasTemporary()) << test.what;
        // The typed Ctrl+C goes through the terminal, as from a user, while the other signals are
        // sent to the shell directly.
        if (test.signal == 0)
            shell.send("\x03");
        else
            shell.signal(test.signal);
        int status = shell.waitExit();
        // The shell must be ended by the signal itself and not by an ordinary exit, although the
        // temporary file is removed first.
        EXPECT_TRUE(WIFSIGNALED(status)) << test.what;
        EXPECT_EQ(readFileText(dir / "old.tar"), "the earlier archive") << test.what;
        EXPECT_FALSE(hasTemporary()) << test.what;
    }
}

// A name that would set the window title and hide what follows, were it sent raw.
const std::string STEERING_NAME =
    "t\x1b]0;owned\x07-\x1b[8m-\xc2\x9b"
    "1m";

TEST(CompressTerminal, NamesReachATerminalFilteredAndAPipeByteForByte) {
    PtySession shell;
    shell.expect("Captain> ");
    writeFile(shell.dir() / "docs" / STEERING_NAME, "x");
    std::string output = unixLines(shell.command("compress docs"));
    // Each control character becomes one "?", including the last, which is two bytes long in
    // UTF-8. The printable rest of the sequences stays.
    EXPECT_NE(output.find("  [+] Packed: docs/t?]0;owned?-?[8m-?1m\n"), std::string::npos)
        << output;
    EXPECT_EQ(shell.transcript().find('\x1b'), std::string::npos);

    TempDir place;
    writeFile(place / "docs" / STEERING_NAME, "x");
    // Here the output goes to a pipe and not to a terminal, so the name must arrive unchanged for
    // programs that read it.
    PipedRun piped = runPiped("compress " + (place / "docs").string() + " to " +
                              (place / "out.tar").string() + "\n");
    EXPECT_NE(piped.output.find("  [+] Packed: docs/" + STEERING_NAME + "\n"), std::string::npos)
        << piped.output;
    // The archive holds the real name in either case; filtering is for display alone.
    EXPECT_EQ(contents(readTar(readFileText(place / "out.tar"))).count("docs/" + STEERING_NAME),
              1u);
}

TEST(CompressTerminal, PacksAFolderAndTarUnpacksIt) {
    PtySession shell;
    shell.expect("Captain> ");
    shell.folder().write("notes.txt", "remember the milk");
    shell.folder().write("docs/inner/deep.txt", "deep");
    EXPECT_EQ(unixLines(shell.command("COMPRESS notes.txt to saved")),
              "Compressing notes.txt natively into saved.tar...\n  [+] Packed: notes.txt\n\n"
              "Success! Compressed to: saved.tar\n");
    // The ending does not change the format: the .zip is a tar archive, as the tar program shows
    // below.
    EXPECT_EQ(unixLines(shell.command("Compress docs to backups/docs.zip")),
              "Compressing docs natively into backups/docs.zip...\n"
              "  [+] Packed: docs/inner/deep.txt\n\nSuccess! Compressed to: backups/docs.zip\n");
    // Lines typed while it works are kept for the prompt.
    shell.send("compress notes.txt to one\ncompress notes.txt to two\n");
    // The second line arrived while the first command was still at work. Waiting for both in this
    // order shows that it was neither lost nor run early.
    shell.expect("Success! Compressed to: one.tar");
    shell.expect("Success! Compressed to: two.tar");
    // The folder's path is quoted because it goes through a shell. Unpacking into a separate
    // folder keeps the original file from being mistaken for the unpacked one.
    std::string unpack = "cd " + ondrix::shellQuote(shell.dir().string()) +
                         " && mkdir out && tar -xf backups/docs.zip -C out";
    ASSERT_EQ(run(unpack), 0);
    EXPECT_EQ(readFileText(shell.dir() / "out/docs/inner/deep.txt"), "deep");
}

}  // namespace
