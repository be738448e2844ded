#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/NSRange.h"
#include "sdk/vozo/json/VZSDKJNObject.h"

// An array of the JSON decoder: behaves as the platform's array towards its callers.
//
// Only the codec makes one (the decoder, fromValue, copies), so it is reached through
// a VZSDKJNObject handle. It is immutable unless the decoder was asked for mutable
// containers: then mutations() starts at 1, every change adds one to it (skipping 0,
// so a mutable array never reads as immutable), and iterators check it. A mutating
// call on an immutable array raises NSInternalInconsistencyException
// "*** -[VZSDKJNArray <selector>]: mutating method sent to immutable object" before
// anything else.
//
// Storage: a decoded array has exactly as many slots as elements; an insertion that
// would fill the last slot first adds 16 slots. Storage never shrinks.
// Thread: see VZSDKJNObject.
class VZSDKJNArray : public vzsdkjn::Counted {
public:
    VZSDKJNArray(const VZSDKJNArray&) = delete;
    VZSDKJNArray& operator=(const VZSDKJNArray&) = delete;

    size_t count() const { return count_; }
    size_t capacity() const { return capacity_; }
    uint64_t mutations() const { return mutations_; }
    bool isMutable() const { return mutations_ != 0; }

    // The element; an index at or past the count raises NSRangeException
    // "*** -[VZSDKJNArray objectAtIndex:]: index (i) beyond bounds (count)".
    const VZSDKJNObject& objectAtIndex(size_t index) const;
    // Copies the elements of range into objects. A null objects with a non-empty range,
    // or a range that starts or ends past the count, raises NSRangeException.
    void getObjects(VZSDKJNObject* objects, NSRange range) const;

    // The primitives every change is built on. Each raises as the platform's mutable
    // array does: an index past the end (NSRangeException), a nil object
    // (NSInvalidArgumentException "... attempt to insert nil").
    void insertObject(const VZSDKJNObject& object, size_t index);
    void removeObjectAtIndex(size_t index);
    void replaceObjectAtIndex(size_t index, const VZSDKJNObject& object);
    // Built on the primitives, as the platform's base class builds them.
    void addObject(const VZSDKJNObject& object) { insertObject(object, count_); }
    void removeLastObject() { removeObjectAtIndex(count_ == 0 ? 0 : count_ - 1); }

    // An immutable array gives itself; a mutable one a new immutable array of the same
    // elements, which later changes of this one do not reach.
    VZSDKJNObject copy() const;
    // A new mutable array of the same elements.
    VZSDKJNObject mutableCopy() const;

    // Iteration in index order. Changing the array while iterating raises
    // NSGenericException "*** Collection <VZSDKJNArray> was mutated while being
    // enumerated." at the next step, as the platform's fast enumeration does.
    class const_iterator {
    public:
        const VZSDKJNObject& operator*() const;
        const_iterator& operator++();
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class VZSDKJNArray;
        const_iterator(const VZSDKJNArray* array, size_t index)
            : array_(array), index_(index), mutations_(array->mutations_) {}
        void check() const;
        const VZSDKJNArray* array_;
        size_t index_;
        uint64_t mutations_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

private:
    friend class VZSDKJNObject;
    friend struct vzsdkjn::Maker;
    VZSDKJNArray(size_t capacity, bool isMutable);
    ~VZSDKJNArray();

    // Raises unless the array is mutable.
    void requireMutable(const char* selector) const;
    void noteMutation();

    VZSDKJNObject* objects_ = nullptr;  // capacity_ slots; those past count_ are nil
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint64_t mutations_ = 0;  // 0: immutable
};
