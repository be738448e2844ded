#pragma once

#include <optional>
#include <string>
#include <string_view>

// Escaping of URL arguments for the Lumechat library, over UTF-8 text: an escaped
// character becomes "%XX" (upper-case hex) per UTF-8 byte.

// Escapes every character that may not stand in a URL, and also each of
// "!*'();:@&=+$,/?%#[]".
std::string lmApi_stringByEscapingForURLArgument(std::string_view text);

// Escapes only the characters that may not stand in a URL; each of
// ";/?:@=&$-_.+!*'(),%" stays as it is.
std::string lmApi_stringByEscapingForURLArgumentOnly(std::string_view text);

// Every "+" becomes a space, then the escapes are resolved; none when an escape is
// malformed or the bytes are not UTF-8.
std::optional<std::string> lmApi_stringByUnescapingFromURLArgument(std::string_view text);

// As lmApi_stringByUnescapingFromURLArgument, with the JSON-style byte escape "\xHH"
// (x in either case) read as "%HH" first.
std::optional<std::string> lmApi_stringByEncodeByJsonAndUrlEncode(std::string_view text);
