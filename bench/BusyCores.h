#pragma once
// Busy processes beside a benchmark, for figures under contention: each child spins on
// arithmetic until the BusyCores object goes, on whatever cores the benchmark may use
// (the children inherit its affinity, so `taskset -c 2-5` with three of them leaves one
// core's worth of room). Separate processes, so that their processor time stays out of
// the benchmark's own getrusage(RUSAGE_SELF) figures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) spin();  // never returns
            if (child > 0) children_.push_back(child);
        }
    }
    ~BusyCores() {
        for (pid_t child : children_) ::kill(child, SIGKILL);
        for (pid_t child : children_) ::waitpid(child, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    // Only arithmetic: the child of a threaded process may not take locks or allocate.
    [[noreturn]] static void spin() {
        volatile uint64_t x = 1;
        for (;;) x = x * 6364136223846793005ull + 1442695040888963407ull;
    }
    std::vector<pid_t> children_;
};
