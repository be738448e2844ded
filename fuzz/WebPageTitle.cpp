// Feeds arbitrary bytes as a page to the web view's title reader: it must not read out of
// bounds, and what it answers is trimmed, has no runs of white space, and is UTF-8 whenever
// the page is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/NSString.h"
#include "platform/uikit/UIWebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string title = UIWebView::titleOfHTML(page);
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    if (!title.empty() && (space(title.front()) || space(title.back()))) std::abort();
    if (title.find("  ") != std::string::npos) std::abort();
    if (NSString::isValidUTF8(page) && !NSString::isValidUTF8(title)) std::abort();
    return 0;
}
