#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The application's background tasks as the HTTP layer uses them: an operation asks
// for time to finish while the application is in the background, and gives it back.
// The application installs its host once at start (the platform's application object
// answers these two calls); with no host installed there is no application to ask and
// operations run without a background task.
//
// Identifiers are never 0 (0 means "no task"). Thread: any.
class HNBackgroundTaskHost {
public:
    virtual ~HNBackgroundTaskHost() = default;

    // Begins a task; handler runs (on a thread of the host's choosing) when the system
    // is about to end the application's background time; the task must then be ended.
    virtual uint64_t beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) = 0;
    virtual void endBackgroundTask(uint64_t identifier) = 0;

    // The installed host, or nullptr.
    static std::shared_ptr<HNBackgroundTaskHost> shared();
    // Installs the host (nullptr removes it).
    static void setShared(std::shared_ptr<HNBackgroundTaskHost> host);
};
