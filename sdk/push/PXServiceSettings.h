#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where the push service is: the "Push" dictionary of the main bundle's "Settings.plist",
// with the documented values as defaults (host "127.0.0.1", port 8080, the HTTP
// registration address "http://127.0.0.1:8080/"). Values may be texts or, for the port,
// a number; an entry of another kind, or a port outside 1 to 65535, keeps the default.
//
// Overrides: setOverride() replaces a setting in memory for the rest of the process,
// above the file (tests point the library at their loopback servers); whoever sets one
// puts the previous value back (setOverride answers it).
//
// The file is read once per device generation and main bundle. Thread: any. Never log
// these values.
class PXServiceSettings {
public:
    static constexpr const char* kHost = "Host";
    static constexpr const char* kPort = "Port";
    static constexpr const char* kHTTPRegistrationAddress = "HTTPRegistrationAddress";

    static std::string host();
    static uint16_t port();
    static std::string httpRegistrationAddress();

    static std::optional<std::string> setOverride(std::string_view key,
                                                  std::optional<std::string> value);
};
