/*
 * Finds links, dates, postal addresses and phone numbers in text and returns them sorted by
 * position. dataDetectorWithTypes() checks the requested kinds and hands each detector the shared
 * pattern table. Each matchesInString() call builds a Search, which holds the text as UTF-8 for
 * the regular expressions and as UTF-16 for reading captured groups, since ranges count UTF-16
 * units. The find functions for the requested kinds then run in turn, turn groups into values and
 * offer them to Search::take(), so the order of these calls decides which of two overlapping
 * findings stays.
 */
#include "platform/foundation/NSDataDetector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/foundation/NSString.h"

// How findings are made. Each kind has a few regular expressions (compiled once, shared by
// every detector); a candidate a pattern matches is then checked and read in code (digit
// counts, real calendar days, a city or province present), since some of that is beyond a
// pattern. Patterns see the text around the searched range (transparent bounds), so a
// range cut through a word does not make a finding of its tail.
//  (1) Kinds are taken in the order link, date, address, phone number, and a candidate
//      that overlaps a finding already taken is dropped: a date or a phone number inside
//      a URL, or a phone-number reading of a date, never shows.
//  (2) Lookarounds use ASCII classes, not \b: in Chinese text there is no word boundary
//      between a Han character and a Latin one, as both are word characters.

namespace {

using Regex = std::shared_ptr<NSRegularExpression>;

Regex compile(std::string_view pattern, bool caseInsensitive = true) {
    return NSRegularExpression::regularExpressionWithPattern(
        pattern,
        caseInsensitive ? unsigned(NSRegularExpression::NSRegularExpressionCaseInsensitive) : 0u);
}

// ASCII only, so a link directly followed by Han text ends where that text begins. This is one
// bracket expression, to which the patterns add a quantifier.
constexpr std::string_view kURLCharacters = R"([A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%])";

std::string linkPattern(std::string_view head) {
    return std::string(head) + std::string(kURLCharacters) + "*";
}

// The month must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero; taking off 399 first makes it round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: (153 * n + 2) / 5 gives 0 for March, 31 for April and 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 is 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, for the year alone. The month is still needed, because January and
// February must move back to the following calendar year: day 0 gives yoe 369, era 4 and month 1,
// so 369 + 1600 + 1 = 1970.
int yearOfDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The instant of a wall-clock time in zone.
NSDate dateInZone(int year, int month, int day, int hour, int minute, int second,
                  const NSTimeZone& zone) {
    const double wall = static_cast<double>(daysFromCivil(year, month, day)) * 86400 + hour * 3600 +
                        minute * 60 + second;
    // The zone's offset at the instant, found from a guess at the wall time's own offset.
    double t = wall - zone.secondsFromGMTForDate(NSDate{wall});
    // The second pass matters near a clock change. Say a zone goes from UTC-5 to UTC-4 at 07:00
    // UTC: for a wall time of 03:00 the first pass uses -5 and gives 08:00 UTC, where the offset
    // is -4, and this pass gives the right 07:00.
    t = wall - zone.secondsFromGMTForDate(NSDate{t});
    return NSDate{t};
}

int thisYear(const NSTimeZone& zone) {
    const NSDate now = NSDate::date();
    // The offset is added first so that the year turns at local midnight; floor keeps instants
    // before 1970 on the right day.
    const double local = now.timeIntervalSince1970 + zone.secondsFromGMTForDate(now);
    return yearOfDays(static_cast<int64_t>(std::floor(local / 86400)));
}

// Three letters tell the months apart, so "Sept", "sep" and "September" all give 9. An unknown
// name gives 0, which takeDate refuses.
int monthOfName(std::u16string_view name) {
    static constexpr std::u16string_view kMonths[] = {u"jan", u"feb", u"mar", u"apr",
                                                      u"may", u"jun", u"jul", u"aug",
                                                      u"sep", u"oct", u"nov", u"dec"};
    std::u16string head(name.substr(0, 3));
    for (char16_t& c : head) c = c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c;
    for (int i = 0; i < 12; ++i)
        if (kMonths[i] == head) return i + 1;
    return 0;
}

}  // namespace

// The find functions and timeAt read captured groups by number, so a capturing group added to a
// pattern shifts the numbers they must use.
struct NSDataDetector::Patterns {
    std::vector<Regex> links = {
        compile(linkPattern(R"((?<![A-Za-z0-9])(?:https?|ftp)://)")),
        compile(R"((?<![A-Za-z0-9._%+\-])[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*)"
                R"(\.[A-Za-z]{2,}(?![A-Za-z0-9\-]))"),
        compile(R"((?<![A-Za-z0-9.\-@/])www\.[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"
                R"((?![A-Za-z0-9\-]))" +
                std::string("(?:[/?#]") + std::string(kURLCharacters) + "*)?"),
        compile(R"((?<![A-Za-z0-9.\-@/])[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)"
                R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9\-]*[A-Za-z0-9])?)*)"
                R"(\.(?:com|net|org|edu|gov|cn|io|info|me|co)(?!\.?[A-Za-z0-9\-]))" +
                std::string("(?:[/?#]") + std::string(kURLCharacters) + "*)?"),
    };
    // Group 2 is the separator, and \2 demands the same one again: 2024-5-1 matches, 2024-5/1 does
    // not. Year, month and day are therefore groups 1, 3 and 4.
    Regex numericDate =
        compile(R"((?<![0-9])([0-9]{4})([-/.])([0-9]{1,2})\2([0-9]{1,2})(?![0-9]))");
    // The year, group 1, may be absent; findDates then puts in the current one.
    Regex chineseDate =
        compile(R"((?<![0-9])(?:([0-9]{4})\s*年\s*)?([0-9]{1,2})\s*月\s*([0-9]{1,2})\s*[日号])");
    Regex monthFirstDate = compile(
        R"((?<![A-Za-z])(january|february|march|april|may|june|july|august|september|october)"
        R"(|november|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\.?\s+)"
        R"(([0-9]{1,2})(?:st|nd|rd|th)?,?\s+([0-9]{4})(?![0-9]))");
    // Day and month swap places against monthFirstDate: here the day is group 1 and the month
    // group 2.
    Regex dayFirstDate = compile(
        R"((?<![0-9])([0-9]{1,2})\s+(january|february|march|april|may|june|july|august)"
        R"(|september|october|november|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov)"
        R"(|dec)\.?,?\s+([0-9]{4})(?![0-9]))");
    // After a date: groups 1 Chinese part of day, 2 hour, 3 minute, 4 second, 5 a or p,
    // 6 Chinese minute, 7 "半".
    Regex time =
        compile(R"([ T]?\s*(?:(上午|下午|晚上|中午|凌晨)\s*)?([0-9]{1,2}))"
                R"((?:[:：]([0-9]{2})(?:[:：]([0-9]{2}))?(?:\s*([ap])\.?m\.?(?![A-Za-z]))?)"
                R"(|点(?:([0-9]{1,2})分|(半))?)(?![0-9]))");
    // Case counts here: capital letters are what mark street names, cities and the two-letter
    // state, and ignoring case would let ordinary words pass for them.
    Regex usAddress = compile(
        R"((?<![A-Za-z0-9])([0-9]{1,6}\s+(?:[A-Z][A-Za-z]*\.?\s+){0,4})"
        R"((?:Street|St|Avenue|Ave|Road|Rd|Boulevard|Blvd|Lane|Ln|Drive|Dr|Way|Loop|Court|Ct)"
        R"(|Place|Pl|Parkway|Pkwy|Highway|Hwy)\.?),\s*([A-Z][A-Za-z]*(?:\s+[A-Z][A-Za-z]*){0,3}),)"
        R"(\s*([A-Z]{2})\s+([0-9]{5}(?:-[0-9]{4})?)(?![0-9]))",
        false);
    // Province, city and district are each optional, so a street and house number alone match;
    // findAddresses then asks for a province or a city.
    Regex chineseAddress = compile(
        R"((?<!\p{Han})(\p{Han}{2,3}省|\p{Han}{2,5}自治区)?(\p{Han}{2,4}?市)?)"
        R"((\p{Han}{1,6}?[区县])?(\p{Han}[\p{Han}A-Za-z0-9]{0,15}?(?:大街|大道|路|街|巷|弄|胡同|道)\s*)"
        R"([0-9]{1,5}(?:-[0-9]{1,5})?号))");
    // The lookarounds refuse digits that are part of a longer word or a decimal: 1234567.8 gives
    // nothing, while a number before a sentence's full stop is found.
    Regex phone =
        compile(R"((?<![A-Za-z0-9+\-.])(?:\+[0-9]{1,3}[ \-]?)?(?:\([0-9]{1,5}\)[ \-]?)?[0-9]+)"
                R"((?:[ \-][0-9]{2,})*(?![A-Za-z0-9]|\.[0-9]))");
};

NSDataDetector::NSDataDetector(NSTextCheckingTypes types, std::shared_ptr<const Patterns> patterns)
    : types_(types), patterns_(std::move(patterns)) {}

NSDataDetector::~NSDataDetector() = default;

std::shared_ptr<NSDataDetector> NSDataDetector::dataDetectorWithTypes(
    NSTextCheckingTypes checkingTypes, NSError* error) {
    constexpr NSTextCheckingTypes kKnown = NSTextCheckingTypeLink | NSTextCheckingTypeDate |
                                           NSTextCheckingTypeAddress |
                                           NSTextCheckingTypePhoneNumber;
    // Zero is refused, and one unknown bit refuses the whole request even when known kinds are set
    // with it.
    if (checkingTypes == 0 || (checkingTypes & ~kKnown) != 0) {
        if (error) {
            *error = NSError(
                NSCocoaErrorDomain, NSRegularExpression::NSFormattingError,
                {{NSLocalizedDescriptionKey,
                  std::string("The value “") + std::to_string(checkingTypes) + "” is invalid."}});
        }
        return nullptr;
    }
    // Compiled at the first valid request; C++ makes sure that threads arriving together build it
    // once.
    static const std::shared_ptr<const Patterns> patterns = std::make_shared<const Patterns>();
    return std::shared_ptr<NSDataDetector>(new NSDataDetector(checkingTypes, patterns));
}

namespace {

// One search: the text in both encodings and the findings taken so far.
class Search {
public:
    // text_ is a view, so the caller's string must outlive the search. range_ is clamped to the
    // size of units_, which works because members are initialized in the order of their
    // declaration, not of this list.
    Search(std::string_view text, NSRange range)
        : text_(text), units_(NSString::toUTF16(text)), range_(clampTo(range, units_.size())) {}

    // The matches of regex inside the range.
    std::vector<NSTextCheckingResult> matches(const NSRegularExpression& regex) const {
        return regex.matchesInString(text_, NSRegularExpression::NSMatchingWithTransparentBounds,
                                     range_);
    }
    // The match of regex starting exactly at location, if any.
    std::optional<NSTextCheckingResult> matchAt(const NSRegularExpression& regex,
                                                NSUInteger location) const {
        // Also keeps the unsigned subtraction below from wrapping around.
        if (location > range_.end()) return std::nullopt;
        return regex.firstMatchInString(text_,
                                        NSRegularExpression::NSMatchingAnchored |
                                            NSRegularExpression::NSMatchingWithTransparentBounds,
                                        NSMakeRange(location, range_.end() - location));
    }
    std::u16string_view units(NSRange r) const {
        // A group that took no part in the match has the location NSNotFound and reads as empty;
        // substr would throw for a start beyond the text.
        if (r.location == NSNotFound || r.location > units_.size()) return {};
        return std::u16string_view(units_).substr(r.location, r.length);
    }
    std::string string(NSRange r) const { return NSString::fromUTF16(units(r)); }
    // Expects ASCII digits, which the patterns' number groups guarantee. The groups passed here
    // have at most four, so an int is enough; an empty group gives 0.
    int number(NSRange r) const {
        int n = 0;
        for (char16_t c : units(r)) n = n * 10 + (c - u'0');
        return n;
    }
    bool present(NSRange r) const { return r.location != NSNotFound && r.length > 0; }

    // Takes result unless it overlaps a finding already taken (1).
    void take(NSTextCheckingResult result) {
        // Ranges are half-open, so neighbours do not overlap: with 0 to 5 taken, 5 to 8 is kept
        // and 4 to 8 is dropped.
        for (const auto& f : found_)
            if (result.range.location < f.range.end() && f.range.location < result.range.end())
                return;
        found_.push_back(std::move(result));
    }
    // Findings come in by kind and pattern, hence the sort. The list is moved out, so this is the
    // last call on a search.
    std::vector<NSTextCheckingResult> results() {
        std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) {
            return a.range.location < b.range.location;
        });
        return std::move(found_);
    }

private:
    static NSRange clampTo(NSRange r, size_t length) {
        const NSUInteger start = std::min<NSUInteger>(r.location, length);
        // Comparing with the room left avoids an overflow in start + length: for a text of 10
        // units, location 4 with a huge length becomes 4 to 10, and location 12 becomes empty at
        // 10.
        const NSUInteger end = r.length > length - start ? length : start + r.length;
        return NSMakeRange(start, end - start);
    }

    std::string_view text_;
    std::u16string units_;
    NSRange range_;
    std::vector<NSTextCheckingResult> found_;
};

// The link's range without closing punctuation that ends a sentence around it.
NSRange trimmedLink(const Search& s, NSRange r) {
    // Goes round again after each character removed, so a link followed by ")." loses the full
    // stop, then the bracket.
    while (r.length > 0) {
        const std::u16string_view u = s.units(r);
        const char16_t last = u.back();
        if (std::u16string_view(u".,;:!?'\"").find(last) != std::u16string_view::npos) {
            --r.length;
        } else if (last == u')' || last == u']') {
            const char16_t open = last == u')' ? u'(' : u'[';
            // A closing bracket stays when its opener is inside the link: "/b_(c)" is kept whole,
            // while "/b)" loses the bracket.
            if (std::count(u.begin(), u.end(), open) >= std::count(u.begin(), u.end(), last)) break;
            --r.length;
        } else {
            break;
        }
    }
    return r;
}

void findLinks(Search& s, const std::vector<Regex>& patterns) {
    // Scheme URLs as written, e-mail addresses, then hosts given an http URL.
    static constexpr const char* kPrefixes[] = {"", "mailto:", "http://", "http://"};
    for (size_t i = 0; i < patterns.size(); ++i) {
        for (const auto& m : s.matches(*patterns[i])) {
            const NSRange r = trimmedLink(s, m.range);
            const std::string text = s.string(r);
            if (i == 0 && text.find("://") + 3 >= text.size()) continue;  // a scheme alone
            auto url = NSURL::URLWithString(kPrefixes[i] + text);
            if (!url) continue;
            // The range covers the text as written, although the URL may carry an added prefix. A
            // candidate NSURL refuses is not taken, which leaves its place open to later findings.
            s.take(NSTextCheckingResult::linkCheckingResultWithRange(r, std::move(*url)));
        }
    }
}

struct Day {
    int year = 0, month = 0, day = 0;
};

// The time written at location, if any: its hour, minute, second and where it ends.
struct TimeOfDay {
    // These defaults put a date without a written time at noon.
    int hour = 12, minute = 0, second = 0;
    NSUInteger end = 0;
};

std::optional<TimeOfDay> timeAt(const Search& s, const NSRegularExpression& regex,
                                NSUInteger location) {
    auto m = s.matchAt(regex, location);
    if (!m) return std::nullopt;
    TimeOfDay t;
    t.hour = s.number(m->rangeAtIndex(2));
    // The minute comes from the colon form, the Chinese form, or "半", half past; "3点" alone means
    // minute 0.
    t.minute = s.present(m->rangeAtIndex(3))   ? s.number(m->rangeAtIndex(3))
               : s.present(m->rangeAtIndex(6)) ? s.number(m->rangeAtIndex(6))
               : s.present(m->rangeAtIndex(7)) ? 30
                                               : 0;
    t.second = s.present(m->rangeAtIndex(4)) ? s.number(m->rangeAtIndex(4)) : 0;
    const std::u16string_view part = s.units(m->rangeAtIndex(1));
    const std::u16string_view ap = s.units(m->rangeAtIndex(5));
    // Both cases of the letter are compared because the pattern ignores case and the group returns
    // the text as written. "中午" moves only hours below 11: 中午1点 is 13:00, 中午11点 stays 11:00.
    const bool afternoon = part == u"下午" || part == u"晚上" || ap == u"p" || ap == u"P" ||
                           (part == u"中午" && t.hour < 11);
    // Checked before 12 is added: "15:00 pm" is refused as a time, and the date before it then
    // stands alone.
    if ((!ap.empty() || !part.empty()) && t.hour > 12) return std::nullopt;
    // 3 pm becomes 15 and 12 pm stays 12; the next line turns 12 am into 0.
    if (afternoon && t.hour < 12) t.hour += 12;
    if ((ap == u"a" || ap == u"A") && t.hour == 12) t.hour = 0;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    t.end = m->range.end();
    return t;
}

void takeDate(Search& s, const NSRegularExpression& timeRegex, NSRange range, const Day& d) {
    // The month is checked before daysInMonth uses it as an index. 2023-02-29 is dropped here,
    // 2024-02-29 passes.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return;
    const NSTimeZone zone = NSTimeZone::defaultTimeZone();
    TimeOfDay t;
    // The time must start right where the date ends. The range then grows over it, so "2024-05-01
    // 12:30" is one finding.
    if (auto written = timeAt(s, timeRegex, range.end())) {
        t = *written;
        range.length = t.end - range.location;
    }
    s.take(NSTextCheckingResult::dateCheckingResultWithRange(
        range, dateInZone(d.year, d.month, d.day, t.hour, t.minute, t.second, zone)));
}

void findDates(Search& s, const NSRegularExpression& numeric, const NSRegularExpression& chinese,
               const NSRegularExpression& monthFirst, const NSRegularExpression& dayFirst,
               const NSRegularExpression& time) {
    for (const auto& m : s.matches(numeric))
        takeDate(s, time, m.range,
                 {s.number(m.rangeAtIndex(1)), s.number(m.rangeAtIndex(3)),
                  s.number(m.rangeAtIndex(4))});
    // Read once, so every date without a year in this search gets the same one.
    const int year = thisYear(NSTimeZone::defaultTimeZone());
    for (const auto& m : s.matches(chinese))
        takeDate(s, time, m.range,
                 {s.present(m.rangeAtIndex(1)) ? s.number(m.rangeAtIndex(1)) : year,
                  s.number(m.rangeAtIndex(2)), s.number(m.rangeAtIndex(3))});
    for (const auto& m : s.matches(monthFirst))
        takeDate(s, time, m.range,
                 {s.number(m.rangeAtIndex(3)), monthOfName(s.units(m.rangeAtIndex(1))),
                  s.number(m.rangeAtIndex(2))});
    for (const auto& m : s.matches(dayFirst))
        takeDate(s, time, m.range,
                 {s.number(m.rangeAtIndex(3)), monthOfName(s.units(m.rangeAtIndex(2))),
                  s.number(m.rangeAtIndex(1))});
}

std::string trimmed(std::string text) {
    // The unsigned char parameter matters: isspace is undefined for the negative values that UTF-8
    // bytes can have as plain char.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

void findAddresses(Search& s, const NSRegularExpression& us, const NSRegularExpression& chinese) {
    for (const auto& m : s.matches(us)) {
        s.take(NSTextCheckingResult::addressCheckingResultWithRange(
            m.range, {{NSTextCheckingStreetKey, s.string(m.rangeAtIndex(1))},
                      {NSTextCheckingCityKey, s.string(m.rangeAtIndex(2))},
                      {NSTextCheckingStateKey, s.string(m.rangeAtIndex(3))},
                      {NSTextCheckingZIPKey, s.string(m.rangeAtIndex(4))}}));
    }
    for (const auto& m : s.matches(chinese)) {
        const NSRange province = m.rangeAtIndex(1), city = m.rangeAtIndex(2);
        if (!s.present(province) && !s.present(city)) continue;
        // The street starts after the last of province and city, so a district, which has no
        // component of its own, stays in the street text.
        const NSUInteger streetStart = s.present(city) ? city.end() : province.end();
        NSTextCheckingAddressComponents components{
            {NSTextCheckingStreetKey,
             trimmed(s.string(NSMakeRange(streetStart, m.range.end() - streetStart)))}};
        if (s.present(city)) components[NSTextCheckingCityKey] = s.string(city);
        if (s.present(province)) components[NSTextCheckingStateKey] = s.string(province);
        s.take(
            NSTextCheckingResult::addressCheckingResultWithRange(m.range, std::move(components)));
    }
}

void findPhoneNumbers(Search& s, const NSRegularExpression& phone,
                      const NSRegularExpression& numericDate) {
    for (const auto& m : s.matches(phone)) {
        // Written as a date, even an impossible one, it is no phone number.
        if (auto date = s.matchAt(numericDate, m.range.location); date && date->range == m.range)
            continue;
        const std::u16string_view u = s.units(m.range);
        const auto digits =
            std::count_if(u.begin(), u.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
        // Digits alone are counted, without separators, brackets or the plus sign: 12-34-56 has
        // six and is dropped.
        if (digits < 7 || digits > 15) continue;
        s.take(
            NSTextCheckingResult::phoneNumberCheckingResultWithRange(m.range, s.string(m.range)));
    }
}

}  // namespace

std::vector<NSTextCheckingResult> NSDataDetector::matchesInString(std::string_view text,
                                                                  unsigned /*options*/,
                                                                  NSRange range) const {
    // The findings live in this local object, so calls do not share any through the detector.
    Search s(text, range);
    const Patterns& p = *patterns_;
    if (types_ & NSTextCheckingTypeLink) findLinks(s, p.links);
    if (types_ & NSTextCheckingTypeDate)
        findDates(s, *p.numericDate, *p.chineseDate, *p.monthFirstDate, *p.dayFirstDate, *p.time);
    if (types_ & NSTextCheckingTypeAddress) findAddresses(s, *p.usAddress, *p.chineseAddress);
    if (types_ & NSTextCheckingTypePhoneNumber) findPhoneNumbers(s, *p.phone, *p.numericDate);
    return s.results();
}

std::optional<NSTextCheckingResult> NSDataDetector::firstMatchInString(std::string_view text,
                                                                       unsigned options,
                                                                       NSRange range) const {
    auto all = matchesInString(text, options, range);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}
