/*
 * Finds a property by name, first in a cache and then in the table of built-in entries, wrapping
 * an entry in a small object the first time it is asked for. A name found in neither place is
 * offered to the caller's initializer, which fills a temporary mutable property; an immutable
 * snapshot of that is returned and is not cached. Copying relies on the same split: immutable
 * properties are shared, mutable ones are duplicated.
 */
#include "anim/MOAnimatableProperty.h"

#include <cstdio>
#include <unordered_map>

#include "anim/detail/MOBuiltInProperties.h"

namespace {

// A built-in property: a face over one entry of the table, which lives for the process.
class MOStaticAnimatableProperty : public MOAnimatableProperty {
public:
    explicit MOStaticAnimatableProperty(const MO::detail::BuiltInProperty& entry) : entry_(entry) {}

    const std::string& name() const override { return entry_.name; }
    const ReadBlock& readBlock() const override { return entry_.readBlock; }
    const WriteBlock& writeBlock() const override { return entry_.writeBlock; }
    CGFloat threshold() const override { return entry_.threshold; }

protected:
    const char* className() const override { return "MOStaticAnimatableProperty"; }

private:
    // A reference, so the getters can return references straight into the table; the entry has to
    // stay in place as long as the property exists.
    const MO::detail::BuiltInProperty& entry_;
};

// Together with std::equal_to<> this lets find() take a string_view without building a
// std::string. Stored keys convert to string_view too, so both forms of a name hash alike.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

// Built-in properties handed out so far, by name. Made on first use; no lock (main thread).
using PropertyCache = std::unordered_map<std::string, std::shared_ptr<MOAnimatableProperty>,
                                         NameHash, std::equal_to<>>;

PropertyCache& propertyCache() {
    // The 10 is a starting bucket count, not a limit; the map grows past it.
    static PropertyCache cache(10);
    return cache;
}

}  // namespace

std::shared_ptr<MOAnimatableProperty> MOAnimatableProperty::propertyWithName(
    std::string_view name) {
    return propertyWithName(name, nullptr);
}

std::shared_ptr<MOAnimatableProperty> MOAnimatableProperty::propertyWithName(
    std::string_view name, const Initializer& initializer) {
    PropertyCache& cache = propertyCache();
    // The cache comes first so that repeated requests for a built-in name return the same pointer.
    if (const auto it = cache.find(name); it != cache.end()) return it->second;
    for (const MO::detail::BuiltInProperty& entry : MO::detail::builtInProperties()) {
        if (entry.name != name) continue;
        auto property = std::make_shared<MOStaticAnimatableProperty>(entry);
        cache.emplace(std::string(name), property);
        return property;
    }
    if (!initializer) return nullptr;
    // Lives on the stack, so the initializer must not keep the reference it is given. The name and
    // threshold set here are only starting values that it may replace.
    MOMutableAnimatableProperty made;
    made.setName(std::string(name));
    made.setThreshold(1.0);
    initializer(made);
    return made.copy();
}

std::shared_ptr<MOAnimatableProperty> MOAnimatableProperty::copy() const {
    // Immutable, so the property itself serves; one not held by a shared_ptr gets a twin.
    if (auto self = std::const_pointer_cast<MOAnimatableProperty>(weak_from_this().lock()))
        return self;
    return std::make_shared<MOConcreteAnimatableProperty>(name(), readBlock(), writeBlock(),
                                                          threshold());
}

std::shared_ptr<MOMutableAnimatableProperty> MOAnimatableProperty::mutableCopy() const {
    auto copy = std::make_shared<MOMutableAnimatableProperty>();
    copy->setName(name());
    copy->setReadBlock(readBlock());
    copy->setWriteBlock(writeBlock());
    copy->setThreshold(threshold());
    return copy;
}

std::string MOAnimatableProperty::description() const {
    char head[128];
    std::snprintf(head, sizeof head, "<%s: %p>", className(), static_cast<const void*>(this));
    char threshold[400];  // room for any double in %f
    std::snprintf(threshold, sizeof threshold, "%f", this->threshold());
    return std::string(head) + " name:" + name() + " threshold:" + threshold;
}

MOConcreteAnimatableProperty::MOConcreteAnimatableProperty(std::string name, ReadBlock readBlock,
                                                           WriteBlock writeBlock, CGFloat threshold)
    : name_(std::move(name)),
      readBlock_(std::move(readBlock)),
      writeBlock_(std::move(writeBlock)),
      threshold_(threshold) {}

// Overrides the sharing in the base class: returning this object would let later setter calls
// change a property already handed out as immutable.
std::shared_ptr<MOAnimatableProperty> MOMutableAnimatableProperty::copy() const {
    return std::make_shared<MOConcreteAnimatableProperty>(name(), readBlock(), writeBlock(),
                                                          threshold());
}
