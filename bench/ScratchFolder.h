#pragma once
// A fresh folder under the temporary folder ($TMPDIR, else /tmp) for a benchmark's files:
// /tmp/vesk-bench-[NAME-]XXXXXX. Every benchmark that writes files keeps them in one.
//
// It is removed with everything in it whenever the program ends:
//   - when the object goes: at the end of its scope (also when a benchmark is skipped with
//     an error and returns early), at exit for a function-local static;
//   - when the program is stopped or dies on a signal (Ctrl-C, a time limit's SIGTERM, an
//     abort from a failed check or an uncaught exception, a crash): a handler removes the
//     living folders with async-signal-safe calls only, then the signal ends the program
//     as it would have. Only SIGKILL leaves a folder behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

namespace scratch_detail {

// The folders alive now, as plain text the signal handler can read without allocating.
struct Slot {
    std::atomic<bool> used{false};
    char path[4096] = {};
};
inline Slot gSlots[32];

// Removes name (a file or a folder with everything in it) under the folder parent.
// Async-signal-safe: system calls on stack buffers only.
inline void removeTreeAt(int parent, const char* name) {
    if (unlinkat(parent, name, 0) == 0) return;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        // Entries removed while reading may make the reading skip some: read again until a
        // pass finds nothing left to remove.
        for (bool removed = true; removed;) {
            removed = false;
            alignas(dirent64) char buffer[8192];
            lseek(folder, 0, SEEK_SET);
            for (ssize_t length; (length = getdents64(folder, buffer, sizeof buffer)) > 0;) {
                for (ssize_t at = 0; at < length;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                        continue;
                    removeTreeAt(folder, entry->d_name);
                    removed = true;
                }
            }
        }
        close(folder);
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

inline void removeOnSignal(int signal) {
    for (Slot& slot : gSlots)
        if (slot.used.load(std::memory_order_acquire)) removeTreeAt(AT_FDCWD, slot.path);
    // The handler was reset to the default one on entry: the signal now ends the program.
    raise(signal);
}

inline void installSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = removeOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        for (int signal :
             {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            struct sigaction previous = {};
            // A signal someone else handles or ignores stays theirs.
            if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
                sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace scratch_detail

class ScratchFolder {
public:
    // name (optional) tells whose folder it is in a listing of /tmp.
    explicit ScratchFolder(const std::string& name = {}) {
        scratch_detail::installSignalHandlers();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-bench-" +
                              (name.empty() ? "" : name + "-") + "XXXXXX";
        for (scratch_detail::Slot& slot : scratch_detail::gSlots) {
            if (slot.used.load(std::memory_order_relaxed) || pattern.size() >= sizeof slot.path)
                continue;
            bool expected = false;
            // Claimed before the folder is made, so the folder is known from its first moment.
            if (!slot.used.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
                continue;
            slot_ = &slot;
            break;
        }
        if (!slot_) throw std::runtime_error("too many scratch folders at once");
        pattern.copy(slot_->path, pattern.size());
        slot_->path[pattern.size()] = '\0';
        // mkdtemp fills in the X's of the slot's own copy; until then the path names nothing.
        if (!mkdtemp(slot_->path)) {
            slot_->used.store(false, std::memory_order_release);
            throw std::runtime_error("cannot make a scratch folder in " + pattern);
        }
        path_ = slot_->path;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        slot_->used.store(false, std::memory_order_release);
    }
    const std::string& path() const { return path_; }

private:
    scratch_detail::Slot* slot_ = nullptr;
    std::string path_;
};
