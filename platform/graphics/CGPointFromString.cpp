/*
 * Parses a braced point by eating a string_view from the front: each step removes what it matched,
 * so the next step only has to look at the first character left.
 */
#include "platform/graphics/CGPointFromString.h"

#include <charconv>
#include <cmath>

namespace {

// Skips blanks at the front of text.
void skipPointBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Reads a finite number at the front of text (after blanks), then blanks.
std::optional<CGFloat> readPointNumber(std::string_view& text) {
    skipPointBlanks(text);
    // from_chars takes a leading minus but no plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan" as numbers; isfinite turns those away.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    skipPointBlanks(text);
    return value;
}

}  // namespace

std::optional<CGPoint> CGPointFromStringIfValid(std::string_view text) {
    skipPointBlanks(text);
    if (text.empty() || text.front() != '{') return std::nullopt;
    text.remove_prefix(1);
    const auto x = readPointNumber(text);
    if (!x || text.empty() || text.front() != ',') return std::nullopt;
    text.remove_prefix(1);
    const auto y = readPointNumber(text);
    if (!y || text.empty() || text.front() != '}') return std::nullopt;
    text.remove_prefix(1);
    skipPointBlanks(text);
    // Text left after the closing brace, as in "{1, 2} x", makes the whole string invalid.
    if (!text.empty()) return std::nullopt;
    return CGPoint{*x, *y};
}
