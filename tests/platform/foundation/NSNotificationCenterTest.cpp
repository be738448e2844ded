// Groups: matching (by name, by object, both, neither); registration kinds (target and
// method, owner and handler, block with a queue) and their removal; changes while a post
// runs; user info.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/NSThread.h"
#include "tests/support/VirtualTimeTest.h"

namespace {

// Stands in for a sender: posts carry it by shared_ptr, and its id shows which one an observer
// received.
struct Card {
    std::string id;
};

// A screen observing by target and method.
class Screen {
public:
    // Keeps names in order of arrival, so a test can check both which posts got through and their
    // sequence.
    void onNewComment(const NSNotification& n) { seen.push_back(n.name); }
    std::vector<std::string> seen;
};

}  // namespace

class NSNotificationCenterTest : public VirtualTimeTest {
protected:
    // The shared default center, not one made for the test, so a registration left behind anywhere
    // would count in observerCount(). The tests that compare that number need to start from none.
    std::shared_ptr<NSNotificationCenter> center_ = NSNotificationCenter::defaultCenter();
};

TEST_F(NSNotificationCenterTest, DeliversByNameAndObjectFilters) {
    auto card = std::make_shared<Card>(Card{"42"});
    auto otherCard = std::make_shared<Card>(Card{"7"});
    const struct {
        const char* name;
        std::string filterName;
        NotificationObject filterObject;
        int expected;  // of the four posts below
    } cases[] = {
        {"name and object", "VeskNotification_NewComment", card, 1},
        {"name, any object", "VeskNotification_NewComment", nullptr, 3},
        {"object, any name", "", card, 2},
        {"anything", "", nullptr, 4},
        {"other name", "Noti_GotNewNotice", nullptr, 0},
    };
    // Traced against the four posts: name and card together match only the first. With any object,
    // otherCard and the post without an object match too, giving 3. With any name, the two posts
    // from card match, the first and the last, giving 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        // The value is not read; the address is the identity under which the handler is registered
        // and later removed.
        int owner = 0;
        center_->addObserver(
            &owner, [&](const NSNotification&) { ++count; }, c.filterName, c.filterObject);
        center_->postNotificationName("VeskNotification_NewComment", card);
        center_->postNotificationName("VeskNotification_NewComment", otherCard);
        center_->postNotificationName("VeskNotification_NewComment");
        center_->postNotificationName("VeskNotification_NewCollect", card);
        EXPECT_EQ(count, c.expected);
        // Has to happen within each pass: the handler refers to this pass's count and owner, and
        // would otherwise still be called by the posts of the next case.
        center_->removeObserver(&owner);
    }
    EXPECT_EQ(center_->observerCount(), 0u);
}

TEST_F(NSNotificationCenterTest, CarriesObjectAndUserInfoOnThePostingThread) {
    auto card = std::make_shared<Card>(Card{"42"});
    std::string cardId;
    double seconds = 0;
    // Starts at a value other than the 2 that is posted, so an item that never arrives is noticed.
    int64_t status = -1;
    std::string errorDomain;
    std::atomic<bool> onPoster{false};
    int owner = 0;
    center_->addObserver(
        &owner,
        [&](const NSNotification& n) {
            // Three posts with different payloads reach this one handler. Each result is set only
            // when its kind of payload is present and otherwise keeps what an earlier post left,
            // so all of them can be checked together at the end.
            if (auto c = n.object.get<Card>()) cardId = c->id;
            if (const Value* v = n.object.value()) seconds = v->doubleValue();
            if (n.hasUserInfo("HNNetworkingReachabilityNotificationStatusItem")) {
                status = n.userInfoValue("HNNetworkingReachabilityNotificationStatusItem")
                             .integerValue();
            }
            if (const auto* e =
                    n.userInfoObject<NSError>("com.vesknet.networking.task.complete.error")) {
                errorDomain = e->domain;
            }
            // Overwritten by every post, so what remains belongs to the last one, made on the
            // std::thread; the two before it came from the test's own thread.
            onPoster = !NSThread::isMainThread();
        },
        "");
    center_->postNotificationName("VeskNotification_NewComment", card);
    center_->postNotificationName("Noti_AppActiveFromBackground",
                                  NotificationObject::fromValue(3600.5));
    // The checks follow the join without driving clock_, so they hold only if the handler has
    // finished by the time the post returns.
    std::thread([&] {
        center_->postNotificationName(
            "com.vesknet.networking.reachability.change", nullptr,
            {{"HNNetworkingReachabilityNotificationStatusItem", Value(2)},
             {"com.vesknet.networking.task.complete.error", NSError(NSURLErrorDomain, -1001)}});
    }).join();
    EXPECT_EQ(cardId, "42");
    EXPECT_EQ(seconds, 3600.5);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errorDomain, NSURLErrorDomain);
    EXPECT_TRUE(onPoster.load());
    center_->removeObserver(&owner);
}

TEST_F(NSNotificationCenterTest, TargetObserversStopWithTheirTargetAndAreRemovedByIt) {
    auto screen = std::make_shared<Screen>();
    auto other = std::make_shared<Screen>();
    center_->addObserver(screen, &Screen::onNewComment, "VeskNotification_NewComment");
    center_->addObserver(screen, &Screen::onNewComment, "VeskNotification_NewCollect");
    center_->addObserver(other, &Screen::onNewComment, "VeskNotification_NewComment");
    center_->postNotificationName("VeskNotification_NewComment");
    // Takes away one of the screen's two registrations and leaves the collect one. Of the three
    // posts, screen therefore sees the first and the third, and other sees the first and the
    // second.
    center_->removeObserver(screen.get(), "VeskNotification_NewComment");
    center_->postNotificationName("VeskNotification_NewComment");
    center_->postNotificationName("VeskNotification_NewCollect");
    EXPECT_EQ(screen->seen, (std::vector<std::string>{"VeskNotification_NewComment",
                                                      "VeskNotification_NewCollect"}));
    EXPECT_EQ(other->seen.size(), 2u);

    // Shows that a registration does not own its target: dropping the last reference held here
    // must destroy the Screen.
    std::weak_ptr<Screen> gone = other;
    other.reset();  // released without removing itself
    EXPECT_TRUE(gone.expired());
    // The released target was the only one still registered for this name, so the post must reach
    // nobody and leave no entry for it behind.
    center_->postNotificationName("VeskNotification_NewComment");
    EXPECT_EQ(center_->observerCount(), 1u);  // only the screen's collect registration is left
    center_->removeObserver(screen.get());
    EXPECT_EQ(center_->observerCount(), 0u);
}

// Observer 1 removes itself and observer 3, and adds observer 4, while the post runs.
TEST_F(NSNotificationCenterTest, ObserversMayChangeRegistrationsDuringAPost) {
    std::vector<int> called;
    int o1 = 0, o2 = 0, o3 = 0, o4 = 0;
    center_->addObserver(
        &o1,
        [&](const NSNotification&) {
            called.push_back(1);
            // The handler goes on using its captures after this call, so the center must keep a
            // running block alive even once its registration is gone.
            center_->removeObserver(&o1);
            center_->removeObserver(&o3);
            center_->addObserver(
                &o4, [&](const NSNotification&) { called.push_back(4); }, "Noti_GotNewNotice");
        },
        "Noti_GotNewNotice");
    center_->addObserver(
        &o2, [&](const NSNotification&) { called.push_back(2); }, "Noti_GotNewNotice");
    center_->addObserver(
        &o3, [&](const NSNotification&) { called.push_back(3); }, "Noti_GotNewNotice");
    // In this post 3 is removed before its turn and 4 is added too late to take part, which gives
    // 1, 2. The next post finds 2 and 4 in order of registration and appends them.
    center_->postNotificationName("Noti_GotNewNotice");
    EXPECT_EQ(called, (std::vector<int>{1, 2}));
    center_->postNotificationName("Noti_GotNewNotice");
    EXPECT_EQ(called, (std::vector<int>{1, 2, 2, 4}));
}

// The alert extension's pattern: a block on the main operation queue for one sender,
// posted from the main thread (runs at once) and from a worker (queued, poster not held).
TEST_F(NSNotificationCenterTest, BlockObserversRunOnTheirQueue) {
    auto task = std::make_shared<Card>(Card{"task"});
    std::vector<std::string> log;
    // The handler captures token by reference because it is assigned only when this call returns;
    // a copy taken here would still be null when the handler uses it for the removal.
    std::shared_ptr<NSNotificationObserver> token = center_->addObserverForName(
        "com.vesknet.networking.task.complete", task, NSOperationQueue::mainQueue(),
        [&](const NSNotification& n) {
            log.push_back(NSThread::isMainThread() ? "main" : "elsewhere");
            // The first post carries user info and so leaves the observer in place. The worker's
            // first post carries none and triggers the removal, so its second one adds no line to
            // the log.
            if (n.userInfo.empty()) center_->removeObserver(token.get());
        });
    center_->postNotificationName("com.vesknet.networking.task.complete", task, {{"x", Value(1)}});
    EXPECT_EQ(log, std::vector<std::string>{"main"});

    std::atomic<bool> posted{false};
    DispatchQueue::global()->async([&] {
        center_->postNotificationName("com.vesknet.networking.task.complete", task);
        center_->postNotificationName("com.vesknet.networking.task.complete",
                                      task);  // dropped: removed by then
        posted = true;
    });
    EXPECT_TRUE(clock_.runUntil([&] { return posted.load(); }));
    // Runs whatever is still queued, so that an unwanted delivery of the second post would show up
    // as a third line in the log.
    clock_.settle();
    EXPECT_EQ(log, (std::vector<std::string>{"main", "main"}));
    EXPECT_EQ(center_->observerCount(), 0u);
}

TEST_F(NSNotificationCenterTest, ResetRemovesEveryObserverOfTheDefaultCenter) {
    int count = 0;
    int owner = 0;
    center_->addObserver(
        &owner, [&](const NSNotification&) { ++count; }, "");
    // The post below goes through the pointer the fixture took before the reset, so the center it
    // refers to must itself have been emptied; a new default center alone would not keep count at
    // 0.
    NSNotificationCenter::resetDefaultCenter();
    center_->postNotificationName("Noti_GotNewNotice");
    EXPECT_EQ(count, 0);
}
