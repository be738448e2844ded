/*
 * Settles the identifier by comparing the copy in the app's user defaults with the copies in the
 * slot pasteboards: the stored one is answered if there is one, else the most frequent one in the
 * slots, else a newly made one. The outcome goes back to the defaults and, if the app has no
 * filled slot of its own, to a free slot. valueWithError() does this work under the cache's lock
 * and repeats it only when the device folder generation changes.
 */
#include "sdk/feedback/FDFeedbackSharedUDID.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSProcessInfo.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/CCDigest.h"
#include "platform/security/SecRandom.h"

namespace {

// The answer and the generation it was computed in belong together; both are touched only while
// lock is held.
struct FDSharedUDIDCache {
    std::mutex lock;
    std::optional<std::string> value;
    uint64_t generation = 0;
};

FDSharedUDIDCache& fdSharedUDIDCache() {
    static auto* cache = new FDSharedUDIDCache;  // lives for the process
    return *cache;
}

void fdReportUDID(NSError* error, int64_t code, std::string description) {
    if (error)
        *error =
            NSError(FDFeedbackSharedUDID::kDomain, code, {{"description", std::move(description)}});
}

std::string fdTextEntry(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString() ? value->asString() : std::string();
}

std::string fdComputeSharedUDID(NSError* error) {
    using U = FDFeedbackSharedUDID;
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string bundleId = NSBundle::mainBundle()->bundleIdentifier();

    // Stays empty when the defaults hold no dictionary; a new one is then built below.
    std::optional<Value> local;
    std::string storedId, slotName;
    if (auto found = defaults->objectForKey(U::kKey); found && found->isDictionary()) {
        local = *found;
        storedId = fdTextEntry(*local, U::kKey);
        slotName = fdTextEntry(*local, U::kSlotKey);
    }

    std::string freeSlot;
    std::map<std::string, int> tally;
    std::optional<Value> optOutDate;
    for (int n = 0; n < U::kSlotCount; ++n) {
        const std::string name = U::kSlotPrefix + std::to_string(n);
        // The false asks for an existing pasteboard only, so the scan does not create the slots it
        // looks for.
        auto pasteboard = UIPasteboard::pasteboardWithName(name, false);
        if (!pasteboard) {
            if (freeSlot.empty()) freeSlot = name;
            continue;
        }
        const Value dict = U::getDictFromPasteboard(pasteboard);
        const std::string id = fdTextEntry(dict, U::kKey);
        if (id.empty()) {
            if (freeSlot.empty()) freeSlot = name;
        } else {
            ++tally[id];
        }
        // If several slots carry this bundle id, the last one decides, both for the slot name and
        // for the opt-out date, which is cleared again when that slot has none.
        if (!bundleId.empty() && fdTextEntry(dict, U::kBundleIdKey) == bundleId) {
            slotName = name;
            const Value* date = dict.find(U::kOptOutKey);
            optOutDate = date ? std::optional<Value>(*date) : std::nullopt;
        }
    }

    // The most reliable identifier: the highest count; among equal counts the last in the
    // order of the identifiers (the statistics library's copy decides alike).
    std::string mostReliable;
    int best = 0;
    // With the counts a: 2, b: 3, c: 3 the walk takes a, then b, then c, and ends with c.
    for (const auto& [id, count] : tally) {
        if (count >= best) {
            best = count;
            mostReliable = id;
        }
    }

    bool save = false, compromised = false;
    std::string id = storedId;
    if (id.empty()) {
        id = !mostReliable.empty() ? mostReliable : U::getSharedUDID();
        if (!local) {
            local = Value::dictionary(
                {{U::kKey, id},
                 {U::kBundleIdKey, bundleId},
                 {U::kCreatedKey, Value::date(NSDate::date().timeIntervalSince1970)}});
            if (optOutDate) local->set(U::kOptOutKey, *optOutDate);
            save = true;
        }
    } else if (!mostReliable.empty() && mostReliable != storedId) {
        compromised = true;
    }

    // A slot is claimed when the app knows none of its own, or when its own is the first free one,
    // its contents having gone. An app whose slot is a different one writes nothing here.
    if (!freeSlot.empty() && (slotName.empty() || slotName == freeSlot)) {
        if (auto pasteboard = UIPasteboard::pasteboardWithName(freeSlot, true)) {
            pasteboard->setPersistent(true);
            if (local) {
                // Set before the archive is made, so that the copy in the slot names its slot too.
                local->set(U::kSlotKey, freeSlot);
                if (!id.empty()) U::setDict(*local, pasteboard);
                save = true;
            }
        }
    }
    if (save && local) defaults->setObject(*local, U::kKey);

    // Tested before the discrepancy, so an opt-out outranks it. Only the answer turns to zeros;
    // the defaults and the slot were dealt with above.
    if (optOutDate) {
        fdReportUDID(error, U::OptedOut,
                     NSString::format("Application %s is opted-out from SharedUDID as of %s",
                                      bundleId.c_str(), optOutDate->description().c_str()));
        return std::string(40, '0');
    }
    if (compromised)
        fdReportUDID(error, U::Discrepancy,
                     "Found a discrepancy between stored SharedUDID (reliable) and redundant "
                     "copies; one of the apps on the device is most likely corrupting the "
                     "SharedUDID protocol");
    else
        fdReportUDID(error, U::Retrieved, "SharedUDID succesfully retrieved");
    return id;
}

}  // namespace

std::string FDFeedbackSharedUDID::valueWithError(NSError* error) {
    FDSharedUDIDCache& cache = fdSharedUDIDCache();
    std::lock_guard guard(cache.lock);
    const uint64_t generation = DeviceFolder::generation();
    if (cache.value && cache.generation == generation) {
        // The codes OptedOut and Discrepancy reach only the call that computed the value; later
        // calls get the same text with Retrieved.
        fdReportUDID(error, Retrieved, "SharedUDID in cache from first call");
        return *cache.value;
    }
    cache.value = fdComputeSharedUDID(error);
    cache.generation = generation;
    return *cache.value;
}

// The 16 digest bytes give 32 digits and the number 8 more, 40 in all. A random number of 255 ends
// the text with "000000ff".
std::string FDFeedbackSharedUDID::getSharedUDID() {
    const Data digest = CCDigest::md5(NSProcessInfo::globallyUniqueString());
    std::string text;
    for (size_t i = 0; i < digest.length(); ++i)
        text += NSString::format("%02x", digest.bytes()[i]);
    uint32_t random = 0;
    SecRandom::copyBytes(sizeof random, &random);
    if (random == UINT32_MAX) random = 0;
    return text + NSString::format("%08llx", static_cast<unsigned long long>(random));
}

void FDFeedbackSharedUDID::setDict(const Value& dictionary,
                                   const std::shared_ptr<UIPasteboard>& pasteboard) {
    if (!pasteboard) return;
    if (auto archive = NSKeyedArchiver::archivedDataWithRootObject(dictionary))
        pasteboard->setData(*archive, kDomain);
}

Value FDFeedbackSharedUDID::getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard) {
    const auto data = pasteboard ? pasteboard->dataForPasteboardType(kDomain) : std::nullopt;
    return data ? dictionaryFromSlotData(*data) : Value::emptyDictionary();
}

Value FDFeedbackSharedUDID::dictionaryFromSlotData(const Data& data) {
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    if (!value || !value->isDictionary()) return Value::emptyDictionary();
    return *value;
}
