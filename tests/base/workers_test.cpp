// The worker threads: every job runs once, in the threads and off the caller's signals.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/workers.hpp"

namespace {

void waitFor(const std::atomic<int>& count, int value) {
    for (int seen; (seen = count.load()) != value;) count.wait(seen);
}

TEST(Workers, EveryJobRunsOnceWhateverTheNumberOfThreads) {
    for (unsigned threads : {0u, 1u, 4u}) {
        std::atomic<int> ran{0};
        std::atomic<bool> offTheCaller{true}, signalsHeld{true};
        const std::thread::id caller = std::this_thread::get_id();
        {
            ondrix::Workers workers(threads);
            EXPECT_EQ(workers.count(), threads);
            for (int job = 0; job < 1001; ++job)  // not a whole number of batches
                workers.post([&] {
                    sigset_t blocked;
                    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
                    if (!sigismember(&blocked, SIGINT) || !sigismember(&blocked, SIGTERM))
                        signalsHeld = false;
                    if (std::this_thread::get_id() == caller) offTheCaller = false;
                    ++ran;
                    ran.notify_all();
                });
            if (threads == 0) {
                EXPECT_EQ(ran.load(), 1001) << "run at once";
            }
            workers.wake();
            waitFor(ran, 1001);
        }
        EXPECT_EQ(ran.load(), 1001) << threads;
        if (threads > 0) {
            EXPECT_TRUE(offTheCaller.load()) << threads;
            EXPECT_TRUE(signalsHeld.load()) << threads;
        }
    }
}

// Going away, the workers finish the job they are in and drop what has not started.
TEST(Workers, ClosingWaitsForRunningJobsAndDropsTheRest) {
    std::atomic<int> started{0}, finished{0};
    {
        ondrix::Workers workers(1);
        for (int job = 0; job < 64; ++job)
            workers.post([&] {
                ++started;
                started.notify_all();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
        workers.wake();
        waitFor(started, 1);
    }
    EXPECT_EQ(started.load(), finished.load());
    EXPECT_LT(finished.load(), 64);
}

// As many as the cores the process may use, up to six; none on one core, two on two.
TEST(Workers, UsefulCountFollowsTheCoresAllowed) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) cores.push_back(cpu);
    for (unsigned allowed = 1; allowed <= std::min<std::size_t>(cores.size(), 8); ++allowed) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (unsigned at = 0; at < allowed; ++at) CPU_SET(cores[at], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(ondrix::usefulWorkers(), allowed == 1 ? 0u : std::min(allowed, 6u)) << allowed;
    }
    sched_setaffinity(0, sizeof before, &before);
}

}  // namespace
