// Feeds arbitrary bytes to the Vozo library's gzip and zlib expansion. Nothing may
// crash, and no output is larger than the cap.
#include <cstdint>
#include <cstdlib>

#include "sdk/vozo/stats/NSData+VZSDKGZIP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<Data> out = vzsdk_gunzippedData(Data(data, size));
    if (out && out->length() > kVZSDKGunzipMaxBytes) std::abort();
    return 0;
}
