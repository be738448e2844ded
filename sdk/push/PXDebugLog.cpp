/*
 * Formats debug lines and passes them to NSLog while the switch kept in PXConfig is on, and
 * shortens device tokens for such lines.
 */
#include "sdk/push/PXDebugLog.h"

#include <cstdarg>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "sdk/push/PXConfig.h"

bool PXDebugLogIsEnabled() { return PXConfig::getInstance()->debugEnable(); }

void PXDebugLogSetEnabled(bool enabled) { PXConfig::getInstance()->setDebugEnable(enabled); }

void PXDebugLog(const char* fmt, ...) {
    // Checked first, so a disabled log costs no formatting.
    if (!PXDebugLogIsEnabled()) return;
    va_list args;
    va_start(args, fmt);
    const std::string line = NSString::formatv(fmt, args);
    va_end(args);
    NSLogString(line);
}

std::string PXLogToken(std::string_view token) {
    constexpr size_t kShown = 8;
    if (token.size() <= kShown) return "…";
    return std::string(token.substr(0, kShown)) + "…";
}
