#include "system/wifi.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <sstream>
#include <vector>

namespace ondrix {
namespace {

// Runs `arguments` (program first, found on PATH) without a shell, so no character in them
// means anything to anyone but the program. Its exit status, or -1 when it could not be
// forked or was ended by a signal; 127 when it could not be started.
int runCommand(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::cout.flush();  // our lines before the program's
    // As system() does: Ctrl+C and Ctrl+\ end the program, not the shell waiting for it.
    struct sigaction ignore = {}, savedInt = {}, savedQuit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    int status = 0;
    pid_t child = fork();
    if (child == 0) {
        sigaction(SIGINT, &savedInt, nullptr);
        sigaction(SIGQUIT, &savedQuit, nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    bool waited = child > 0;
    while (waited && waitpid(child, &status, 0) < 0)
        if (errno != EINTR) waited = false;
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void printNoNmcliMessage() {
    std::cout << "\ncouldnt find nmcli on this system.\n"
              << "ondrix wifi stuff works by calling into linux's own\n"
              << "networkmanager (nmcli) - it needs that installed and\n"
              << "running to do anything. usually already there by default\n"
              << "on ubuntu and most desktop linux distros\n"
              << std::flush;
}

}  // namespace

void handleWifiCommand() {
    std::cout << "scanning for wifi networks...\n\n" << std::flush;
    int code = runCommand({"nmcli", "device", "wifi", "list"});
    if (code == 127)
        printNoNmcliMessage();
    else if (code != 0)
        std::cout << "\nnmcli didnt like something there, exit code " << code << "\n" << std::flush;
}

void handleWifiConnectCommand(std::string arguments) {
    std::istringstream words(arguments);
    std::string network, password;
    words >> network >> password;
    if (network.empty()) {
        std::cout << "usage: wifi connect <network name> [password]\n" << std::flush;
        return;
    }
    std::cout << "connecting to \"" << network << "\"...\n\n" << std::flush;
    std::vector<std::string> command = {"nmcli", "device", "wifi", "connect", network};
    if (!password.empty()) command.insert(command.end(), {"password", password});
    int code = runCommand(std::move(command));
    if (code == 127)
        printNoNmcliMessage();
    else if (code != 0)
        std::cout << "\ncouldnt connect (nmcli exit code " << code << ")\n"
                  << "probably a wrong password or the network isnt in range\n"
                  << std::flush;
}

}  // namespace ondrix
