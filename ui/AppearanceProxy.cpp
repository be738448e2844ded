/*
 * Keeps one recording of setter calls per class name and replays it on objects. The replay first
 * checks the argument encodings of each call with the string helpers here, and passes over a call
 * that has one they do not accept. The recursive form walks an object's class chain and looks up
 * each class's proxy in the shared registry.
 */
#include "ui/AppearanceProxy.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/foundation/DispatchOnce.h"

namespace {

// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t appearanceFirstCharacterLength(std::string_view s) {
    // The text must not be empty, since its first byte is read; both callers check that. A lead
    // byte of 0xE4 means 3 bytes, and the min keeps a sequence cut short from reaching past the
    // end.
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, s.size());
}

// The map is allocated once and never deleted, so it remains usable while other static objects are
// destroyed at exit.
std::map<std::string, std::shared_ptr<AppearanceProxy>>& appearanceRegistry() {
    static DispatchOnce once;
    static std::map<std::string, std::shared_ptr<AppearanceProxy>>* registry = nullptr;
    once.perform([] { registry = new std::map<std::string, std::shared_ptr<AppearanceProxy>>(); });
    return *registry;
}

}  // namespace

bool ap_isFirstCharacterEqual(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    return a.substr(0, appearanceFirstCharacterLength(a)) ==
           b.substr(0, appearanceFirstCharacterLength(b));
}

// Only A to Z are folded. The bytes of longer UTF-8 sequences all lie above that range, so they
// pass through unchanged and must match exactly.
bool ap_isFirstCharacterCaseInsensitiveEqual(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    std::string x(a.substr(0, appearanceFirstCharacterLength(a)));
    std::string y(b.substr(0, appearanceFirstCharacterLength(b)));
    auto lower = [](std::string& s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    };
    lower(x);
    lower(y);
    return x == y;
}

// "r*" and "R*" both give "*", but a small "v" stays because "V" is compared with its case. Only
// one qualifier goes: "rn*" gives "n*". An empty encoding matches none of the tests and comes back
// empty.
std::string ap_stringByRemovingMethodEnodingQualifiers(std::string_view encoding) {
    if (ap_isFirstCharacterCaseInsensitiveEqual(encoding, "r") ||
        ap_isFirstCharacterCaseInsensitiveEqual(encoding, "n") ||
        ap_isFirstCharacterCaseInsensitiveEqual(encoding, "o") ||
        ap_isFirstCharacterEqual(encoding, "V"))
        return std::string(encoding.substr(1));
    return std::string(encoding);
}

bool ap_copyAcceptsArgumentEncoding(std::string_view encoding) {
    static constexpr std::string_view kCopied[] = {"c",
                                                   "C",
                                                   "B",
                                                   "s",
                                                   "S",
                                                   "i",
                                                   "I",
                                                   "q",
                                                   "Q",
                                                   "f",
                                                   "d",
                                                   "@",
                                                   ":",
                                                   "#",
                                                   "*",
                                                   "{_NSRange=QQ}",
                                                   "{CGPoint=dd}",
                                                   "{CGSize=dd}",
                                                   "{CGRect={CGPoint=dd}{CGSize=dd}}"};
    // The list is matched whole, which is how "{UIEdgeInsets=dddd}" ends up refused.
    const std::string plain = ap_stringByRemovingMethodEnodingQualifiers(encoding);
    for (std::string_view known : kCopied)
        if (plain == ap_stringByRemovingMethodEnodingQualifiers(known)) return true;
    // Only the first character counts here, and it is that of the encoding as passed in. This
    // accepts "^v" and objects with a class name such as "@\"NSString\"", which the exact
    // comparison above does not find.
    return ap_isFirstCharacterEqual(encoding, "^") || ap_isFirstCharacterEqual(encoding, "@");
}

std::shared_ptr<AppearanceProxy> AppearanceProxy::appearanceForClass(const std::string& className) {
    auto& registry = appearanceRegistry();
    // Indexing inserts an empty pointer for a new name, and the next line fills that same slot
    // through the reference. Callers get a shared pointer, so a proxy they hold outlives
    // resetRegistry.
    auto& proxy = registry[className];
    if (!proxy) proxy = std::make_shared<AppearanceProxy>(className);
    return proxy;
}

void AppearanceProxy::resetRegistry() { appearanceRegistry().clear(); }

void AppearanceProxy::applyInvocationTo(AppearanceTarget& target) const {
    // A copy: a setter may record on this proxy while it is replayed.
    const std::vector<Invocation> recorded = invocations_;
    for (const Invocation& invocation : recorded) {
        // One unacceptable argument drops the whole call, while later calls still run. A call
        // without arguments always passes.
        const bool copyable =
            std::all_of(invocation.argumentEncodings.begin(), invocation.argumentEncodings.end(),
                        [](const std::string& e) { return ap_copyAcceptsArgumentEncoding(e); });
        if (copyable && invocation.apply) invocation.apply(target);
    }
}

// With the chain C, B, A and upToSuperClass "B", the part kept is C, B, and reversing it replays B
// and then C. A is never touched.
void AppearanceProxy::applyInvocationRecursivelyTo(AppearanceTarget& target,
                                                   const std::string& upToSuperClass) {
    const std::vector<std::string> chain = target.appearanceClassChain();
    const auto last = std::find(chain.begin(), chain.end(), upToSuperClass);
    if (last == chain.end()) return;
    // The + 1 takes the named class in as well, because the end of a range is exclusive.
    std::vector<std::string> classes(chain.begin(), last + 1);
    std::reverse(classes.begin(), classes.end());
    // A class with no settings gets an empty proxy here, which replays nothing. The returned
    // pointer keeps the proxy alive until its replay ends, even if a setter resets the registry.
    for (const std::string& name : classes) appearanceForClass(name)->applyInvocationTo(target);
}
