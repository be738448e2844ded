#pragma once
// Busy processes beside a benchmark, for figures under contention: each child spins on
// arithmetic until the BusyCores object goes, on whatever cores the benchmark may use
// (the children inherit its affinity, so `taskset -c 2-5` with three of them leaves one
// core's worth of room). Separate processes, so that their processor time stays out of
// the benchmark's own getrusage(RUSAGE_SELF) figures.
//
// The children share the benchmark's memory (clone with CLONE_VM) instead of getting a
// copy of it, as fork would give: after a fork every page the benchmark then writes is
// copied on its first write, so a benchmark that writes tens of megabytes would time
// the kernel's copying instead of its own work. Each child runs only on a small stack of
// its own and touches nothing else.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i) {
            void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
            if (stack == MAP_FAILED) continue;
            char* top = static_cast<char*>(stack) + kStackBytes;
            const pid_t child = ::clone(&spin, top, CLONE_VM | SIGCHLD, nullptr);
            if (child > 0) {
                children_.push_back({child, stack});
            } else {
                ::munmap(stack, kStackBytes);
            }
        }
    }
    ~BusyCores() {
        for (const Child& child : children_) ::kill(child.pid, SIGKILL);
        for (const Child& child : children_) {
            ::waitpid(child.pid, nullptr, 0);
            ::munmap(child.stack, kStackBytes);  // only once the child is gone
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    static constexpr size_t kStackBytes = 64 * 1024;
    struct Child {
        pid_t pid;
        void* stack;
    };
    // Only arithmetic on its own stack: the child shares the benchmark's memory and may
    // not take its locks, allocate or touch its data.
    static int spin(void*) {
        volatile uint64_t x = 1;
        for (;;) x = x * 6364136223846793005ull + 1442695040888963407ull;
        return 0;
    }
    std::vector<Child> children_;
};
