#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIGeometry.h"

// An object whose class takes part in appearance proxies: the replay finds the target's
// own class by dynamic_cast, and the recursive replay walks its class chain.
class AppearanceTarget {
public:
    virtual ~AppearanceTarget() = default;
    // The class names from the object's own class up to the most general one that has an
    // appearance, most specific first.
    virtual std::vector<std::string> appearanceClassChain() const = 0;
};

// The type encodings of the arguments a recorded setter takes, as the runtime writes them
// ("d" for a double, "@" for an object, "{CGRect={CGPoint=dd}{CGSize=dd}}" ...).
template <class T>
std::string ap_encodingOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return "B";
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
        return "c";
    else if constexpr (std::is_same_v<U, unsigned char>)
        return "C";
    else if constexpr (std::is_same_v<U, short>)
        return "s";
    else if constexpr (std::is_same_v<U, unsigned short>)
        return "S";
    else if constexpr (std::is_same_v<U, int>)
        return "i";
    else if constexpr (std::is_same_v<U, unsigned>)
        return "I";
    else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>)
        return "q";
    else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>)
        return "Q";
    else if constexpr (std::is_same_v<U, float>)
        return "f";
    else if constexpr (std::is_same_v<U, double>)
        return "d";
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return "*";
    else if constexpr (std::is_same_v<U, NSRange>)
        return "{_NSRange=QQ}";
    else if constexpr (std::is_same_v<U, CGPoint>)
        return "{CGPoint=dd}";
    else if constexpr (std::is_same_v<U, CGSize>)
        return "{CGSize=dd}";
    else if constexpr (std::is_same_v<U, CGRect>)
        return "{CGRect={CGPoint=dd}{CGSize=dd}}";
    else if constexpr (std::is_same_v<U, UIEdgeInsets>)
        return "{UIEdgeInsets=dddd}";
    else if constexpr (std::is_pointer_v<U>)
        return "^v";
    else if constexpr (std::is_same_v<U, std::string>)
        return "@\"NSString\"";
    else
        return "@";  // shared objects, blocks
}

// The encoding rules of the recorded-message copy.
// Both strings non-empty with equal first characters.
bool ap_isFirstCharacterEqual(std::string_view a, std::string_view b);
// The same, ignoring case.
bool ap_isFirstCharacterCaseInsensitiveEqual(std::string_view a, std::string_view b);
// Without one leading method-type qualifier ("r", "n", "o" in either case, or "V").
std::string ap_stringByRemovingMethodEnodingQualifiers(std::string_view encoding);
// Whether a recorded message's copy takes an argument of this encoding: the scalar,
// object, selector, class, C-string, range, point, size and rect encodings (after one
// qualifier), any pointer, and any object with a class name; nothing else.
bool ap_copyAcceptsArgumentEncoding(std::string_view encoding);

// The appearance of a class: setters sent to it are recorded, in order, and replayed on
// every instance of the class made afterwards, so the last setter of a property wins.
// One proxy per class name lives in a registry made once and kept for the whole process.
//
// A setter is recorded as a typed closure with the encodings of its arguments; the replay
// skips a recorded message whose arguments the copy cannot take (a structure other than
// range, point, size and rect), so it is kept but never applied.
// Thread: the registry is made once under a guard; recording and replaying are for the
// main thread.
class AppearanceProxy {
public:
    using Apply = std::function<void(AppearanceTarget& target)>;
    struct Invocation {
        std::vector<std::string> argumentEncodings;
        Apply apply;
    };

    explicit AppearanceProxy(std::string mainClass) : mainClass_(std::move(mainClass)) {}

    // The proxy of the class name, made on first use.
    static std::shared_ptr<AppearanceProxy> appearanceForClass(const std::string& className);
    // For tests: forgets every proxy and its recording.
    static void resetRegistry();

    // Records a setter of T with its arguments.
    template <class T, class... P, class... A>
    void record(void (T::*setter)(P...), A&&... args) {
        static_assert(sizeof...(P) == sizeof...(A));
        auto bound = std::make_tuple(std::decay_t<P>(std::forward<A>(args))...);
        recordInvocation({{ap_encodingOf<P>()...}, [setter, bound](AppearanceTarget& target) {
                              if (auto* object = dynamic_cast<T*>(&target))
                                  std::apply([&](const auto&... a) { (object->*setter)(a...); },
                                             bound);
                          }});
    }
    void recordInvocation(Invocation invocation) { invocations_.push_back(std::move(invocation)); }

    // Replays the recording on the target, in order.
    void applyInvocationTo(AppearanceTarget& target) const;
    // Replays the proxies of the target's class chain up to and including the named class,
    // the most general first, so a subclass's settings win. Nothing when the class is not in
    // the chain.
    static void applyInvocationRecursivelyTo(AppearanceTarget& target,
                                             const std::string& upToSuperClass);

    const std::string& mainClass() const { return mainClass_; }
    const std::vector<Invocation>& invocations() const { return invocations_; }

private:
    std::string mainClass_;
    std::vector<Invocation> invocations_;
};
