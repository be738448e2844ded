/*
 * Works out one identifier that apps share through named pasteboards, and remembers it in the user
 * defaults and in a process-wide cache. valueWithError() answers from the cache or runs
 * computeSharedUDID(), which reads the stored dictionary, scans the slots, settles on an
 * identifier and, where a slot may be claimed, writes a copy there. An identifier already stored
 * wins over the slots; the slots decide only when none is stored. setOptOut() changes the stored
 * dictionary and empties the cache, so the next call computes again.
 */
#include "sdk/lumechat/stats/LMStatSharedUDID.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUUID.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/CCDigest.h"
#include "platform/security/SecRandom.h"

namespace {

// The first answer of a process: set once, under the lock, per device generation.
struct SharedUDIDCache {
    // Also held during the whole computation, so two threads cannot each generate an identifier or
    // claim a slot.
    std::mutex lock;
    std::optional<std::string> value;
    uint64_t generation = 0;
};

SharedUDIDCache& sharedUDIDCache() {
    static auto* cache = new SharedUDIDCache;  // lives for the process
    return *cache;
}

// Fills in the error on success too, with code Retrieved; callers have to look at the code rather
// than at whether an error was set.
void report(NSError* error, int64_t code, std::string description) {
    if (error)
        *error =
            NSError(LMStatSharedUDID::kDomain, code, {{"description", std::move(description)}});
}

// A missing entry and one of another type both read as "", so odd contents in a slot written by
// another app are treated as no entry.
std::string textEntry(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString() ? value->asString() : std::string();
}

std::optional<Value> dateEntry(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!value || !value->isDate()) return std::nullopt;
    return *value;
}

// Computes the identifier (steps of the scheme), with the error to report.
std::string computeSharedUDID(NSError* error) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const auto storedAppUID = defaults->objectForKey(LMStatSharedUDID::kAppUIDKey);
    const std::string appUID =
        storedAppUID && storedAppUID->isString() ? storedAppUID->asString() : NSUUID().UUIDString();

    std::optional<Value> local;
    std::string storedId, slotName;
    std::optional<Value> optOutDate;
    if (auto found = defaults->objectForKey(LMStatSharedUDID::kKey);
        found && found->isDictionary()) {
        local = *found;
        storedId = textEntry(*local, LMStatSharedUDID::kKey);
        slotName = textEntry(*local, LMStatSharedUDID::kSlotKey);
        optOutDate = dateEntry(*local, LMStatSharedUDID::kOptOutKey);
    }

    std::string freeSlot;
    std::map<std::string, int> tally;
    for (int n = 0; n < LMStatSharedUDID::kSlotCount; ++n) {
        const std::string name = LMStatSharedUDID::kSlotPrefix + std::to_string(n);
        // The false asks for an existing pasteboard only; the scan does not create the slots it
        // looks for.
        auto pasteboard = UIPasteboard::pasteboardWithName(name, false);
        const Value dict = pasteboard ? LMStatSharedUDID::getDictFromPasteboard(pasteboard)
                                      : Value::emptyDictionary();
        const std::string id = textEntry(dict, LMStatSharedUDID::kKey);
        if (id.empty()) {
            // Keeps the first free slot in number order; later free ones are ignored.
            if (freeSlot.empty()) freeSlot = name;
        } else {
            ++tally[id];
        }
        // The key is looked up first because textEntry() answers "" for a missing one, which would
        // equal an empty appUID.
        if (!dict.find(LMStatSharedUDID::kAppUIDKey) ||
            textEntry(dict, LMStatSharedUDID::kAppUIDKey) != appUID)
            continue;
        slotName = name;
        if (optOutDate) optOutDate = dateEntry(dict, LMStatSharedUDID::kOptOutKey);
    }

    // The most reliable identifier: the highest count; among equal counts the last in
    // order of the identifiers.
    std::string mostReliable;
    // Each tallied identifier has a count of at least 1, so mostReliable stays empty only if no
    // slot holds one. With counts a1: 2, b2: 2 and c3: 1 the loop ends on b2, since >= lets a
    // later equal count replace an earlier one.
    int best = 0;
    for (const auto& [id, count] : tally) {
        if (count >= best) {
            best = count;
            mostReliable = id;
        }
    }

    bool save = false, compromised = false;
    std::string id = storedId;
    if (id.empty()) {
        id = !mostReliable.empty() ? mostReliable : LMStatSharedUDID::generateFreshSharedUDID();
        if (!local) {
            local = Value::dictionary({{LMStatSharedUDID::kKey, id},
                                       {LMStatSharedUDID::kAppUIDKey, appUID},
                                       {LMStatSharedUDID::kCreatedKey,
                                        Value::date(NSDate::date().timeIntervalSince1970)}});
            if (optOutDate) local->set(LMStatSharedUDID::kOptOutKey, *optOutDate);
            save = true;
        }
    } else if (!mostReliable.empty() && storedId != mostReliable) {
        compromised = true;
    }

    // Claims a slot if this app has none, or if its recorded slot is the first free one and so has
    // lost its contents. With slots 0 to 2 filled, an app without a slot takes slot 3, while one
    // recorded in slot 1 writes nothing. When all 100 are filled, freeSlot is empty and the step
    // is skipped.
    if (!freeSlot.empty() && (slotName.empty() || slotName == freeSlot)) {
        if (auto pasteboard = UIPasteboard::pasteboardWithName(freeSlot, true)) {
            pasteboard->setPersistent(true);
            if (local) {
                // Set before the dictionary is written out, so the pasteboard copy and the one in
                // the defaults both name the slot.
                local->set(LMStatSharedUDID::kSlotKey, freeSlot);
                save = true;
                if (!id.empty()) LMStatSharedUDID::setDict(*local, pasteboard);
            }
        }
    }
    if (save && local) defaults->setObject(*local, LMStatSharedUDID::kKey);

    // Only the answer is masked: by now the identifier has been settled and the saving above is
    // done.
    if (optOutDate) {
        report(
            error, LMStatSharedUDID::OptedOut,
            NSString::format("Application with unique id %s is opted-out from SharedUDID as of %s",
                             appUID.c_str(), optOutDate->description().c_str()));
        return std::string(40, '0');
    }
    if (compromised)
        report(
            error, LMStatSharedUDID::Discrepancy,
            "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; one of "
            "the apps on the device is most likely corrupting the SharedUDID protocol");
    else
        report(error, LMStatSharedUDID::Retrieved, "SharedUDID succesfully retrieved");
    return id;
}

}  // namespace

std::string LMStatSharedUDID::valueWithError(NSError* error) {
    SharedUDIDCache& cache = sharedUDIDCache();
    std::lock_guard guard(cache.lock);
    const uint64_t generation = DeviceFolder::generation();
    // A hit reports Retrieved whatever the first call reported, so OptedOut and Discrepancy reach
    // only the caller whose call computes the answer. A new device folder generation makes the
    // cached value stale.
    if (cache.value && cache.generation == generation) {
        report(error, Retrieved, "SharedUDID in cache from first call");
        return *cache.value;
    }
    cache.value = computeSharedUDID(error);
    cache.generation = generation;
    return *cache.value;
}

void LMStatSharedUDID::setOptOut(bool optOut) {
    // Called for its effect: it gives computeSharedUDID() the chance to store a dictionary before
    // the date is added to it. It must come before the lock below, which it takes itself.
    value();
    auto defaults = NSUserDefaults::standardUserDefaults();
    const auto stored = defaults->objectForKey(kKey);
    Value local = stored && stored->isDictionary() ? *stored : Value::emptyDictionary();
    if (optOut)
        local.set(kOptOutKey, Value::date(NSDate::date().timeIntervalSince1970));
    else
        local.mutableDictionary().remove(kOptOutKey);
    defaults->setObject(local, kKey);
    SharedUDIDCache& cache = sharedUDIDCache();
    std::lock_guard guard(cache.lock);
    cache.value.reset();
}

std::string LMStatSharedUDID::generateFreshSharedUDID() {
    const Data digest = CCDigest::md5(NSUUID().UUIDString());
    std::string text;
    // Two digits for each of the 16 bytes make 32, and the eight below bring the text to 40. The
    // zero padding keeps that length: a random value of 0x2a becomes "0000002a".
    for (size_t i = 0; i < digest.length(); ++i)
        text += NSString::format("%02x", digest.bytes()[i]);
    uint32_t random = 0;
    SecRandom::copyBytes(sizeof random, &random);
    return text + NSString::format("%08x", random);
}

void LMStatSharedUDID::setDict(const Value& dictionary,
                               const std::shared_ptr<UIPasteboard>& pasteboard) {
    if (!pasteboard) return;
    if (auto archive = NSKeyedArchiver::archivedDataWithRootObject(dictionary))
        pasteboard->setData(*archive, kDomain);
}

Value LMStatSharedUDID::getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard) {
    const auto data = pasteboard ? pasteboard->dataForPasteboardType(kDomain) : std::nullopt;
    return data ? dictionaryFromSlotData(*data) : Value::emptyDictionary();
}

Value LMStatSharedUDID::dictionaryFromSlotData(const Data& data) {
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    // The empty dictionary makes the scan count the slot as free, so unreadable contents may be
    // overwritten by the next app that claims it.
    if (!value || !value->isDictionary()) return Value::emptyDictionary();
    return *value;
}
