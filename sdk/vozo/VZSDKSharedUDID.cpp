/*
 * Works out the shared identifier by treating the slot pasteboards as votes beside the app's own
 * stored record. A computation reads the user defaults, scans the slots, picks the identifier,
 * claims a slot if needed, and only then saves the record and reports. The cache lock is held
 * throughout, so simultaneous first calls yield one computation and one claim. The error argument
 * serves as a status report, not as a sign of failure.
 */
#include "sdk/vozo/VZSDKSharedUDID.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/device/UIPasteboard.h"
#include "platform/foundation/DeviceFolder.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUUID.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecRandom.h"
#include "sdk/vozo/VZSDKUtil.h"

namespace {

// The first answer of a process, per device folder generation.
struct VZSharedUDIDCache {
    std::mutex lock;
    std::optional<std::string> value;
    uint64_t generation = 0;
};

VZSharedUDIDCache& vzSharedUDIDCache() {
    static auto* cache = new VZSharedUDIDCache;  // lives for the process
    return *cache;
}

void vzUDIDReport(NSError* error, int64_t code, std::string description) {
    if (error)
        *error = NSError(VZSDKSharedUDID::kDomain, code, {{"description", std::move(description)}});
}

// Gives the empty string for a non-dictionary, a missing key or a value that is not text, so
// callers test emptiness alone to mean "absent".
std::string vzUDIDText(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString() ? value->asString() : std::string();
}

std::optional<Value> vzUDIDDate(const Value& dictionary, std::string_view key) {
    const Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!value || !value->isDate()) return std::nullopt;
    return *value;
}

std::string vzSlotName(int n) { return VZSDKSharedUDID::kSlotPrefix + std::to_string(n); }

// Works the identifier out from the local record and the slots, and writes what the
// scheme asks to be written.
std::string vzComputeSharedUDID(NSError* error) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const auto storedAppUID = defaults->objectForKey(VZSDKSharedUDID::kAppUIDKey);
    const std::string appUID =
        storedAppUID && storedAppUID->isString() ? storedAppUID->asString() : NSUUID().UUIDString();

    std::optional<Value> local;
    std::string storedID, ownSlot;
    std::optional<Value> optOutDate;
    if (auto found = defaults->objectForKey(VZSDKSharedUDID::kKey);
        found && found->isDictionary()) {
        // A copy, which the steps below may extend before it is written back.
        local = *found;
        storedID = vzUDIDText(*local, VZSDKSharedUDID::kKey);
        ownSlot = vzUDIDText(*local, VZSDKSharedUDID::kSlotKey);
        optOutDate = vzUDIDDate(*local, VZSDKSharedUDID::kOptOutKey);
    }

    std::string freeSlot;
    std::map<std::string, int> votes;
    for (int n = 0; n < VZSDKSharedUDID::kSlotCount; ++n) {
        const std::string name = vzSlotName(n);
        // Passing false looks the pasteboard up without creating it, so the scan does not bring
        // unused slots into being.
        auto pasteboard = UIPasteboard::pasteboardWithName(name, false);
        const Value record = pasteboard ? VZSDKSharedUDID::getDictFromPasteboard(pasteboard)
                                        : Value::emptyDictionary();
        const std::string id = vzUDIDText(record, VZSDKSharedUDID::kKey);
        if (id.empty()) {
            // Keeps the lowest free slot. The scan still goes on to the end, because later slots
            // carry votes and may hold this app's record.
            if (freeSlot.empty()) freeSlot = name;
        } else {
            ++votes[id];
        }
        if (vzUDIDText(record, VZSDKSharedUDID::kAppUIDKey) != appUID) continue;
        ownSlot = name;
        if (optOutDate) optOutDate = vzUDIDDate(record, VZSDKSharedUDID::kOptOutKey);
    }
    std::string mostCommon;
    int best = 0;
    // The map runs in ascending order of identifier and the test is >=, so a tie goes to the
    // greatest text, whatever the slot order. Example: "1a…" with 3 votes and "7c…" with 3 votes
    // gives "7c…".
    for (const auto& [id, count] : votes)
        if (count >= best) {
            best = count;
            mostCommon = id;
        }

    bool save = false, compromised = false;
    std::string id = storedID;
    if (id.empty()) {
        // An adopted identifier comes before a fresh one, so a newly installed app joins the value
        // the others already report.
        id = !mostCommon.empty() ? mostCommon : VZSDKSharedUDID::generateFreshSharedUDID();
        if (!local) {
            local = Value::dictionary({{VZSDKSharedUDID::kKey, id},
                                       {VZSDKSharedUDID::kAppUIDKey, appUID},
                                       {VZSDKSharedUDID::kCreatedKey,
                                        Value::date(NSDate::date().timeIntervalSince1970)}});
            save = true;
        }
    } else if (!mostCommon.empty() && mostCommon != storedID) {
        compromised = true;
    }

    // A slot is claimed when the app has none, or when its own slot is the first free one, having
    // lost its record. Example: with slot 3 as its own, now empty, and slots 0 to 2 taken, slot 3
    // is written again; if slot 1 were free as well, nothing would be written.
    if (!freeSlot.empty() && (ownSlot.empty() || ownSlot == freeSlot)) {
        // Passing true creates the pasteboard when it does not exist yet.
        if (auto pasteboard = UIPasteboard::pasteboardWithName(freeSlot, true)) {
            pasteboard->setPersistent(true);
            if (local) {
                // Set before archiving, so the copy in the slot names its slot just as the one in
                // the defaults does.
                local->set(VZSDKSharedUDID::kSlotKey, freeSlot);
                if (!id.empty()) VZSDKSharedUDID::setDictForPasteboard(*local, pasteboard);
                save = true;
            }
        }
    }
    // One write covers both a new record and a new slot name; a run that changed neither leaves
    // the defaults alone.
    if (save && local) defaults->setObject(*local, VZSDKSharedUDID::kKey);

    if (optOutDate) {
        vzUDIDReport(
            error, VZSDKSharedUDID::OptedOut,
            NSString::format("Application with unique id %s is opted-out from SharedUDID as of %s",
                             appUID.c_str(), optOutDate->description().c_str()));
        // Forty digits, the length of a real identifier.
        return std::string(40, '0');
    }
    if (compromised)
        vzUDIDReport(
            error, VZSDKSharedUDID::Discrepancy,
            "Found a discrepancy between stored SharedUDID (reliable) and redundant copies; "
            "one of the apps on the device is most likely corrupting the SharedUDID protocol");
    else
        vzUDIDReport(error, VZSDKSharedUDID::Retrieved, "SharedUDID succesfully retrieved");
    return id;
}

}  // namespace

std::string VZSDKSharedUDID::valueWithError(NSError* error) {
    VZSharedUDIDCache& cache = vzSharedUDIDCache();
    std::lock_guard guard(cache.lock);
    // Read before the computation: should the device folder change meanwhile, the cached answer
    // carries the old number and the next call computes anew.
    const uint64_t generation = DeviceFolder::generation();
    if (cache.value && cache.generation == generation) {
        // A cached answer reports Retrieved whatever code the computing call gave.
        vzUDIDReport(error, Retrieved, "SharedUDID in cache from first call");
        return *cache.value;
    }
    cache.value = vzComputeSharedUDID(error);
    cache.generation = generation;
    return *cache.value;
}

void VZSDKSharedUDID::setOptOut(bool optOut) {
    // Called first so that a record with an identifier normally exists before the date is added to
    // it. It must stay outside the guard below, since it takes the same non-recursive lock.
    value();
    auto defaults = NSUserDefaults::standardUserDefaults();
    const auto stored = defaults->objectForKey(kKey);
    Value local = stored && stored->isDictionary() ? *stored : Value::emptyDictionary();
    if (optOut)
        local.set(kOptOutKey, Value::date(NSDate::date().timeIntervalSince1970));
    else
        local.mutableDictionary().remove(kOptOutKey);
    defaults->setObject(local, kKey);
    VZSharedUDIDCache& cache = vzSharedUDIDCache();
    std::lock_guard guard(cache.lock);
    // Emptied after the defaults are written, so an answer computed from the older record is
    // dropped as well.
    cache.value.reset();
}

std::string VZSDKSharedUDID::generateFreshSharedUDID() {
    uint32_t random = 0;
    SecRandom::copyBytes(sizeof random, &random);
    // The zero padding keeps the total at 32 + 8 = 40 digits: a random 0x1f becomes "0000001f".
    return VZSDKUtil::md5(NSUUID().UUIDString()) + NSString::format("%08x", random);
}

Value VZSDKSharedUDID::getDictFromPasteboard(const std::shared_ptr<UIPasteboard>& pasteboard) {
    const auto data = pasteboard ? pasteboard->dataForPasteboardType(kDomain) : std::nullopt;
    return data ? dictionaryFromSlotData(*data) : Value::emptyDictionary();
}

void VZSDKSharedUDID::setDictForPasteboard(const Value& dictionary,
                                           const std::shared_ptr<UIPasteboard>& pasteboard) {
    if (!pasteboard) return;
    // When archiving fails, the slot keeps what it held.
    if (auto archive = NSKeyedArchiver::archivedDataWithRootObject(dictionary))
        pasteboard->setData(*archive, kDomain);
}

Value VZSDKSharedUDID::dictionaryFromSlotData(const Data& data) {
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    // Unreadable data and archives of other types look like an empty record, so the scan counts
    // such a slot as free.
    if (!value || !value->isDictionary()) return Value::emptyDictionary();
    return *value;
}
