/*
 * Creates exceptions that record, as symbol text, the call stack of the place where they are
 * constructed.
 */
#include "platform/foundation/NSException.h"

#include <execinfo.h>

#include <cstdlib>

namespace {

constexpr int kMaxFrames = 64;

std::vector<std::string> recordCallStack() {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::vector<std::string> lines;
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return lines;
    // Frame 0 is this function and frame 1 the constructor: the caller starts at 2.
    for (int i = 2; i < count; ++i) lines.emplace_back(symbols[i]);
    // One free releases the whole array; its strings were copied into lines first.
    std::free(symbols);
    return lines;
}

}  // namespace

// The message is built from the members, because the name and reason parameters have been moved
// from by then.
NSException::NSException(std::string name, std::string reason, Value userInfo)
    : name_(std::move(name)),
      reason_(std::move(reason)),
      userInfo_(std::move(userInfo)),
      callStackSymbols_(recordCallStack()),
      what_(name_ + ": " + reason_) {}

void NSException::raise(std::string name, std::string reason, Value userInfo) {
    throw NSException(std::move(name), std::move(reason), std::move(userInfo));
}
