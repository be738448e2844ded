// Feeds arbitrary bytes to the keyed unarchiver, with a registered class that reads
// every kind of member. A root value that decodes must archive again and decode.
// fuzz-flags: -len_control=0
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSKeyedUnarchiver.h"

namespace {

// Both links are typed as the node itself, so one archive can nest nodes through a single
// reference and through an array.
struct FuzzNode : NSCoding {
    std::string name;
    std::shared_ptr<FuzzNode> next;
    std::vector<std::shared_ptr<FuzzNode>> children;
    Value extras;
    std::string classForKeyedArchiver() const override { return "FuzzNode"; }
    // Writes just the four members the struct stores; the keys must match those initWithCoder
    // reads, or a node would lose them when archived again.
    void encodeWithCoder(NSKeyedArchiver& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeObject(next, "next");
        coder.encodeObject(children, "children");
        coder.encodeObject(extras, "extras");
    }
    // Absent optionals fall back to empty values and the result is always true, so a node never
    // rejects its archive. The six reads after extras discard their results: they only exercise
    // the other typed decoders.
    bool initWithCoder(NSKeyedUnarchiver& coder) override {
        name = coder.decodeStringForKey("name").value_or("");
        next = coder.decodeObjectOfClass<FuzzNode>("next");
        children =
            coder.decodeArrayOfObjectsOfClass<FuzzNode>("children").value_or(decltype(children){});
        extras = coder.decodeObjectForKey("extras").value_or(Value());
        (void)coder.decodeDictionaryOfObjectsOfClass<FuzzNode>("map");
        (void)coder.decodeDataForKey("data");
        (void)coder.decodeBoolForKey("flag");
        (void)coder.decodeInt32ForKey("count");
        (void)coder.decodeInt64ForKey("big");
        (void)coder.decodeDoubleForKey("real");
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, on the first input, and must precede the decoding below; the name matches what
    // classForKeyedArchiver returns.
    static const bool registered = [] {
        NSKeyedUnarchiver::setClass<FuzzNode>("FuzzNode");
        return true;
    }();
    (void)registered;
    const Data bytes(data, size);
    (void)NSKeyedUnarchiver::unarchivedObjectOfClass<FuzzNode>(bytes);
    (void)NSKeyedUnarchiver::unarchivedArrayOfObjectsOfClass<FuzzNode>(bytes);
    auto value = NSKeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (!value) return 0;
    auto archived = NSKeyedArchiver::archivedDataWithRootObject(*value);
    if (!archived) std::abort();
    // Only success is required here; the two decoded values are not compared.
    if (!NSKeyedUnarchiver::unarchiveObjectWithData(*archived)) std::abort();
    return 0;
}
