#include "tools/code.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "base/platform.hpp"
#include "base/text.hpp"
#include "tools/command_words.hpp"

namespace ondrix {
namespace {

// Every name reaches the shell as one quoted word that no program takes for an option.
std::string quoted(const std::string& path) {
    return shellQuote(plainPathArgument(path));
}

std::string getExt(const std::string& fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return "";
    return text::toLower(fileName.substr(dot));
}

std::string stripExt(const std::string& fileName) {
    return fileName.substr(0, fileName.rfind('.'));
}

// Whether the compiler may write `program`: nothing is there, or an executable (an earlier
// build, a script) that the new build replaces. Anything else is the user's and stays.
bool mayCompileOver(const std::string& program) {
    struct stat info {};
    if (stat(program.c_str(), &info) != 0) return true;  // the compiler reports what it meets
    if (!S_ISREG(info.st_mode)) return false;
    // Without O_NONBLOCK a FIFO put there since the stat would hold the open.
    int fd = open(program.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char start[4] = {};
    ssize_t got = read(fd, start, sizeof start);
    close(fd);
    std::string_view head(start, got > 0 ? static_cast<std::size_t>(got) : 0);
    return head.starts_with("\x7f\x45LF") || head.starts_with("#!");  // ELF, or a script
}

void compileAndRun(const std::string& compiler, const std::string& fileName) {
    std::string program = stripExt(fileName);
    if (!mayCompileOver(program)) {
        std::cout << "captain, theres already a file named " << text::forTerminal(program)
                  << " here and it isnt a program i built, so i wont compile over it" << std::endl;
        return;
    }
    std::cout << "compiling..." << std::endl;
    if (runShellCommand(compiler + " " + quoted(fileName) + " -o " + quoted(program) + " 2>&1") !=
        0) {
        std::cout << "didnt compile, check the errors above" << std::endl;
        return;
    }
    std::cout << "--- running " << text::forTerminal(program) << " ---" << std::endl;
    // "./" finds a program below the current folder; an absolute path already names it.
    runShellCommand(program.starts_with('/') ? shellQuote(program) : "./" + shellQuote(program));
}

void interpret(const std::string& interpreter, const std::string& fileName) {
    if (!commandExists(interpreter)) {
        std::cout << "no " << interpreter << " on this machine, cant run it" << std::endl;
        return;
    }
    std::cout << "--- running " << text::forTerminal(fileName) << " ---" << std::endl;
    runShellCommand(interpreter + " " + quoted(fileName));
}

void runFile(const std::string& fileName) {
    struct stat info {};
    if (stat(fileName.c_str(), &info) != 0) {
        std::cout << "hm, " << text::forTerminal(fileName) << " doesnt exist, nothing to run"
                  << std::endl;
        return;
    }
    std::string extension = getExt(fileName);
    if (extension == ".cpp" || extension == ".cc" || extension == ".cxx")
        compileAndRun("g++ -std=c++17", fileName);
    else if (extension == ".c")
        compileAndRun("gcc", fileName);
    else if (extension == ".py")
        interpret("python3", fileName);
    else if (extension == ".js")
        interpret("node", fileName);
    else
        std::cout << "saved. dont know how to run a \""
                  << (extension.empty() ? "(no extension)" : text::forTerminal(extension))
                  << "\" file yet though, only cpp/c/py/js so far" << std::endl;
}

}  // namespace

void handleCodeCommand(const std::string& argument) {
    std::size_t first = argument.find_first_not_of(" \t");
    if (first == std::string::npos) {
        std::cout << "usage: code <filename>   e.g. code snake.cpp" << std::endl;
        return;
    }
    std::string fileName = argument.substr(first, argument.find_last_not_of(" \t") - first + 1);

    const char* editor = nullptr;
    for (const char* candidate : {"nano", "vim", "vi"}) {
        if (commandExists(candidate)) {
            editor = candidate;
            break;
        }
    }
    if (!editor) {
        std::cout << "captain,no editor on this system (checked nano, vim, vi) so i cant open "
                  << text::forTerminal(fileName) << std::endl;
        return;
    }
    runShellCommand(std::string(editor) + " " + quoted(fileName));
    runFile(fileName);
}

}  // namespace ondrix
