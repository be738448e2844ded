#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "anim/MOAnimation.h"
#include "anim/MOObject.h"
#include "anim/MOWeakKeyDictionary.h"
#include "platform/foundation/CADisplayLink.h"

class CFRunLoopObserver;
class MOAnimator;

// Told before and after each frame.
class MOAnimatorDelegate {
public:
    virtual ~MOAnimatorDelegate() = default;
    virtual void animatorWillAnimate(MOAnimator& /*animator*/) {}
    virtual void animatorDidAnimate(MOAnimator& /*animator*/) {}
};

// Told after each frame; while one is registered, frames run even with nothing attached.
class MOAnimatorObserver {
public:
    virtual ~MOAnimatorObserver() = default;
    virtual void animatorDidAnimate(MOAnimator& animator) = 0;
};

// The one driver of all running animations. It keeps, for every target object, the
// animations attached to it under string keys, and steps every attached animation once per
// display frame on the main thread (a CADisplayLink on the main run loop, paused while
// there is nothing to do). A newly attached animation is also stepped once at the end of
// the current main run-loop turn (a one-shot run-loop observer), so it takes effect
// without waiting for the next frame. Each frame runs inside one CATransaction with
// implicit actions off.
//
// Targets are held weakly and told apart by owner (MOWeakKeyDictionary): attaching keeps
// no target alive, the animations of a target that has gone stop (did-stop NO) at the next
// frame, and an object made later at the same address inherits nothing.
//
// How a frame runs (renderTime):
//  (1) The frame works on a snapshot of the attached items taken under the lock; the lock
//      is held only for bookkeeping, never while an animation steps or calls back, so
//      call-backs may attach and remove animations.
//  (2) An item detached after the snapshot was taken is skipped (its detached flag).
//  (3) An animation attached during a frame is not in that frame's snapshot: it runs at
//      the end of the run-loop turn, from the pending list.
//
// Thread: attaching, removing and the lookups may come from any thread; frames, steps and
// every call-back run on the main thread (the stop call-backs of a removal made on another
// thread are sent to the main queue). An animation's own settings are not locked.
class MOAnimator : public std::enable_shared_from_this<MOAnimator> {
public:
    // The single instance, made on first use.
    static std::shared_ptr<MOAnimator> sharedAnimator();
    // For tests: drops the shared animator and everything attached to it, without
    // call-backs; the next sharedAnimator() makes a new one. Main thread.
    static void resetSharedAnimator();

    ~MOAnimator();

    // Attaches the animation to the object under the key (a fresh UUID string when none).
    // The same animation under its own key again changes nothing; another animation under
    // an occupied key stops the old one (did-stop NO) first. Null animation or object:
    // nothing happens.
    void addAnimation(const std::shared_ptr<MOAnimation>& animation, const MOObject& object,
                      std::optional<std::string> key);
    // Detaches and stops (did-stop NO) the animation under the key; with cleanupDict, an
    // object left with no animations loses its entry.
    void removeAnimationForObject(const MOObject& object, const std::string& key,
                                  bool cleanupDict = true);
    void removeAllAnimationsForObject(const MOObject& object);
    // The object's keys in order of attachment, or nothing when it has no entry.
    std::optional<std::vector<std::string>> animationKeysForObject(const MOObject& object);
    std::shared_ptr<MOAnimation> animationForObject(const MOObject& object, const std::string& key);

    // One frame at the media clock's time; at a given time.
    void render();
    void renderTime(CFTimeInterval time);

    void addObserver(const std::shared_ptr<MOAnimatorObserver>& observer);
    void removeObserver(const std::shared_ptr<MOAnimatorObserver>& observer);
    std::vector<std::shared_ptr<MOAnimatorObserver>> observers() const;

    // Held weakly.
    std::shared_ptr<MOAnimatorDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<MOAnimatorDelegate>& delegate);
    // Keeps the display link paused.
    bool disableDisplayLink() const;
    void setDisableDisplayLink(bool disable);
    // When not 0, the time at which the pending list is stepped.
    CFTimeInterval beginTime() const;
    void setBeginTime(CFTimeInterval time);
    // Whether the display link is paused now.
    bool isDisplayLinkPaused() const;

    // Kept for callers; nothing reads it: all work runs on the main thread.
    static bool disableBackgroundThread();
    static void setDisableBackgroundThread(bool disable);

private:
    struct Item {
        MOWeakObject object;
        std::string key;
        std::shared_ptr<MOAnimation> animation;
        bool detached = false;  // under mutex_: erased from list_
    };
    using ItemRef = std::shared_ptr<Item>;
    // An object's animations, in order of attachment.
    using Entry = std::vector<std::pair<std::string, std::shared_ptr<MOAnimation>>>;

    MOAnimator() = default;
    void start();

    void scheduleProcessPendingList();
    void processPendingList();
    void renderTime(CFTimeInterval time, const std::vector<ItemRef>& items);
    void renderItem(CFTimeInterval time, const ItemRef& item);
    // Stops a detached animation on the main thread (at once when called there).
    static void stopRemoved(std::vector<std::shared_ptr<MOAnimation>> animations);

    // --- Under mutex_.
    void updateDisplayLinkLocked();
    void detachLocked(const std::shared_ptr<MOAnimation>& animation);
    void eraseKeyLocked(const MOWeakObject& object, const std::string& key,
                        const MOAnimation* animation);
    bool isDetachedLocked(const ItemRef& item) const { return item->detached; }

    mutable std::mutex mutex_;
    std::shared_ptr<CADisplayLink> displayLink_;
    MOWeakKeyDictionary<Entry> dict_{5};
    std::vector<ItemRef> list_;
    std::vector<ItemRef> pendingList_;
    std::shared_ptr<CFRunLoopObserver> pendingListObserver_;
    std::vector<std::shared_ptr<MOAnimatorObserver>> observers_;
    std::weak_ptr<MOAnimatorDelegate> delegate_;
    CFTimeInterval beginTime_ = 0;
    bool disableDisplayLink_ = false;
};
