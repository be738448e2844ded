#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sdk/push/detail/PXTlvRecordSlab.h"

class PXTlvObject;
class PXTlvClass;
class PXTlvPair;

// What a reader expects of a field: a class (number, string, bytes or a record
// class), or a pair describing a list (no key) or a map. A null class stands for a
// class name nobody knows; reading with it fails.
using PXTlvDescription = std::variant<const PXTlvClass*, std::shared_ptr<const PXTlvPair>>;

// A class the codec knows by name: the value classes "NSNumber", "NSString",
// "NSData", "NSArray", "NSDictionary", and every record class. The registry knows the
// push protocol's records from the start, so any of them can be named before the
// first record is decoded; other record classes register themselves.
// Thread: safe from any thread.
class PXTlvClass {
public:
    enum class Kind { Number, String, Data, Array, Dictionary, Record };
    using Maker = std::shared_ptr<PXTlvObject> (*)();
    // Makes the same record as the maker, in the slabs of a list being read.
    using SlabMaker = std::shared_ptr<PXTlvObject> (*)(PXTlvRecordSlabs& slabs);

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    // A new record with its defaults; only for record classes.
    std::shared_ptr<PXTlvObject> make() const { return maker_ ? maker_() : nullptr; }
    // The same, as an element of a list: in the list's slabs when the class was
    // registered with a slab maker, else as make() makes it.
    std::shared_ptr<PXTlvObject> make(PXTlvRecordSlabs& slabs) const {
        return slabMaker_ ? slabMaker_(slabs) : make();
    }

    // The class of that name, or nullptr. Classes live for the whole process.
    static const PXTlvClass* named(std::string_view name);
    // Makes a record class known by its name; a name already known keeps its class.
    static const PXTlvClass* registerRecord(std::string name, Maker maker,
                                            SlabMaker slabMaker = nullptr);
    template <class Record>
    static const PXTlvClass* registerRecord() {
        return registerRecord(Record::kClassName, makerOf<Record>(), slabMakerOf<Record>());
    }
    // The two makers of a record class.
    template <class Record>
    static Maker makerOf() {
        return []() -> std::shared_ptr<PXTlvObject> { return std::make_shared<Record>(); };
    }
    template <class Record>
    static SlabMaker slabMakerOf() {
        return [](PXTlvRecordSlabs& slabs) -> std::shared_ptr<PXTlvObject> {
            return slabs.make<Record>();
        };
    }

    PXTlvClass(std::string name, Kind kind, Maker maker, SlabMaker slabMaker = nullptr)
        : name_(std::move(name)), kind_(kind), maker_(maker), slabMaker_(slabMaker) {}

private:
    std::string name_;
    Kind kind_;
    Maker maker_;
    SlabMaker slabMaker_;
};

// A node of a container description: a list of value (no key), or a map from key
// to value. Each side is a class or another pair.
class PXTlvPair {
public:
    PXTlvPair(PXTlvDescription value, std::optional<PXTlvDescription> key)
        : value_(std::move(value)), key_(std::move(key)) {}
    static std::shared_ptr<const PXTlvPair> pairWithValue(PXTlvDescription value,
                                                          std::optional<PXTlvDescription> key) {
        return std::make_shared<const PXTlvPair>(std::move(value), std::move(key));
    }

    const std::optional<PXTlvDescription>& key() const { return key_; }
    const PXTlvDescription& value() const { return value_; }
    bool isList() const { return !key_; }

    // "<key, value>" with the class names of both sides ("(null)" for no key).
    std::string description() const;

    // Parses one description, read left to right:
    //   "V" element            a list of element
    //   "M" dd key value       a map; dd (two digits) is the length of the key's text
    //   "O" ClassName          that class
    // Anything else fails with "0".
    static PXTlvDescription analyzeExtStr(std::string_view text);
    // The container description of a field declaration: fails with "[str length] < 128"
    // for 128 characters or more, and with "[pair isKindOfClass:[PXTlvPair class]]"
    // when it names a single class.
    static std::shared_ptr<const PXTlvPair> pairFromExtStr(std::string_view text);

private:
    PXTlvDescription value_;
    std::optional<PXTlvDescription> key_;
};

// The name a description shows: the class's name, "PXTlvPair", or "(null)".
std::string PXTlvDescriptionName(const PXTlvDescription& description);
