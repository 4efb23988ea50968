// A clean-up that runs when a signal ends the process, for a built-in that leaves the terminal
// as it is (TerminalGuard does the same for those that change it).
#pragma once

namespace ondrix {

// While it lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE ending the process first runs
// `cleanup` (which must be async-signal-safe), then ends it as the signal would have. Signals
// the user had ignored stay ignored; destruction puts the handlers back as they were. Only one
// is active at a time.
class SignalCleanup {
  public:
    explicit SignalCleanup(void (*cleanup)());
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

}  // namespace ondrix
