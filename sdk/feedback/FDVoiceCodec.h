#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

// A voice codec the library finds by name at run time (the library asks for "FDOpus").
// The library ships none; without one registered, voice messages are neither recorded for
// sending nor converted.
class FDVoiceCodec {
public:
    virtual ~FDVoiceCodec() = default;
    // Whether voice messages may be sent.
    virtual bool isAudioEnabled() = 0;
    // WAV bytes in, the codec's bytes out; nullopt when it cannot convert them.
    virtual std::optional<Data> wavToOpus(const Data& wav) = 0;
};

// The registry of codecs by name. Thread: any.
class FDVoiceCodecs {
public:
    static constexpr const char* kOpus = "FDOpus";
    // Registers (or with nullptr removes) the shared instance under the name.
    static void registerCodec(std::string_view name, std::shared_ptr<FDVoiceCodec> codec);
    static std::shared_ptr<FDVoiceCodec> codecNamed(std::string_view name);
};
