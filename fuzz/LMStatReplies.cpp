// Feeds arbitrary bytes to the statistics library's reading of the service's replies:
// deciphering (when the first byte says the reply is marked rc4), the JSON reader and the
// online configuration's reading of entries, which may apply and store records. Nothing
// may crash, and a record in force always holds a JSON dictionary.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDevices.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSJSONSerialization.h"
#include "sdk/lumechat/stats/LMStatDataConfigHolder.h"
#include "sdk/lumechat/stats/LMStatDispatcher.h"
#include "sdk/lumechat/stats/LMStatStore.h"

namespace {

void checkRecordInForce(const LMStatDataConfigHolder& holder, uint32_t type) {
    const auto record = holder.getConfig(type);
    if (!record) return;
    const auto content = NSJSONSerialization::JSONObjectWithData(record->content);
    if (!content || !content->isDictionary()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzDevices::usePrivate();  // the holder stores records in Documents
    static auto holder = LMStatDataConfigHolder::initSingleton();
    Data body(data + 1, size - 1);
    LMStatDispatcher::decipherReply(body, (data[0] & 1) ? "RC4" : "");
    LMStatDispatcher::applyReply(body);
    checkRecordInForce(*holder, 1);
    checkRecordInForce(*holder, 2);
    LMStatStore::getInstance()->taskQueue()->sync([] {});  // stored records written
    return 0;
}
