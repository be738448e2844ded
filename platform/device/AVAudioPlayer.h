#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSError.h"

class AVAudioPlayer;
class NSTimer;

// What a player tells its delegate (optional methods with defaults).
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AVAudioPlayer& /*player*/, bool /*successfully*/) {}
};

// Plays WAV sound on the simulated phone's speaker (the platform's AVAudioPlayer).
//
// The bytes are outside input: they are read as linear-PCM WAV within their bounds
// (WaveSound), and anything else fails the creation with an error. The speaker
// is a folder: when playing ends (at the end of the sound or by stop()), what was heard,
// at the volume it was played, is written as a WAV file <device>/speaker/<n>.wav, n
// counting up from 1. The end comes when the kit's clock reaches the duration after
// play(), as a timer on the run loop of the thread that called play() (in the common
// modes); then the delegate is told.
//
// Thread: the thread whose run loop plays it.
class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    static std::shared_ptr<AVAudioPlayer> create(const Data& data, NSError* error = nullptr);
    ~AVAudioPlayer();

    bool prepareToPlay() { return true; }
    bool play();
    void pause();
    // Stops playing; the next play() starts where this one stopped.
    void stop();

    bool isPlaying() const { return playing_; }
    NSTimeInterval duration() const;
    NSTimeInterval currentTime() const;
    void setCurrentTime(NSTimeInterval time);
    size_t numberOfChannels() const { return channels_; }
    // From 0 to 1; other values are clamped.
    float volume() const { return volume_; }
    void setVolume(float volume);

    void setDelegate(std::weak_ptr<AVAudioPlayerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<AVAudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    // The speaker folder of the current device.
    static std::string speakerFolder();

private:
    AVAudioPlayer() = default;
    // Ends playing at the current position and writes what was heard since play().
    void halt();
    void finished();

    uint32_t sampleRate_ = 0;
    uint16_t channels_ = 1;
    std::vector<int16_t> samples_;
    bool playing_ = false;
    size_t position_ = 0;  // frame where the current play() began, or the paused one
    NSTimeInterval startedAt_ = 0;
    float volume_ = 1;
    std::shared_ptr<NSTimer> endTimer_;
    std::weak_ptr<AVAudioPlayerDelegate> delegate_;
};
