#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "platform/uikit/UIView.h"

class HNImageCache;

namespace hn::detail {

// What the platform keeps as associated objects of a view: values of Slots per view,
// found by the view's address. An entry goes when its view goes (checked through the
// view's weak reference on each use, so a new view at a reused address starts empty).
// Thread: any; the callback of update runs under the table's lock and must not call
// back into the table.
template <class Slots>
class ViewSlots {
public:
    Slots get(const UIView& view) {
        std::lock_guard lock(mutex_);
        prune();
        auto it = entries_.find(&view);
        return it != entries_.end() && live(view, it->second) ? it->second.slots : Slots();
    }
    void update(const UIView& view, const std::function<void(Slots&)>& change) {
        std::lock_guard lock(mutex_);
        prune();
        Entry& entry = entries_[&view];
        if (!live(view, entry)) entry = Entry{weakOf(view), Slots()};
        change(entry.slots);
    }

private:
    struct Entry {
        std::weak_ptr<const UIView> view;
        Slots slots;
    };
    static std::weak_ptr<const UIView> weakOf(const UIView& view) {
        return std::static_pointer_cast<const UIView>(view.weak_from_this().lock());
    }
    // The entry belongs to this view (not to a gone view at the same address).
    static bool live(const UIView& view, const Entry& entry) {
        auto held = entry.view.lock();
        return held && held.get() == &view;
    }
    // Drops the entries of gone views, now and then.
    void prune() {
        if (++uses_ % 64 != 0) return;
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.view.expired() ? entries_.erase(it) : std::next(it);
    }

    std::mutex mutex_;
    std::map<const UIView*, Entry> entries_;
    uint64_t uses_ = 0;
};

// The image caches set for view classes, found by the view's dynamic class.
// Thread: any.
class ClassImageCaches {
public:
    // The cache set for the class, or null.
    std::shared_ptr<HNImageCache> find(std::type_index viewClass) const {
        std::lock_guard lock(mutex_);
        auto it = caches_.find(viewClass);
        return it == caches_.end() ? nullptr : it->second;
    }
    void set(std::type_index viewClass, std::shared_ptr<HNImageCache> cache) {
        std::lock_guard lock(mutex_);
        caches_[viewClass] = std::move(cache);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<HNImageCache>> caches_;
};

}  // namespace hn::detail
