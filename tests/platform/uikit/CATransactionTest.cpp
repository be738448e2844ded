// Groups: implicit animations of standalone layers (when, how long, turned off); the
// action lookup; completion blocks.
#include <gtest/gtest.h>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/CATransaction.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

class CATransactionTest : public UIKitTest {
protected:
    // A standalone layer in a tree that has been on screen for a turn.
    std::shared_ptr<CALayer> committedLayer() {
        auto layer = CALayer::layer();
        root_->addSublayer(layer);
        settle();
        return layer;
    }
    std::shared_ptr<CALayer> root_ = CALayer::layer();
};

TEST_F(CATransactionTest, StandaloneLayersAnimateImplicitlyOnceCommitted) {
    auto fresh = CALayer::layer();
    root_->addSublayer(fresh);
    fresh->setOpacity(0.2);  // made in this turn: set at once
    EXPECT_FALSE(fresh->hasAnimations());
    auto loose = CALayer::layer();
    settle();
    loose->setOpacity(0.2);  // not in a tree
    EXPECT_FALSE(loose->hasAnimations());

    auto layer = committedLayer();
    layer->setOpacity(0.2);
    ASSERT_TRUE(layer->hasAnimations());
    clock_.advanceBy(0.125);
    EXPECT_GT(layer->presentationLayer()->opacity(), 0.2);
    EXPECT_LT(layer->presentationLayer()->opacity(), 1);
    clock_.advanceBy(0.125);  // the default 0.25 s
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(CATransactionTest, DisabledActionsAndNullActionsSetAtOnce) {
    auto layer = committedLayer();
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setPosition({10, 10});
    CATransaction::commit();
    EXPECT_FALSE(layer->hasAnimations());
    layer->setActions({{"position", nullptr}});
    layer->setPosition({20, 20});
    EXPECT_FALSE(layer->hasAnimations());
    layer->setOpacity(0.5);  // other keys still animate
    EXPECT_TRUE(layer->hasAnimations());
    // Shape properties animate too.
    auto shape = CAShapeLayer::layer();
    root_->addSublayer(shape);
    settle();
    shape->setStrokeEnd(0.5);
    EXPECT_EQ(shape->animationKeys(), (std::vector<std::string>{"strokeEnd"}));
}

TEST_F(CATransactionTest, TransactionSetsTheDurationAndRunsItsCompletionAfterItsAnimations) {
    auto layer = committedLayer();
    double doneAt = -1;
    const double start = clock_.now();
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.6);
    CATransaction::setCompletionBlock([&] { doneAt = clock_.now() - start; });
    layer->setOpacity(0);
    CATransaction::begin();  // an inner transaction's animations count for the outer
    CATransaction::setAnimationDuration(1.0);
    layer->setCornerRadius(4);
    CATransaction::commit();
    CATransaction::commit();
    clock_.advanceBy(0.6);
    EXPECT_EQ(doneAt, -1);
    clock_.advanceBy(0.4);
    EXPECT_NEAR(doneAt, 1.0, 1e-9);

    bool ran = false;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { ran = true; });
    CATransaction::commit();
    EXPECT_FALSE(ran);  // not inside commit
    settle();
    EXPECT_TRUE(ran);
    CATransaction::commit();  // unbalanced: ignored
}

class Lender : public CALayerDelegate {
public:
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer&,
                                                               std::string_view key) override {
        if (key == "opacity") {
            auto slow = CABasicAnimation::animation();
            slow->setDuration(2);
            return std::optional<std::shared_ptr<CAAnimation>>(slow);
        }
        if (key == "position") return std::optional<std::shared_ptr<CAAnimation>>(nullptr);
        return std::nullopt;
    }
};

TEST_F(CATransactionTest, TheDelegateIsAskedFirstThenTheActionsThenTheDefault) {
    auto layer = committedLayer();
    auto lender = std::make_shared<Lender>();
    layer->setDelegate(lender);
    layer->setActions({{"cornerRadius", nullptr}});
    layer->setOpacity(0.5);      // the delegate's slow fade, from the old value
    layer->setPosition({5, 5});  // the delegate says none
    layer->setCornerRadius(3);   // the actions map says none
    layer->setBorderWidth(2);    // the default
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"opacity", "borderWidth"}));
    clock_.advanceBy(1);
    EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.75, 0.05);
}

}  // namespace
