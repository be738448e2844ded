// NSString's locale-aware comparison, over ICU collators.
#include <unicode/ucol.h>

#include <memory>
#include <string>

#include "platform/foundation/NSString.h"

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// Opening a collator costs far more than a comparison (a tailored locale loads its
// rules), so each thread keeps the one it used last.
struct CachedCollator {
    std::string locale;
    std::unique_ptr<UCollator, CollatorCloser> collator;
};

UCollator* caseInsensitiveCollator(std::string_view localeIdentifier) {
    thread_local CachedCollator cached;
    if (cached.collator && cached.locale == localeIdentifier) return cached.collator.get();
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale(localeIdentifier);
    std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    // Secondary strength: letters and accents count, case and width do not.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    cached.locale = locale;
    cached.collator = std::move(collator);
    return cached.collator.get();
}

}  // namespace

int NSString::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                              std::string_view localeIdentifier) {
    UCollator* collator = caseInsensitiveCollator(localeIdentifier);
    if (!collator) return compare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return compare(a, b);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}
