/*
 * Formats a printf-style line and hands it to the system log while the settings' debug switch is
 * on.
 */
#include "sdk/lumechat/stats/LMStatLog.h"

#include <cstdarg>

#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "sdk/lumechat/stats/LMStatConfig.h"

void LMStatDebugLog(const char* fmt, ...) {
    // Checked first, so a disabled log costs no formatting.
    if (!LMStatConfig::getInstance()->debugEnable()) return;
    va_list args;
    va_start(args, fmt);
    const std::string line = NSString::formatv(fmt, args);
    va_end(args);
    NSLogString(line);
}
