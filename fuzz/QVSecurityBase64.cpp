// Feeds arbitrary text to the toolkit's lenient Base64 decoder and the AES decryption built on
// it: refusals are values, and every decoded result encodes and decodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/QVSecurity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = QVSecurity::dataFromBase64String(text)) {
        const std::string again = QVSecurity::newStringInBase64FromData(*bytes);
        if (QVSecurity::dataFromBase64String(again) != bytes) std::abort();
    }
    (void)QVSecurity::AES256DecryptString(text, std::nullopt);
    return 0;
}
