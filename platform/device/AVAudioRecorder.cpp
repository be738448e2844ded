/*
 * Records a looped sound file, or silence, in step with the clock. Nothing gathers samples in the
 * background: record() loads the microphone's samples and marks the time, and capture() later
 * appends the frames that have become due. pause(), stop() and updateMeters() each call it before
 * using the samples. The recording stays in memory, across pauses too, until stop() writes it out.
 */
#include "platform/device/AVAudioRecorder.h"

#include <algorithm>
#include <cmath>

#include "platform/device/DeviceFacts.h"
#include "platform/device/WaveFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSFileManager.h"

namespace {

NSError recorderSettingError(const char* text) {
    // kAudioFormatUnsupportedDataFormatError ('fmt?').
    return NSError::withDescription(NSOSStatusErrorDomain, 1718449215, text);
}

// The setting's integer, or the fallback when absent; false for a value of another kind.
bool recorderNumber(const Value& settings, const char* key, double fallback, double* out) {
    // Settings that are not a dictionary count as having no entries, so the fallbacks apply.
    const Value* v = settings.isDictionary() ? settings.find(key) : nullptr;
    if (!v) {
        *out = fallback;
        return true;
    }
    if (!v->isNumber()) return false;
    *out = v->doubleValue();
    return true;
}

float decibels(double level) {
    // Zero has no logarithm, so silence is set to the floor directly. Full scale, 1.0, gives 0 dB
    // and 0.5 gives about -6 dB.
    return level <= 0 ? -160.0f : float(std::max(-160.0, 20 * std::log10(level)));
}

}  // namespace

std::shared_ptr<AVAudioRecorder> AVAudioRecorder::create(const NSURL& url, const Value& settings,
                                                         NSError* error) {
    auto fail = [&](NSError e) -> std::shared_ptr<AVAudioRecorder> {
        if (error) *error = std::move(e);
        return nullptr;
    };
    if (!url.isFileURL())
        return fail(recorderSettingError("The recorder writes only to a file URL"));
    double format = 0, rate = 0, channels = 0, bits = 0;
    if (!recorderNumber(settings, AVFormatIDKey, double(kAudioFormatLinearPCM), &format) ||
        int64_t(format) != kAudioFormatLinearPCM)
        return fail(recorderSettingError("Only linear PCM can be recorded"));
    // Written as a negated range so that a NaN rate is refused too.
    if (!recorderNumber(settings, AVSampleRateKey, 44100, &rate) || !(rate >= 1 && rate <= 384000))
        return fail(recorderSettingError("Unsupported sample rate"));
    if (!recorderNumber(settings, AVNumberOfChannelsKey, 1, &channels) || channels < 1 ||
        channels > 8)
        return fail(recorderSettingError("Unsupported number of channels"));
    if (!recorderNumber(settings, AVLinearPCMBitDepthKey, 16, &bits) ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return fail(recorderSettingError("Unsupported bit depth"));
    if (const Value* isFloat =
            settings.isDictionary() ? settings.find(AVLinearPCMIsFloatKey) : nullptr;
        isFloat && isFloat->boolValue())
        return fail(recorderSettingError("Floating-point samples are not recorded"));

    std::shared_ptr<AVAudioRecorder> recorder(new AVAudioRecorder(url, settings));
    // The casts drop any fraction: 2.5 channels pass the check above and become 2.
    recorder->sampleRate_ = uint32_t(rate);
    recorder->channels_ = uint16_t(channels);
    recorder->bits_ = uint16_t(bits);
    // The platform opens its file at creation: a folder that is missing or not writable
    // fails here.
    NSError writeError;
    if (!writeToFile(Data(), url.path(), false, &writeError)) return fail(writeError);
    return recorder;
}

bool AVAudioRecorder::prepareToRecord() { return writeToFile(Data(), url_.path(), false); }

bool AVAudioRecorder::record() {
    if (recording_) return true;
    // Only a new recording empties the file; a resume after pause() already has samples and leaves
    // it alone.
    if (samples_.empty() && !prepareToRecord()) return false;
    // What the microphone hears, looped, at the recording's rate.
    microphone_.clear();
    const std::string file = DeviceFacts::current().microphoneFile;
    if (!file.empty()) {
        // A microphone file that cannot be read or decoded is no error: microphone_ stays empty
        // and silence is recorded.
        if (auto bytes = dataWithContentsOfFile(file)) {
            if (auto sound = WaveSound::decode(*bytes); sound && sound->frames() > 0) {
                // Source frames per recorded frame: a 44,100 Hz file recorded at 22,050 Hz has
                // step 2 and uses every second frame, while 8,000 Hz recorded at 16,000 Hz has
                // step 0.5 and uses each frame twice.
                const double step = double(sound->sampleRate) / sampleRate_;
                // At least one frame is kept, so a very short sound at a large step does not turn
                // into silence.
                const size_t frames = std::max<size_t>(1, size_t(double(sound->frames()) / step));
                microphone_.resize(frames);
                for (size_t i = 0; i < frames; ++i)
                    microphone_[i] =
                        sound->samples[std::min(sound->frames() - 1, size_t(i * step)) *
                                       sound->channels];
            }
        }
    }
    recording_ = true;
    startedAt_ = Clock::now();
    // Marks where this stretch begins, so capture() and currentTime() can tell it from what was
    // recorded before a pause.
    framesAtStart_ = samples_.size() / channels_;
    return true;
}

void AVAudioRecorder::capture() {
    if (!recording_) return;
    // Whole frames heard since record(), rounded to the nearest so that 1.0 s of clock
    // is exactly sampleRate frames.
    const size_t heard = size_t(std::llround((Clock::now() - startedAt_) * sampleRate_));
    // Frames already taken since record(), so repeated calls add only what is missing. At 16 kHz,
    // a call after 0.5 s adds 8,000 frames and one at 1.0 s adds the other 8,000.
    const size_t have = samples_.size() / channels_ - framesAtStart_;
    for (size_t i = have; i < heard; ++i) {
        // The index counts from record(), not from this call, so the loop runs on smoothly across
        // calls.
        const int16_t s = microphone_.empty() ? 0 : microphone_[i % microphone_.size()];
        for (uint16_t c = 0; c < channels_; ++c) samples_.push_back(s);
    }
}

void AVAudioRecorder::pause() {
    // Has to come before the flag is cleared, since capture() does nothing when not recording.
    capture();
    recording_ = false;
}

void AVAudioRecorder::stop() {
    capture();
    // A paused recording still counts as active. After a stop nothing is left, so a second stop()
    // does not overwrite the finished file.
    const bool wasActive = recording_ || !samples_.empty();
    recording_ = false;
    if (!wasActive) return;
    WaveSound sound;
    sound.sampleRate = sampleRate_;
    sound.channels = channels_;
    sound.bitsPerSample = bits_;
    sound.samples = std::move(samples_);
    // A moved-from vector has no guaranteed content; record() and currentTime() need it to be
    // empty to see that the recording is over.
    samples_.clear();
    writeToFile(sound.encode(), url_.path(), false);
}

bool AVAudioRecorder::deleteRecording() {
    if (recording_) return false;
    // Dropping the samples of a paused recording also keeps a later stop() from writing the file
    // again.
    samples_.clear();
    return NSFileManager::defaultManager()->removeItemAtPath(url_.path());
}

NSTimeInterval AVAudioRecorder::currentTime() const {
    if (!recording_ && samples_.empty()) return 0;
    // While recording, the time comes from the clock, because samples_ lags behind until the next
    // capture(); when paused, the frames held give it.
    const double before = double(framesAtStart_) / sampleRate_;
    return recording_ ? before + (Clock::now() - startedAt_)
                      : double(samples_.size() / channels_) / sampleRate_;
}

void AVAudioRecorder::updateMeters() {
    capture();
    // A tenth of a second across all channels: 3,200 samples for 16 kHz stereo. The lower limit of
    // one frame matters for rates below 10 Hz.
    const size_t window = std::max<size_t>(1, sampleRate_ / 10) * channels_;
    const size_t from = samples_.size() > window ? samples_.size() - window : 0;
    double peak = 0, sum = 0;
    for (size_t i = from; i < samples_.size(); ++i) {
        // Dividing by 32768 maps the lowest sample, -32768, to exactly 1.0.
        const double level = std::abs(double(samples_[i])) / 32768.0;
        peak = std::max(peak, level);
        sum += level * level;
    }
    const size_t count = samples_.size() - from;
    peak_ = decibels(peak);
    // The average is the root mean square over all channels together, and 0 when nothing has been
    // recorded.
    average_ = decibels(count ? std::sqrt(sum / double(count)) : 0);
}

float AVAudioRecorder::peakPowerForChannel(size_t channel) const {
    // All channels share one reading. It is hidden as silence when metering is off or the channel
    // does not exist.
    return metering_ && channel < channels_ ? peak_ : -160.0f;
}

float AVAudioRecorder::averagePowerForChannel(size_t channel) const {
    return metering_ && channel < channels_ ? average_ : -160.0f;
}
