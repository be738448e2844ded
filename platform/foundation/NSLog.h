#pragma once

#include <memory>
#include <string>
#include <vector>

// The process's log. NSLog writes one line to standard error, or to the capture
// sink while a LogCapture is alive (tests read what was logged).
// Never log secrets, tokens, passwords or cookies.
void NSLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void NSLogString(const std::string& line);

// Collects every logged line while alive; captures nest (the innermost wins).
// Thread: lines may come from any thread; lines() copies under a lock.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether any line contains the text.
    bool contains(const std::string& text) const;

private:
    friend void NSLogString(const std::string& line);
    void add(const std::string& line);
    LogCapture* previous_;
    struct State;
    std::unique_ptr<State> state_;
};
