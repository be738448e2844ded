// Feeds arbitrary bytes to the push library's reading of HTTP registration replies: the
// flag byte and payload, the capped gunzip and the JSON reader. Nothing may crash, a
// gunzip never yields more than its cap, and a JSON object read is a dictionary or an
// array.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/DeviceFolder.h"
#include "sdk/push/PXDispatcher.h"
#include "sdk/push/PXHelper.h"

namespace {

// The shared helper reads the device's facts once: give it a device folder of its own,
// removed at exit.
void usePrivateDevice() {
    static const std::string* folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/vesk-fuzz-push-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        if (!::mkdtemp(path.data())) std::abort();
        DeviceFolder::setPath(path.data());
        auto* made = new std::string(path.data());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return made;
    }();
    (void)folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    usePrivateDevice();
    const Data bytes(data, size);

    Data inflated;
    if (PXHelper::GUnzip(bytes, &inflated) == 0 && inflated.length() > PXHelper::kMaxGunzipBytes)
        std::abort();

    std::optional<std::string> text;
    if (!PXDispatcher::decodeReplyBody(bytes, &text) || !text) return 0;
    if (auto object = PXHelper::getInstance()->json2Obj(*text)) {
        if (!object->isDictionary() && !object->isArray()) std::abort();
    }
    return 0;
}
