#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

// Reads the OAuth2 answer that the service puts into a redirect address, for the
// authorization screen and the quick authorization: an error ("error" and "error_code")
// or a token ("access_token" and "expires_in"), from the text after the last "#", else
// from the text after the last "?". A part that holds neither pair whole is passed over,
// so a complete pair in the fragment wins over the query.
struct VZOAuthRedirect {
    enum class Kind { None, Error, Token };

    Kind kind = Kind::None;
    // Every name/value pair of the part read, decoded as UTF-8 (an error's or a token's
    // fields, and whatever else the service sent along). Empty for None.
    Value::Dictionary info;

    // The fixed absolute address whose query the part after the split text becomes.
    static constexpr const char* kFixedPrefix = "http://vozo.redirect/?";

    // The URL text with everything up to and including the last occurrence of split
    // replaced by kFixedPrefix; none when split does not occur (or is empty).
    static std::optional<std::string> fixedUrlStringFromURL(std::string_view urlString,
                                                            std::string_view split);
    // The answer the URL text carries.
    static VZOAuthRedirect read(std::string_view urlString);
};
