/*
 * Keeps a process-wide registry of class names and parses the short texts that describe list and
 * map types. The registry starts with five value classes and the protocol's record classes, and
 * later registrations add to it. Parsing recurses over the text, builds a tree of pairs and looks
 * each class name up in the registry, so a record class must be registered before a text naming it
 * is parsed. Registering a record class also lets the keyed unarchiver create it.
 */
#include "sdk/push/PXTlvPair.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "platform/foundation/NSKeyedUnarchiver.h"
#include "sdk/push/PXTlvException.h"
#include "sdk/push/PXTlvObject.h"
#include "sdk/push/PXTpRecords.h"

namespace {

// Every class the codec can name. Entries are never removed, so their addresses stay
// valid for the process.
class TlvClassRegistry {
public:
    TlvClassRegistry() {
        add("NSNumber", PXTlvClass::Kind::Number, nullptr);
        add("NSString", PXTlvClass::Kind::String, nullptr);
        add("NSData", PXTlvClass::Kind::Data, nullptr);
        add("NSArray", PXTlvClass::Kind::Array, nullptr);
        add("NSDictionary", PXTlvClass::Kind::Dictionary, nullptr);
        for (const PXTpRecordClass& record : PXTpRecordClasses())
            add(record.name, PXTlvClass::Kind::Record, record.maker, record.slabMaker);
    }

    const PXTlvClass* find(std::string_view name) const {
        // Lookups share the lock and only registration excludes them; the transparent comparator
        // finds a string_view without building a string.
        std::shared_lock lock(mutex_);
        auto at = classes_.find(name);
        return at == classes_.end() ? nullptr : at->second.get();
    }

    // A record class becomes known to the unarchiver under the same name as well.
    const PXTlvClass* add(std::string name, PXTlvClass::Kind kind, PXTlvClass::Maker maker,
                          PXTlvClass::SlabMaker slabMaker = nullptr) {
        std::unique_lock lock(mutex_);
        // The key is a copy, because name is still needed for the unarchiver and for the class
        // object below.
        auto [at, added] = classes_.try_emplace(name, nullptr);
        // The first registration wins: a repeated name gets the existing class back, and the new
        // makers are ignored.
        if (!added) return at->second.get();
        if (kind == PXTlvClass::Kind::Record && maker) {
            NSKeyedUnarchiver::setClass(
                name, [maker](NSKeyedUnarchiver& coder) -> std::shared_ptr<NSCoding> {
                    // Captures just the function pointer, so unarchiving doesn't take the
                    // registry's lock. A record that fails to initialise becomes nullptr.
                    std::shared_ptr<PXTlvObject> record = maker();
                    if (!record || !record->initWithCoder(coder)) return nullptr;
                    return record;
                });
        }
        at->second = std::make_unique<PXTlvClass>(std::move(name), kind, maker, slabMaker);
        return at->second.get();
    }

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::unique_ptr<PXTlvClass>, std::less<>> classes_;
};

TlvClassRegistry& classRegistry() {
    // Built on the first call, so code running during static initialisation can register or look
    // up classes in any order.
    static TlvClassRegistry registry;
    return registry;
}

// The protocol's records can be unarchived before any record is encoded or decoded.
[[maybe_unused]] const bool kTlvRecordsKnownToTheUnarchiver = (classRegistry(), true);

bool isExtDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const PXTlvClass* PXTlvClass::named(std::string_view name) { return classRegistry().find(name); }

const PXTlvClass* PXTlvClass::registerRecord(std::string name, Maker maker, SlabMaker slabMaker) {
    return classRegistry().add(std::move(name), Kind::Record, maker, slabMaker);
}

std::string PXTlvDescriptionName(const PXTlvDescription& description) {
    if (std::holds_alternative<std::shared_ptr<const PXTlvPair>>(description)) return "PXTlvPair";
    const PXTlvClass* cls = std::get<const PXTlvClass*>(description);
    // A class name that was not found is held as a null pointer and has to be shown without being
    // dereferenced.
    return cls ? cls->name() : "(null)";
}

std::string PXTlvPair::description() const {
    std::string text = "<";
    // A list has no key, so a list of strings shows as "<(null), NSString>".
    text += key_ ? PXTlvDescriptionName(*key_) : "(null)";
    text += ", " + PXTlvDescriptionName(value_);
    return text += ">";
}

PXTlvDescription PXTlvPair::analyzeExtStr(std::string_view text) {
    constexpr const char* kWhere = "+[PXTlvPair analyzeExtStr:]";
    PXTlvCheck(!text.empty(), kWhere, "0");
    switch (text[0]) {
        case 'M': {
            PXTlvCheck(text.size() >= 3 && isExtDigit(text[1]) && isExtDigit(text[2]), kWhere, "0");
            // The key's length is needed because nothing else separates key from value. In
            // "M09ONSStringVONSData" the key is the 9 characters "ONSString" and the value is
            // "VONSData": a map from strings to lists of data.
            const size_t keyLength = static_cast<size_t>((text[1] - '0') * 10 + (text[2] - '0'));
            // Keeps the value's start within the text. A key or value left empty passes here and
            // fails in the recursive call.
            PXTlvCheck(3 + keyLength <= text.size(), kWhere, "0");
            PXTlvDescription key = analyzeExtStr(text.substr(3, keyLength));
            PXTlvDescription value = analyzeExtStr(text.substr(3 + keyLength));
            return pairWithValue(std::move(value), std::move(key));
        }
        case 'O':
            // The whole remainder is taken as the name. An unknown one gives a null class instead
            // of failing here.
            return PXTlvClass::named(text.substr(1));
        case 'V':
            return pairWithValue(analyzeExtStr(text.substr(1)), std::nullopt);
        default:
            PXTlvRaise(kWhere, "0");
    }
}

std::shared_ptr<const PXTlvPair> PXTlvPair::pairFromExtStr(std::string_view text) {
    constexpr const char* kWhere = "+[PXTlvPair pairFromExtStr:]";
    // Also bounds the recursion, since each level consumes at least one character.
    PXTlvCheck(text.size() < 128, kWhere, "[str length] < 128");
    PXTlvDescription description = analyzeExtStr(text);
    auto* pair = std::get_if<std::shared_ptr<const PXTlvPair>>(&description);
    // A text such as "ONSString" parses but names a single class, not a container.
    PXTlvCheck(pair != nullptr, kWhere, "[pair isKindOfClass:[PXTlvPair class]]");
    return *pair;
}
