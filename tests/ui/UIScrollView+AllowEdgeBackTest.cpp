// Groups: the answer for each pair of recognizer kinds; a drag from the left edge over a list
// that carries the answer, against one that does not.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIGeometry.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "ui/UIScrollView+AllowEdgeBack.h"

namespace {

// A list's own drag recognizer is a pan of its own class.
class ListPan : public UIPanGestureRecognizer {};
class BackSwipe : public UIScreenEdgePanGestureRecognizer {};

class UIScrollViewAllowEdgeBackTest : public UIKitTest {};

}  // namespace

TEST_F(UIScrollViewAllowEdgeBackTest, OnlyAPanWithAScreenEdgePanRecognisesTogether) {
    UIPanGestureRecognizer pan;
    ListPan listPan;
    UIScreenEdgePanGestureRecognizer edge;
    BackSwipe backSwipe;
    UITapGestureRecognizer tap;
    UILongPressGestureRecognizer press;
    struct Case {
        const char* name;
        UIGestureRecognizer& first;
        UIGestureRecognizer& other;
        bool together;
    };
    const Case cases[] = {
        {"pan, edge pan", pan, edge, true},
        {"list pan, edge pan subclass", listPan, backSwipe, true},
        {"edge pan, edge pan (an edge pan is a pan)", edge, backSwipe, true},
        {"edge pan, pan", edge, pan, false},
        {"two pans", pan, listPan, false},
        {"tap, edge pan", tap, edge, false},
        {"long press, edge pan", press, edge, false},
        {"pan, tap", pan, tap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllowEdgeBack::shared()
                      ->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
                          c.first, c.other),
                  c.together);
    }
}

// A list of cards that scrolls sideways, as the feed does: a drag from the left edge is both
// the list's drag and the back swipe only when the list carries the answer.
TEST_F(UIScrollViewAllowEdgeBackTest, TheBackSwipeWorksOverAListThatAllowsIt) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
        window->makeKeyAndVisible();
        auto list = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
        list->setContentSize({3 * 320, 480});
        list->setContentOffset({320, 0});
        window->addSubview(list);
        std::set<std::string> began;
        const auto& listPan = list->panGestureRecognizer();
        listPan->addTarget([&](UIGestureRecognizer& g) {
            if (g.state() == UIGestureRecognizerStateBegan) began.insert("list");
        });
        if (allowed) listPan->setDelegate(AllowEdgeBack::shared());
        auto back = std::make_shared<UIScreenEdgePanGestureRecognizer>();
        back->setEdges(UIRectEdgeLeft);
        back->addTarget([&](UIGestureRecognizer& g) {
            if (g.state() == UIGestureRecognizerStateBegan) began.insert("back");
        });
        window->addGestureRecognizer(back);

        TouchDriver(window).drag({5, 200}, {150, 205});
        if (allowed) {
            EXPECT_EQ(began, (std::set<std::string>{"back", "list"}));
        } else {
            EXPECT_EQ(began.size(), 1u);
        }
    }
}
