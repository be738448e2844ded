#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "sdk/vozo/json/VZSDKJNObject.h"
#include "sdk/vozo/json/detail/VZSDKJNMaker.h"
#include "sdk/vozo/json/detail/VZSDKJNStringBlock.h"

namespace vzsdkjn {

// The string releases of one tree being taken down on this thread, gathered so that a
// string many members hold (the key of every record of a reply) costs one atomic
// subtraction per run of equal strings instead of one per member; likewise the holds
// freed strings have on their blocks (StringBlock).
//  (1) Only strings wait here. They hold nothing, so settling a waiting release frees at
//      most the string itself and never takes down anything else.
//  (2) A waiting release keeps the count above the number of true holders until it is
//      settled, so no other thread frees the string meanwhile; whichever subtraction
//      reaches zero frees it, as with any release.
//  (3) Releases wait in lanes: a dictionary uses its slot number, so the same key in the
//      same slot of consecutive records (same keys, same capacity) meets itself. A
//      different string in a lane settles the one waiting there first.
//  (4) Everything waiting is settled before the container that opened the batch is
//      gone: a Scope opens the batch (unless one is open already) and settles it.
class ReleaseBatch {
public:
    static constexpr size_t kLanes = 128;

    // The open batch of this thread, or nullptr.
    static ReleaseBatch* current() { return current_; }

    // Opens a batch for this thread while it lives, unless one is open.
    class Scope;

    // Lets go of the handle's reference: a string's waits in the lane, anything else
    // is released at once. The handle is nil afterwards.
    void drop(VZSDKJNObject& handle, size_t lane) {
        if (!handle.isString()) {
            handle = VZSDKJNObject();
            return;
        }
        dropString(Maker::takeString(handle), lane);
    }
    // Lets go of one reference to the string, which waits in the lane.
    void dropString(VZSDKJNString* string, size_t lane) {
        Waiting& waiting = lanes_[lane % kLanes];
        if (waiting.string == string) {
            ++waiting.count;  // the string is not read: its count covers this one too
            return;
        }
        if (string->references.load(std::memory_order_acquire) == 1) {
            Maker::releaseString(string, 1);  // its only holder: nothing to gather
            return;
        }
        if (waiting.string) Maker::releaseString(waiting.string, waiting.count);
        waiting.string = string;
        waiting.count = 1;
    }

    // Lets go of a freed string's or dictionary's hold on its block; the strings of one
    // block, freed one after the other, cost one subtraction. Two blocks wait, so that
    // a dictionary freed between its strings does not settle the strings' block.
    void dropBlock(StringBlock* block) {
        if (block == blocks_[0].block) {
            ++blocks_[0].count;
            return;
        }
        if (block != blocks_[1].block) {
            if (blocks_[1].block) StringBlock::release(blocks_[1].block, blocks_[1].count);
            blocks_[1] = {block, 0};
        }
        ++blocks_[1].count;
        std::swap(blocks_[0], blocks_[1]);  // the latest first
    }

private:
    ReleaseBatch() = default;
    friend class Scope;
    // Runs with the batch closed: the strings it frees give back their blocks' holds
    // directly.
    void settle() {
        for (Waiting& waiting : lanes_)
            if (waiting.string) Maker::releaseString(waiting.string, waiting.count);
        for (WaitingBlock& waiting : blocks_)
            if (waiting.block) StringBlock::release(waiting.block, waiting.count);
    }

    struct Waiting {
        VZSDKJNString* string = nullptr;
        uint32_t count = 0;
    };
    Waiting lanes_[kLanes];
    struct WaitingBlock {
        StringBlock* block = nullptr;
        uint32_t count = 0;
    };
    WaitingBlock blocks_[2];
    static thread_local ReleaseBatch* current_;
};

// Opens a batch for this thread while it lives, unless one is open.
class ReleaseBatch::Scope {
public:
    Scope() {
        if (!current_) current_ = &batch_;
    }
    ~Scope() {
        if (current_ != &batch_) return;
        current_ = nullptr;
        batch_.settle();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    ReleaseBatch batch_;
};

// Frees an object of bytes bytes whose destructor has run: carved from block, its hold on
// the block goes (through this thread's batch when one is open); else its own allocation.
inline void freeCarvedOrOwn(void* object, size_t bytes, StringBlock* block) {
    if (!block) {
        ::operator delete(object);
        return;
    }
    StringBlock::forget(object, bytes);
    if (ReleaseBatch* batch = ReleaseBatch::current())
        batch->dropBlock(block);
    else
        StringBlock::release(block, 1);
}

}  // namespace vzsdkjn
