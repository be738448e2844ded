#pragma once

#include <string>

// Scripts the in-app web view runs in its pages.
class JSUtils {
public:
    // A script whose evaluation returns the page's document.title. A new string each time.
    static std::string jsForFetchingTitle();
};
