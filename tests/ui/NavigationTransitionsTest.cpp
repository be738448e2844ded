// Groups: on the kit's navigation controller (push with the card moving, pop with the
// fade, both ending with the stack changed, no picture left behind); cancelled transitions
// (completed with NO); animations cut short (the transition still completes, the card shows
// again, no picture left behind).
#include <gtest/gtest.h>

#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIViewController.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/FadeOutTransition.h"
#include "ui/ScaleMoveTransition.h"

namespace {

class TransitionTestListScreen : public UIViewController, public ScaleMoveTransitionDelegate {
public:
    std::shared_ptr<UIView> card;
    std::shared_ptr<UIView> viewToSnapshot() override { return card; }
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::colorWithWhite(0.95, 1));
        card = std::make_shared<UIView>(CGRect::make(20, 300, 160, 220));
        card->setBackgroundColor(UIColor::colorWithRed(0.9, 0.85, 0.7, 1));
        view()->addSubview(card);
    }
};

class TransitionTestDelegate : public UINavigationControllerDelegate {
public:
    std::shared_ptr<UIViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(UINavigationController&,
                                                        UINavigationControllerOperation op,
                                                        const Controller&,
                                                        const Controller&) override {
        if (op == UINavigationControllerOperationPush)
            return std::make_shared<ScaleMoveTransition>();
        return std::make_shared<FadeOutTransition>();
    }
};

class NavigationTransitionsTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        list_ = std::make_shared<TransitionTestListScreen>();
        nav_ = std::make_shared<UINavigationController>(list_);
        delegate_ = std::make_shared<TransitionTestDelegate>();
        nav_->setDelegate(delegate_);
        window_->setRootViewController(nav_);
        settle();
    }
    // A context for driving an animator by hand, with the outcome written down.
    std::shared_ptr<UIViewControllerContextTransitioning> handContext(
        const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
        int* outcome) {
        auto container = std::make_shared<UIView>(window_->bounds());
        window_->addSubview(container);
        container->addSubview(from->view());
        UIViewControllerContextTransitioning::Setup setup;
        setup.containerView = container;
        setup.fromViewController = from;
        setup.toViewController = to;
        setup.fromView = from->view();
        setup.toView = to->view();
        setup.fromInitialFrame = setup.fromFinalFrame = setup.toFinalFrame = window_->bounds();
        setup.interactive = true;
        setup.onComplete = [outcome](bool done) { *outcome = done ? 1 : 0; };
        return std::make_shared<UIViewControllerContextTransitioning>(setup);
    }
    // The views under view that show a picture (layer contents): the transitions' pictures
    // of the card or the screen; the test's screens have none of their own.
    static int picturesUnder(const UIView& view) {
        int pictures = view.layer()->contents() ? 1 : 0;
        for (const auto& sub : view.subviews()) pictures += picturesUnder(*sub);
        return pictures;
    }
    std::shared_ptr<TransitionTestListScreen> list_;
    std::shared_ptr<UINavigationController> nav_;
    std::shared_ptr<TransitionTestDelegate> delegate_;
};

TEST_F(NavigationTransitionsTest, PushMovesTheCardAndPopFadesOnTheNavigationController) {
    auto detail = std::make_shared<UIViewController>();
    detail->view()->setBackgroundColor(UIColor::whiteColor());
    nav_->pushViewController(detail, true);
    clock_.advanceBy(0.1);
    EXPECT_TRUE(list_->card->isHidden());
    clock_.advanceBy(1.0);
    settle();
    EXPECT_FALSE(list_->card->isHidden());
    EXPECT_EQ(nav_->topViewController(), detail);
    EXPECT_EQ(detail->view()->alpha(), 1);
    EXPECT_EQ(detail->view()->superview() != nullptr, true);

    nav_->popViewControllerAnimated(true);
    clock_.advanceBy(1.0);
    settle();
    EXPECT_EQ(nav_->topViewController(), list_);
    EXPECT_TRUE(list_->view()->window());
}

// The pictures a transition draws (of the card, and of the whole screen for the fade: 4 MB
// at scale 2) are gone once it has ended; kept in the container, every card opened and
// closed would leave two more behind for as long as the app runs.
TEST_F(NavigationTransitionsTest, NoPictureStaysAfterPushAndPop) {
    const size_t imageBytes = GraphicsMemory::current().imageBytes;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto detail = std::make_shared<UIViewController>();
        detail->view()->setBackgroundColor(UIColor::whiteColor());
        nav_->pushViewController(detail, true);
        clock_.advanceBy(0.1);
        EXPECT_GT(picturesUnder(*window_), 0) << "the card's picture moves";
        clock_.advanceBy(1.0);
        settle();
        EXPECT_EQ(picturesUnder(*window_), 0) << "after the push";
        nav_->popViewControllerAnimated(true);
        clock_.advanceBy(1.0);
        settle();
        EXPECT_EQ(nav_->topViewController(), list_);
        EXPECT_EQ(picturesUnder(*window_), 0) << "after the pop";
    }
    EXPECT_EQ(GraphicsMemory::current().imageBytes, imageBytes);
}

TEST_F(NavigationTransitionsTest, CancelledTransitionsCompleteWithNo) {
    auto detail = std::make_shared<UIViewController>();
    settle();
    struct Case {
        const char* name;
        std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
        double duration;
    };
    for (const Case& c : {Case{"scale move", std::make_shared<ScaleMoveTransition>(), 0.6},
                          Case{"fade out", std::make_shared<FadeOutTransition>(), 0.25}}) {
        SCOPED_TRACE(c.name);
        int outcome = -1;
        auto context = handContext(list_, detail, &outcome);
        EXPECT_EQ(c.animator->transitionDuration(context), c.duration);
        c.animator->animateTransition(context);
        context->cancelInteractiveTransition();
        clock_.advanceBy(1.0);
        EXPECT_EQ(outcome, 0);
        EXPECT_FALSE(list_->card->isHidden());
        EXPECT_EQ(picturesUnder(*context->containerView()), 0);
    }
}

TEST_F(NavigationTransitionsTest, AnimationsCutShortStillCompleteAndShowTheCard) {
    auto detail = std::make_shared<UIViewController>();
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        int outcome = -1;
        auto context = handContext(list_, detail, &outcome);
        std::shared_ptr<UIViewControllerAnimatedTransitioning> animator;
        if (which == 0)
            animator = std::make_shared<ScaleMoveTransition>();
        else
            animator = std::make_shared<FadeOutTransition>();
        animator->animateTransition(context);
        clock_.advanceBy(0.1);
        // Something else takes over every animated view: the running animations stop short.
        for (const auto& view : context->containerView()->subviews())
            view->layer()->removeAllAnimations();
        clock_.advanceBy(0.5);
        for (const auto& view : context->containerView()->subviews())
            view->layer()->removeAllAnimations();
        clock_.advanceBy(0.5);
        EXPECT_EQ(outcome, 1);
        EXPECT_FALSE(list_->card->isHidden());
        EXPECT_EQ(picturesUnder(*context->containerView()), 0);
    }
}

}  // namespace
