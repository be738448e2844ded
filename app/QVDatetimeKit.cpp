/*
 * Reads server date texts into dates through one formatter shared by the process.
 */
#include "app/QVDatetimeKit.h"

#include <string>

NSDateFormatter& QVDatetimeKit::sharedDateFormatter() {
    static NSDateFormatter* formatter = new NSDateFormatter("yyyy-MM-dd HH:mm:ss");  // never freed
    return *formatter;
}

std::optional<NSDate> QVDatetimeKit::getDateFromString(std::string_view text) {
    // A text ending in "05.250" is cut to end in "05".
    if (size_t dot = text.find('.'); dot != std::string_view::npos) text = text.substr(0, dot);
    return sharedDateFormatter().dateFromString(std::string(text));
}
