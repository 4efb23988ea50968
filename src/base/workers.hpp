// A few threads that run jobs in the order they were posted, for work that waits on the kernel.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ondrix {

class Workers {
  public:
    // No threads for a count of 0: post() then runs each job at once.
    explicit Workers(unsigned count);
    // Jobs not started yet are dropped; those running are waited for.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned count() const { return static_cast<unsigned>(threads_.size()); }
    // A job must not throw. Jobs are handed over a few at a time, since handing one over and
    // waking a thread for it costs about as much as a small job: call wake() before waiting
    // for the last ones.
    void post(std::function<void()> job);
    void wake();

  private:
    void handOver();
    void work();

    std::vector<std::function<void()>> handing_;  // the poster's, not handed over yet
    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// The threads worth having for jobs like these on this machine.
unsigned usefulWorkers();

}  // namespace ondrix
