#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

// One call of a peer app to its own service: a form POST to an address, waited for
// (a peer answers within the turn its URL arrived in, as the real app answers before
// it switches back). The reply is read as a JSON object whatever the status, so the
// service's refusal reaches the caller; nullopt when nothing usable came back.
// Parameters may hold grants: nothing here logs them. Main thread.
class PeerServiceCall {
public:
    using Form = std::vector<std::pair<std::string, std::string>>;
    static constexpr double kTimeoutSeconds = 10;

    static std::optional<Value> post(const std::string& url, const Form& form);
    // "a=1&b=2", each part percent-encoded but for letters, digits and "-._~".
    static std::string formBody(const Form& form);
    // The scheme, host and port of an address ("http://127.0.0.1:8080/vesk/" gives
    // "http://127.0.0.1:8080"); empty when it is not an http(s) address.
    static std::string origin(std::string_view address);
};
