/*
 * Gives the process-launching fixtures what they share around a fork: the child's side of starting
 * the shell, and the parent's side of collecting settings and output. A child may first install
 * the socket filter and then calls execOndrix, which replaces it; the filter stays in force across
 * that exec. Failures in the child end it with a status of its own (125, 126 or 127), which the
 * parent sees through waitpid.
 */
#include "support/launch.hpp"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace testing_support {

// Leaves by _exit, not exit, so the forked copy neither flushes the parent's buffered output a
// second time nor runs its exit handlers.
void execOndrix(const std::filesystem::path& dir, std::vector<std::string> environment) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> envp;
    // The pointers lead into the strings of `environment`, which must stay unchanged until execve;
    // the null entry ends the array.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char binary[] = ONDRIX_BINARY;
    char* argv[] = {binary, nullptr};
    execve(binary, argv, envp.data());
    _exit(127);
}

void refuseInternetSockets() {
#if defined(__x86_64__)
    constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif
    // The low bits of the action carry the errno, so a refused call returns -1 with EACCES and the
    // child runs on.
    constexpr unsigned REFUSE = SECCOMP_RET_ERRNO | EACCES;
    // socket(AF_INET or AF_INET6, ...) fails; calls of another architecture fail altogether.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, REFUSE),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, REFUSE),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // Without the no-new-privileges flag the kernel refuses a filter from an unprivileged process,
    // so it has to come first.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        _exit(125);
}

std::string inheritedPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "";
}

std::vector<std::string> sanitizerSettings() {
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            settings.push_back(std::string(name) + "=" + value);
    return settings;
}

// On a pipe, end of file comes once no process holds the write end, so callers close their own
// copy first.
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

}  // namespace testing_support
