#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

// Linear-PCM sound in the RIFF "WAVE" form: the audio kit's file format.
//
// Samples are kept as 16-bit values whatever the file's depth (8-bit files are widened,
// 24- and 32-bit ones narrowed to their top 16 bits), interleaved by channel.
struct WaveSound {
    uint32_t sampleRate = 16000;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    std::vector<int16_t> samples;  // interleaved, frames() * channels values

    size_t frames() const { return channels ? samples.size() / channels : 0; }
    double duration() const { return sampleRate ? double(frames()) / sampleRate : 0; }

    // The plain 44-byte header form: "RIFF", "WAVE", a 16-byte "fmt " chunk of format 1
    // and the "data" chunk, samples written at bitsPerSample (8, 16, 24 or 32).
    Data encode() const;

    // Reads bytes from anywhere: chunks are walked within the bytes given (an odd chunk
    // is padded to an even length, as the form says), the format must be integer PCM
    // (format 1, or the extensible form naming it) of 1 to 8 channels, a rate of 1 Hz
    // to 384 kHz and 8, 16, 24 or 32 bits; a data chunk longer than the bytes is cut to
    // what is there, and a partial last frame is dropped. nullopt, with the reason, for
    // anything else.
    static std::optional<WaveSound> decode(const Data& bytes, std::string* reason = nullptr);
};
