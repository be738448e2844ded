/*
 * Formats a line and hands it to the current capture or, without one, to standard error. gLogMutex
 * guards that choice and the write, while the lines of a capture have their own mutex. Where both
 * are needed, gLogMutex is taken first.
 */
#include "platform/foundation/NSLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/foundation/NSString.h"

namespace {
std::mutex gLogMutex;
LogCapture* gCapture = nullptr;  // guarded by gLogMutex
}  // namespace

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

void NSLog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string line = NSString::formatv(fmt, args);
    va_end(args);
    NSLogString(line);
}

void NSLogString(const std::string& line) {
    std::lock_guard lock(gLogMutex);
    if (gCapture) {
        // Runs under gLogMutex, which the destructor also needs to unregister, so the capture
        // cannot go away during the call.
        gCapture->add(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

LogCapture::LogCapture() : state_(std::make_unique<State>()) {
    std::lock_guard lock(gLogMutex);
    previous_ = gCapture;
    gCapture = this;
}

LogCapture::~LogCapture() {
    std::lock_guard lock(gLogMutex);
    if (gCapture == this) gCapture = previous_;
}

void LogCapture::add(const std::string& line) {
    std::lock_guard lock(state_->mutex);
    state_->lines.push_back(line);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& l : state_->lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}
