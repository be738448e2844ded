#pragma once

#include <string>
#include <string_view>

// NSString(VerticalText): the one-character-per-line form of a string.

// Each character of text followed by a line feed ("ab" gives "a\nb\n"; "" gives ""). A
// character is a UTF-16 unit, or a whole surrogate pair, so characters outside the basic
// plane stay whole.
std::string verticalText(std::string_view text);
