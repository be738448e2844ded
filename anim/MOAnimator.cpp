/*
 * Keeps each target's animations by key and steps them on the main thread. Attaching puts one
 * shared item into both the running list and the pending list; an end-of-turn observer steps the
 * pending items, while the display link steps the running list frame by frame. Both paths meet in
 * renderItem, which starts, advances, writes, repeats or finishes one animation. The mutex guards
 * the lists, the dictionary and the settings. It is not recursive, so code holding it must let go
 * before stepping or stopping an animation or calling a method that locks. Methods ending in
 * Locked expect it to be held.
 */
#include "anim/MOAnimator.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/foundation/NSUUID.h"
#include "platform/uikit/CATransaction.h"

namespace {

std::mutex sharedAnimatorMutex;
// Never destroyed: the animator outlives every static that might still call it at exit.
std::shared_ptr<MOAnimator>& sharedAnimatorInstance = *new std::shared_ptr<MOAnimator>();
std::atomic<bool> backgroundThreadDisabled{false};

// Runs after the main run loop's other end-of-turn observers.
constexpr int64_t kPendingListObserverOrder = 1999999;

// Removes at most one element, the first match, and does nothing when there is none.
template <class List, class Pred>
void eraseFirst(List& list, Pred pred) {
    const auto it = std::find_if(list.begin(), list.end(), pred);
    if (it != list.end()) list.erase(it);
}

}  // namespace

std::shared_ptr<MOAnimator> MOAnimator::sharedAnimator() {
    std::lock_guard lock(sharedAnimatorMutex);
    if (!sharedAnimatorInstance) {
        // start() is a separate step because weak_from_this() yields an empty reference until a
        // shared_ptr owns the object, so it cannot run in the constructor. The constructor is
        // private, which rules out make_shared.
        sharedAnimatorInstance = std::shared_ptr<MOAnimator>(new MOAnimator());
        sharedAnimatorInstance->start();
    }
    return sharedAnimatorInstance;
}

void MOAnimator::resetSharedAnimator() {
    // Declared outside the locked block so that the last reference can go after the mutex is
    // released. A destructor that reached sharedAnimator() under the lock would deadlock.
    std::shared_ptr<MOAnimator> old;
    {
        std::lock_guard lock(sharedAnimatorMutex);
        old = std::move(sharedAnimatorInstance);
    }
    // The animations go with the animator; their call-backs may hold views, so they are
    // released here, on the main thread.
}

void MOAnimator::start() {
    std::weak_ptr<MOAnimator> weak = weak_from_this();
    // The block holds the animator weakly. The animator owns the link, so a strong capture would
    // form a cycle and the destructor would not run.
    displayLink_ = CADisplayLink::displayLinkWithBlock([weak](const auto&) {
        if (auto animator = weak.lock()) animator->render();
    });
    // Paused until something is attached or observed; updateDisplayLinkLocked() wakes it.
    displayLink_->setPaused(true);
    displayLink_->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

MOAnimator::~MOAnimator() {
    // The run loop keeps its own reference to the link, so dropping displayLink_ alone would leave
    // it firing.
    if (displayLink_) displayLink_->invalidate();
    if (pendingListObserver_) {
        NSRunLoop::mainRunLoop()->removeObserver(pendingListObserver_, kCFRunLoopCommonModes);
        pendingListObserver_->invalidate();
    }
}

// --- Attaching and detaching

void MOAnimator::addAnimation(const std::shared_ptr<MOAnimation>& animation, const MOObject& object,
                              std::optional<std::string> key) {
    if (!animation || !object) return;
    // A fresh UUID keeps animations attached without a key from replacing one another.
    const std::string k = key ? std::move(*key) : NSUUID().UUIDString();
    std::unique_lock lock(mutex_);
    for (const auto& [existingKey, existing] : dict_[object]) {
        if (existingKey != k) continue;
        if (existing == animation) return;
        // The removal takes the mutex itself and, on the main thread, stops the old animation at
        // once, which can call back into the animator. The loop must end afterwards, because its
        // iterators may no longer be valid. Passing false keeps the emptied entry, which is about
        // to be filled again.
        lock.unlock();
        removeAnimationForObject(object, k, false);
        lock.lock();
        break;
    }
    // Looked up afresh, since the dictionary may have changed while the lock was released.
    Entry& entry = dict_[object];
    eraseFirst(entry, [&](const auto& pair) { return pair.first == k; });  // attached meanwhile
    entry.emplace_back(k, animation);
    // Both lists share this one item, so setting its detached flag is seen through either list and
    // through a snapshot already taken.
    auto item = std::make_shared<Item>(Item{object.weak(), k, animation});
    list_.push_back(item);
    pendingList_.push_back(item);
    animation->reset(true);
    updateDisplayLinkLocked();
    // scheduleProcessPendingList() locks the mutex itself.
    lock.unlock();
    scheduleProcessPendingList();
}

void MOAnimator::removeAnimationForObject(const MOObject& object, const std::string& key,
                                          bool cleanupDict) {
    std::shared_ptr<MOAnimation> found;
    {
        std::lock_guard lock(mutex_);
        Entry* entry = dict_.find(object);
        if (!entry) return;
        const auto it = std::find_if(entry->begin(), entry->end(),
                                     [&](const auto& pair) { return pair.first == key; });
        if (it == entry->end()) return;
        // This reference keeps the animation alive until stopRemoved() has taken it over, after
        // the dictionary and the lists have let go of it.
        found = it->second;
        entry->erase(it);
        if (cleanupDict && entry->empty()) dict_.erase(object);
        detachLocked(found);
    }
    // Stopped only after the lock is released and the key is free, so a stop call-back can attach
    // or remove animations.
    stopRemoved({found});
}

void MOAnimator::removeAllAnimationsForObject(const MOObject& object) {
    std::vector<std::shared_ptr<MOAnimation>> animations;
    {
        std::lock_guard lock(mutex_);
        Entry* entry = dict_.find(object);
        if (!entry) return;
        // The entry may be empty, left so by a removal with cleanupDict false; then it is erased
        // and there is nothing to stop.
        for (auto& pair : *entry) animations.push_back(std::move(pair.second));
        dict_.erase(object);
        for (const auto& animation : animations) detachLocked(animation);
    }
    if (!animations.empty()) stopRemoved(std::move(animations));
}

// Flags the item before erasing it, because a frame under way may still hold it in its snapshot
// and must skip it. The display link is not touched here.
void MOAnimator::detachLocked(const std::shared_ptr<MOAnimation>& animation) {
    const auto holds = [&](const ItemRef& item) { return item->animation == animation; };
    if (const auto it = std::find_if(list_.begin(), list_.end(), holds); it != list_.end()) {
        (*it)->detached = true;
        list_.erase(it);
    }
    eraseFirst(pendingList_, holds);
}

void MOAnimator::eraseKeyLocked(const MOWeakObject& object, const std::string& key,
                                const MOAnimation* animation) {
    Entry* entry = dict_.find(object);
    if (!entry) return;
    // Only while the key still holds this animation: another may have replaced it.
    eraseFirst(*entry, [&](const auto& pair) {
        return pair.first == key && pair.second.get() == animation;
    });
    if (entry->empty()) dict_.erase(object);
}

// Off the main thread the stop is only queued: the caller gets control back with the animation
// already detached but perhaps not yet stopped. The queued block owns the animations until it has
// run.
void MOAnimator::stopRemoved(std::vector<std::shared_ptr<MOAnimation>> animations) {
    const auto stopAll = [](const std::vector<std::shared_ptr<MOAnimation>>& list) {
        for (const auto& animation : list) animation->stop(true, false);
    };
    if (NSThread::isMainThread())
        stopAll(animations);
    else
        DispatchQueue::main()->async(
            [stopAll, animations = std::move(animations)] { stopAll(animations); });
}

std::optional<std::vector<std::string>> MOAnimator::animationKeysForObject(const MOObject& object) {
    std::lock_guard lock(mutex_);
    const Entry* entry = dict_.find(object);
    // No entry gives nullopt, while an entry emptied with cleanupDict false gives an empty list.
    if (!entry) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& pair : *entry) keys.push_back(pair.first);
    return keys;
}

std::shared_ptr<MOAnimation> MOAnimator::animationForObject(const MOObject& object,
                                                            const std::string& key) {
    std::lock_guard lock(mutex_);
    const Entry* entry = dict_.find(object);
    if (!entry) return nullptr;
    for (const auto& pair : *entry)
        if (pair.first == key) return pair.second;
    return nullptr;
}

// --- The pending list

void MOAnimator::scheduleProcessPendingList() {
    std::shared_ptr<CFRunLoopObserver> observer;
    {
        std::lock_guard lock(mutex_);
        // One observer serves every item attached before it fires, so a second request changes
        // nothing.
        if (pendingListObserver_) return;
        std::weak_ptr<MOAnimator> weak = weak_from_this();
        observer = CFRunLoopObserver::createWithHandler(kCFRunLoopBeforeWaiting | kCFRunLoopExit,
                                                        false, kPendingListObserverOrder,
                                                        [weak](const auto&, CFRunLoopActivity) {
                                                            if (auto animator = weak.lock())
                                                                animator->processPendingList();
                                                        });
        pendingListObserver_ = observer;
    }
    // Added outside the lock, through the local reference, as the member may be changed by another
    // thread by now.
    NSRunLoop::mainRunLoop()->addObserver(observer, kCFRunLoopCommonModes);
}

// pendingListObserver_ stays set while the items are stepped, so a call-back that attaches an
// animation schedules nothing itself. The check for leftovers at the end schedules a new observer
// for such items.
void MOAnimator::processPendingList() {
    std::vector<ItemRef> items;
    CFTimeInterval time;
    {
        std::lock_guard lock(mutex_);
        items = pendingList_;
        time = beginTime_ != 0 ? beginTime_ : CACurrentMediaTime();
    }
    renderTime(time, items);
    std::shared_ptr<CFRunLoopObserver> observer;
    bool more;
    {
        std::lock_guard lock(mutex_);
        // Items attached by this pass's call-backs stay pending for a new observer.
        std::erase_if(pendingList_, [&](const ItemRef& item) {
            return std::find(items.begin(), items.end(), item) != items.end();
        });
        observer = std::move(pendingListObserver_);
        more = !pendingList_.empty();
    }
    if (observer) {
        NSRunLoop::mainRunLoop()->removeObserver(observer, kCFRunLoopCommonModes);
        observer->invalidate();
    }
    if (more) scheduleProcessPendingList();
}

// --- Frames

void MOAnimator::render() { renderTime(CACurrentMediaTime()); }

void MOAnimator::renderTime(CFTimeInterval time) {
    std::vector<ItemRef> items;
    {
        std::lock_guard lock(mutex_);
        items = list_;  // (1)
    }
    renderTime(time, items);
}

void MOAnimator::renderTime(CFTimeInterval time, const std::vector<ItemRef>& items) {
    const auto self = shared_from_this();  // a call-back may reset the shared animator
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    // Taken once, as a strong reference, so the same delegate gets both calls even if it is
    // replaced or released elsewhere during the frame.
    const auto delegate = this->delegate();
    if (delegate) delegate->animatorWillAnimate(*this);
    // The items hold their animations, so an animation detached by a call-back stays valid to the
    // end of its step.
    for (const ItemRef& item : items) renderItem(time, item);
    // observers() returns a copy, so an observer may remove itself while being told.
    for (const auto& observer : observers()) observer->animatorDidAnimate(*this);
    {
        std::lock_guard lock(mutex_);
        // Items that finished in this pass were detached without touching the link; an emptied
        // list pauses it here.
        updateDisplayLinkLocked();
    }
    if (delegate) delegate->animatorDidAnimate(*this);
    CATransaction::commit();
}

void MOAnimator::renderItem(CFTimeInterval time, const ItemRef& item) {
    {
        std::lock_guard lock(mutex_);
        if (isDetachedLocked(item)) return;  // (2)
    }
    MOAnimation& animation = *item->animation;
    // The strong reference keeps the target alive for the whole step.
    const MOObject target = item->object.lock();
    if (!target) {
        {
            std::lock_guard lock(mutex_);
            // With the target gone, its entry can only be reached through the weak reference.
            eraseKeyLocked(item->object, item->key, &animation);
            detachLocked(item->animation);
        }
        animation.stop(true, false);
        return;
    }

    animation.startIfNeeded(target, time, 0);
    // An animation that has not become active or is paused stays in the list and is tried again
    // next frame.
    if (!animation.active_ || animation.paused_) return;

    if (animation.advanceTime(time, target)) {
        animation.writeCurrentValue(target, false);
        animation.notifyDidApply();
    }
    if (!animation.isFinished()) return;

    animation.finalizeProgress();
    animation.writeCurrentValue(target, true);
    animation.notifyDidApply();

    // A count of 3 gives three runs: it falls to 2 and restarts, to 1 and restarts, then to 0 and
    // stops. A count of 0 or 1 gives one run, unless repeatForever_ is set.
    const int64_t runsLeft = animation.repeatCount_;
    animation.repeatCount_ = std::max<int64_t>(runsLeft - 1, 0);
    if (runsLeft > 1 || animation.repeatForever_) {
        animation.prepareToRepeat();
        // The run ends without removal, so the item keeps its key and its place in the list, and
        // the next run is started with this same frame time.
        animation.stop(false, false);
        animation.reset(true);
        animation.startIfNeeded(target, time, 0);
        return;
    }
    // Detached before the stop, so a stop call-back finds the key free and can attach a successor
    // under it. Without removal the item stays in the list, which keeps the display link running.
    const bool removing = animation.removedOnCompletion_;
    if (removing) {
        std::lock_guard lock(mutex_);
        eraseKeyLocked(item->object, item->key, &animation);
        detachLocked(item->animation);
    }
    animation.stop(removing, true);
}

// Registered observers or attached items keep the link running, but disableDisplayLink_ overrides
// both. Removing an animation does not call this, so the link pauses only at the end of the next
// pass.
void MOAnimator::updateDisplayLinkLocked() {
    if (!displayLink_) return;
    const bool paused = (observers_.empty() && list_.empty()) || disableDisplayLink_;
    if (displayLink_->isPaused() != paused) displayLink_->setPaused(paused);
}

// --- Observers and settings

void MOAnimator::addObserver(const std::shared_ptr<MOAnimatorObserver>& observer) {
    if (!observer) return;
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
    updateDisplayLinkLocked();
}

void MOAnimator::removeObserver(const std::shared_ptr<MOAnimatorObserver>& observer) {
    if (!observer) return;
    std::lock_guard lock(mutex_);
    // Drops every registration of the observer. One added twice is told twice per frame, yet a
    // single removal ends both.
    std::erase(observers_, observer);
    updateDisplayLinkLocked();
}

std::vector<std::shared_ptr<MOAnimatorObserver>> MOAnimator::observers() const {
    std::lock_guard lock(mutex_);
    return observers_;
}

std::shared_ptr<MOAnimatorDelegate> MOAnimator::delegate() const {
    std::lock_guard lock(mutex_);
    // Null once the delegate has been destroyed.
    return delegate_.lock();
}

void MOAnimator::setDelegate(const std::shared_ptr<MOAnimatorDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

bool MOAnimator::disableDisplayLink() const {
    std::lock_guard lock(mutex_);
    return disableDisplayLink_;
}

void MOAnimator::setDisableDisplayLink(bool disable) {
    std::lock_guard lock(mutex_);
    disableDisplayLink_ = disable;
    updateDisplayLinkLocked();
}

CFTimeInterval MOAnimator::beginTime() const {
    std::lock_guard lock(mutex_);
    return beginTime_;
}

void MOAnimator::setBeginTime(CFTimeInterval time) {
    std::lock_guard lock(mutex_);
    // Affects only the pending pass; display-link frames use the media clock. Setting 0 returns
    // the pending pass to that clock.
    beginTime_ = time;
}

bool MOAnimator::isDisplayLinkPaused() const { return !displayLink_ || displayLink_->isPaused(); }

bool MOAnimator::disableBackgroundThread() { return backgroundThreadDisabled.load(); }

void MOAnimator::setDisableBackgroundThread(bool disable) { backgroundThreadDisabled = disable; }
