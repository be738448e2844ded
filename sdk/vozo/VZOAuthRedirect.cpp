/*
 * Finds the OAuth2 answer in a redirect address by trying the text after the last "#" and then the
 * text after the last "?". Each candidate is put behind a fixed prefix, so that the same query
 * helpers can read either.
 */
#include "sdk/vozo/VZOAuthRedirect.h"

#include "sdk/vozo/VozovAVA.h"

std::optional<std::string> VZOAuthRedirect::fixedUrlStringFromURL(std::string_view urlString,
                                                                  std::string_view split) {
    if (split.empty()) return std::nullopt;
    const size_t at = urlString.rfind(split);
    if (at == std::string_view::npos) return std::nullopt;
    // For "a?b=1#c=2" and "#", the prefix is followed by "c=2"; with "?" it is followed by
    // "b=1#c=2".
    return std::string(kFixedPrefix) + std::string(urlString.substr(at + split.size()));
}

namespace {

// The answer in one fixed text, or None.
// Read only up to a fragment: a "?" part's own fragment is no part of its query.
VZOAuthRedirect oauthRedirectFrom(std::string fixed) {
    const size_t prefix = std::string_view(VZOAuthRedirect::kFixedPrefix).size();
    // Without this cut, "b=1#c=2" would give b the value "1#c=2".
    if (const size_t hash = fixed.find('#', prefix); hash != std::string::npos) fixed.resize(hash);
    auto value = [&fixed](const char* name) { return VozovAVA::queryValueWithName(name, fixed); };
    VZOAuthRedirect answer;
    // The error pair is tested first, so a part holding both pairs counts as an error.
    if (value("error") && value("error_code"))
        answer.kind = VZOAuthRedirect::Kind::Error;
    else if (value("access_token") && value("expires_in"))
        answer.kind = VZOAuthRedirect::Kind::Token;
    else
        return answer;
    answer.info = VozovAVA::queryDictionaryOfURLQuery(std::string_view(fixed).substr(prefix),
                                                      NSUTF8StringEncoding);
    return answer;
}

}  // namespace

VZOAuthRedirect VZOAuthRedirect::read(std::string_view urlString) {
    for (const char* split : {"#", "?"}) {
        if (auto fixed = fixedUrlStringFromURL(urlString, split)) {
            VZOAuthRedirect answer = oauthRedirectFrom(*fixed);
            if (answer.kind != Kind::None) return answer;
        }
    }
    return {};
}
