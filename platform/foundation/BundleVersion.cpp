/*
 * Picks a bundle's version text and orders version texts by walking both at once. Where both sides
 * stand at a digit, whole runs are compared as numbers without converting them, so their length
 * cannot overflow.
 */
#include "platform/foundation/BundleVersion.h"

#include "platform/foundation/NSBundle.h"

std::string BundleVersion::text(const NSBundle& bundle, std::string_view fallback) {
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
        const Value version = bundle.objectForInfoDictionaryKey(key);
        if (!version.isNull()) return version.stringValue();
    }
    return std::string(fallback);
}

int BundleVersion::compareNumeric(std::string_view a, std::string_view b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Runs by value: leading zeros skipped, then the longer run is larger, then digits.
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            while (i + 1 < ei && a[i] == '0') ++i;
            while (j + 1 < ej && b[j] == '0') ++j;
            // Without leading zeros, more digits means a larger number: "6" against "10" is 1
            // digit against 2, giving -1. One digit is always kept, so "00" equals "0".
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            if (const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j)); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // All compared parts were equal, so the text with something left is larger: "1.4" comes before
    // "1.4.1".
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}
