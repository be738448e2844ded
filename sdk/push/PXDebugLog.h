#pragma once

#include <string>
#include <string_view>

// The push library's debug log: hands the line to NSLog while the library's debug
// switch (PXConfig's debugEnable, set through PXSetting::enableDebug) is on, and prints
// nothing otherwise; the switch starts off. It adds no prefix: each message carries its
// own ("[pxpush]", "[pxpush error]", "[pxpush info]", ...). Safe from any thread.
//
// Never hand it a whole device token: log PXLogToken(token) instead.
void PXDebugLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

bool PXDebugLogIsEnabled();
void PXDebugLogSetEnabled(bool enabled);

// A device token as a log line may show it: its first 8 characters and "…" (a token of
// 8 characters or fewer is shown as "…" alone, so no log ever holds a whole one).
std::string PXLogToken(std::string_view token);
