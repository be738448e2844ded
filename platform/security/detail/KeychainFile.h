#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/security/SecBase.h"

// One app's keychain file: reads it, hands its items to a step, and writes it back
// when the step changed them, all under one lock (a process mutex and an flock on a
// lock file beside it, so processes sharing the device folder take turns).
//
// Items are dictionaries keyed by the SecItem attribute names, with kSecClass,
// kSecValueData and both dates always present. The step answers a status; the file
// is written only when that is errSecSuccess and the step set *changed.
class KeychainFile {
public:
    using Items = std::vector<Value>;
    using Step = std::function<OSStatus(Items& items, bool* changed)>;

    explicit KeychainFile(std::string path) : path_(std::move(path)) {}

    // errSecIO when the folder or file cannot be made, locked or written.
    OSStatus perform(const Step& step) const;

    // The items of file bytes, or nullopt when they are not a keychain. Outside input
    // as far as the keychain knows: every item is checked for kinds and keys.
    static std::optional<Items> decode(const Data& bytes);
    static std::optional<Data> encode(const Items& items);

private:
    std::string path_;
};
