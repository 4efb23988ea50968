#include "base/workers.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>

namespace ondrix {
namespace {

constexpr std::size_t HAND_OVER_AT = 32;

}  // namespace

Workers::Workers(unsigned count) {
    // Signals stay with the calling thread, whose handlers put the terminal and files right.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        for (unsigned made = 0; made < count; ++made) threads_.emplace_back(&Workers::work, this);
    } catch (const std::system_error&) {
        // Fewer threads only means less at once; with none, post() does the work itself.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Workers::~Workers() {
    {
        std::lock_guard held(lock_);
        closing_ = true;
        jobs_.clear();
    }
    posted_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void Workers::post(std::function<void()> job) {
    if (threads_.empty()) return job();
    handing_.push_back(std::move(job));
    if (handing_.size() == HAND_OVER_AT) handOver();
}

void Workers::wake() {
    if (!handing_.empty()) handOver();
    posted_.notify_all();
}

void Workers::handOver() {
    {
        std::lock_guard held(lock_);
        for (auto& job : handing_) jobs_.push_back(std::move(job));
    }
    handing_.clear();
    posted_.notify_one();
}

void Workers::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock held(lock_);
            posted_.wait(held, [this] { return closing_ || !jobs_.empty(); });
            if (closing_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

unsigned usefulWorkers() {
    // Two at least, so that opening files never waits behind a long write, even on two cores;
    // past six, threads opening files and filling one file mostly wait on each other's locks
    // (the table of open files, the file's page cache). On one core they only take turns.
    unsigned cores = std::thread::hardware_concurrency();
    // The cores this process may run on, where it is held to fewer than the machine has.
    if (cpu_set_t allowed; sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    return cores <= 1 ? 0 : std::min(cores, 6u);
}

}  // namespace ondrix
