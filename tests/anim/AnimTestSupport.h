#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "anim/MOAnimatableProperty.h"
#include "anim/MOAnimation.h"
#include "anim/MOAnimator.h"
#include "anim/NSObject+MO.h"
#include "platform/foundation/CADisplayLink.h"
#include "tests/platform/uikit/UIKitTest.h"

// A toolkit test with a fresh shared animator, stepping display frames on the virtual clock.
class AnimTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        MOAnimator::resetSharedAnimator();
        MOAnimator::sharedAnimator();  // its display link's frames start one frame from now
    }
    void TearDown() override {
        MOAnimator::resetSharedAnimator();
        UIKitTest::TearDown();
    }
    // Runs the next display frame (a hair past it, so the grid never falls short).
    void frame() { clock_.advanceBy(CADisplayLink::kFrameDuration * 1.0001); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames at times of the test's choosing: the display link stays off, animations
    // attached from now start at begin (when the run-loop turn ends: settle()), and
    // frameAt() runs one frame at a time.
    void chooseFrameTimes(CFTimeInterval begin) {
        const auto animator = MOAnimator::sharedAnimator();
        animator->setDisableDisplayLink(true);
        animator->setBeginTime(begin);
    }
    void frameAt(CFTimeInterval time) { MOAnimator::sharedAnimator()->renderTime(time); }
    // Frames until the predicate holds, at most limit; whether it held.
    template <class Pred>
    bool framesUntil(Pred pred, int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }
};

// A plain object with one number, animated through a caller-defined property
// ("gauge.value") that also writes down every value written to it.
struct Gauge {
    double value = 0;
    std::vector<double> written;
};

inline std::shared_ptr<MOAnimatableProperty> gaugeProperty(CGFloat threshold = 0.01) {
    return MOAnimatableProperty::propertyWithName(
        "gauge.value", [threshold](MOMutableAnimatableProperty& p) {
            p.setThreshold(threshold);
            p.setReadBlock(
                [](const MOObject& o, std::span<CGFloat> v) { v[0] = o.as<Gauge>()->value; });
            p.setWriteBlock([](const MOObject& o, std::span<const CGFloat> v) {
                o.as<Gauge>()->value = v[0];
                o.as<Gauge>()->written.push_back(v[0]);
            });
        });
}

// A description with the object's address taken out: "<Class:0x1234; ...>" reads
// "<Class; ...>".
inline std::string withoutAddress(std::string text) {
    const size_t at = text.find(":0x");
    if (at == std::string::npos) return text;
    size_t end = at + 3;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    return text.erase(at, end - at);
}

// Writes down every call-back an animation makes, delegate and blocks alike, in order:
// "start", "apply", "reach", "progress 0.25", "stop YES", "stop NO" (delegate) and
// "block start", "block apply", "block reach", "completion YES" / "completion NO".
class CallbackLog : public MOAnimationDelegate {
public:
    std::vector<std::string> events;

    void mo_animationDidStart(const std::shared_ptr<MOAnimation>&) override {
        events.push_back("start");
    }
    void mo_animationDidStop(const std::shared_ptr<MOAnimation>&, bool finished) override {
        events.push_back(finished ? "stop YES" : "stop NO");
    }
    void mo_animationDidReachProgress(const std::shared_ptr<MOAnimation>&,
                                      CGFloat progress) override {
        char text[64];
        std::snprintf(text, sizeof text, "progress %g", progress);
        events.push_back(text);
    }
    void mo_animationDidApply(const std::shared_ptr<MOAnimation>&) override {
        events.push_back("apply");
    }
    void mo_animationDidReachToValue(const std::shared_ptr<MOAnimation>&) override {
        events.push_back("reach");
    }

    // Attaches the log as delegate and as every block of the animation.
    void watch(const std::shared_ptr<CallbackLog>& self, MOAnimation& animation,
               bool blocks = true) {
        animation.setDelegate(self);
        if (!blocks) return;
        std::weak_ptr<CallbackLog> weak = self;
        animation.setAnimationDidStartBlock([weak](const auto&) { add(weak, "block start"); });
        animation.setAnimationDidApplyBlock([weak](const auto&) { add(weak, "block apply"); });
        animation.setAnimationDidReachToValueBlock(
            [weak](const auto&) { add(weak, "block reach"); });
        animation.setCompletionBlock([weak](const auto&, bool finished) {
            add(weak, finished ? "completion YES" : "completion NO");
        });
    }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // Events without the "apply" ones, which come every frame.
    std::vector<std::string> withoutApply() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e != "apply" && e != "block apply") out.push_back(e);
        return out;
    }

private:
    static void add(const std::weak_ptr<CallbackLog>& weak, const char* event) {
        if (auto log = weak.lock()) log->events.push_back(event);
    }
};
