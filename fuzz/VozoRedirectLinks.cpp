// Feeds arbitrary addresses to the Vozo library's redirect and link readers: pages of the
// web screens (and any site they lead to) choose the addresses the screens read answers
// from.
//
// Input: a first byte that splits the rest into an address (before it) and a redirect URI
// (after it), at that offset modulo the length. The address goes through the OAuth2
// redirect reader, the fixed-URL rewriting with a split taken from the input, the close
// and data-transfer link rules and their query reader, the redirect-URI rule and the
// service-host rule: nothing may crash, and each rule keeps its promise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/foundation/NSURL.h"
#include "sdk/vozo/VZOAuthRedirect.h"
#include "sdk/vozo/ui/VZSDKAuthorizeWebViewController.h"
#include "sdk/vozo/ui/VZSDKBasicWebViewController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
    const std::string_view address = rest.substr(0, cut);
    const std::string_view redirect = rest.substr(cut);

    const VZOAuthRedirect answer = VZOAuthRedirect::read(address);
    if (answer.kind == VZOAuthRedirect::Kind::None && !answer.info.empty()) std::abort();
    for (std::string_view split :
         {std::string_view("#"), std::string_view("?"), redirect.substr(0, 2)}) {
        const auto fixed = VZOAuthRedirect::fixedUrlStringFromURL(address, split);
        if (fixed && !fixed->starts_with(VZOAuthRedirect::kFixedPrefix)) std::abort();
        if (fixed && (split.empty() || address.find(split) == std::string_view::npos)) std::abort();
    }

    const bool close = VZSDKBasicWebViewController::isCloseLink(address);
    const bool transfer = VZSDKBasicWebViewController::isDataTransferLink(address);
    if (close && transfer) std::abort();
    const std::string lower = NSString::lowercaseString(address);
    if (close && !lower.starts_with(VZSDKBasicWebViewController::kCloseLink)) std::abort();
    (void)VZSDKBasicWebViewController::linkQueryDictionary(address);

    if (VZSDKAuthorizeWebViewController::isAtRedirectURI(address, redirect) &&
        (redirect.empty() || !address.starts_with(redirect)))
        std::abort();
    if (auto url = NSURL::URLWithString(address))
        (void)VZSDKBasicWebViewController::isServiceHostURL(*url);
    return 0;
}
