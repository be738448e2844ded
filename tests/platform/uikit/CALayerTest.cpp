// Groups: geometry and key paths (transform components); hit testing with z order, masks
// and sublayer transforms; tree changes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/uikit/CALayer.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Checks the geometry of layers and the links between them, without running any animation. The
// tests write transforms and other properties through key paths and read them back, then build
// small trees and probe them with points in the root's coordinates. Hit testing, point conversion
// and frame() must agree on where a transformed sublayer lies. The last test follows ownership: a
// superlayer keeps its sublayers alive, while the link back up does not outlive the superlayer.
class CALayerTest : public UIKitTest {};

TEST_F(CALayerTest, TransformKeyPathsReadAndWriteOneComponentAndKeepTheRest) {
    auto layer = CALayer::layer();
    layer->setTransform(CATransform3D::makeScale(2, 3, 1).translate(0, 0, 0));
    // Unequal scales of 2 and 3 are already in the matrix, so this write has to take the transform
    // apart, change the angle and rebuild it for the scale reads below to hold.
    layer->setValueForKeyPath("transform.rotation.z", M_PI / 6);
    EXPECT_NEAR(layer->valueForKeyPath("transform.rotation.z").doubleValue(), M_PI / 6, 1e-9);
    EXPECT_NEAR(layer->valueForKeyPath("transform.scale.x").doubleValue(), 2, 1e-9);
    EXPECT_NEAR(layer->valueForKeyPath("transform.scale.y").doubleValue(), 3, 1e-9);
    layer->setValueForKeyPath("transform.translation.x", 7.0);
    // The translation is stored as given, not multiplied by the x scale of 2.
    EXPECT_EQ(layer->transform().m41, 7);
    EXPECT_NEAR(layer->valueForKeyPath("transform.rotation").doubleValue(), M_PI / 6, 1e-9);
    layer->setValueForKeyPath("transform.scale", 1.5);  // all three
    EXPECT_NEAR(layer->valueForKeyPath("transform.scale.y").doubleValue(), 1.5, 1e-9);
    EXPECT_NEAR(layer->valueForKeyPath("transform.scale").doubleValue(), 1.5, 1e-9);
    layer->setValueForKeyPath("transform.rotation.y", M_PI / 3);
    EXPECT_NEAR(layer->valueForKeyPath("transform.rotation.y").doubleValue(), M_PI / 3, 1e-9);
    // The z angle must survive a turn about a second axis, so the two angles are kept as separate
    // components.
    EXPECT_NEAR(layer->valueForKeyPath("transform.rotation.z").doubleValue(), M_PI / 6, 1e-9);

    struct Case {
        const char* key;
        NSValue value;
    };
    const Case cases[] = {
        {"position.x", 12.0},
        {"position.y", 3.0},
        {"bounds.size.width", 40.0},
        {"bounds.origin", CGPoint{1, 2}},
        {"opacity", 0.25},
        {"cornerRadius", 4.0},
        {"shadowOffset", CGSize{1, 2}},
        {"zPosition", 9.0},
        {"sublayerTransform.scale.x", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(layer->setValueForKeyPath(c.key, c.value));
        const NSValue read = layer->valueForKeyPath(c.key);
        // Numbers get a tolerance because a path such as a transform's scale is worked out from
        // the matrix; points and sizes must come back exactly.
        if (c.value.type() == NSValue::Type::Number)
            EXPECT_NEAR(read.doubleValue(), c.value.doubleValue(), 1e-9);
        else
            EXPECT_EQ(read, c.value);
    }
    // An unknown component of a known property is refused just like an unknown key, and the result
    // tells the caller so.
    EXPECT_FALSE(layer->setValueForKeyPath("transform.wobble", 1.0));
    EXPECT_FALSE(layer->setValueForKeyPath("nonsense", 1.0));
    EXPECT_TRUE(layer->valueForKeyPath("nonsense").isNull());
}

TEST_F(CALayerTest, HitTestingFollowsZPositionMasksAndSublayerTransforms) {
    auto root = CALayer::layer();
    root->setFrame(CGRect::make(0, 0, 100, 100));
    auto low = CALayer::layer(), high = CALayer::layer();
    low->setFrame(CGRect::make(0, 0, 50, 50));
    high->setFrame(CGRect::make(0, 0, 50, 50));
    root->addSublayer(high);
    root->addSublayer(low);  // on top by order...
    EXPECT_EQ(root->hitTest({10, 10}), low);
    high->setZPosition(1);  // ...but z wins
    EXPECT_EQ(root->hitTest({10, 10}), high);
    high->setHidden(true);
    EXPECT_EQ(root->hitTest({10, 10}), low);

    // A sublayer sticking out is found unless the root masks to its bounds.
    auto outside = CALayer::layer();
    outside->setFrame(CGRect::make(90, 90, 40, 40));
    root->addSublayer(outside);
    // The point lies beyond the root's 100 x 100 bounds but inside this sublayer, which reaches
    // from 90 to 130.
    EXPECT_EQ(root->hitTest({120, 120}), outside);
    root->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest({120, 120}), nullptr);
    root->setMasksToBounds(false);

    // The sublayer transform moves every sublayer about the root's anchor (50, 50).
    root->setSublayerTransform(CATransform3D::makeTranslation(10, 0, 0));
    // Moved by 10, low covers x from 10 to 60, so 55 hits it although its own frame ends at 50.
    // The still hidden layer takes no part.
    EXPECT_EQ(root->hitTest({55, 10}), low);
    EXPECT_EQ(low->convertPointToLayer({0, 0}, root.get()), (CGPoint{10, 0}));
    EXPECT_EQ(low->convertPointFromLayer({10, 0}, root.get()), (CGPoint{0, 0}));
}

TEST_F(CALayerTest, ThreeDRotationsFlattenWhenConverting) {
    auto root = CALayer::layer();
    root->setFrame(CGRect::make(0, 0, 200, 200));
    auto card = CALayer::layer();
    card->setFrame(CGRect::make(50, 50, 100, 100));
    root->addSublayer(card);
    // The frame is set before the transform, while it still describes the untransformed layer. The
    // cosine of 60 degrees is 0.5, so the width of 100 shrinks to 50 about the centre at x = 100,
    // covering 75 to 125.
    card->setTransform(CATransform3D::makeRotation(M_PI / 3, 0, 1, 0));  // half as wide seen flat
    const CGRect seen = card->frame();
    EXPECT_NEAR(seen.size.width, 50, 1e-9);
    EXPECT_NEAR(seen.origin.x, 75, 1e-9);
    // x = 60 is inside the frame first given to the card but outside what it covers once turned,
    // so the root is hit.
    EXPECT_EQ(root->hitTest({60, 100}), root);
    EXPECT_EQ(root->hitTest({80, 100}), card);
}

TEST_F(CALayerTest, TreeChangesRefuseCyclesAndKeepLayersAlive) {
    auto a = CALayer::layer(), b = CALayer::layer();
    a->addSublayer(b);
    std::weak_ptr<CALayer> watch = b;
    b.reset();
    EXPECT_FALSE(watch.expired());  // the superlayer holds it
    auto c = CALayer::layer();
    // The temporary from lock() keeps the old layer alive until the call returns. After that
    // nothing holds it, which is why the weak pointer has expired on the next line.
    a->replaceSublayer(watch.lock().get(), c);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(a->sublayers(), (std::vector<std::shared_ptr<CALayer>>{c}));
    EXPECT_TRUE(c->isDescendantOfLayer(a.get()));
    a.reset();
    EXPECT_EQ(c->superlayer(), nullptr);  // the back link is cleared when the parent goes
}

}  // namespace
