#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/AVAudioPlayer.h"
#include "platform/foundation/Data.h"

class AVAudioRecorder;
class NSTimer;

// What the recorder tells the screen (optional methods with defaults).
class RecorderDelegate {
public:
    virtual ~RecorderDelegate() = default;
    // Seconds recorded so far, every 0.1 s of a recording.
    virtual void updateDuration(double /*seconds*/) {}
    virtual void audioPlayerDidFinishPlaying() {}
};

// Records one voice message at a time from the microphone into a temporary WAV file
// (Documents/fedort/reported_media/wav/_temp.wav: 16 kHz mono linear PCM), keeps a
// recording of a second or more in memory (audioData) until the facade stores it under
// the message's reply id, and plays stored messages back by reply id.
//
// Stored messages are <recordings folder>/<reply id>.wav; a reply id names a file only
// when it is 1 to 64 letters, digits, "-" and "_", so that no id reaches outside the
// folder; others read and write nothing.
//
// Thread: main thread only (the 0.1 s timer runs on the main run loop, default mode).
class FDRecorder : public AVAudioPlayerDelegate, public std::enable_shared_from_this<FDRecorder> {
public:
    static std::shared_ptr<FDRecorder> create() {
        return std::shared_ptr<FDRecorder>(new FDRecorder);
    }
    ~FDRecorder() override;

    std::shared_ptr<RecorderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<RecorderDelegate> delegate) { delegate_ = std::move(delegate); }

    // The recordings folder, created (with the folders above it) every time it is asked for.
    std::string recordingsDirectory() const;
    const std::string& tempFilePath();
    // Where saveFile writes and playback reads: the temporary file until a reply id is set;
    // empty after an id that names no file.
    const std::string& filePath();
    // The recorder, made on first read; a failure is logged and shown in a "Sorry" alert,
    // and the next read tries again.
    std::shared_ptr<AVAudioRecorder> recorder();

    void startRecording();
    void fetchPeakPowerWithTimer(const std::shared_ptr<NSTimer>& timer);
    // Ends the recording; one of less than a second leaves no audioData.
    void stopRecording();
    // Ends the recording and drops it; an earlier kept recording stays.
    void cancelRecording();

    void setCurrentReplyId(const std::string& replyId);
    const std::string& currentReplyId() const { return currentReplyId_; }
    // The file of a stored message; nullopt for an id that cannot name a file.
    std::optional<std::string> audioPathForName(const std::string& name) const;
    // Writes audioData atomically to filePath; nothing without audioData or a file path.
    void saveFile();

    void startPlaybackWithReplyId(const std::string& replyId);
    // Plays the last recording from memory.
    void startPlayback();
    void stopPlayback();
    void fetchCurrentPlaybckTime(const std::shared_ptr<NSTimer>& timer);
    void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;

    bool isRecording() const { return isRecording_; }
    bool isPlaying() const { return isPlaying_; }
    double duration() const { return duration_; }
    const std::optional<Data>& audioData() const { return audioData_; }
    void setAudioData(std::optional<Data> data) { audioData_ = std::move(data); }
    const std::shared_ptr<AVAudioPlayer>& recordPlayer() const { return recordPlayer_; }

private:
    FDRecorder() = default;
    void invalidateTimer();

    std::weak_ptr<RecorderDelegate> delegate_;
    std::optional<std::string> filePath_;
    bool isRecording_ = false;
    bool isPlaying_ = false;
    double duration_ = 0;
    std::string currentReplyId_;
    std::optional<Data> audioData_;
    std::shared_ptr<AVAudioRecorder> recorder_;
    std::shared_ptr<NSTimer> currentTimeFetch_;
    std::string tempFilePath_;
    std::shared_ptr<AVAudioPlayer> recordPlayer_;
};
