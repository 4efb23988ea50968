// Generates the benchmarks' data, quickly and the same on every run.
//   bench_make_data text FILE BYTES   lines of pseudo-words; "xylophone" on about 10 % of
//                                     the lines, "zebrafish" on about one line in 200,000
//   bench_make_data tree DIR ENTRIES  nested folders of small files, "needle.txt" in some
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Words of the letters a to p only, so neither marker word can arise by chance.
std::vector<std::string> vocabulary(std::mt19937& random) {
    std::vector<std::string> words(2000);
    for (std::string& word : words) {
        int length = 2 + static_cast<int>(random() % 8);
        for (int i = 0; i < length; ++i) word += static_cast<char>('a' + random() % 16);
    }
    return words;
}

int makeText(const char* file, unsigned long long bytes) {
    std::mt19937 random(42);
    std::vector<std::string> words = vocabulary(random);
    int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return std::perror(file), 1;
    std::string chunk;
    unsigned long long written = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1 << 20)) {
            int count = 4 + static_cast<int>(random() % 14);
            int marker = static_cast<int>(random() % count);
            unsigned pick = random() % 200000;
            for (int i = 0; i < count; ++i) {
                if (i) chunk += ' ';
                if (i == marker && pick < 20000)
                    chunk += "xylophone";
                else if (i == marker && pick == 20000)
                    chunk += "zebrafish";
                else
                    chunk += words[random() % words.size()];
            }
            chunk += '\n';
        }
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            return std::perror(file), 1;
        written += chunk.size();
    }
    return ::close(fd) == 0 ? 0 : 1;
}

// Folders of 100 entries, ten subfolders each, breadth first, until `entries` exist.
int makeTree(const char* dir, long entries) {
    std::vector<fs::path> folders = {dir};
    fs::create_directories(dir);
    long made = 0;
    for (std::size_t next = 0; made < entries && next < folders.size(); ++next) {
        for (int i = 0; i < 100 && made < entries; ++i, ++made) {
            fs::path entry = folders[next] / ("entry" + std::to_string(i));
            if (i < 10) {
                fs::create_directory(entry);
                folders.push_back(entry);
            } else {
                if (i == 50 && next % 7 == 0) entry = folders[next] / "needle.txt";
                int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd < 0) return std::perror(entry.c_str()), 1;
                ::close(fd);
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string kind = argc == 4 ? argv[1] : "";
    if (kind == "text") return makeText(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (kind == "tree") return makeTree(argv[2], std::strtol(argv[3], nullptr, 10));
    std::fprintf(stderr, "usage: %s text FILE BYTES | tree DIR ENTRIES\n", argv[0]);
    return 2;
}
