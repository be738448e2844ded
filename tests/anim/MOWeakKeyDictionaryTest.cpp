// Groups: targets as their classes (layers and responders by dynamic class, others by the
// class they were given as); the table of animated objects (keeps nothing alive, finds an
// object through any reference, removes the entry of an object that has gone, and tells a
// new object at the same address from the old one).
#include <gtest/gtest.h>

#include <string>

#include "anim/MOWeakKeyDictionary.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

class MOWeakKeyDictionaryTest : public UIKitTest {};

TEST_F(MOWeakKeyDictionaryTest, TargetsAnswerAsTheClassesTheyAre) {
    std::shared_ptr<CALayer> shapeAsLayer = CAShapeLayer::layer();
    const MOObject shape(shapeAsLayer);
    EXPECT_EQ(shape.as<CALayer>(), shapeAsLayer.get());
    EXPECT_NE(shape.as<CAShapeLayer>(), nullptr);
    EXPECT_EQ(shape.as<UIView>(), nullptr);

    std::shared_ptr<UIView> labelAsView = std::make_shared<UILabel>();
    const MOObject label(labelAsView);
    EXPECT_NE(label.as<UILabel>(), nullptr);
    EXPECT_EQ(label.as<UIView>(), labelAsView.get());
    EXPECT_EQ(label.as<UIScrollView>(), nullptr);
    EXPECT_EQ(label.as<CALayer>(), nullptr);

    const MOObject plain(CALayer::layer());
    EXPECT_EQ(plain.as<CAShapeLayer>(), nullptr);

    const MOObject text(std::make_shared<std::string>("other"));
    EXPECT_EQ(*text.as<std::string>(), "other");
    EXPECT_EQ(text.as<int>(), nullptr);
    EXPECT_EQ(MOObject().as<CALayer>(), nullptr);

    // Shared ownership through a typed reference.
    std::weak_ptr<CALayer> watch = shapeAsLayer;
    std::shared_ptr<CAShapeLayer> typed = shape.sharedAs<CAShapeLayer>();
    shapeAsLayer.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(typed.get(), shape.as<CAShapeLayer>());
}

TEST_F(MOWeakKeyDictionaryTest, KeepsNoTargetAliveAndFindsItThroughAnyReference) {
    auto table = MOWeakKeyDictionaryCreate<int>(5);
    auto label = std::make_shared<UILabel>();
    std::weak_ptr<UILabel> watch = label;
    table.set(MOObject(label), 1);
    table[MOObject(std::static_pointer_cast<UIResponder>(label))] += 1;  // same object
    EXPECT_EQ(table.size(), 1u);
    const auto& readOnly = table;
    EXPECT_EQ(*readOnly.find(MOObject(std::static_pointer_cast<UIView>(label))), 2);

    const MOWeakObject weak = MOObject(label).weak();
    label.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(weak.lock());
    // The entry of an object that has gone is still found, and removed, by its weak key.
    EXPECT_NE(table.find(weak), nullptr);
    EXPECT_TRUE(table.erase(weak));
    EXPECT_FALSE(table.erase(weak));
    EXPECT_TRUE(table.empty());
}

TEST_F(MOWeakKeyDictionaryTest, AnotherObjectAtTheSameAddressIsAnotherKey) {
    auto table = MOWeakKeyDictionaryCreate<std::string>(2);
    auto first = CALayer::layer();
    // A second owner of the same address stands for a new object made where an old one was.
    std::shared_ptr<CALayer> sameAddress(first.get(), [](CALayer*) {});
    table.set(MOObject(first), "first");
    EXPECT_EQ(table.find(MOObject(sameAddress)), nullptr);
    table.set(MOObject(sameAddress), "second");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(*table.find(MOObject(first)), "first");
    EXPECT_TRUE(table.erase(MOObject(first)));
    EXPECT_EQ(*table.find(MOObject(sameAddress)), "second");
}

}  // namespace
