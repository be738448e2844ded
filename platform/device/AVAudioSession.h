#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSError.h"

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient =
    "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord =
    "AVAudioSessionCategoryPlayAndRecord";

// The app's audio session on the simulated phone (the platform's AVAudioSession): the
// category that says what the app does with sound, whether the session is active, and the
// user's answer about the microphone, which is the device fact microphoneAccessGranted.
//
// Tests make setCategory or setActive fail with simulateFailures(), as the platform's
// calls fail when another app holds the audio hardware.
//
// Thread: every member may be called from any thread.
class AVAudioSession {
public:
    static std::shared_ptr<AVAudioSession> sharedInstance();

    // False, with the error, for a name that is not one of the categories above or when
    // a failure is simulated; the category then stays as it was.
    bool setCategory(std::string_view category, NSError* error = nullptr);
    std::string category() const;
    bool setActive(bool active, NSError* error = nullptr);
    bool isActive() const;

    // Answers the device's microphone permission, on the calling thread.
    void requestRecordPermission(const std::function<void(bool granted)>& response);

    // For tests: the errors the next calls answer, until the next simulateFailures().
    struct Failures {
        std::optional<NSError> category;
        std::optional<NSError> activation;
    };
    static void simulateFailures(Failures failures);

private:
    mutable std::mutex mutex_;
    std::string category_ = AVAudioSessionCategorySoloAmbient;
    bool active_ = false;
};
