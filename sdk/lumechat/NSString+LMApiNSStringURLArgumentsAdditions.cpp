/*
 * Escapes and unescapes URL arguments by handing the kit's CFURL functions different character
 * lists, with plain text replacements done first where needed.
 */
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "sdk/lumechat/NSString+LMApiNSStringURLArgumentsAdditions.h"

std::string lmApi_stringByEscapingForURLArgument(std::string_view text) {
    return CFURL::createStringByAddingPercentEscapes(text, "", "!*'();:@&=+$,/?%#[]");
}

std::string lmApi_stringByEscapingForURLArgumentOnly(std::string_view text) {
    return CFURL::createStringByAddingPercentEscapes(text, ";/?:@=&$-_.+!*'(),%", "");
}

std::optional<std::string> lmApi_stringByUnescapingFromURLArgument(std::string_view text) {
    // "+" is replaced before the escapes are resolved, so an escaped plus survives: "a+b%2Bc"
    // gives "a b+c".
    return CFURL::createStringByReplacingPercentEscapes(
        NSString::stringByReplacingOccurrencesOfString(text, "+", " "), "");
}

std::optional<std::string> lmApi_stringByEncodeByJsonAndUrlEncode(std::string_view text) {
    // "\x41+b" becomes "%41+b", then "A b".
    std::string escaped = NSString::stringByReplacingOccurrencesOfString(text, "\\x", "%");
    escaped = NSString::stringByReplacingOccurrencesOfString(escaped, "\\X", "%");
    return lmApi_stringByUnescapingFromURLArgument(escaped);
}
