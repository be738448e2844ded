/*
 * Records speech to one temporary file, keeps the result in memory and plays or stores it by reply
 * id. startRecording writes the file; stopRecording loads it into audioData_, deletes it and
 * prepares recordPlayer_, which startPlayback then plays. To store a recording, call
 * setCurrentReplyId and then saveFile; startPlaybackWithReplyId reads such a file back. Recording
 * and startPlayback share the one timer in currentTimeFetch_, and the timers and player delegate
 * require the object to be owned by a shared pointer.
 */
#include "sdk/feedback/FDRecorder.h"

#include "platform/device/AVAudioRecorder.h"
#include "platform/device/AVAudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIAlertView.h"
#include "sdk/feedback/FDFeedbackItem.h"
#include "sdk/feedback/FDFeedbackLog.h"

namespace {

void logAudioSessionError(const NSError& error) {
    FDFeedbackLog::log(NSString::format("audioSession: %s %d %s", error.domain.c_str(),
                                        int(error.code), error.localizedDescription().c_str()));
}

}  // namespace

// The run loop holds a scheduled timer as well, so without this it would go on firing after the
// recorder is gone.
FDRecorder::~FDRecorder() { invalidateTimer(); }

// Must run before currentTimeFetch_ is replaced; otherwise the old repeating timer would stay in
// the run loop with nothing left to stop it.
void FDRecorder::invalidateTimer() {
    if (currentTimeFetch_ && currentTimeFetch_->isValid()) currentTimeFetch_->invalidate();
}

std::string FDRecorder::recordingsDirectory() const {
    const auto documents =
        NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    std::string folder = documents.empty() ? NSHomeDirectory() + "/Documents" : documents.front();
    for (const char* part : {"fedort", "reported_media", "wav"})
        folder = stringByAppendingPathComponent(folder, part);
    NSFileManager::defaultManager()->createDirectoryAtPath(folder, true);  // a failure is ignored
    return folder;
}

// Only the path is remembered. The folder is created when the path is first built, and recorder()
// creates it again before use.
const std::string& FDRecorder::tempFilePath() {
    if (tempFilePath_.empty())
        tempFilePath_ = stringByAppendingPathComponent(recordingsDirectory(), "_temp.wav");
    return tempFilePath_;
}

const std::string& FDRecorder::filePath() {
    // No value means that no reply was chosen, and the temporary path is used. An empty string
    // means that the id was refused, and saving and playback by id then do nothing.
    if (!filePath_) filePath_ = tempFilePath();
    return *filePath_;
}

std::optional<std::string> FDRecorder::audioPathForName(const std::string& name) const {
    // An id that fails the check gets no path at all; otherwise "r12" becomes r12.wav in the
    // recordings folder.
    if (!FDFeedbackItem::isSafeFileId(name)) return std::nullopt;
    return stringByAppendingPathComponent(recordingsDirectory(), name + ".wav");
}

std::shared_ptr<AVAudioRecorder> FDRecorder::recorder() {
    // One recorder serves all recordings. After a failure the field stays null, so the next call
    // tries again and may show the alert again.
    if (recorder_) return recorder_;
    const Value settings = Value::dictionary({
        {AVFormatIDKey, kAudioFormatLinearPCM},
        {AVSampleRateKey, 16000.0},
        {AVNumberOfChannelsKey, 1},
        {AVEncoderBitRateKey, 16000},
        {AVEncoderAudioQualityKey, AVAudioQualityMin},
    });
    recordingsDirectory();  // the folder may have been removed since the path was made
    NSError error;
    recorder_ = AVAudioRecorder::create(NSURL::fileURLWithPath(tempFilePath()), settings, &error);
    if (recorder_) {
        recorder_->prepareToRecord();
    } else {
        FDFeedbackLog::log("Error initializing recorder : " + error.localizedDescription());
        auto alert = std::make_shared<UIAlertView>("Sorry", error.localizedDescription(), "OK");
        alert->show();
    }
    return recorder_;
}

void FDRecorder::startRecording() {
    auto session = AVAudioSession::sharedInstance();
    NSError error;
    // The session must allow recording and be active before the recorder starts; if either step
    // fails, no timer is made and isRecording_ is left as it was.
    if (!session->setCategory(AVAudioSessionCategoryRecord, &error) ||
        !session->setActive(true, &error)) {
        logAudioSessionError(error);
        return;
    }
    auto rec = recorder();
    // Recording counts as started only when the recorder really records.
    if (!rec || !rec->record()) return;
    invalidateTimer();
    // The recorder owns the timer and the timer owns this block, so a strong reference would keep
    // both alive for good.
    std::weak_ptr<FDRecorder> weak = weak_from_this();
    currentTimeFetch_ =
        NSTimer::timerWithTimeInterval(0.1, true, [weak](const std::shared_ptr<NSTimer>& t) {
            if (auto self = weak.lock()) self->fetchPeakPowerWithTimer(t);
        });
    NSRunLoop::currentRunLoop()->addTimer(currentTimeFetch_, NSDefaultRunLoopMode);
    currentTimeFetch_->setFireTime(Clock::now());  // the first report at once, at 0 s
    isRecording_ = true;
}

void FDRecorder::fetchPeakPowerWithTimer(const std::shared_ptr<NSTimer>&) {
    if (!recorder_) return;
    recorder_->updateMeters();
    // Runs about ten times a second and hands the delegate the seconds recorded so far.
    if (auto d = delegate()) d->updateDuration(recorder_->currentTime());
}

void FDRecorder::stopRecording() {
    // Comes before the early return, so the timer ends even when the recorder has already stopped
    // by itself.
    invalidateTimer();
    if (!recorder_ || !recorder_->isRecording()) return;
    recorder_->stop();
    auto session = AVAudioSession::sharedInstance();
    session->setCategory(AVAudioSessionCategoryPlayback);
    session->setActive(true);
    // The bytes must be read before deleteRecording removes the file; the player below is built
    // from them and doesn't need it.
    audioData_ = dataWithContentsOfFile(tempFilePath());
    recorder_->deleteRecording();
    recordPlayer_ = audioData_ ? AVAudioPlayer::create(*audioData_) : nullptr;
    isRecording_ = false;
    if (!recordPlayer_) {
        duration_ = 0;
        return;
    }
    duration_ = recordPlayer_->duration();
    // After 0.9 s, for example, saveFile has nothing to write, but duration_ stays 0.9, so a
    // caller can still tell a short recording from a failed one, which gives 0.
    if (duration_ < 1.0) audioData_.reset();  // a recording under a second is never sent
}

void FDRecorder::cancelRecording() {
    invalidateTimer();
    if (!recorder_ || !recorder_->isRecording()) return;
    recorder_->stop();
    auto session = AVAudioSession::sharedInstance();
    session->setCategory(AVAudioSessionCategoryPlayback);
    session->setActive(true);
    // Unlike stopRecording, this deletes the file without reading it, so the cancelled sound never
    // reaches audioData_.
    recorder_->deleteRecording();
    isRecording_ = false;
    duration_ = 0;
}

void FDRecorder::setCurrentReplyId(const std::string& replyId) {
    currentReplyId_ = replyId;
    // A refused id is stored as an empty path, not as no value, so that filePath() doesn't fall
    // back to the temporary file.
    filePath_ = audioPathForName(replyId).value_or("");
}

void FDRecorder::saveFile() {
    if (!audioData_ || filePath().empty()) return;
    writeToFile(*audioData_, filePath(), true);
}

void FDRecorder::startPlaybackWithReplyId(const std::string& replyId) {
    setCurrentReplyId(replyId);
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
    // A refused id and an unreadable file both end up without a player, and the method then
    // returns with a duration of 0.
    const auto bytes = filePath().empty() ? std::nullopt : dataWithContentsOfFile(filePath());
    recordPlayer_ = bytes ? AVAudioPlayer::create(*bytes) : nullptr;
    // Playing counts as started only when there is something to play.
    if (!recordPlayer_) {
        duration_ = 0;
        return;
    }
    recordPlayer_->setDelegate(std::static_pointer_cast<AVAudioPlayerDelegate>(shared_from_this()));
    recordPlayer_->play();
    isPlaying_ = true;
    duration_ = recordPlayer_->duration();
}

void FDRecorder::startPlayback() {
    // Plays whatever stopRecording or startPlaybackWithReplyId last prepared; it loads nothing
    // itself.
    if (!recordPlayer_) {
        FDFeedbackLog::log("record error");
        return;
    }
    AVAudioSession::sharedInstance()->setCategory(AVAudioSessionCategoryPlayback);
    invalidateTimer();
    std::weak_ptr<FDRecorder> weak = weak_from_this();
    currentTimeFetch_ =
        NSTimer::timerWithTimeInterval(0.1, true, [weak](const std::shared_ptr<NSTimer>& t) {
            if (auto self = weak.lock()) self->fetchCurrentPlaybckTime(t);
        });
    NSRunLoop::currentRunLoop()->addTimer(currentTimeFetch_, NSDefaultRunLoopMode);
    recordPlayer_->setDelegate(std::static_pointer_cast<AVAudioPlayerDelegate>(shared_from_this()));
    recordPlayer_->play();
    recordPlayer_->setVolume(1.0f);  // the player's full volume; it goes no higher
    duration_ = recordPlayer_->duration();
}

void FDRecorder::stopPlayback() {
    if (recordPlayer_) recordPlayer_->stop();
    isPlaying_ = false;
}

void FDRecorder::fetchCurrentPlaybckTime(const std::shared_ptr<NSTimer>&) {
    // The playback timer only logs the position; the delegate hears nothing until the sound ends.
    if (recordPlayer_) FDFeedbackLog::log(NSString::format("%f", recordPlayer_->currentTime()));
}

void FDRecorder::audioPlayerDidFinishPlaying(AVAudioPlayer&, bool) {
    // Serves both ways of starting playback; only startPlayback sets a timer, and with none
    // running this does nothing. The state is cleared before the delegate is told, so its handler
    // already sees playback as over.
    invalidateTimer();
    isPlaying_ = false;
    if (auto d = delegate()) d->audioPlayerDidFinishPlaying();
}
