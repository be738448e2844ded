#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The commands an in-app web page may send to the app, by name, with their codes. The one
// command so far, "qvsaveimg:", has no action behind it: canHandleUrl answers NO for every
// address, so a page's own navigation always goes ahead.
// Thread: main thread.
class JSApiManager {
public:
    static constexpr const char* kSaveImageCommand = "qvsaveimg:";
    static constexpr uint64_t kSaveImageCode = 1;

    // The shared table, made once with its entries.
    static std::shared_ptr<JSApiManager> sharedInstance();
    JSApiManager();

    // Command name -> command code.
    std::map<std::string, uint64_t, std::less<>> jsApiList;

    // Looks up the text after the address's first colon (none without a colon, or with
    // nothing after it) and reads its command code; the answer is NO for every address.
    bool canHandleUrl(std::string_view url) const;
};
