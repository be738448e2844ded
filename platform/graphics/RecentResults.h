#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"

// The last results made from texts (in a rectangle, for layouts), most recent first, found
// again by an equal text and rectangle. A screen lays the same text out several times (in a
// sizing cell, then in the cell shown, then drawn), and a long text costs milliseconds a
// time. Thread-safe: a result is made outside the lock, so a background thread can lay a
// text out ahead while the main thread finds others; when two threads make the same result
// at once, the one kept first is the one both go on with.
template <typename Result, size_t kKept>
class RecentResults {
public:
    template <typename Make>
    Result get(const NSAttributedString& text, const CGRect& rect, Make make) {
        {
            std::lock_guard lock(lock_);
            if (const Result* found = findLocked(text, rect)) return *found;
        }
        Result result = make();
        std::lock_guard lock(lock_);
        if (const Result* found = findLocked(text, rect)) return *found;
        if (entries_.size() == kKept) entries_.pop_back();
        entries_.push_front(Entry{rect, text, result});
        return result;
    }

private:
    struct Entry {
        CGRect rect;
        NSAttributedString text;
        Result result;
    };

    // The entry for text in rect, moved to the front, or null.
    const Result* findLocked(const NSAttributedString& text, const CGRect& rect) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->rect == rect && it->text.length() == text.length() && it->text == text) {
                if (it != entries_.begin()) {
                    Entry hit = std::move(*it);
                    entries_.erase(it);
                    entries_.push_front(std::move(hit));
                }
                return &entries_.front().result;
            }
        }
        return nullptr;
    }

    std::mutex lock_;
    std::deque<Entry> entries_;
};
