#pragma once

// The statistics library's debug log: hands the line to NSLog while LMStatConfig's
// debugEnable is on, and prints nothing otherwise. Lines that must print whatever the
// switch says go to NSLog directly. Safe from any thread.
void LMStatDebugLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
