#pragma once

#include <string>
#include <string_view>

class NSBundle;

// Version texts as the platform's libraries read and compare them.
struct BundleVersion {
    // The bundle's "CFBundleShortVersionString", else its "CFBundleVersion", as text;
    // fallback without either.
    static std::string text(const NSBundle& bundle, std::string_view fallback);
    // compare:options:NSNumericSearch: runs of digits compare by their value ("6.0" before
    // "10.3", "1.4.1" before "1.5"), everything else byte by byte; -1, 0 or 1.
    static int compareNumeric(std::string_view a, std::string_view b);
};
