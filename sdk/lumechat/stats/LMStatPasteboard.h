#pragma once

#include <optional>
#include <string>
#include <string_view>

// A persistent pasteboard per company, named after the main bundle's identifier without its
// last component ("com.vesk" for "com.vesk.app"; an identifier without a dot names its own
// pasteboard), through which apps of one company share small texts.
// Thread: every member may be called from any thread.
class LMStatPasteboard {
public:
    static std::string getCompanyDomain();
    // Stores the text under the type on the company pasteboard, making it when needed.
    static void set(std::string_view type, std::string_view value);
    // The text stored under the type; nullopt when there is none or it is not UTF-8.
    static std::optional<std::string> get(std::string_view type);
};
