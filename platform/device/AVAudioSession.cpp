/*
 * Keeps the audio session's category and active flag in memory behind a per-object mutex; no sound
 * is played or recorded here. The simulated failures are shared by the whole process and have a
 * lock of their own. Both setters look there first, so a simulated error wins before any argument
 * is checked or any state changes.
 */
#include "platform/device/AVAudioSession.h"

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceFolder.h"

namespace {

std::mutex& audioFailuresLock() {
    static std::mutex lock;
    return lock;
}

AVAudioSession::Failures& audioFailures() {
    static auto* failures = new AVAudioSession::Failures;  // lives for the process
    return *failures;
}

// The member pointer picks which of the two errors to look up. The result is a copy, so the lock
// is free again before the caller uses it, and the stored error stays for later calls.
std::optional<NSError> simulatedAudioFailure(
    std::optional<NSError> AVAudioSession::Failures::*which) {
    std::lock_guard guard(audioFailuresLock());
    return audioFailures().*which;
}

}  // namespace

std::shared_ptr<AVAudioSession> AVAudioSession::sharedInstance() {
    static PerDeviceInstance<AVAudioSession> instance;
    return instance.get([] { return std::make_shared<AVAudioSession>(); });
}

bool AVAudioSession::setCategory(std::string_view category, NSError* error) {
    if (auto failure = simulatedAudioFailure(&Failures::category)) {
        if (error) *error = *failure;
        return false;
    }
    for (const char* known : {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                              AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
                              AVAudioSessionCategoryPlayAndRecord}) {
        if (category == known) {
            std::lock_guard guard(mutex_);
            // Stores the matching constant rather than the caller's view, whose characters may not
            // outlive the call.
            category_ = known;
            return true;
        }
    }
    // kAudioSessionUnsupportedPropertyError ('!prp').
    if (error)
        *error = NSError::withDescription(NSOSStatusErrorDomain, 561017449,
                                          "Unknown audio session category");
    return false;
}

std::string AVAudioSession::category() const {
    std::lock_guard guard(mutex_);
    return category_;
}

bool AVAudioSession::setActive(bool active, NSError* error) {
    // Deactivation is refused as well, since active is not looked at before this test.
    if (auto failure = simulatedAudioFailure(&Failures::activation)) {
        if (error) *error = *failure;
        return false;
    }
    std::lock_guard guard(mutex_);
    active_ = active;
    return true;
}

bool AVAudioSession::isActive() const {
    std::lock_guard guard(mutex_);
    return active_;
}

void AVAudioSession::requestRecordPermission(const std::function<void(bool granted)>& response) {
    const bool granted = DeviceFacts::current().microphoneAccessGranted;
    // No lock is held here, so response may call back into the session.
    if (response) response(granted);
}

void AVAudioSession::simulateFailures(Failures failures) {
    std::lock_guard guard(audioFailuresLock());
    audioFailures() = std::move(failures);
}
