// Groups: recording on the virtual clock from a microphone file (too short, kept, cancel,
// time reports), saving under a reply id, playback and its end, and failures (a refused
// audio session, a recorder that cannot be made, hostile ids, missing files).
#include <filesystem>

#include "platform/device/AVAudioSession.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/WaveFile.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSPathUtilities.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIWindow.h"
#include "sdk/feedback/FDRecorder.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/TemporaryDirectory.h"

namespace {

// Drives a recorder against simulated audio hardware: a generated sound file acts as the
// microphone, and whatever is played ends up as files in a speaker folder. The delegate collects
// time reports and counts finished playbacks, so tests can check both what was called and when.
// The virtual clock stands for recording and playing time. Recordings pass from the microphone
// file to the kept audio data, then to a file named by reply id, and from there back through
// playback, with samples compared along the way.
class RecorderTestDelegate : public RecorderDelegate {
public:
    void updateDuration(double seconds) override { reports.push_back(seconds); }
    void audioPlayerDidFinishPlaying() override { ++finished; }
    std::vector<double> reports;
    int finished = 0;
};

// A microphone that hears a ramp of 1,000 samples at 8 kHz (so at 16 kHz each sample
// twice), looped.
WaveSound rampSound() {
    WaveSound sound;
    sound.sampleRate = 8000;
    // The values climb by 30 from -15000 to 14970, within the 16-bit range. No two are equal, so a
    // wrong position in the recording shows up as a wrong value.
    for (int i = 0; i < 1000; ++i) sound.samples.push_back(int16_t(i * 30 - 15000));
    return sound;
}

class FDRecorderTest : public UIKitTest {
protected:
    // The microphone file must exist and be registered before a test starts recording. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        UIKitTest::SetUp();
        const std::string mic = micFolder_.file("mic.wav");
        ASSERT_TRUE(writeToFile(rampSound().encode(), mic, false));
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.microphoneFile = mic; }));
        recorder_ = FDRecorder::create();
        recorder_->setDelegate(delegate_);
    }
    void TearDown() override {
        // The simulated failures are set on the class, not on one recorder, so they are cleared
        // here to keep them from reaching the next test.
        AVAudioSession::simulateFailures({});
        recorder_.reset();
        UIKitTest::TearDown();
    }
    // Records for the seconds and stops.
    void record(double seconds) {
        recorder_->startRecording();
        clock_.advanceBy(seconds);
        recorder_->stopRecording();
    }
    // Passing the error code makes an absent folder give an empty list instead of an exception.
    // The paths are sorted because directory order is unspecified.
    static std::vector<std::string> speakerFiles() {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::directory_iterator(AVAudioPlayer::speakerFolder(), ec))
            files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    TemporaryDirectory micFolder_;
    std::shared_ptr<FDRecorder> recorder_;
    // Created with the fixture, so it already exists when SetUp hands it to the recorder.
    std::shared_ptr<RecorderTestDelegate> delegate_ = std::make_shared<RecorderTestDelegate>();
};

}  // namespace

TEST_F(FDRecorderTest, RecordingUnderASecondKeepsNothingAndASecondKeepsTheMicrophone) {
    record(0.9);
    EXPECT_FALSE(recorder_->isRecording());
    // The duration is still reported for a recording that was too short to keep.
    EXPECT_NEAR(recorder_->duration(), 0.9, 1e-9);
    EXPECT_FALSE(recorder_->audioData());
    EXPECT_FALSE(std::filesystem::exists(recorder_->tempFilePath()));  // deleted after each stop

    record(1.0);
    // Exactly one second is enough: the limit is inclusive.
    EXPECT_DOUBLE_EQ(recorder_->duration(), 1.0);
    ASSERT_TRUE(recorder_->audioData());
    const auto sound = WaveSound::decode(*recorder_->audioData());
    ASSERT_TRUE(sound);
    // A 44-byte WAV header plus 16,000 frames of one 16-bit channel, so 16,000 * 2 = 32,000 bytes
    // of samples.
    EXPECT_EQ(recorder_->audioData()->length(), 44u + 32000u);
    EXPECT_EQ(sound->sampleRate, 16000u);
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->bitsPerSample, 16);
    ASSERT_EQ(sound->frames(), 16000u);
    // The microphone's ramp, each 8 kHz sample twice, looped every 2,000 frames.
    const auto ramp = rampSound().samples;
    // The indices sit at the joins. Frames 0 and 1 share the first sample and frame 2 moves to the
    // second; 1999 is the last before the loop and 2000 starts again at the first. Frame 15999
    // maps to (15999 % 2000) / 2 = 999.
    for (size_t i : {size_t(0), size_t(1), size_t(2), size_t(1999), size_t(2000), size_t(15999)})
        EXPECT_EQ(sound->samples[i], ramp[(i % 2000) / 2]) << i;
    // Stopping switches the session from recording back to playback.
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
}

TEST_F(FDRecorderTest, ReportsEveryTenthOfASecondWhileRecording) {
    recorder_->startRecording();
    EXPECT_TRUE(recorder_->isRecording());
    EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryRecord);
    EXPECT_TRUE(AVAudioSession::sharedInstance()->isActive());
    clock_.advanceBy(0.35);
    recorder_->stopRecording();
    // Another second passes after the stop to show that no further report arrives.
    clock_.advanceBy(1);
    ASSERT_EQ(delegate_->reports.size(), 4u);  // at 0, 0.1, 0.2 and 0.3 s
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(delegate_->reports[i], 0.1 * double(i), 1e-9);
}

// Audio kept from an earlier recording must survive a cancel; what goes is the running recording,
// its temporary file and its duration, which returns to 0.
TEST_F(FDRecorderTest, CancelDropsOnlyTheRecordingInProgress) {
    record(1.5);
    const auto kept = recorder_->audioData();
    ASSERT_TRUE(kept);
    recorder_->startRecording();
    clock_.advanceBy(2);
    recorder_->cancelRecording();
    EXPECT_FALSE(recorder_->isRecording());
    EXPECT_EQ(recorder_->duration(), 0);
    EXPECT_EQ(recorder_->audioData(), kept);
    EXPECT_FALSE(std::filesystem::exists(recorder_->tempFilePath()));

    // Stopping or cancelling while idle changes nothing.
    recorder_->stopRecording();
    recorder_->cancelRecording();
    EXPECT_EQ(recorder_->audioData(), kept);
}

TEST_F(FDRecorderTest, SavedRecordingPlaysToTheSpeakerAndEndsOnTime) {
    recorder_->saveFile();  // nothing recorded: nothing written
    EXPECT_FALSE(std::filesystem::exists(recorder_->tempFilePath()));

    record(1.2);
    // The reply id decides the file name, so it is set before the path is read and the file saved.
    recorder_->setCurrentReplyId("R5D3C1E2A-7F00-4C1B-9E8D-1234567890AB");
    const std::string stored = recorder_->filePath();
    EXPECT_EQ(stored,
              recorder_->recordingsDirectory() + "/R5D3C1E2A-7F00-4C1B-9E8D-1234567890AB.wav");
    recorder_->saveFile();
    EXPECT_EQ(dataWithContentsOfFile(stored), recorder_->audioData());
    // Drops the audio held in memory, so the playback below has to come from the stored file.
    recorder_->setAudioData(std::nullopt);

    recorder_->startPlaybackWithReplyId("R5D3C1E2A-7F00-4C1B-9E8D-1234567890AB");
    EXPECT_TRUE(recorder_->isPlaying());
    EXPECT_DOUBLE_EQ(recorder_->duration(), 1.2);
    EXPECT_EQ(recorder_->currentReplyId(), "R5D3C1E2A-7F00-4C1B-9E8D-1234567890AB");
    // The 1.2-second sound is still playing at 1.1 s and has ended at 1.2 s, with the delegate
    // told once.
    clock_.advanceBy(1.1);
    EXPECT_TRUE(recorder_->isPlaying());
    EXPECT_EQ(delegate_->finished, 0);
    clock_.advanceBy(0.1);
    EXPECT_FALSE(recorder_->isPlaying());
    EXPECT_EQ(delegate_->finished, 1);

    const auto files = speakerFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto heard = WaveSound::decode(*dataWithContentsOfFile(files[0]));
    const auto recorded = WaveSound::decode(*dataWithContentsOfFile(stored));
    ASSERT_TRUE(heard && recorded);
    // Compares decoded samples, so the check does not depend on the two files having identical
    // headers.
    EXPECT_EQ(heard->samples, recorded->samples);
}

// A playback that is stopped does not count as finished: the delegate hears nothing even once the
// clock has run well past the sound's 2 seconds.
TEST_F(FDRecorderTest, StoppedPlaybackAndMissingOrHostileFilesPlayNothing) {
    record(2);
    recorder_->setCurrentReplyId("C1");
    recorder_->saveFile();
    recorder_->startPlaybackWithReplyId("C1");
    clock_.advanceBy(0.5);
    recorder_->stopPlayback();
    EXPECT_FALSE(recorder_->isPlaying());
    clock_.advanceBy(5);
    EXPECT_EQ(delegate_->finished, 0);
    ASSERT_EQ(speakerFiles().size(), 1u);
    // What was heard before the stop remains: 0.5 s at 16,000 frames per second is 8,000 frames.
    EXPECT_EQ(WaveSound::decode(*dataWithContentsOfFile(speakerFiles()[0]))->frames(), 8000u);

    // Ids that are no file name of the folder read and write nothing.
    const std::string outside =
        std::filesystem::path(recorder_->recordingsDirectory()).parent_path() / "x.wav";
    // Covers climbing out of the folder, an absolute path, a name one character over the limit,
    // and names holding a space or a dot. Each must be refused a path, start no playback and leave
    // no x.wav beside the recordings folder.
    for (const std::string& id : std::vector<std::string>{"../x", "/tmp/x", "..", "",
                                                          std::string(65, 'a'), "a b", "a.wav"}) {
        recorder_->startPlaybackWithReplyId(id);
        EXPECT_FALSE(recorder_->isPlaying()) << id;
        recorder_->saveFile();
        EXPECT_FALSE(std::filesystem::exists(outside)) << id;
        EXPECT_EQ(recorder_->audioPathForName(id), std::nullopt) << id;
    }
    // 64 characters is the longest name accepted, one fewer than the refused one above.
    EXPECT_TRUE(recorder_->audioPathForName(std::string(64, 'a')));
    // Hyphen and underscore are allowed, so this id is well formed; playback fails because no such
    // file was saved.
    recorder_->startPlaybackWithReplyId("R-missing_1");
    EXPECT_FALSE(recorder_->isPlaying());
}

// Fails the two steps of preparing the session one at a time, since either alone must prevent
// recording. After the first, a second of clock time shows that no reports were started.
TEST_F(FDRecorderTest, RefusedAudioSessionRecordsNothing) {
    AVAudioSession::simulateFailures({NSError(NSOSStatusErrorDomain, 560557684), std::nullopt});
    recorder_->startRecording();
    EXPECT_FALSE(recorder_->isRecording());
    clock_.advanceBy(1);
    EXPECT_TRUE(delegate_->reports.empty());

    AVAudioSession::simulateFailures({std::nullopt, NSError(NSOSStatusErrorDomain, 561017449)});
    recorder_->startRecording();
    EXPECT_FALSE(recorder_->isRecording());
}

TEST_F(FDRecorderTest, RecorderThatCannotBeMadeShowsSorry) {
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {375, 667}});
    window->makeKeyAndVisible();
    // The recordings folder's place is taken by a file: the folder cannot be made.
    const std::string folder = recorder_->recordingsDirectory();
    // Removing works because nothing has been recorded yet: a directory must be empty for this
    // call.
    std::filesystem::remove(folder);
    ASSERT_TRUE(writeToFile(Data::fromString("x"), folder, false));

    recorder_->startRecording();
    EXPECT_FALSE(recorder_->isRecording());
    auto alert = UIAlertView::visibleAlertView();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Sorry");
    EXPECT_FALSE(alert->message().empty());
    // Closes the alert and lets time pass before the recorder is tried again.
    alert->tapButtonAtIndex(0);
    clock_.advanceBy(1);

    // Once the folder can be made again, the next start makes the recorder.
    std::filesystem::remove(folder);
    recorder_->startRecording();
    EXPECT_TRUE(recorder_->isRecording());
}
