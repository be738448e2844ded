// Feeds arbitrary bytes to the keyed unarchiver with the HTTP layer's and URL loading's
// own classes registered (operations, managers, serializers, requests, responses,
// errors): they register process-wide, so any archive the app reads can name them.
// Damage must read as nil; whatever decodes must archive again and decode to an object of
// the same class.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "net/HNHTTPRequestOperation.h"
#include "net/HNHTTPRequestOperationManager.h"
#include "net/HNHTTPSessionManager.h"
#include "net/HNURLRequestSerialization.h"
#include "net/HNURLResponseSerialization.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSURLRequest.h"
#include "platform/urlloading/NSURLResponse.h"
#include "platform/urlloading/NSURLSessionConfiguration.h"

namespace {

// Session managers own a session; let it go with the object.
void netArchiveRelease(const std::shared_ptr<NSCoding>& object) {
    if (auto manager = std::dynamic_pointer_cast<HNURLSessionManager>(object))
        manager->invalidateSessionCancelingTasks(true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each class registers when its code is linked in: name one thing of each.
    (void)HNHTTPRequestOperationManager::manager();
    HNHTTPSessionManager::manager()->invalidateSessionCancelingTasks(true);
    (void)HNJSONRequestSerializer::serializer();
    (void)HNPropertyListRequestSerializer::serializer();
    (void)HNCompoundResponseSerializer::compoundSerializerWithResponseSerializers({});
    (void)HNImageResponseSerializer::serializer();
    (void)HNHTTPRequestOperation::initWithRequest(NSURLRequest());
    (void)NSURLSessionConfiguration::defaultSessionConfiguration();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto object = NSKeyedUnarchiver::unarchivedObjectOfClass<NSCoding>(Data(data, size));
    if (!object) return 0;
    auto again = NSKeyedArchiver::archivedDataWithRootObject(
        std::static_pointer_cast<const NSCoding>(object));
    netArchiveRelease(object);
    if (!again) return 0;  // text that is not UTF-8 cannot be archived again
    auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<NSCoding>(*again);
    if (!back || back->classForKeyedArchiver() != object->classForKeyedArchiver()) std::abort();
    netArchiveRelease(back);
    return 0;
}
