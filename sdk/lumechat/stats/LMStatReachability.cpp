/*
 * Logs which reachability call failed, with the text of the last error; call it before another
 * call can replace that error.
 */
#include "sdk/lumechat/stats/LMStatReachability.h"

#include "platform/foundation/NSLog.h"

void LMStatReachability::notifierDidFail(const char* call) {
    NSLog("%s failed: %s", call,
          SCNetworkReachability::errorString(SCNetworkReachability::lastError()));
}
