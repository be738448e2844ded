#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/urlloading/HTTPHeaderFields.h"

// Reads a reply head line by line, as the transfer library hands its header lines over
// (each with its line end): a status line starts a head, field lines add to it, the empty
// line ends it. Informational heads (1xx, such as 100 Continue) are read and dropped, so
// the head that ends is the final one. Obsolete folded lines and lines without a field
// name are dropped. Set-Cookie lines are also kept apart, in order, for the cookie store.
// Plain data, no threads.
class ReplyHead {
public:
    // What one line was.
    enum class Line {
        Status,   // a status line: status() holds its code, or 0 when it names none
        Field,    // a field line: lastName() and lastValue() show it until the next read()
        Ignored,  // folded or malformed: dropped
        Interim,  // the empty line after an informational head: a new head follows
        End,      // the empty line that ends the final head
        TooLong,  // the head passed kMaxBytes: the reply must be refused
    };
    static constexpr size_t kMaxBytes = 256 * 1024;

    Line read(std::string_view line);

    int64_t status() const { return status_; }
    // A status the line did not name (the transfer's own reading of it).
    void setStatus(int64_t status) { status_ = status; }
    const std::string& version() const { return version_; }
    const HTTPHeaderFields& headers() const { return headers_; }
    HTTPHeaderFields takeHeaders() { return std::move(headers_); }
    std::vector<std::string> takeSetCookieLines() { return std::move(setCookieLines_); }
    std::string_view lastName() const { return lastName_; }
    std::string_view lastValue() const { return lastValue_; }

    // Leading and trailing blanks and line ends removed.
    static std::string_view trim(std::string_view text);

private:
    int64_t status_ = 0;
    std::string version_;
    HTTPHeaderFields headers_;
    std::vector<std::string> setCookieLines_;
    std::string_view lastName_, lastValue_;  // into the line last read
    size_t bytes_ = 0;
};
