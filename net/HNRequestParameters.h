#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

// The parameters of a request as the request serializers take them: none, a
// property-list value (in practice a dictionary of texts and numbers), or a tree that
// also holds sets, which a Value cannot hold. A plain value; copies share the tree.
//
// Made implicitly from a Value, so callers pass their dictionaries as they are; a null
// Value is no parameters at all. The builders make the nodes a Value has no kind for:
//
//     HNRequestParameters::dictionary({{"t", HNRequestParameters::set({"b", "a"})},
//                                      {"v", Value(2)}})
class HNRequestParameters {
public:
    using Entry = std::pair<std::string, HNRequestParameters>;

    // No parameters.
    HNRequestParameters() = default;
    HNRequestParameters(Value value);
    HNRequestParameters(const char* text) : HNRequestParameters(Value(text)) {}

    // A dictionary whose values may hold sets. Entries keep their order; the query-string
    // encoding sorts them anyway. A later entry with the same key replaces an earlier one.
    static HNRequestParameters dictionary(std::vector<Entry> entries);
    // An array whose elements may hold sets.
    static HNRequestParameters array(std::vector<HNRequestParameters> elements);
    // A set: members that are equal values count once.
    static HNRequestParameters set(std::vector<HNRequestParameters> members);

    enum class Kind { Value, Dictionary, Array, Set };

    // None: made by default or from a null Value.
    bool isNone() const { return kind() == Kind::Value && value_.isNull(); }
    Kind kind() const;
    // The value when the parameters are a plain Value (none is a null Value); nullptr for
    // the nodes made by the builders.
    const Value* value() const { return node_ ? nullptr : &value_; }
    // The entries of a dictionary node, or the elements or members of an array or set
    // node (with empty keys); empty for a plain Value.
    const std::vector<Entry>& children() const;

private:
    struct Node;
    Value value_;
    std::shared_ptr<const Node> node_;
};
