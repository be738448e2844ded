#include "sdk/push/PXTlvException.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

void PXTlvRaise(const char* function, const char* condition, std::source_location where) {
    NSLog("exception.name= %s", PXTlvSerializableException);
    std::string reason = NSString::format("%s, %d: assert(%s) fail!", function, static_cast<int>(where.line()),
                                          condition);
    NSLog("exception.reason= %s", reason.c_str());
    NSException::raise(PXTlvSerializableException, std::move(reason));
}
