/*
 * Implements an array of object handles in one heap block. Each changing method first calls
 * requireMutable(), then checks its arguments, changes the slots and ends with noteMutation(). An
 * iterator remembers the mutation count it started from and compares it at each step, which is how
 * a change during a loop is noticed. Copies are filled handle by handle, except that copy() of an
 * immutable array shares the array itself.
 */
#include "sdk/vozo/json/VZSDKJNArray.h"

#include <utility>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSString.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNMutations.h"

namespace vzsdkjn {

// The bound is the caller's choice: insertion passes count_ + 1, since index count_ is allowed
// there, so inserting at 6 into five elements reports index (6) beyond bounds (6).
[[noreturn]] void raiseArrayBeyondBounds(const char* selector, size_t index, size_t count) {
    NSException::raise(NSRangeException,
                       NSString::format("*** -[VZSDKJNArray %s]: index (%zu) beyond bounds (%zu)",
                                        selector, index, count));
}

// Growth of a mutable array: slots are added 16 at a time.
constexpr size_t kArrayGrowth = 16;

}  // namespace vzsdkjn

VZSDKJNArray::VZSDKJNArray(size_t capacity, bool isMutable)
    : objects_(capacity ? new VZSDKJNObject[capacity] : nullptr),
      capacity_(capacity),
      mutations_(isMutable ? 1 : 0) {}

VZSDKJNArray::~VZSDKJNArray() {
    // The members are let go of in order, each a walk of memory that is most often out of
    // the caches by now (a large reply's records): the ones two ahead are asked for while
    // this one is taken down.
    constexpr size_t kAhead = 2;
    for (size_t i = 0; i < count_; ++i) {
        if (i + kAhead < count_) {
            // A null identity leaves nothing to ask for. The three prefetches are hints for the
            // first 192 bytes, in steps of 64, and change no state.
            if (const void* next = objects_[i + kAhead].identity()) {
                __builtin_prefetch(next);
                __builtin_prefetch(static_cast<const char*>(next) + 64);
                __builtin_prefetch(static_cast<const char*>(next) + 128);
            }
        }
        objects_[i] = VZSDKJNObject();
    }
    delete[] objects_;
}

void VZSDKJNArray::requireMutable(const char* selector) const {
    vzsdkjn::requireMutableCollection(mutations_, "VZSDKJNArray", selector);
}

void VZSDKJNArray::noteMutation() { mutations_ = vzsdkjn::nextMutation(mutations_); }

const VZSDKJNObject& VZSDKJNArray::objectAtIndex(size_t index) const {
    if (index >= count_) vzsdkjn::raiseArrayBeyondBounds("objectAtIndex:", index, count_);
    return objects_[index];
}

void VZSDKJNArray::getObjects(VZSDKJNObject* objects, NSRange range) const {
    if (!objects && range.length > 0)
        NSException::raise(
            NSRangeException,
            NSString::format(
                "*** -[VZSDKJNArray getObjects:range:]: pointer to objects array is NULL "
                "but range length is %llu",
                static_cast<unsigned long long>(range.location + range.length)));
    // Testing the location first keeps the subtraction from wrapping. With 5 elements, location 3
    // and length 3 fail because 3 > 2, while location 5 with length 0 passes and copies nothing.
    if (range.location > count_ || range.length > count_ - range.location)
        vzsdkjn::raiseArrayBeyondBounds("getObjects:range:", range.location + range.length, count_);
    for (size_t i = 0; i < range.length; ++i) objects[i] = objects_[range.location + i];
}

void VZSDKJNArray::insertObject(const VZSDKJNObject& object, size_t index) {
    requireMutable("insertObject:atIndex:");
    if (index > count_) vzsdkjn::raiseArrayBeyondBounds("insertObject:atIndex:", index, count_ + 1);
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[VZSDKJNArray insertObject:atIndex:]: attempt to insert nil");
    // Growth comes while one slot is still free: 15 of 16 used gives 16 >= 16 and grows to 32. A
    // full decoded array of 3 goes to 19, an array without slots to 16.
    if (count_ + 1 >= capacity_) {
        const size_t capacity = capacity_ + vzsdkjn::kArrayGrowth;
        auto* grown = new VZSDKJNObject[capacity];
        for (size_t i = 0; i < count_; ++i) grown[i] = std::move(objects_[i]);
        delete[] objects_;
        objects_ = grown;
        capacity_ = capacity;
    }
    // Runs downwards so that each element is moved on before its slot is overwritten. At index ==
    // count_ nothing moves.
    for (size_t i = count_; i > index; --i) objects_[i] = std::move(objects_[i - 1]);
    objects_[index] = object;
    ++count_;
    noteMutation();
}

void VZSDKJNArray::removeObjectAtIndex(size_t index) {
    requireMutable("removeObjectAtIndex:");
    if (index >= count_) vzsdkjn::raiseArrayBeyondBounds("removeObjectAtIndex:", index, count_);
    for (size_t i = index; i + 1 < count_; ++i) objects_[i] = std::move(objects_[i + 1]);
    // Lets go of what the surplus last slot still holds; when the last index is removed the loop
    // moves nothing, and this releases the element itself.
    objects_[--count_] = VZSDKJNObject();
    noteMutation();
}

void VZSDKJNArray::replaceObjectAtIndex(size_t index, const VZSDKJNObject& object) {
    requireMutable("replaceObjectAtIndex:withObject:");
    // Nil is refused before the index is checked, the reverse of insertObject(), so a call wrong
    // in both ways raises a different exception in each.
    if (!object)
        NSException::raise(
            NSInvalidArgumentException,
            "*** -[VZSDKJNArray replaceObjectAtIndex:withObject:]: attempt to insert nil");
    if (index >= count_)
        vzsdkjn::raiseArrayBeyondBounds("replaceObjectAtIndex:withObject:", index, count_);
    objects_[index] = object;
    noteMutation();
}

VZSDKJNObject VZSDKJNArray::copy() const {
    if (!isMutable()) return vzsdkjn::Maker::retain(VZSDKJNObject::Kind::Array, this);
    VZSDKJNObject* slots;
    VZSDKJNObject made = vzsdkjn::Maker::array(count_, false, slots);
    // Only handles are copied, so a nested container is shared with this array.
    for (size_t i = 0; i < count_; ++i) slots[i] = objects_[i];
    return made;
}

VZSDKJNObject VZSDKJNArray::mutableCopy() const {
    VZSDKJNObject* slots;
    VZSDKJNObject made = vzsdkjn::Maker::array(count_, true, slots);
    for (size_t i = 0; i < count_; ++i) slots[i] = objects_[i];
    return made;
}

// A change made while the last element is shown raises too, because operator++ checks before it
// moves on.
void VZSDKJNArray::const_iterator::check() const {
    if (array_->mutations_ != mutations_)
        NSException::raise(NSGenericException,
                           "*** Collection <VZSDKJNArray> was mutated while being enumerated.");
}

const VZSDKJNObject& VZSDKJNArray::const_iterator::operator*() const {
    check();
    return array_->objects_[index_];
}

VZSDKJNArray::const_iterator& VZSDKJNArray::const_iterator::operator++() {
    check();
    ++index_;
    return *this;
}
