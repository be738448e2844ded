// Groups: geometry (frame, bounds, center, anchor and transforms); autoresizing; hierarchy
// (order, layers, tags, window moves); hit-testing and coordinate conversion; layout and
// drawing passes; first responder; the side table; snapshots.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Views are built directly by each test. Where layout or drawing at the end of a turn matters,
// settle() from the base fixture runs that work.
class UIViewTest : public UIKitTest {};

// Compares within a tolerance because a quarter turn goes through sines and cosines that are not
// exactly 0 or 1. Each failure prints the whole rectangle, not just the component that is off.
void expectRectNear(const CGRect& actual, const CGRect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << NSStringFromCGRect(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << NSStringFromCGRect(actual);
}

struct GeometryCase {
    const char* name;
    CGAffineTransform transform;
    CGPoint anchor;
    CGRect frame;    // after setting the transform on a view made with (10, 20, 100, 50)
    CGPoint center;  // stays where it was
};

// The view starts with its center at (60, 45). Doubled about the middle it is 200 x 100, so its
// left edge is 60 - 100 = -40 and its top 45 - 50 = -5. Turned a quarter it is 50 x 100, from 60 -
// 25 = 35. With the anchor at (0, 0) the same point (60, 45) becomes the top left corner instead.
const GeometryCase kGeometryCases[] = {
    {.name = "identity",
     .transform = {},
     .anchor = {0.5, 0.5},
     .frame = CGRect::make(10, 20, 100, 50),
     .center = {60, 45}},
    {.name = "scaled twice about the centre",
     .transform = CGAffineTransform::makeScale(2, 2),
     .anchor = {0.5, 0.5},
     .frame = CGRect::make(-40, -5, 200, 100),
     .center = {60, 45}},
    {.name = "quarter turn",
     .transform = CGAffineTransform::makeRotation(M_PI / 2),
     .anchor = {0.5, 0.5},
     .frame = CGRect::make(35, -5, 50, 100),
     .center = {60, 45}},
    {.name = "moved",
     .transform = CGAffineTransform::makeTranslation(5, -5),
     .anchor = {0.5, 0.5},
     .frame = CGRect::make(15, 15, 100, 50),
     .center = {60, 45}},
    {.name = "scaled about the top left",
     .transform = CGAffineTransform::makeScale(2, 2),
     .anchor = {0, 0},
     .frame = CGRect::make(60, 45, 200, 100),
     .center = {60, 45}},
};

// A label answers its text and a button its current title, unless a label was set; a plain
// view answers only what was set.
TEST_F(UIViewTest, AccessibilityLabelIsTheSetOneElseWhatTheViewShows) {
    auto view = std::make_shared<UIView>();
    auto label = std::make_shared<UILabel>();
    // Text outside ASCII, to show that it comes back unchanged.
    label->setText("登录");
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Send", UIControlStateNormal);
    // A second title for the disabled state. The button's label must follow the title currently
    // shown, so disabling it changes the answer from "Send" to "Sending".
    button->setTitle("Sending", UIControlStateDisabled);
    EXPECT_EQ(view->accessibilityLabel(), "");
    EXPECT_EQ(label->accessibilityLabel(), "登录");
    EXPECT_EQ(button->accessibilityLabel(), "Send");
    button->setEnabled(false);
    EXPECT_EQ(button->accessibilityLabel(), "Sending");

    // The casts give the list a single element type. A label that was set wins for all three kinds
    // of view, over the text and over the title.
    for (UIView* v :
         {view.get(), static_cast<UIView*>(label.get()), static_cast<UIView*>(button.get())}) {
        v->setAccessibilityLabel("named");
        EXPECT_EQ(v->accessibilityLabel(), "named");
    }
    // Passing no value takes the set label back, and the view's own text is answered again.
    label->setAccessibilityLabel(std::nullopt);
    EXPECT_EQ(label->accessibilityLabel(), "登录");
}

TEST_F(UIViewTest, FrameIsTheBoxOfTheTransformedBoundsAroundTheAnchor) {
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        UIView view(CGRect::make(10, 20, 100, 50));
        // The anchor is set before the transform and leaves the position alone, so the frame moves
        // while the center does not.
        view.layer()->setAnchorPoint(c.anchor);  // the position (center) stays
        view.setTransform(c.transform);
        expectRectNear(view.frame(), c.frame);
        EXPECT_EQ(view.center(), c.center);
        EXPECT_EQ(view.bounds(), CGRect::make(0, 0, 100, 50));  // untouched by transforms
    }
}

TEST_F(UIViewTest, FrameBoundsAndCenterFollowEachOther) {
    UIView view(CGRect::make(10, 20, 100, 50));
    // The size stays 100 x 50, so the origin becomes (100 - 50, 100 - 25) = (50, 75).
    view.setCenter({100, 100});
    EXPECT_EQ(view.frame(), CGRect::make(50, 75, 100, 50));
    // The center stays at (100, 100), so a size of 40 x 20 puts the origin at (80, 90). The bounds
    // origin (5, 5) has no effect on the frame.
    view.setBounds(CGRect::make(5, 5, 40, 20));  // a new size about the same center
    EXPECT_EQ(view.frame(), CGRect::make(80, 90, 40, 20));
    // Setting the frame writes the center and the bounds size, and nothing else.
    view.setFrame(CGRect::make(0, 0, 10, 10));
    EXPECT_EQ(view.bounds(), CGRect::make(5, 5, 10, 10));  // the bounds origin is kept
    EXPECT_EQ(view.center(), (CGPoint{5, 5}));
    // A negative size is taken the other way round.
    view.setFrame(CGRect::make(20, 20, -10, -10));
    EXPECT_EQ(view.frame(), CGRect::make(10, 10, 10, 10));
}

TEST_F(UIViewTest, BoundsOriginShiftsWhereSubviewsAppear) {
    auto parent = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRect::make(50, 50, 10, 10));
    parent->addSubview(child);
    // The child keeps its frame in the parent's coordinates; only the parent's mapping to the
    // outside changes.
    parent->setBounds(CGRect::make(20, 30, 100, 100));  // scrolled by (20, 30)
    EXPECT_EQ(child->convertPointToView({0, 0}, parent.get()), (CGPoint{50, 50}));
    // A null target means the top of the hierarchy. The point (50, 50) less the bounds origin (20,
    // 30) gives (30, 20). The child's origin lies at that same point, so its rectangle on the next
    // line starts there too.
    EXPECT_EQ(parent->convertPointToView({50, 50}, nullptr), (CGPoint{30, 20}));
    EXPECT_EQ(child->convertRectToView(child->bounds(), nullptr), CGRect::make(30, 20, 10, 10));
}

TEST_F(UIViewTest, ConversionGoesThroughTransformedAncestorsBothWays) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 320, 480));
    auto turned = std::make_shared<UIView>(CGRect::make(100, 100, 100, 100));
    // A quarter turn makes the path through the ancestors more than a sum of offsets, so leaving
    // out a transform or applying it in the wrong order shows up in the result.
    turned->setTransform(CGAffineTransform::makeRotation(M_PI / 2));  // clockwise on screen
    auto inner = std::make_shared<UIView>(CGRect::make(10, 0, 20, 20));
    window->addSubview(turned);
    turned->addSubview(inner);
    // The inner view's top left (10, 0) of the turned view's bounds: turned about the centre
    // (150, 150), (-40, -50) becomes (50, -40).
    const CGPoint p = inner->convertPointToView({0, 0}, nullptr);
    EXPECT_NEAR(p.x, 200, 1e-9);
    EXPECT_NEAR(p.y, 110, 1e-9);
    // The way back applies the inverse of each step and has to land on the starting point again.
    const CGPoint back = inner->convertPointFromView(p, window.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
    // Between siblings' subtrees.
    auto other = std::make_shared<UIView>(CGRect::make(0, 0, 50, 50));
    window->addSubview(other);
    // The path goes up to the common ancestor and down again. The other view sits untransformed at
    // the window's origin, so the numbers equal those for the window.
    const CGPoint q = inner->convertPointToView({0, 0}, other.get());
    EXPECT_NEAR(q.x, 200, 1e-9);
    EXPECT_NEAR(q.y, 110, 1e-9);
}

// A mask and the frame it must lead to; each case uses the same starting frames and the same
// resize.
struct AutoresizeCase {
    const char* name;
    unsigned mask;
    CGRect
        expected;  // the child (20, 30, 60, 40) after the parent goes from 100 x 100 to 200 x 150
};

// The parent gains 100 across and 50 down. With both side margins flexible, each takes half of the
// 100, so x is 20 + 50 = 70. In the last case top 30 and height 40 share the 50 in the ratio 30 to
// 40: about 21.4 goes to the top and 28.6 to the height, while the bottom margin stays 30.
const AutoresizeCase kAutoresizeCases[] = {
    {.name = "none", .mask = UIViewAutoresizingNone, .expected = CGRect::make(20, 30, 60, 40)},
    {.name = "flexible width",
     .mask = UIViewAutoresizingFlexibleWidth,
     .expected = CGRect::make(20, 30, 160, 40)},
    {.name = "flexible left margin (pinned right)",
     .mask = UIViewAutoresizingFlexibleLeftMargin,
     .expected = CGRect::make(120, 30, 60, 40)},
    {.name = "flexible both margins (centred)",
     .mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
     .expected = CGRect::make(70, 30, 60, 40)},
    // Shared by length: left 20, width 60, right 20 of the 100 points gained.
    {.name = "everything flexible across",
     .mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
             UIViewAutoresizingFlexibleRightMargin,
     .expected = CGRect::make(40, 30, 120, 40)},
    {.name = "flexible height and top",
     .mask = UIViewAutoresizingFlexibleHeight | UIViewAutoresizingFlexibleTopMargin,
     .expected = CGRect::make(20, 30 + 50 * 30.0 / 70, 60, 40 + 50 * 40.0 / 70)},
};

TEST_F(UIViewTest, AutoresizingSharesTheChangeAmongTheFlexibleParts) {
    for (const AutoresizeCase& c : kAutoresizeCases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
        auto child = std::make_shared<UIView>(CGRect::make(20, 30, 60, 40));
        // The mask only matters when the parent's size changes; adding the child does not move it.
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(CGRect::make(0, 0, 200, 150));
        expectRectNear(child->frame(), c.expected);
    }
}

TEST_F(UIViewTest, AutoresizingFollowsDownAndCanBeTurnedOff) {
    auto parent = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto grandchild = std::make_shared<UIView>(CGRect::make(10, 10, 80, 80));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    grandchild->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    child->addSubview(grandchild);
    // Changing the bounds resizes the children just as setting the frame does. The child grows
    // from 100 to 150, and that in turn widens the grandchild from 80 to 130.
    parent->setBounds(CGRect::make(0, 0, 150, 100));
    EXPECT_EQ(grandchild->frame(), CGRect::make(10, 10, 130, 80));
    // Turned off on the parent, so the child keeps its width of 150 although the parent doubles to
    // 300 and the child's mask is still set.
    parent->setAutoresizesSubviews(false);
    parent->setBounds(CGRect::make(0, 0, 300, 100));
    EXPECT_EQ(child->frame().size.width, 150);
}

TEST_F(UIViewTest, SubviewsAndTheirLayersKeepTheSameOrder) {
    auto parent = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(),
         c = std::make_shared<UIView>();
    auto plain = CALayer::layer();  // a sublayer that is not a view's
    parent->addSubview(a);
    // Added between two views, so that view indexes and layer indexes no longer agree from here
    // on.
    parent->layer()->addSublayer(plain);
    parent->addSubview(b);
    // The index counts views, not layers: 1 means before b. In the layers, c therefore goes right
    // below b's layer at index 2, above the plain one.
    parent->insertSubviewAtIndex(c, 1);  // a, c, b
    // Writes the views from back to front, then a bar, then the layers, with p for the plain one.
    // Leaving out the p, both halves must read the same.
    auto order = [&] {
        std::string s;
        for (const auto& v : parent->subviews()) s += v == a ? 'a' : v == b ? 'b' : 'c';
        s += '|';
        for (const auto& l : parent->layer()->sublayers())
            s += l == a->layer() ? 'a' : l == b->layer() ? 'b' : l == c->layer() ? 'c' : 'p';
        return s;
    };
    EXPECT_EQ(order(), "acb|apcb");  // c goes below b's layer
    parent->bringSubviewToFront(a.get());
    EXPECT_EQ(order(), "cba|pcba");
    // At the back means below the plain layer too, so b's layer goes to the very bottom.
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(order(), "bca|bpca");
    parent->exchangeSubviewAtIndexWithSubviewAtIndex(0, 2);
    EXPECT_EQ(order(), "acb|apcb");  // the plain layer keeps its place
    // The new layer goes right below that of the next view, c, and not right above a's. That is
    // why the plain layer stays between a and b.
    parent->insertSubviewAboveSubview(b, a.get());
    EXPECT_EQ(order(), "abc|apbc");
    parent->addSubview(a);  // adding again moves it on top
    EXPECT_EQ(order(), "bca|pbca");
    // Removing a view takes its layer out as well, and both lose their parent.
    b->removeFromSuperview();
    EXPECT_EQ(order(), "ca|pca");
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(b->layer()->superlayer(), nullptr);
}

TEST_F(UIViewTest, MovingToAnotherParentTakesTheViewFromTheOld) {
    auto first = std::make_shared<UIView>(), second = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    first->addSubview(child);
    // No removal is asked for. Adding the view to a second parent takes it out of the first, so a
    // view never has two parents.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second);
    EXPECT_TRUE(child->isDescendantOfView(second.get()));
    EXPECT_FALSE(second->isDescendantOfView(child.get()));
}

TEST_F(UIViewTest, ViewWithTagSearchesDepthFirstFromItself) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(),
         deep = std::make_shared<UIView>();
    // Two views share the tag 7, one directly below the root and one deeper, so the result reveals
    // the search order.
    a->setTag(7);
    deep->setTag(7);
    b->setTag(9);
    // b is added before a, so its whole subtree is searched first and the deeper view wins. A
    // search level by level would find a instead.
    root->addSubview(b);
    b->addSubview(deep);
    root->addSubview(a);
    EXPECT_EQ(root->viewWithTag(7), deep);  // b's subtree comes first
    EXPECT_EQ(root->viewWithTag(9), b);
    // Views have the tag 0 unless told otherwise. The root is tried before its subviews, so it
    // finds itself.
    EXPECT_EQ(root->viewWithTag(0), root);  // its own tag counts
    EXPECT_EQ(root->viewWithTag(42), nullptr);
}

// Records the window moves a view hears.
class WindowWatcher : public UIView {
public:
    std::vector<std::string> heard;
    // The "will" calls note where the view is going, from their argument. The "did" calls read the
    // view's own pointer instead, which proves that the move is done when they run.
    void willMoveToWindow(UIWindow* w) override {
        heard.push_back(w ? "will:window" : "will:none");
    }
    void didMoveToWindow() override {
        heard.push_back(windowPointer() ? "did:window" : "did:none");
    }
    void willMoveToSuperview(UIView* s) override {
        heard.push_back(s ? "will:super" : "will:nosuper");
    }
    void didMoveToSuperview() override {
        heard.push_back(superviewPointer() ? "did:super" : "did:nosuper");
    }
};

TEST_F(UIViewTest, SubtreesHearWhenTheyEnterAndLeaveAWindow) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 100, 100));
    auto container = std::make_shared<UIView>();
    auto watcher = std::make_shared<WindowWatcher>();
    // The container is in no window, so only the superview calls are heard.
    container->addSubview(watcher);
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"will:super", "did:super"}));
    watcher->heard.clear();
    // The watcher keeps its own superview, so it hears nothing about superviews now, only about
    // the window its container has entered.
    window->addSubview(container);  // the grandchild moves to a window too
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"will:window", "did:window"}));
    EXPECT_EQ(watcher->window(), window);
    watcher->heard.clear();
    // Taking out the container is enough for views deeper down to hear that they have left the
    // window.
    container->removeFromSuperview();
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"will:none", "did:none"}));
    EXPECT_EQ(watcher->window(), nullptr);
}

// Counts layout and drawing passes and lets a test switch off hits, so that one view serves
// several groups of tests.
class Probe : public UIView {
public:
    using UIView::UIView;
    // Each counter rises once for each call, so a test can tell work that was put off from work
    // that was repeated.
    int layouts = 0, draws = 0;
    bool inside = true;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        ++layouts;
    }
    void drawRect(const CGRect&) override {
        // Drawing goes to the current context, which is set by whoever calls drawRect. The small
        // green square in the corner gives the pixel check something to find.
        ++draws;
        auto context = UIGraphics::getCurrentContext();
        context->setRGBFillColor(0, 1, 0, 1);
        context->fillRect(CGRect::make(0, 0, 4, 4));
    }
    bool pointInside(CGPoint p, const UIEvent* e) const override {
        // With the switch off no point counts as inside; otherwise the usual bounds test decides.
        return inside && UIView::pointInside(p, e);
    }
};

TEST_F(UIViewTest, HitTestingSkipsHiddenFaintAndDisabledViewsAndFollowsTransforms) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 300, 300));
    window->makeKeyAndVisible();  // a hidden window takes no touches
    auto back = std::make_shared<UIView>(CGRect::make(0, 0, 300, 300));
    auto front = std::make_shared<UIView>(CGRect::make(50, 50, 100, 100));
    auto child = std::make_shared<UIView>(CGRect::make(10, 10, 20, 20));
    window->addSubview(back);
    window->addSubview(front);
    front->addSubview(child);
    // In window coordinates the child covers 60 to 80 both ways (50 + 10, 20 long), so this point
    // is (5, 5) within it.
    const CGPoint inChild{65, 65};
    EXPECT_EQ(window->hitTest(inChild, nullptr), child);
    // Inside front but beyond the child, which ends at 80, so the view itself is hit and not the
    // subview.
    EXPECT_EQ(window->hitTest({100, 100}, nullptr), front);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), back);
    EXPECT_EQ(window->hitTest({400, 10}, nullptr), nullptr);

    // One change that takes a view out of hit-testing, the step that reverts it, and the view that
    // is hit meanwhile.
    struct Case {
        const char* name;
        std::function<void()> apply, undo;
        std::shared_ptr<UIView> expected;
    };
    // Taking out the child leaves its parent to be hit. Taking out the parent takes the child with
    // it, and the hit falls through to the view behind. An alpha of 0.005 is above zero but still
    // too faint to be touched.
    const Case cases[] = {
        {"hidden child", [&] { child->setHidden(true); }, [&] { child->setHidden(false); }, front},
        {"faint child", [&] { child->setAlpha(0.005); }, [&] { child->setAlpha(1); }, front},
        {"child ignores touches", [&] { child->setUserInteractionEnabled(false); },
         [&] { child->setUserInteractionEnabled(true); }, front},
        {"parent ignores touches", [&] { front->setUserInteractionEnabled(false); },
         [&] { front->setUserInteractionEnabled(true); }, back},
        {"parent hidden", [&] { front->setHidden(true); }, [&] { front->setHidden(false); }, back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_EQ(window->hitTest(inChild, nullptr), c.expected);
        // Reverted each time, so that each case starts from the same views and differs by one
        // change only.
        c.undo();
    }

    // Doubled about its centre (100, 100), front now covers (0, 0)-(200, 200) of the window,
    // and the child (20, 20)-(60, 60).
    front->setTransform(CGAffineTransform::makeScale(2, 2));
    // This point belonged to the view behind before front was enlarged; hits follow the
    // transformed area and not the original frame.
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), front);
    EXPECT_EQ(window->hitTest({40, 40}, nullptr), child);
    EXPECT_EQ(window->hitTest({105, 105}, nullptr), front);
    EXPECT_EQ(window->hitTest({190, 190}, nullptr), front);
    // Turned a quarter clockwise, the child (centred at 20, 20 of front) lands about
    // (130, 70).
    front->setTransform(CGAffineTransform::makeRotation(M_PI / 2));
    // The new transform replaces the scale. The child's center lies (-30, -30) from the middle of
    // front and turns to (30, -30), so the child covers 120 to 140 across and 60 to 80 down. Its
    // old place now belongs to front.
    EXPECT_EQ(window->hitTest({125, 65}, nullptr), child);
    EXPECT_EQ(window->hitTest({65, 65}, nullptr), front);
}

TEST_F(UIViewTest, SubviewsOutsideTheBoundsAreNotHitEvenUnclipped) {
    auto parent = std::make_shared<Probe>(CGRect::make(0, 0, 50, 50));
    auto outside = std::make_shared<UIView>(CGRect::make(60, 0, 20, 20));
    parent->addSubview(outside);
    // The point lies within the subview, but the parent does not contain it, so the search never
    // goes down to the subviews.
    EXPECT_EQ(parent->hitTest({70, 10}, nullptr), nullptr);
    // Asked directly, in its own coordinates, the same view is hit; only the way through the
    // parent was closed.
    EXPECT_EQ(outside->hitTest({10, 10}, nullptr), outside);
    // The point (10, 10) lies within the bounds, so the null result can only come from the
    // override.
    parent->inside = false;  // a subclass's pointInside decides
    EXPECT_EQ(parent->hitTest({10, 10}, nullptr), nullptr);
}

TEST_F(UIViewTest, LayoutRunsOnceAtTheEndOfTheTurnTopDown) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 100, 100));
    window->makeKeyAndVisible();
    auto parent = std::make_shared<Probe>(CGRect::make(0, 0, 50, 50));
    auto child = std::make_shared<Probe>(CGRect::make(0, 0, 10, 10));
    window->addSubview(parent);
    parent->addSubview(child);
    // Runs the first layout that new views owe, so that the counts start from a known 1.
    settle();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    // Asking twice is the same as asking once: a request only marks the view, and the counts stay
    // put until a pass runs.
    parent->setNeedsLayout();
    parent->setNeedsLayout();
    child->setNeedsLayout();
    EXPECT_EQ(parent->layouts, 1);
    // The call looks upward for ancestors that are waiting as well and starts from there, so a
    // child is never laid out within a parent that is still out of date.
    child->layoutIfNeeded();  // the parent asked too, so it goes first
    EXPECT_EQ(parent->layouts, 2);
    EXPECT_EQ(child->layouts, 2);
    // Nothing is left to do at the end of the turn, as the early pass has used up the requests.
    settle();
    EXPECT_EQ(parent->layouts, 2);
    parent->setFrame(CGRect::make(0, 0, 60, 60));  // a new size lays out again
    settle();
    EXPECT_EQ(parent->layouts, 3);
    // Same size, new origin: the subviews keep their places within the parent, so no pass is
    // needed.
    parent->setFrame(CGRect::make(5, 5, 60, 60));  // moving does not
    settle();
    EXPECT_EQ(parent->layouts, 3);
}

TEST_F(UIViewTest, DrawnContentIsKeptUntilSetNeedsDisplay) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 40, 40));
    window->makeKeyAndVisible();
    auto view = std::make_shared<Probe>(CGRect::make(0, 0, 20, 20));
    window->addSubview(view);
    settle();
    EXPECT_EQ(view->draws, 1);  // on screen: drawn at the end of the turn
    // Rendering twice reuses the content that was drawn before, so the count stays at 1.
    window->renderImage();
    window->renderImage();
    EXPECT_EQ(view->draws, 1);
    view->setNeedsDisplay();
    // Rendering draws a marked view first, so the new content is in the image without waiting for
    // the end of the turn.
    auto image = window->renderImage();
    EXPECT_EQ(view->draws, 2);
    // Opaque green. The point (1, 1) lies within the 4 x 4 square that the probe fills.
    EXPECT_EQ(pixelAt(*image, 1, 1), 0xFF00FF00u);
    view->setFrame(CGRect::make(0, 0, 30, 30));  // stretched, not redrawn
    window->renderImage();
    EXPECT_EQ(view->draws, 2);
    // In this mode a change of size also marks the view for drawing. The resize from 30 back to 20
    // therefore costs a third draw, while the one before it did not.
    view->setContentMode(UIViewContentModeRedraw);
    view->setFrame(CGRect::make(0, 0, 20, 20));
    window->renderImage();
    EXPECT_EQ(view->draws, 3);
    // A view off screen draws when it is rendered.
    auto offscreen = std::make_shared<Probe>(CGRect::make(0, 0, 8, 8));
    // The end of a turn draws only what is on screen, so a view without a window stays undrawn.
    settle();
    EXPECT_EQ(offscreen->draws, 0);
    UIGraphics::beginImageContext({8, 8});
    // Rendering needs content at once, so the pending draw happens here.
    offscreen->layer()->renderInContext(*UIGraphics::getCurrentContext());
    UIGraphics::endImageContext();
    EXPECT_EQ(offscreen->draws, 1);
}

// Accepts focus, which a plain view does not, and can be told to hold on to it.
class Editor : public UIView {
public:
    bool refuse = false;
    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return !refuse; }
};

TEST_F(UIViewTest, EndEditingResignsAFirstResponderInsideOnlyAndForceOverridesARefusal) {
    auto form = std::make_shared<UIView>();
    auto field = std::make_shared<Editor>();
    auto elsewhere = std::make_shared<UIView>();
    form->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Having nothing to resign counts as success, so the result says nothing about whether a field
    // elsewhere is still being edited.
    EXPECT_TRUE(elsewhere->endEditing(false));  // not in its subtree: left alone
    EXPECT_TRUE(field->isFirstResponder());
    field->refuse = true;
    // The refusal reaches the caller as false and the field keeps the focus.
    EXPECT_FALSE(form->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    // Forcing skips the field's refusal, which is still switched on, and leaves no first responder
    // at all.
    EXPECT_TRUE(form->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
    EXPECT_FALSE(elsewhere->becomeFirstResponder());  // a plain view cannot
}

TEST_F(UIViewTest, SideTableHoldsValuesByKeyUntilClearedOrTheViewGoes) {
    // The keys are told apart by address and not by value, so both can hold 0. Being static, they
    // keep their addresses for the whole run.
    static const char kOperation = 0, kURL = 0;
    auto held = std::make_shared<int>(5);
    // Watches the value without keeping it alive, to show when the last owner lets go.
    std::weak_ptr<int> watch = held;
    {
        UIView view;
        view.setAssociatedObject(&kOperation, held);
        view.setAssociatedObject(&kURL, std::string("http://a/b.png"));
        // From here on the view's table is the only owner of the value.
        held.reset();
        ASSERT_NE(view.associatedObjectAs<std::shared_ptr<int>>(&kOperation), nullptr);
        EXPECT_EQ(**view.associatedObjectAs<std::shared_ptr<int>>(&kOperation), 5);
        EXPECT_EQ(*view.associatedObjectAs<std::string>(&kURL), "http://a/b.png");
        // The type asked for must be the type stored. Another type gives null instead of a
        // conversion.
        EXPECT_EQ(view.associatedObjectAs<int>(&kURL), nullptr);  // another type
        // Storing an empty value removes the entry, and the other key is not affected.
        view.setAssociatedObject(&kURL, {});
        EXPECT_EQ(view.associatedObject(&kURL), nullptr);
        EXPECT_FALSE(watch.expired());
    }
    // The view has gone out of scope and released its table, and with it the last reference to the
    // value.
    EXPECT_TRUE(watch.expired());
}

TEST_F(UIViewTest, SizeToFitTakesSizeThatFitsAndKeepsTheOrigin) {
    // Always answers the same size, so the result cannot be mistaken for the view's old one.
    class Fitted : public UIView {
    public:
        using UIView::UIView;
        CGSize sizeThatFits(CGSize) const override { return {33, 11}; }
    };
    Fitted view(CGRect::make(5, 6, 100, 100));
    view.sizeToFit();
    EXPECT_EQ(view.frame(), CGRect::make(5, 6, 33, 11));
    UIView plain(CGRect::make(1, 2, 3, 4));
    // Without an override the view answers its current size and ignores the size offered.
    EXPECT_EQ(plain.sizeThatFits({50, 50}), (CGSize{3, 4}));
}

TEST_F(UIViewTest, SnapshotViewShowsTheViewAsDrawnAndDrawViewHierarchyScales) {
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 10, 10));
    view->setBackgroundColor(UIColor::redColor());
    auto inner = std::make_shared<UIView>(CGRect::make(5, 0, 5, 10));
    inner->setBackgroundColor(UIColor::blueColor());
    view->addSubview(inner);
    // The snapshot is an image of the current state, held as the contents of a view of the same
    // size.
    auto snapshot = view->snapshotViewAfterScreenUpdates(false);
    EXPECT_EQ(snapshot->bounds(), CGRect::make(0, 0, 10, 10));
    ASSERT_TRUE(snapshot->layer()->contents());
    // 10 points make 20 pixels, so the screen's scale is 2 here and the pixel positions below are
    // twice those in points.
    EXPECT_EQ(snapshot->layer()->contents()->width(), 20u);  // the screen's scale
    inner->setBackgroundColor(UIColor::greenColor());        // the snapshot does not follow
    EXPECT_EQ(snapshot->layer()->contents()->pixelAt(2, 2), 0xFFFF0000u);
    // Pixel 15 is at 7.5 points, inside the inner view that starts at 5. It is still blue although
    // that view has since turned green.
    EXPECT_EQ(snapshot->layer()->contents()->pixelAt(15, 2), 0xFF0000FFu);

    // The scale is 1 here, so pixels equal points, and drawing the 10 x 10 view into 20 x 20
    // doubles it. The inner view now starts at 10: pixel 8 is still red, and pixel 12 shows the
    // new green.
    UIGraphics::beginImageContextWithOptions({20, 20}, true, 1);
    EXPECT_TRUE(view->drawViewHierarchyInRect(CGRect::make(0, 0, 20, 20), true));
    auto image = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    EXPECT_EQ(image->CGImage()->pixelAt(8, 8), 0xFFFF0000u);
    EXPECT_EQ(image->CGImage()->pixelAt(12, 8), 0xFF00FF00u);
    // The image context has been ended, so there is nothing to draw into and the call reports it
    // by returning false.
    EXPECT_FALSE(view->drawViewHierarchyInRect(CGRect::make(0, 0, 20, 20), false));  // no context
}

TEST_F(UIViewTest, TintComesFromTheNearestAncestorThatSetsOne) {
    class Tinted : public UIView {
    public:
        // Counts the notices, to show that a change made on an ancestor reaches a view that has
        // set no tint itself.
        int changes = 0;
        void tintColorDidChange() override { ++changes; }
    };
    auto root = std::make_shared<UIView>();
    auto child = std::make_shared<Tinted>();
    root->addSubview(child);
    CGFloat r = 0, g = 0, b = 0;
    // Neither view has set a tint, so the search finds none and the default is answered.
    child->tintColor()->getRed(&r, &g, &b, nullptr);
    EXPECT_NEAR(b, 1, 1e-9);  // the platform's blue by default
    // Set on the root only. The child picks it up through its superview and is told exactly once.
    root->setTintColor(UIColor::redColor());
    EXPECT_TRUE(child->tintColor()->isEqual(*UIColor::redColor()));
    EXPECT_EQ(child->changes, 1);
}

}  // namespace
