/*
 * Logs the name and reason of a failed codec check, then raises both as one exception, so control
 * does not return.
 */
#include "sdk/push/PXTlvException.h"

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"

void PXTlvRaise(const char* function, const char* condition, int line) {
    NSLog("exception.name= %s", PXTlvSerializableException);
    std::string reason = NSString::format("%s, %d: assert(%s) fail!", function, line, condition);
    NSLog("exception.reason= %s", reason.c_str());
    NSException::raise(PXTlvSerializableException, std::move(reason));
}
