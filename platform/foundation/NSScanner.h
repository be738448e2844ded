#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/NSCharacterSet.h"
#include "platform/foundation/NSRange.h"

// Reads values from the front of a text, one after the other (the platform's NSScanner).
//
// The scanner keeps its text as UTF-16 units and a scan location into them. Each scan
// first passes over charactersToBeSkipped (white space and line breaks by default), then
// reads its value; a scan that finds no value answers false and leaves the location
// where it was. A plain value; main thread or any single thread.
class NSScanner {
public:
    explicit NSScanner(std::string_view text);
    static NSScanner scannerWithString(std::string_view text) { return NSScanner(text); }

    // An optional "+" or "-" and at least one decimal digit. A value beyond the range of
    // int stops at INT_MAX or INT_MIN and still counts as read; the location moves past
    // every digit. out may be null.
    bool scanInt(int* out);
    // Whether only characters to be skipped are left.
    bool isAtEnd() const;

    NSUInteger scanLocation() const { return location_; }
    // Clamped to the length of the text.
    void setScanLocation(NSUInteger location);
    const NSCharacterSet& charactersToBeSkipped() const { return skipped_; }
    void setCharactersToBeSkipped(NSCharacterSet set) { skipped_ = std::move(set); }
    std::string string() const;

private:
    // The first index at or after from that is not to be skipped.
    NSUInteger afterSkipped(NSUInteger from) const;

    std::u16string units_;
    NSUInteger location_ = 0;
    NSCharacterSet skipped_ = NSCharacterSet::whitespaceAndNewlineCharacterSet();
};
