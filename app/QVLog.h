#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/graphics/CGGeometry.h"

// The app's debug log: one-line helpers over NSLog that write only while the setting
// AppSettings::kLogEnabled is on (off by default; `vesk --setting LogEnabled=1` turns it on).
// Class operations only; safe from any thread but showAlertView, which is for the main
// thread. Never pass a secret, token, password or cookie.
class QVLog {
public:
    // Whether the helpers below write their lines.
    static bool isEnabled();

    // The text as it is.
    static void log(std::string_view text);
    // The value's description (text values as they are).
    static void log(const Value& value);
    static void log(const char* text) { log(std::string_view(text ? text : "")); }
    static void log(const std::string& text) { log(std::string_view(text)); }
    // "(%f , %f)"; the prefix is not written.
    static void logPoint(CGPoint point, std::string_view prefix);
    // "(x:%f y:%f w:%f h:%f)".
    static void logCGRect(const CGRect& rect);
    // "(【prefix】 x:%f y:%f w:%f h:%f)".
    static void logCGRect(const CGRect& rect, std::string_view prefix);
    // "top:%f, bottom:%f, left:%f, right:%f".
    static void logEdgeInsets(const UIEdgeInsets& insets);
    // A line break.
    static void logBreakLine();
    // The current date, "yyyy-MM-dd HH:mm:ss +0000" (UTC).
    static void logTime();
    // Writes no line: shows a system alert with the title and message, no delegate, and
    // one button titled with the main bundle's localized string for "确定".
    static void showAlertView(std::string_view title, std::string_view message);
};
