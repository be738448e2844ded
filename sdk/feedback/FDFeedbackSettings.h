#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the feedback service is: the "Feedback" dictionary of the main bundle's
// "Settings.plist", with defaults. "ServiceAddress" is the service's scheme, host and port
// (plain HTTP as the service speaks it; an https address is used as given), to which
// "/api/v2" and each endpoint path are appended; "QuestionsHost" is the host (and port)
// of the questions page, reached over plain HTTP.
//
// Overrides (tests point the library at their loopback servers): setOverride() replaces a
// setting in memory for the rest of the process; whoever sets one puts the previous value
// back. Thread: any.
class FDFeedbackSettings {
public:
    static constexpr const char* kServiceAddress = "ServiceAddress";
    static constexpr const char* kQuestionsHost = "QuestionsHost";

    static std::string serviceAddress();
    static std::string questionsHost();
    static std::optional<std::string> setOverride(std::string_view key,
                                                  std::optional<std::string> value);
};
