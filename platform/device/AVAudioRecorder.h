#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

// Keys of a recorder's settings dictionary.
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* AVEncoderAudioQualityKey = "AVEncoderAudioQualityKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
// The format the kit records: linear PCM ('lpcm').
inline constexpr int64_t kAudioFormatLinearPCM = 0x6C70636D;
// AVAudioQuality.
inline constexpr int64_t AVAudioQualityMin = 0;
inline constexpr int64_t AVAudioQualityMax = 0x7F;

// Records the simulated phone's microphone into a WAV file (the platform's
// AVAudioRecorder).
//
// The microphone hears the WAV file named by the device fact microphoneFile, looped from
// its start at every record() (its first channel, taken at the recording's rate by the
// nearest earlier sample), or silence when there is none. Time is the kit's clock: a
// recording of t seconds holds t x sample rate frames, so under a virtual clock one
// second at 16 kHz is 16,000 frames.
//
// Settings: linear PCM only (AVFormatIDKey kAudioFormatLinearPCM, which is also the
// default), integer samples of 8, 16 (the default), 24 or 32 bits, 1 to 8 channels, a rate
// of 1 Hz to 384 kHz (default 44.1 kHz); the encoder keys are accepted and have no
// effect on PCM. Other settings fail the creation.
//
// The file: create() makes it (empty) or fails as the platform does when it cannot be
// written; stop() writes the whole recording as a plain 44-byte-header WAV.
//
// Thread: one thread at a time.
class AVAudioRecorder {
public:
    static std::shared_ptr<AVAudioRecorder> create(const NSURL& url, const Value& settings,
                                                   NSError* error = nullptr);

    bool prepareToRecord();
    // Starts (or resumes after pause) recording now.
    bool record();
    void pause();
    // Ends the recording and writes the file.
    void stop();
    // Removes the file; false while recording.
    bool deleteRecording();

    bool isRecording() const { return recording_; }
    // Seconds recorded so far (0 when stopped).
    NSTimeInterval currentTime() const;
    const NSURL& url() const { return url_; }
    const Value& settings() const { return settings_; }

    // Meters: updateMeters() measures the last tenth of a second heard; the powers are in
    // decibels from -160 (silence) to 0 (full scale).
    bool isMeteringEnabled() const { return metering_; }
    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    void updateMeters();
    float peakPowerForChannel(size_t channel) const;
    float averagePowerForChannel(size_t channel) const;

private:
    AVAudioRecorder(NSURL url, Value settings)
        : url_(std::move(url)), settings_(std::move(settings)) {}
    // Appends the frames heard from the microphone up to now.
    void capture();

    NSURL url_;
    Value settings_;
    uint32_t sampleRate_ = 44100;
    uint16_t channels_ = 1;
    uint16_t bits_ = 16;
    bool metering_ = false;
    bool recording_ = false;
    NSTimeInterval startedAt_ = 0;     // clock at the last record()
    size_t framesAtStart_ = 0;         // frames before the last record()
    std::vector<int16_t> microphone_;  // the microphone's samples, at the recording's rate
    std::vector<int16_t> samples_;     // recorded, interleaved
    float peak_ = -160, average_ = -160;
};
