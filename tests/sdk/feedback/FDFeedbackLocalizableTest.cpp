// The feedback library's table of texts as the app ships it: every key the library looks up
// has a text of its own (a key shows on screen only where the table lacks it), and each text
// keeps the key's placeholders in number and order, since the library uses some as formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NSBundle.h"

namespace {

// The placeholders of text in order ("%@", "%d"), as the library fills them.
std::vector<std::string> placeholdersOf(const std::string& text) {
    std::vector<std::string> found;
    for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size();
         at = text.find('%', at + 2))
        found.push_back(text.substr(at, 2));
    return found;
}

}  // namespace

TEST(FDFeedbackLocalizable, EveryKeyHasATextWithTheKeysPlaceholders) {
    const char* const kKeys[] = {
        // the screen and its bar
        "Feedback",
        "Close",
        "Update info",
        "IM: %@ Phone: %@ \nEmail: %@ Other: %@",
        // sending and the voice recorder
        "OK",
        "Send again?",
        "Cancel",
        "Resend",
        "Send",
        "Hold to speak",
        "Release to stop",
        "Permission denied",
        "Setting Permission for recording in Settings -> Privacy -> Microphone",
        // the recording overlay
        "Swipe up to cancel",
        "Release to cancel",
        "Too short!",
        // the contact details editor
        "IM",
        "Phone",
        "Email",
        "Other",
        "for IM number",
        "for phone number",
        "for email address",
        "anything else?",
        // when a message was written
        "Just now",
        "%d minutes ago",
        "%d hours ago",
        "Yesterday",
        "The day before yesterday",
        // a reply pushed while the app is open
        "new feedback",
        "View",
    };
    // Answered only where the table has no entry (the library passes "", so the key shows).
    const std::string missing = "(no entry)";
    auto bundle = NSBundle::mainBundle();
    for (const char* key : kKeys) {
        SCOPED_TRACE(key);
        const std::string text =
            bundle->localizedStringForKey(key, missing, "FDFeedbackLocalizable");
        EXPECT_NE(text, missing);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(placeholdersOf(text), placeholdersOf(key));
    }
}
