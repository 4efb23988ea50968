/*
 * Runs one cleanup function when a signal is about to end the process, then lets the signal end it
 * by its default action. The constructor installs the handler and the destructor puts the earlier
 * actions back.
 */
#include "base/signal_cleanup.hpp"

#include <csignal>
#include <iterator>

namespace ondrix {
namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
struct sigaction previous[std::size(ENDING_SIGNALS)]{};
void (*volatile activeCleanup)() = nullptr;

void onSignal(int signal) {
    if (void (*cleanup)() = activeCleanup) {
        // Emptied before the call, so the cleanup runs at most once.
        activeCleanup = nullptr;
        cleanup();
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);  // delivered with the default action once this handler returns
}

}  // namespace

SignalCleanup::SignalCleanup(void (*cleanup)()) {
    activeCleanup = cleanup;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Holds back the other ending signals while the handler runs, so none interrupts the cleanup.
    for (int signal : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &previous[i]);
        // A signal that was already ignored stays ignored, as SIGHUP is under nohup.
        if (previous[i].sa_handler != SIG_IGN) sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }
}

SignalCleanup::~SignalCleanup() {
    for (std::size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
        sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
    activeCleanup = nullptr;
}

}  // namespace ondrix
