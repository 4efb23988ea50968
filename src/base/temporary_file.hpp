// A file written under a passing name, to replace another only once it is complete, and the
// writing of it.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace ondrix {

// While it exists, SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE ending the process removes it
// first; the signal then goes on to the action in force before (the default, or the handler of
// a TerminalGuard made earlier, which puts the terminal back). Signals the user had ignored stay
// ignored. Destruction removes a file that was not renamed into place. One at a time.
class TemporaryFile {
  public:
    // Creates `stem` followed by a unique ending in the open folder `folder`, which must stay
    // open meanwhile (or AT_FDCWD, the working folder), open for reading and writing (as a
    // shared mapping of it needs), with `mode` less the umask. Throws std::system_error.
    TemporaryFile(int folder, std::string_view stem, mode_t mode);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    // The stem and the ending that made it unique.
    const std::string& name() const { return name_; }
    // Closes the descriptor now, so that a late write error (a full disk) is seen; false then.
    bool close();
    // Renames the file over `target` in the same folder; it is no longer temporary then. False,
    // with errno, when the rename fails.
    bool renameOver(const char* target);

  private:
    int folder_;
    int fd_ = -1;
    std::string name_;
};

// Writes all of `bytes` to `fd`, going on after short writes and interruptions; false, with
// errno, when the file takes no more.
bool writeAll(int fd, std::string_view bytes);

}  // namespace ondrix
