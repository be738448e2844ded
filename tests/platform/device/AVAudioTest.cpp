// Groups: the WAV form (round trips at each depth, chunks walked within bounds, refusals);
// the audio session (categories, simulated failures, the microphone permission); the
// recorder (settings, files it cannot write, frames paced by the clock, the microphone
// file); the player (duration, the speaker folder, end on the clock, stop, volume).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/device/AVAudioPlayer.h"
#include "platform/device/AVAudioRecorder.h"
#include "platform/device/AVAudioSession.h"
#include "platform/device/DeviceFacts.h"
#include "platform/device/WaveFile.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSPathUtilities.h"
#include "tests/support/TemporaryDevice.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Checks WAV coding, the audio session, the recorder and the player with computed samples, so that
// expected values can be worked out exactly. Sounds built here are encoded and then used as input
// to the decoder, as the microphone file and as data for the player. Recorder and player follow
// the virtual clock, so a stretch of time gives a fixed number of frames. Their output is read
// back from files and compared with the source samples.
WaveSound toneSound(uint32_t rate, uint16_t channels, uint16_t bits, size_t frames) {
    WaveSound sound;
    sound.sampleRate = rate;
    sound.channels = channels;
    sound.bitsPerSample = bits;
    // Samples are interleaved, so a stereo frame takes two. The ramp starts at -30000, then
    // -27269, and wraps within -30000 to 29999, which fits 16 bits. Neighbouring samples differ,
    // so a shift by one is noticed.
    for (size_t i = 0; i < frames * channels; ++i)
        sound.samples.push_back(int16_t((i * 2731) % 60000 - 30000));
    return sound;
}

// Writes the lowest byte first, as WAV fields need: 0xFFFFFFF0 becomes F0 FF FF FF. The four bytes
// must already exist, since nothing is extended.
void putLE32(Data& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.mutableBytes()[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(WaveSoundTest, RoundTripsAtEveryDepth) {
    for (uint16_t bits : {8, 16, 24, 32}) {
        auto sound = toneSound(22050, 2, bits, 100);
        // Depths under 16 bits keep only their top bits.
        if (bits == 8)
            for (auto& s : sound.samples) s = int16_t(s & 0xFF00);
        const Data bytes = sound.encode();
        // A 44-byte header, then the samples: at 16 bits 44 + 400 = 444 bytes, at 24 bits 44 + 600
        // = 644.
        EXPECT_EQ(bytes.length(), 44u + 100u * 2u * bits / 8u) << bits;
        auto back = WaveSound::decode(bytes);
        ASSERT_TRUE(back) << bits;
        // Equality is exact at 8 bits too, because the low byte was cleared beforehand: -27269
        // became -27392.
        EXPECT_EQ(back->samples, sound.samples) << bits;
        EXPECT_EQ(back->sampleRate, 22050u);
        EXPECT_EQ(back->channels, 2);
        EXPECT_DOUBLE_EQ(back->duration(), 100.0 / 22050);
    }
}

TEST(WaveSoundTest, ChunksAreWalkedWithinTheBytes) {
    // Ten mono frames of 16 bits make 20 data bytes, 64 in all. The data chunk's own header starts
    // at byte 36, which is where the copies below are split.
    const Data plain = toneSound(16000, 1, 16, 10).encode();
    // An odd-sized chunk before "data" is padded to an even length.
    Data padded(plain.bytes(), 36);
    // Four bytes of name, a size of 3, three bytes of content and one of padding. A walk that
    // trusted the size alone would look for the next chunk one byte early. The length is passed
    // because the text contains zero bytes.
    padded.appendBytes(
        "LIST\x03\x00\x00\x00"
        "abc\x00",
        12);
    padded.appendBytes(plain.bytes() + 36, plain.length() - 36);
    // The RIFF size leaves out the first 8 bytes: 36 + 12 + 28 = 76 bytes, so 68 is stored.
    putLE32(padded, 4, uint32_t(padded.length() - 8));
    auto sound = WaveSound::decode(padded);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames(), 10u);

    // A data chunk that claims more than is there is cut to what is there, a partial
    // frame dropped.
    Data truncated(plain.bytes(), plain.length() - 3);
    // Byte 40 holds the size of the data chunk. The value is near the 32-bit limit: added to the
    // data offset 44 in 32 bits it would wrap to 28 and seem to fit.
    putLE32(truncated, 40, 0xFFFFFFF0);
    sound = WaveSound::decode(truncated);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames(), 8u);

    // Each entry spoils one field of a valid header. Single bytes are enough for the small
    // numbers, since these are stored lowest byte first and their high byte is already zero.
    const struct {
        const char* name;
        std::function<void(Data&)> damage;
    } refused[] = {
        {"not RIFF", [](Data& d) { d.mutableBytes()[0] = 'X'; }},
        {"no format", [](Data& d) { std::memcpy(d.mutableBytes() + 12, "junk", 4); }},
        {"compressed", [](Data& d) { d.mutableBytes()[20] = 2; }},
        {"no channels", [](Data& d) { d.mutableBytes()[22] = 0; }},
        {"12-bit", [](Data& d) { d.mutableBytes()[34] = 12; }},
        {"rate zero", [](Data& d) { putLE32(d, 24, 0); }},
        {"no data", [](Data& d) { std::memcpy(d.mutableBytes() + 36, "xxxx", 4); }},
        {"huge format chunk", [](Data& d) { putLE32(d, 16, 0xFFFFFFFF); }},
        {"cut header", [](Data& d) { d.setLength(30); }},
    };
    for (const auto& r : refused) {
        // A fresh copy each time, so that damage does not add up.
        Data d = plain;
        r.damage(d);
        std::string reason;
        EXPECT_FALSE(WaveSound::decode(d, &reason)) << r.name;
        EXPECT_FALSE(reason.empty()) << r.name;
        NSError error;
        // The player must refuse the same bytes and report through its error, in place of the
        // decoder's reason text.
        EXPECT_FALSE(AVAudioPlayer::create(d, &error)) << r.name;
        EXPECT_EQ(error.domain, NSOSStatusErrorDomain) << r.name;
    }
}

namespace {

class AVAudioTest : public VirtualTimeTest {
protected:
    void TearDown() override {
        // The simulated failures belong to the class and not to a session object, so any left
        // unused would hit the next test.
        AVAudioSession::simulateFailures({});
        VirtualTimeTest::TearDown();
    }
    // The bit depth is left out on purpose; a test that needs a certain one adds it.
    static Value pcmSettings(double rate, int channels) {
        return Value::dictionary({{AVFormatIDKey, kAudioFormatLinearPCM},
                                  {AVSampleRateKey, rate},
                                  {AVNumberOfChannelsKey, channels}});
    }
    static std::vector<std::string> speakerFiles() {
        std::vector<std::string> files;
        std::error_code ec;
        // With an error code passed, a missing folder gives an empty list instead of an exception.
        for (const auto& e :
             std::filesystem::directory_iterator(AVAudioPlayer::speakerFolder(), ec))
            files.push_back(e.path().filename().string());
        // Directory order is unspecified. The sort is by text, which is enough for the
        // single-digit names compared here.
        std::sort(files.begin(), files.end());
        return files;
    }

    TemporaryDevice device_;
    TemporaryDirectory folder_;
};

}  // namespace

TEST_F(AVAudioTest, SessionCategoriesFailuresAndPermission) {
    auto session = AVAudioSession::sharedInstance();
    NSError error;
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategoryRecord, &error));
    EXPECT_EQ(session->category(), AVAudioSessionCategoryRecord);
    // An unknown category is refused and the one set before stays in force.
    EXPECT_FALSE(session->setCategory("Loud", &error));
    EXPECT_EQ(session->category(), AVAudioSessionCategoryRecord);
    EXPECT_TRUE(session->setActive(true));
    EXPECT_TRUE(session->isActive());

    // Failures are used up in order, one per call: the first meets setCategory, the second
    // setActive. A failed setCategory leaves the category as it was.
    AVAudioSession::simulateFailures(
        {NSError(NSOSStatusErrorDomain, 560557684), NSError(NSOSStatusErrorDomain, 561017449)});
    EXPECT_FALSE(session->setCategory(AVAudioSessionCategoryPlayback, &error));
    EXPECT_EQ(error.code, 560557684);
    EXPECT_EQ(session->category(), AVAudioSessionCategoryRecord);
    EXPECT_FALSE(session->setActive(false, &error));
    EXPECT_EQ(error.code, 561017449);

    std::optional<bool> answer;
    session->requestRecordPermission([&](bool granted) { answer = granted; });
    // The block has run by the time the request returns, as no clock step comes between.
    EXPECT_EQ(answer, true);
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.microphoneAccessGranted = false; }));
    session->requestRecordPermission([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, false);
}

TEST_F(AVAudioTest, RecorderRefusesSettingsAndPlacesItCannotWrite) {
    const NSURL url = NSURL::fileURLWithPath(folder_.file("r.wav"));
    const struct {
        const char* name;
        Value settings;
    } refused[] = {
        {"compressed", Value::dictionary({{AVFormatIDKey, 0x61616320}})},
        {"rate zero", pcmSettings(0, 1)},
        {"nine channels", pcmSettings(16000, 9)},
        {"12-bit", Value::dictionary({{AVLinearPCMBitDepthKey, 12}})},
        {"float", Value::dictionary({{AVLinearPCMIsFloatKey, true}})},
        {"rate as text", Value::dictionary({{AVSampleRateKey, "16000"}})},
    };
    for (const auto& r : refused) {
        NSError error;
        EXPECT_FALSE(AVAudioRecorder::create(url, r.settings, &error)) << r.name;
        EXPECT_EQ(error.domain, NSOSStatusErrorDomain) << r.name;
    }
    NSError error;
    // The folder does not exist, so creation itself fails, before any recording starts.
    EXPECT_FALSE(AVAudioRecorder::create(NSURL::fileURLWithPath(folder_.file("missing/r.wav")),
                                         pcmSettings(16000, 1), &error));
    EXPECT_FALSE(error.domain.empty());
    EXPECT_TRUE(AVAudioRecorder::create(url, Value::emptyDictionary()));  // defaults
}

TEST_F(AVAudioTest, RecorderFramesFollowTheClockAndTheMicrophone) {
    // A microphone file at 8 kHz stereo: the recorder takes its first channel, looped.
    const auto mic = toneSound(8000, 2, 16, 300);
    ASSERT_TRUE(writeToFile(mic.encode(), folder_.file("mic.wav"), false));
    ASSERT_TRUE(
        DeviceFacts::update([&](DeviceFacts& f) { f.microphoneFile = folder_.file("mic.wav"); }));

    Value settings = pcmSettings(16000, 1);
    settings.set(AVLinearPCMBitDepthKey, 24);
    auto recorder =
        AVAudioRecorder::create(NSURL::fileURLWithPath(folder_.file("r.wav")), settings);
    ASSERT_TRUE(recorder);
    recorder->setMeteringEnabled(true);
    EXPECT_TRUE(recorder->record());
    clock_.advanceBy(0.25);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 0.25);
    recorder->updateMeters();
    // The first channel starts at -30000 of 32768, about -0.8 dB, well above this bound.
    EXPECT_GT(recorder->peakPowerForChannel(0), -6.0f);
    EXPECT_GE(recorder->peakPowerForChannel(0), recorder->averagePowerForChannel(0));
    // The recorder has one channel, so channel 1 does not exist and reads as the floor value.
    EXPECT_EQ(recorder->peakPowerForChannel(1), -160.0f);
    recorder->pause();
    clock_.advanceBy(5);  // paused time is not recorded
    recorder->record();
    clock_.advanceBy(0.75);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());

    auto sound = WaveSound::decode(*dataWithContentsOfFile(folder_.file("r.wav")));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->bitsPerSample, 24);
    // 0.25 s and 0.75 s at 16 kHz give 4000 + 12000 frames; the 5 s of pause add none.
    EXPECT_EQ(sound->frames(), 16000u);
    // The pause restarts the microphone file from its start.
    EXPECT_EQ(sound->samples[0], mic.samples[0]);
    // The source is interleaved stereo, so the first channel of its frame 1 sits at index 2.
    EXPECT_EQ(sound->samples[3], mic.samples[2]);     // frame 3 at 16 kHz is frame 1 at 8 kHz
    EXPECT_EQ(sound->samples[600], mic.samples[0]);   // looped after 300 frames
    // Without the restart, recorded frame 4000 would come from source frame 2000, which is frame
    // 200 of the loop and a different sample.
    EXPECT_EQ(sound->samples[4000], mic.samples[0]);  // 0.25 s: the file again from its start

    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(std::filesystem::exists(folder_.file("r.wav")));

    // Without a microphone file the recorder hears silence.
    ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.microphoneFile.clear(); }));
    // The same recorder can start again after its file was deleted. The 8000 frames below are this
    // half second alone, with nothing kept from before.
    recorder->record();
    clock_.advanceBy(0.5);
    recorder->stop();
    sound = WaveSound::decode(*dataWithContentsOfFile(folder_.file("r.wav")));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->frames(), 8000u);
    EXPECT_EQ(std::count(sound->samples.begin(), sound->samples.end(), 0), 8000);
}

namespace {

// Counts end notices and checks the state at that moment: the player must already have stopped
// playing when its delegate is told.
class FinishCounter : public AVAudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override {
        ++count;
        EXPECT_TRUE(successfully);
        EXPECT_FALSE(player.isPlaying());
    }
    int count = 0;
};

}  // namespace

TEST_F(AVAudioTest, PlayerPlaysToTheSpeakerUntilTheClockReachesTheEnd) {
    const auto sound = toneSound(16000, 1, 16, 24000);  // 1.5 s
    auto player = AVAudioPlayer::create(sound.encode());
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 1.5);
    auto delegate = std::make_shared<FinishCounter>();
    player->setDelegate(delegate);

    // Volume is clamped to the range 0 to 1 and not refused: 2 becomes 1 and -1 becomes 0.
    player->setVolume(2.0f);
    EXPECT_EQ(player->volume(), 1.0f);
    player->setVolume(-1.0f);
    EXPECT_EQ(player->volume(), 0.0f);
    player->setVolume(0.5f);

    EXPECT_TRUE(player->play());
    clock_.advanceBy(1.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    // This reaches 1.5 s exactly, and reaching the end is enough to finish and tell the delegate
    // once.
    clock_.advanceBy(0.5);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(delegate->count, 1);

    // Stopped halfway, the speaker heard half; both at half volume.
    player->setVolume(1.0f);
    // Playing again after the end starts from the beginning and writes a second numbered file.
    player->play();
    clock_.advanceBy(0.75);
    player->stop();
    // Runs well past where the sound would have ended. The count stays at 1, so stop sends no
    // finish notice, then or later.
    clock_.advanceBy(2);
    EXPECT_EQ(delegate->count, 1);
    ASSERT_EQ(speakerFiles(), (std::vector<std::string>{"1.wav", "2.wav"}));
    const auto first =
        WaveSound::decode(*dataWithContentsOfFile(AVAudioPlayer::speakerFolder() + "/1.wav"));
    const auto second =
        WaveSound::decode(*dataWithContentsOfFile(AVAudioPlayer::speakerFolder() + "/2.wav"));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->frames(), 24000u);
    // The volume is applied to the samples written: sample 100 is 3100 in the source and 1550
    // here.
    EXPECT_EQ(first->samples[100], int16_t(std::lround(sound.samples[100] * 0.5)));
    // 0.75 s at 16 kHz is 12000 frames, so the file ends where play was stopped.
    EXPECT_EQ(second->frames(), 12000u);
    // The volume was back at 1 for this play, so the sample comes through unscaled.
    EXPECT_EQ(second->samples[100], sound.samples[100]);
}
