// Feeds arbitrary bytes to the pasteboard-file reader (pasteboards are written by any
// app on the device); whatever it accepts must write back and read again as the same
// pasteboard.
#include "platform/device/detail/PasteboardFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto file = PasteboardFile::decode(Data(data, size));
    if (!file) return 0;
    const auto written = file->encode();
    if (!written) std::abort();
    const auto again = PasteboardFile::decode(*written);
    if (!again || again->name != file->name || again->items.size() != file->items.size() ||
        again->changeCount != file->changeCount || again->persistent != file->persistent)
        std::abort();
    return 0;
}
