// Feeds arbitrary bytes to the readers of the app's saved archives (the own user, the own
// books, the session cookies): damage must read as absent, and whatever decodes must archive
// again and decode to the same fields.
#include <cstdint>
#include <cstdlib>

#include "app/Book.h"
#include "app/User.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/urlloading/NSHTTPCookie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Data bytes(data, size);
    (void)NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<const NSHTTPCookie>(bytes);
    (void)NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<Book>(bytes);
    if (auto user = NSKeyedUnarchiver::unarchivedObjectOfClass<User>(bytes)) {
        auto again =
            NSKeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const NSCoding>(user));
        if (!again) return 0;  // text that is not UTF-8 cannot be archived again
        auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<User>(*again);
        if (!back || back->uid != user->uid || back->mail != user->mail ||
            back->commercialTags.size() != user->commercialTags.size())
            std::abort();
    }
    if (auto book = NSKeyedUnarchiver::unarchivedObjectOfClass<Book>(bytes)) {
        auto again =
            NSKeyedArchiver::archivedDataWithRootObject(std::shared_ptr<const NSCoding>(book));
        if (!again) return 0;
        auto back = NSKeyedUnarchiver::unarchivedObjectOfClass<Book>(*again);
        if (!back || back->picPath() != book->picPath() || back->cardCount != book->cardCount)
            std::abort();
    }
    return 0;
}
