#pragma once

#include <optional>
#include <string>

// A private X server for a process that has no display (a headless run, a test run
// without one): starts Xvfb once and answers its display name (":N"), or nullopt with the
// reason in why (Xvfb not installed, or it did not come up within a few seconds). The
// server ends with the process. Later calls answer the same display.
// Thread: main thread.
std::optional<std::string> startVirtualDisplay(std::string* why);
