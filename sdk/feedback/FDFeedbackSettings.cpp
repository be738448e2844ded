/*
 * Reads the service's two addresses through one settings object that lives as long as the process
 * and carries loopback defaults; an override goes into that same object, so later reads see it.
 */
#include "sdk/feedback/FDFeedbackSettings.h"

#include "platform/foundation/BundleSettings.h"

namespace {

BundleSettings& feedbackSettings() {
    static auto* settings = new BundleSettings(  // lives for the process
        "Feedback", {
                        {FDFeedbackSettings::kServiceAddress, "http://127.0.0.1:8080"},
                        {FDFeedbackSettings::kQuestionsHost, "127.0.0.1:8080"},
                    });
    return *settings;
}

}  // namespace

std::string FDFeedbackSettings::serviceAddress() {
    std::string address = feedbackSettings().stringForKey(kServiceAddress).value_or("");
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

std::string FDFeedbackSettings::questionsHost() {
    return feedbackSettings().stringForKey(kQuestionsHost).value_or("");
}

std::optional<std::string> FDFeedbackSettings::setOverride(std::string_view key,
                                                           std::optional<std::string> value) {
    return feedbackSettings().setString(key, std::move(value));
}
