/*
 * Keeps one process-wide, mutex-guarded map from name to shared voice codec, which registration
 * changes and lookup reads.
 */
#include "sdk/feedback/FDVoiceCodec.h"

#include <map>
#include <mutex>

namespace {

struct FDCodecRegistry {
    std::mutex lock;
    // The transparent less<> lets find take a string_view without building a string.
    std::map<std::string, std::shared_ptr<FDVoiceCodec>, std::less<>> codecs;
};

FDCodecRegistry& fdCodecRegistry() {
    static auto* registry = new FDCodecRegistry;  // lives for the process
    return *registry;
}

}  // namespace

void FDVoiceCodecs::registerCodec(std::string_view name, std::shared_ptr<FDVoiceCodec> codec) {
    auto& r = fdCodecRegistry();
    std::lock_guard guard(r.lock);
    if (codec)
        r.codecs[std::string(name)] = std::move(codec);
    else if (auto it = r.codecs.find(name); it != r.codecs.end())
        r.codecs.erase(it);
}

std::shared_ptr<FDVoiceCodec> FDVoiceCodecs::codecNamed(std::string_view name) {
    auto& r = fdCodecRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.codecs.find(name);
    // The caller's shared_ptr keeps the codec alive even after its removal here.
    return it == r.codecs.end() ? nullptr : it->second;
}
