// Feeds arbitrary bytes to the audio player (a stored voice message may be any file): a
// sound it accepts has a sane shape, and writes and reads back as the same samples.
#include <cstdint>
#include <cstdlib>

#include "platform/device/AVAudioPlayer.h"
#include "platform/device/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Data bytes(data, size);
    auto player = AVAudioPlayer::create(bytes);
    const auto sound = WaveSound::decode(bytes);
    if (bool(player) != bool(sound)) std::abort();
    if (!sound) return 0;
    if (sound->channels < 1 || sound->channels > 8 ||
        sound->samples.size() % sound->channels != 0 ||
        sound->samples.size() * (sound->bitsPerSample / 8u) > size || !(player->duration() >= 0))
        std::abort();
    const auto again = WaveSound::decode(sound->encode());
    if (!again || again->samples != sound->samples || again->sampleRate != sound->sampleRate)
        std::abort();
    return 0;
}
