/*
 * Simulates playback with the clock alone: play() notes the start time and sets a timer for the
 * end, and halt() turns the elapsed time into a range of frames and writes them to a new file.
 * Pausing, stopping, seeking during playback and reaching the end all pass through halt().
 * Positions count frames, while samples_ holds one value per channel for each frame.
 */
#include "platform/device/AVAudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/device/WaveFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::create(const Data& data, NSError* error) {
    std::string reason;
    auto sound = WaveSound::decode(data, &reason);
    if (!sound) {
        // kAudioFileInvalidFileError ('dta?').
        if (error)
            *error = NSError::withDescription(NSOSStatusErrorDomain, 1685348671,
                                              "The sound cannot be played: " + reason);
        return nullptr;
    }
    // The constructor is private, which rules out make_shared; the player must be owned by a
    // shared_ptr because play() takes a weak reference to itself.
    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer);
    player->sampleRate_ = sound->sampleRate;
    player->channels_ = sound->channels;
    player->samples_ = std::move(sound->samples);
    return player;
}

AVAudioPlayer::~AVAudioPlayer() {
    if (endTimer_) endTimer_->invalidate();
}

std::string AVAudioPlayer::speakerFolder() {
    return stringByAppendingPathComponent(DeviceFolder::path(), "speaker");
}

NSTimeInterval AVAudioPlayer::duration() const {
    // 88,200 stereo samples are 44,100 frames, which last one second at 44.1 kHz.
    return double(samples_.size() / channels_) / sampleRate_;
}

NSTimeInterval AVAudioPlayer::currentTime() const {
    const double at = double(position_) / sampleRate_;
    // position_ stays put during playback, so the elapsed time is added here, capped because the
    // end timer may fire late.
    return playing_ ? std::min(duration(), at + (Clock::now() - startedAt_)) : at;
}

void AVAudioPlayer::setCurrentTime(NSTimeInterval time) {
    const bool wasPlaying = playing_;
    // Seeking during playback writes what was heard so far as a file of its own, then starts a new
    // stretch at the new position.
    if (wasPlaying) halt();
    const size_t frames = samples_.size() / channels_;
    position_ = std::min(frames, size_t(std::max(0.0, time) * sampleRate_));
    if (wasPlaying) play();
}

void AVAudioPlayer::setVolume(float volume) {
    // clamp would let a NaN through, so NaN becomes full volume.
    volume_ = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}

bool AVAudioPlayer::play() {
    if (playing_) return true;
    const size_t frames = samples_.size() / channels_;
    // After a seek to the end, playing starts over from the first frame.
    if (position_ >= frames) position_ = 0;
    playing_ = true;
    startedAt_ = Clock::now();
    // The player owns the timer, so a strong reference in its callback would keep the player alive
    // until the timer ended.
    std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
    endTimer_ = NSTimer::timerWithTimeInterval(double(frames - position_) / sampleRate_, false,
                                               [weak](const std::shared_ptr<NSTimer>&) {
                                                   if (auto self = weak.lock()) self->finished();
                                               });
    NSRunLoop::currentRunLoop()->addTimer(endTimer_, NSRunLoopCommonModes);
    return true;
}

void AVAudioPlayer::pause() {
    if (playing_) halt();
}

void AVAudioPlayer::stop() {
    if (playing_) halt();
}

void AVAudioPlayer::halt() {
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    const size_t frames = samples_.size() / channels_;
    // Half a second at 8,000 Hz is 4,000 frames past position_, never beyond the end of the sound.
    const size_t end = std::min(
        frames, position_ + size_t(std::llround((Clock::now() - startedAt_) * sampleRate_)));
    playing_ = false;

    WaveSound heard;
    heard.sampleRate = sampleRate_;
    heard.channels = channels_;
    heard.samples.reserve((end - position_) * channels_);
    // The volume at this moment applies to the whole stretch, including what was played before a
    // volume change.
    for (size_t i = position_ * channels_; i < end * channels_; ++i)
        heard.samples.push_back(int16_t(std::lround(samples_[i] * double(volume_))));
    position_ = end >= frames ? 0 : end;

    const std::string folder = speakerFolder();
    NSFileManager::defaultManager()->createDirectoryAtPath(folder, true);
    // Takes the lowest free number: with 1.wav and 3.wav present, the next file is 2.wav.
    size_t n = 1;
    while (
        std::filesystem::exists(stringByAppendingPathComponent(folder, std::to_string(n) + ".wav")))
        ++n;
    writeToFile(heard.encode(), stringByAppendingPathComponent(folder, std::to_string(n) + ".wav"),
                true);
}

void AVAudioPlayer::finished() {
    if (!playing_) return;
    auto keep = shared_from_this();  // the delegate may let go of the player
    // Moves the start back so that exactly the remaining time has elapsed, however early or late
    // the timer fired; halt() then lands on the last frame and rewinds to 0. The delegate is told
    // afterwards, so it may call play() again at once.
    startedAt_ = Clock::now() - (duration() - double(position_) / sampleRate_);
    halt();
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*this, true);
}
