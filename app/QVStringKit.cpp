/*
 * Does small text chores by handing them to NSString and NSRegularExpression, with a caller's
 * default for numbers read from empty text.
 */
#include "app/QVStringKit.h"

#include <memory>

#include "platform/foundation/NSRegularExpression.h"
#include "platform/foundation/NSString.h"

std::string QVStringKit::stringByTrimString(std::string_view text) {
    return NSString::stringByTrimmingWhitespaceAndNewlines(text);
}

std::string QVStringKit::stringWithInt(int32_t value) { return NSString::format("%d", value); }

int32_t QVStringKit::getIntFromString(std::string_view text, int32_t defaultInt) {
    return text.empty() ? defaultInt : NSString::intValue(text);
}

double QVStringKit::getFloatFromString(std::string_view text, double defaultFloat) {
    if (text.empty()) return defaultFloat;
    // The step through float rounds: "0.1" comes back as about 0.10000000149.
    return static_cast<double>(static_cast<float>(NSString::doubleValue(text)));
}

std::string QVStringKit::replaceBreakLine(std::string_view text) {
    return NSString::stringByReplacingOccurrencesOfString(text, "\n", " ");
}

std::string QVStringKit::replaceBreakLineAndTrim(std::string_view text) {
    // Breaks at the ends vanish and inner ones stay as blanks: "\na\nb\n" gives "a b".
    return stringByTrimString(replaceBreakLine(text));
}

bool QVStringKit::isMail(std::string_view text) {
    // Compiled once, at the first call; should that yield null, every text is refused.
    static const std::shared_ptr<NSRegularExpression> mail =
        NSRegularExpression::regularExpressionWithPattern(
            "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}");
    return mail && mail->matchesWholeString(text);
}
