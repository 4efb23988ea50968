/*
 * Creates a uniquely named file and records its folder and name in the global `pending`, because a
 * signal handler has no object to ask. `live` says whether there is still a file to delete: the
 * constructor sets it, and a rename, the destructor or a signal clears it. The main flow changes
 * the file and `live` with the guarded signals blocked. The handlers go in before the first
 * attempt to create the file and come out in the destructor, or in `fail` when construction
 * throws.
 */
#include "base/temporary_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

namespace ondrix {
namespace {

constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the handler reads: plain data, complete before `live` is set.
struct Pending {
    int folder = AT_FDCWD;
    char name[PATH_MAX]{};
    struct sigaction previous[std::size(GUARDED_SIGNALS)]{};
    // False for a signal found ignored, which restoreHandlers() then leaves alone.
    bool replaced[std::size(GUARDED_SIGNALS)]{};
};
Pending pending;
volatile sig_atomic_t live = 0;

void onSignal(int signal) {
    int savedErrno = errno;
    if (live) {
        // Should the earlier action return instead of ending the process, the destructor finds
        // this cleared and does not unlink again.
        live = 0;
        unlinkat(pending.folder, pending.name, 0);
    }
    // The earlier action must be back before raise(), or the raised signal would enter this
    // handler again.
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i)
        if (GUARDED_SIGNALS[i] == signal) sigaction(signal, &pending.previous[i], nullptr);
    raise(signal);  // delivered to the earlier action once this handler returns
    errno = savedErrno;
}

// Keeps the guarded signals waiting while the file and `live` change together.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : GUARDED_SIGNALS) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsHeld() {
        // The constructor and renameOver() leave errno for code that runs after this destructor.
        int savedErrno = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        errno = savedErrno;
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_{};
};

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : GUARDED_SIGNALS) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i) {
        // Filled before the handler goes in, since the signal may land right after that.
        sigaction(GUARDED_SIGNALS[i], nullptr, &pending.previous[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        pending.replaced[i] = pending.previous[i].sa_handler != SIG_IGN;
        if (pending.replaced[i]) sigaction(GUARDED_SIGNALS[i], &action, nullptr);
    }
}

void restoreHandlers() {
    for (std::size_t i = 0; i < std::size(GUARDED_SIGNALS); ++i)
        if (pending.replaced[i]) sigaction(GUARDED_SIGNALS[i], &pending.previous[i], nullptr);
}

// A constructor that throws gets no destructor call, so the handlers are put back here.
[[noreturn]] void fail(int error) {
    restoreHandlers();
    throw std::system_error(error, std::generic_category(), "temporary file");
}

}  // namespace

TemporaryFile::TemporaryFile(int folder, std::string_view stem, mode_t mode) : folder_(folder) {
    static unsigned serial = 0;
    const std::string start = std::string(stem) + std::to_string(getpid()) + "-";
    installHandlers();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With stem "out." in process 4321 the first name is "out.4321-1"; the serial is shared by
        // the whole process and grows on failed attempts too.
        std::string candidate = start + std::to_string(++serial);
        if (candidate.size() >= sizeof pending.name) fail(ENAMETOOLONG);
        {
            SignalsHeld held;
            fd_ = openat(folder, candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                // Copied with its terminating NUL, and before the move below empties `candidate`.
                std::memcpy(pending.name, candidate.c_str(), candidate.size() + 1);
                name_ = std::move(candidate);
                pending.folder = folder;
                live = 1;
                return;
            }
        }
        // Only a name already taken is worth another serial.
        if (errno != EEXIST) fail(errno);
    }
    fail(EEXIST);
}

TemporaryFile::~TemporaryFile() {
    close();
    {
        SignalsHeld held;
        if (live) unlinkat(pending.folder, pending.name, 0);
        live = 0;
    }
    restoreHandlers();
}

bool TemporaryFile::close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    // Forgotten before closing, so a later call, such as the destructor's, cannot close a reused
    // descriptor number.
    fd_ = -1;
    return ::close(fd) == 0;
}

bool TemporaryFile::renameOver(const char* target) {
    SignalsHeld held;
    if (renameat(folder_, pending.name, folder_, target) != 0) return false;
    live = 0;
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        // Counted as a full disk, as retrying could loop forever.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace ondrix
