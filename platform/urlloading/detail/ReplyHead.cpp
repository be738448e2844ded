/*
 * Sorts each header line into a kind and folds it into the head being built. The size is counted
 * before any parsing, so a head past the limit stores nothing more. The last name and value are
 * views into the caller's line, so they must be used before that buffer changes.
 */
#include "platform/urlloading/detail/ReplyHead.h"

std::string_view ReplyHead::trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

ReplyHead::Line ReplyHead::read(std::string_view line) {
    bytes_ += line.size();
    if (bytes_ > kMaxBytes) return Line::TooLong;
    const std::string_view content = trim(line);
    if (line.starts_with("HTTP/")) {
        // A status line starts a new head (after a 100 Continue, for instance).
        headers_ = HTTPHeaderFields();
        headers_.reserve(8);  // a typical reply's fields, in one allocation
        setCookieLines_.clear();
        const size_t space = content.find(' ');
        version_ = std::string(content.substr(0, space));
        // Stays 0 unless three digits follow the first space: "HTTP/2 200" gives 200, "HTTP/1.1
        // 20" gives 0.
        status_ = 0;
        if (space != std::string_view::npos) {
            const std::string_view digits = content.substr(space + 1, 3);
            int64_t parsed = 0;
            bool allDigits = digits.size() == 3;
            for (char c : digits) {
                if (c < '0' || c > '9')
                    allDigits = false;
                else
                    parsed = parsed * 10 + (c - '0');
            }
            if (allDigits) status_ = parsed;
        }
        return Line::Status;
    }
    if (content.empty()) {
        if (status_ >= 100 && status_ < 200) {
            // The next head gets a full size allowance of its own; its status line clears the
            // fields.
            bytes_ = 0;
            return Line::Interim;
        }
        return Line::End;
    }
    if (line.front() == ' ' || line.front() == '\t') return Line::Ignored;  // obsolete folding
    // Only the first colon splits, so a value such as "host:8080" keeps its own.
    const size_t colon = content.find(':');
    if (colon == std::string_view::npos || colon == 0) return Line::Ignored;
    lastName_ = trim(content.substr(0, colon));
    lastValue_ = trim(content.substr(colon + 1));
    if (HTTPHeaderFields::namesEqual(lastName_, "Set-Cookie"))
        setCookieLines_.emplace_back(lastValue_);
    headers_.addValue(lastValue_, lastName_);
    return Line::Field;
}
