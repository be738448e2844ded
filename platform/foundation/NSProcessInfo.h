#pragma once

#include <string>

// Facts about the running process (the platform's NSProcessInfo).
//
// Thread: every member may be called from any thread.
class NSProcessInfo {
public:
    // A text no other call in any process gives: a new random UUID, the process id and a
    // counter of this process, as "<UUID>-<pid>-<16 hexadecimal digits>".
    static std::string globallyUniqueString();
    static int processIdentifier();
};
