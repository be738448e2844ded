/*
 * Converts 16-bit samples to and from the bytes of a wave file. Encoding writes one fixed header
 * and then each sample at the chosen depth. Decoding walks the chunks until it meets the sample
 * data, checks the format found on the way, and only then turns bytes into samples. Both line a
 * sample up with the top 16 bits of the stored value, so 16, 24 and 32 bits bring it back
 * unchanged, while 8 bits keep only its high byte.
 */
#include "platform/device/WaveFile.h"

#include <cstring>

namespace {

// Lowest byte first: 0x1234 in 2 bytes goes out as 34 12. The buffer limits bytes to 4.
void putWaveLE(Data& out, uint32_t value, int bytes) {
    uint8_t b[4];
    for (int i = 0; i < bytes; ++i) b[i] = uint8_t(value >> (8 * i));
    out.appendBytes(b, size_t(bytes));
}

// Starts from the highest byte, so 34 12 reads as 0x1234. The caller must know that p has that
// many bytes left.
uint32_t readWaveLE(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

bool failWave(std::string* reason, const char* text) {
    if (reason) *reason = text;
    return false;
}

}  // namespace

Data WaveSound::encode() const {
    const uint32_t bytesPerSample = bitsPerSample / 8u;
    const uint32_t dataBytes = uint32_t(samples.size()) * bytesPerSample;
    Data out;
    out.mutableVector().reserve(44 + dataBytes);
    out.appendBytes("RIFF", 4);
    // The RIFF size leaves out the 8 bytes up to and including itself: 44 header bytes minus 8 is
    // 36.
    putWaveLE(out, 36 + dataBytes, 4);
    out.appendBytes("WAVEfmt ", 8);
    putWaveLE(out, 16, 4);
    putWaveLE(out, 1, 2);
    putWaveLE(out, channels, 2);
    putWaveLE(out, sampleRate, 4);
    // Bytes per second, then bytes per frame: 16000 Hz mono at 16 bits gives 32000 and 2.
    putWaveLE(out, sampleRate * channels * bytesPerSample, 4);
    putWaveLE(out, channels * bytesPerSample, 2);
    putWaveLE(out, bitsPerSample, 2);
    out.appendBytes("data", 4);
    putWaveLE(out, dataBytes, 4);
    for (int16_t s : samples) {
        switch (bitsPerSample) {
            case 8:
                // Maps -32768 to 0, 0 to 128 and 32767 to 255.
                putWaveLE(out, uint8_t((s >> 8) + 128), 1);
                break;  // 8-bit is unsigned
            case 24:
                // The sample fills the upper two of the three bytes, so -1 goes out as 00 FF FF.
                putWaveLE(out, uint32_t(int32_t(s) * 256), 3);
                break;
            case 32:
                putWaveLE(out, uint32_t(int32_t(s) * 65536), 4);
                break;
            default:
                putWaveLE(out, uint16_t(s), 2);
                break;
        }
    }
    return out;
}

std::optional<WaveSound> WaveSound::decode(const Data& bytes, std::string* reason) {
    const uint8_t* p = bytes.bytes();
    const size_t n = bytes.length();
    // The length test comes first, so the comparisons stay within the bytes given.
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        failWave(reason, "not a RIFF WAVE file");
        return std::nullopt;
    }
    WaveSound sound;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    size_t at = 12;
    // The walk ends at the first data chunk, so the format chunk has to come before it.
    while (at + 8 <= n && !data) {
        const uint8_t* chunk = p + at;
        const size_t declared = readWaveLE(chunk + 4, 4);
        const size_t available = n - at - 8;
        // The cut length bounds what is read from this chunk; the declared one still decides where
        // the next begins.
        const size_t length = declared < available ? declared : available;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) {
                failWave(reason, "format chunk too short");
                return std::nullopt;
            }
            uint32_t format = readWaveLE(chunk + 8, 2);
            // The extensible form names its sub-format in the first two bytes of its GUID.
            if (format == 0xFFFE && length >= 40) format = readWaveLE(chunk + 8 + 24, 2);
            sound.channels = uint16_t(readWaveLE(chunk + 10, 2));
            sound.sampleRate = readWaveLE(chunk + 12, 4);
            sound.bitsPerSample = uint16_t(readWaveLE(chunk + 22, 2));
            if (format != 1) {
                failWave(reason, "not integer linear PCM");
                return std::nullopt;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataLength = length;
        }
        // Next chunk: after the declared length and its pad byte, never past the end.
        const size_t step = 8 + declared + (declared & 1);
        // A declared length of 5 gives a step of 14. When the step passes the end the walk stops,
        // but a cut-off data chunk has already been noted above.
        if (step > n - at) break;
        at += step;
    }
    if (!haveFormat) {
        failWave(reason, "no format chunk");
        return std::nullopt;
    }
    // Must stay ahead of the divisions below, since it rules out a frame of zero bytes.
    if (sound.channels < 1 || sound.channels > 8 || sound.sampleRate < 1 ||
        sound.sampleRate > 384000 ||
        (sound.bitsPerSample != 8 && sound.bitsPerSample != 16 && sound.bitsPerSample != 24 &&
         sound.bitsPerSample != 32)) {
        failWave(reason, "unsupported channels, rate or depth");
        return std::nullopt;
    }
    if (!data) {
        failWave(reason, "no data chunk");
        return std::nullopt;
    }
    const size_t width = sound.bitsPerSample / 8u;
    const size_t frameBytes = width * sound.channels;
    // Counts whole frames: 10 bytes of 16-bit stereo hold 2 frames of 4 bytes, so 4 samples.
    const size_t count = dataLength / frameBytes * sound.channels;
    sound.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = data + i * width;
        switch (width) {
            case 1:
                // The inverse of the 8-bit encoding: 0 gives -32768, 128 gives 0 and 255 gives
                // 32512.
                sound.samples[i] = int16_t((int(s[0]) - 128) * 256);
                break;
            case 2:
                sound.samples[i] = int16_t(readWaveLE(s, 2));
                break;
            case 3:
                // Skips the lowest byte, and the 32-bit case the lowest two, to keep the top 16
                // bits.
                sound.samples[i] = int16_t(readWaveLE(s + 1, 2));
                break;
            default:
                sound.samples[i] = int16_t(readWaveLE(s + 2, 2));
                break;
        }
    }
    return sound;
}
