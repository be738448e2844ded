/*
 * Formats values into single log lines and passes them on only while the log setting is on. The
 * setting is read again on each call, so a change applies from the next line without a restart.
 * The only state kept is the date formatter in logTime, and showAlertView does not consult the
 * setting.
 */
#include "app/QVLog.h"

#include <optional>
#include <string>

#include "app/AppSettings.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSDateFormatter.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimeZone.h"
#include "platform/uikit/UIAlertView.h"

bool QVLog::isEnabled() {
    const std::optional<std::string> setting = AppSettings::stringForKey(AppSettings::kLogEnabled);
    // The comparison is exact and case-sensitive: "yes" or "TRUE" leaves the log off, as does a
    // missing setting.
    return setting && (*setting == "1" || *setting == "YES" || *setting == "true");
}

void QVLog::log(std::string_view text) {
    // The text is not handed to NSLog as its format, where a percent sign would be read as a
    // conversion.
    if (isEnabled()) NSLogString(std::string(text));
}

void QVLog::log(const Value& value) {
    if (isEnabled()) NSLogString(value.isString() ? value.asString() : value.description());
}

void QVLog::logPoint(CGPoint point, std::string_view) {
    if (isEnabled()) NSLog("(%f , %f)", point.x, point.y);
}

void QVLog::logCGRect(const CGRect& rect) {
    if (!isEnabled()) return;
    NSLog("(x:%f y:%f w:%f h:%f)", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void QVLog::logCGRect(const CGRect& rect, std::string_view prefix) {
    if (!isEnabled()) return;
    // A string_view need not end in a null byte, so the length is passed too, as the int that %.*s
    // requires.
    NSLog("(【%.*s】 x:%f y:%f w:%f h:%f)", static_cast<int>(prefix.size()), prefix.data(),
          rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void QVLog::logEdgeInsets(const UIEdgeInsets& insets) {
    if (!isEnabled()) return;
    NSLog("top:%f, bottom:%f, left:%f, right:%f", insets.top, insets.bottom, insets.left,
          insets.right);
}

void QVLog::logBreakLine() {
    if (isEnabled()) NSLogString("\n");
}

void QVLog::logTime() {
    if (!isEnabled()) return;
    // The platform's description of a date: UTC with its offset.
    static NSDateFormatter* formatter = [] {
        auto* f = new NSDateFormatter("yyyy-MM-dd HH:mm:ss +0000");  // never freed
        // The +0000 in the pattern is literal text and is true only while the zone stays at offset
        // 0.
        f->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
        return f;
    }();
    NSLogString(formatter->stringFromDate(NSDate::date()));
}

void QVLog::showAlertView(std::string_view title, std::string_view message) {
    const std::string ok = NSBundle::mainBundle()->localizedStringForKey("确定", "", "");
    std::make_shared<UIAlertView>(std::string(title), std::string(message), ok)->show();
}
