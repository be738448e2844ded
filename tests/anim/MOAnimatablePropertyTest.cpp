// Groups: the table of built-in properties (names, value counts, thresholds, order);
// looking up by name (shared built-ins, initializers for other names); copies; every
// built-in read and written on a real object; writes with rules of their own (size,
// position components, the scroll view's offset); targets and spans a block must refuse;
// a picture of layers written through properties.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "anim/MOAnimatableProperty.h"
#include "anim/detail/MOBuiltInProperties.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"
#include "tests/support/PictureFiles.h"

namespace {

using Values = std::vector<CGFloat>;

// Shared access to built-in properties by name. write() and read() dereference the looked-up
// property without a check, so they take built-in names only; an unknown name gives nullptr.
class MOAnimatablePropertyTest : public UIKitTest {
protected:
    // Writes values (padded to 4) through the named property.
    static void write(std::string_view name, const MOObject& target, Values values) {
        // Blocks refuse spans that are too short, so one value such as {0.5} goes in as {0.5, 0,
        // 0, 0}. Longer lists keep their length. Tests of short spans must call the block
        // themselves.
        values.resize(std::max<size_t>(values.size(), 4), 0);
        MOAnimatableProperty::propertyWithName(name)->writeBlock()(target, values);
    }
    // Reads the named property's components.
    static Values read(std::string_view name, const MOObject& target) {
        const auto property = MOAnimatableProperty::propertyWithName(name);
        // Starts from zeros, so a block that writes nothing looks like one that read zeros. The
        // test of every built-in uses a marked buffer instead, to tell the two apart.
        Values values(4, 0);
        property->readBlock()(target, values);
        // Cuts the buffer to the property's own count, so that expectNear() can compare sizes:
        // "position" gives 2 values, not 4.
        values.resize(countOf(name));
        return values;
    }
    // Takes the count from the built-in table, since the property object is not asked for it here.
    // An unknown name counts 0, which then fails the size comparison against any row with values.
    static size_t countOf(std::string_view name) {
        for (const auto& entry : MO::detail::builtInProperties())
            if (entry.name == name) return entry.valueCount;
        return 0;
    }
};

// Counts what a scroll view tells its delegate about offset changes.
class ScrollLogForOffset : public UIScrollViewDelegate {
public:
    int scrolls = 0;
    int animationsEnded = 0;
    void scrollViewDidScroll(UIScrollView&) override { ++scrolls; }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override { ++animationsEnded; }
};

// The size check comes first because the loop indexes both lists by the length of one. A failed
// ASSERT leaves only this helper, so the calling test goes on; the index is printed to show which
// component differs.
void expectNear(const Values& actual, const Values& expected, double tolerance = 1e-6) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

// Pins the table down by position: names, counts, thresholds and order must all match, so adding,
// removing or moving a built-in means changing these rows too.
TEST_F(MOAnimatablePropertyTest, FiftyBuiltInsInTheirOrder) {
    struct Row {
        const char* name;
        size_t count;
        double threshold;
    };
    const Row rows[] = {
        {"backgroundColor", 4, 0.01},
        {"bounds", 4, 1.0},
        {"cornerRadius", 1, 0.01},
        {"borderWidth", 1, 0.01},
        {"borderColor", 4, 0.01},
        {"position", 2, 1.0},
        {"positionX", 1, 1.0},
        {"positionY", 1, 1.0},
        {"opacity", 1, 0.01},
        {"scaleX", 1, 0.005},
        {"scaleY", 1, 0.005},
        {"scaleXY", 2, 0.005},
        {"subscaleXY", 2, 0.005},
        {"translationX", 1, 1.0},
        {"translationY", 1, 1.0},
        {"translationZ", 1, 1.0},
        {"translationXY", 2, 1.0},
        {"subtranslationX", 1, 1.0},
        {"subtranslationY", 1, 1.0},
        {"subtranslationZ", 1, 1.0},
        {"subtranslationXY", 2, 1.0},
        {"zPosition", 1, 1.0},
        {"size", 2, 1.0},
        {"rotation", 1, 0.01},
        {"rotationY", 1, 0.01},
        {"rotationX", 1, 0.01},
        {"shadowColor", 4, 0.01},
        {"shadowOffset", 2, 0.01},
        {"shadowOpacity", 1, 0.01},
        {"shadowRadius", 1, 0.01},
        {"shapeLayer.strokeStart", 1, 0.01},
        {"shapeLayer.strokeEnd", 1, 0.01},
        {"shapeLayer.strokeColor", 4, 0.01},
        {"shapeLayer.fillColor", 4, 0.01},
        {"shapeLayer.lineWidth", 1, 0.01},
        {"layoutConstraint.constant", 1, 0.01},
        {"view.alpha", 1, 0.01},
        {"view.backgroundColor", 4, 0.01},
        {"view.center", 2, 1.0},
        {"view.frame", 4, 1.0},
        {"view.scaleX", 1, 0.005},
        {"view.scaleY", 1, 0.005},
        {"view.scaleXY", 2, 0.005},
        {"view.tintColor", 4, 0.01},
        {"scrollView.contentOffset", 2, 1.0},
        {"scrollView.contentSize", 2, 1.0},
        {"scrollView.zoomScale", 1, 0.005},
        {"scrollView.contentInset", 4, 1.0},
        {"navigationBar.barTintColor", 4, 0.01},
        {"label.textColor", 4, 0.01},
    };
    const auto table = MO::detail::builtInProperties();
    // Must stop the test on a mismatch: the loop runs to the table's size and would read past the
    // end of rows if the table were longer.
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(table[i].name, rows[i].name);
        EXPECT_EQ(table[i].valueCount, rows[i].count);
        EXPECT_EQ(table[i].threshold, rows[i].threshold);
        // Looks the same entry up through the public way in, so the property handed out is checked
        // against the row as well as the table behind it.
        const auto property = MOAnimatableProperty::propertyWithName(rows[i].name);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->name(), rows[i].name);
        EXPECT_EQ(property->threshold(), rows[i].threshold);
    }
}

// Comparing the shared pointers checks identity, not equal contents: two lookups of a built-in
// must give the same object.
TEST_F(MOAnimatablePropertyTest, BuiltInsAreSharedAndNeverAskTheInitializer) {
    const auto scale = MOAnimatableProperty::propertyWithName("scaleXY");
    EXPECT_EQ(MOAnimatableProperty::propertyWithName("scaleXY"), scale);
    // Stays false only if the initializer is never run. A caller therefore cannot redefine
    // "bounds" by passing an initializer with that name; it gets the shared built-in back.
    bool asked = false;
    const auto bounds = MOAnimatableProperty::propertyWithName(
        "bounds", [&](MOMutableAnimatableProperty&) { asked = true; });
    EXPECT_FALSE(asked);
    EXPECT_EQ(bounds, MOAnimatableProperty::propertyWithName("bounds"));
    // Without an initializer, a name outside the table has nothing to build from and gives
    // nullptr. Letter case counts, so "ScaleXY" is such a name.
    EXPECT_EQ(MOAnimatableProperty::propertyWithName("wobble"), nullptr);
    EXPECT_EQ(MOAnimatableProperty::propertyWithName("ScaleXY"), nullptr);  // exact names
}

TEST_F(MOAnimatablePropertyTest, OtherNamesMakeANewImmutablePropertyFromTheInitializer) {
    int calls = 0;
    // An initializer that sets nothing shows the defaults: the requested name, a threshold of 1.0
    // and no blocks. Code that uses such a property must check for a block before calling it.
    const auto empty = MOAnimatableProperty::propertyWithName(
        "wobble", [&](MOMutableAnimatableProperty&) { ++calls; });
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(empty->name(), "wobble");
    EXPECT_EQ(empty->threshold(), 1.0);
    EXPECT_FALSE(empty->readBlock());
    EXPECT_FALSE(empty->writeBlock());
    // The initializer was given a mutable property, but the result must not be castable back to
    // one, or a holder could change it after it was made.
    EXPECT_EQ(dynamic_cast<const MOMutableAnimatableProperty*>(empty.get()), nullptr);
    // The same name with an initializer makes a second, separate object. Custom properties are not
    // shared by name, so a caller that needs the same one again has to keep it.
    EXPECT_NE(MOAnimatableProperty::propertyWithName(
                  "wobble", [&](MOMutableAnimatableProperty&) { ++calls; }),
              empty);
    EXPECT_EQ(MOAnimatableProperty::propertyWithName("wobble"), nullptr);  // not kept

    // The initializer's blocks and threshold are what the property uses.
    auto counter = std::make_shared<double>(0);
    const auto custom =
        MOAnimatableProperty::propertyWithName("counter", [](MOMutableAnimatableProperty& p) {
            p.setThreshold(0.5);
            // These blocks use only v[0] and check neither the object nor the span, so they need a
            // double target and at least one component.
            p.setReadBlock([](const MOObject& o, std::span<CGFloat> v) { v[0] = *o.as<double>(); });
            p.setWriteBlock(
                [](const MOObject& o, std::span<const CGFloat> v) { *o.as<double>() = v[0]; });
        });
    EXPECT_EQ(custom->threshold(), 0.5);
    // Four components, the length write() also pads to, although the counter's block uses just the
    // first.
    const CGFloat seven[] = {7, 0, 0, 0};
    custom->writeBlock()(MOObject(counter), seven);
    EXPECT_EQ(*counter, 7);
}

TEST_F(MOAnimatablePropertyTest, CopiesAndDescription) {
    const auto opacity = MOAnimatableProperty::propertyWithName("opacity");
    // An immutable property can be its own copy, since nobody can change it through either
    // pointer.
    EXPECT_EQ(opacity->copy(), opacity);

    const auto mutableOpacity = opacity->mutableCopy();
    EXPECT_EQ(mutableOpacity->name(), "opacity");
    EXPECT_EQ(mutableOpacity->threshold(), 0.01);
    auto layer = CALayer::layer();
    const CGFloat half[] = {0.5, 0, 0, 0};
    // Shows that the copy took the write block along with the name and threshold. 0.5 has an exact
    // float form, so the layer's opacity can be compared without a tolerance.
    mutableOpacity->writeBlock()(MOObject(layer), half);  // the same blocks
    EXPECT_EQ(layer->opacity(), 0.5f);
    // Each mutable copy is a new object, so changing one cannot reach another.
    EXPECT_NE(opacity->mutableCopy(), mutableOpacity);

    // A copy of a mutable property is immutable and keeps the values it was made with.
    mutableOpacity->setName("fade");
    // Taken after the rename and before the two changes below, so it must carry "fade" but keep
    // the threshold 0.01 and the write block. If it shared its state with the source, it would
    // show 3 and no block.
    const auto frozen = mutableOpacity->copy();
    mutableOpacity->setThreshold(3);
    mutableOpacity->setWriteBlock(nullptr);
    EXPECT_EQ(dynamic_cast<const MOMutableAnimatableProperty*>(frozen.get()), nullptr);
    EXPECT_EQ(frozen->name(), "fade");
    EXPECT_EQ(frozen->threshold(), 0.01);
    EXPECT_TRUE(frozen->writeBlock());
    EXPECT_EQ(frozen->copy(), frozen);

    const std::string text = opacity->description();
    // The address differs from run to run, so only the text before and after it is compared. The
    // threshold prints with six decimals, 0.01 as 0.010000.
    EXPECT_TRUE(text.starts_with("<MOStaticAnimatableProperty: 0x")) << text;
    EXPECT_TRUE(text.ends_with("> name:opacity threshold:0.010000")) << text;
}

// Each built-in writes its object's own attribute (read back through the kit's accessors),
// and reads what it wrote, with exactly its count of components.
TEST_F(MOAnimatablePropertyTest, EveryBuiltInReadsAndWritesItsObject) {
    auto layer = CALayer::layer();
    auto shape = CAShapeLayer::layer();
    auto view = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto scroll = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
    scroll->setContentSize({320, 4000});
    // The zoomScale row writes 2.5, which needs a maximum above it; the usual maximum of 1 leaves
    // no room to zoom.
    scroll->setMaximumZoomScale(4);
    auto bar = std::make_shared<UINavigationBar>(CGRect::make(0, 0, 320, 44));
    auto label = std::make_shared<UILabel>();
    // A width constraint with no second item, so its constant is the width itself. It starts at
    // 10, so the 24 written below is a visible change. It is given the view as a raw pointer, and
    // the view lives to the end of the test.
    auto constraint = NSLayoutConstraint::constraintWithItem(
        view.get(), NSLayoutAttributeWidth, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, 10);

    // Reads the layer by key path, independently of the property's read block, so a read and a
    // write block that agree on the wrong attribute are still caught.
    const auto paths = [](const CALayer& l, std::initializer_list<const char*> keys) {
        Values v;
        for (const char* k : keys) v.push_back(l.valueForKeyPath(k).doubleValue());
        return v;
    };
    // A missing colour gives an empty list rather than zeros, so it fails expectNear()'s size
    // check instead of passing for clear.
    const auto rgba = [](const std::shared_ptr<CGColor>& c) {
        return c ? Values(c->components().begin(), c->components().end()) : Values{};
    };
    const auto ui = [&rgba](const std::shared_ptr<UIColor>& c) {
        return rgba(c ? c->CGColor() : nullptr);
    };
    // Four different components, so swapped channels or a dropped alpha change the result.
    const Values colour = {0.2, 0.4, 0.6, 0.8};
    using Actual = std::function<Values()>;
    // The actual value is a function because it has to be read after the row's write; a plain
    // value would hold the state from when the table was built.
    struct Row {
        const char* name;
        MOObject target;
        Values written;
        Actual actual;
    };
    const CALayer& l = *layer;
    // The rows share their objects and run in order, each checked before the next one writes. What
    // earlier rows wrote stays: by "rotation" the layer's transform already holds scale 1.5 by 0.5
    // and translation 8, 9, 7, and the angle must still read back as 0.5. Moving a row changes
    // what it starts from.
    const Row rows[] = {
        {"backgroundColor", layer, colour, [&] { return rgba(l.backgroundColor()); }},
        {"bounds",
         layer,
         {1, 2, 30, 40},
         [&] {
             return paths(l, {"bounds.origin.x", "bounds.origin.y", "bounds.size.width",
                              "bounds.size.height"});
         }},
        {"cornerRadius", layer, {6}, [&] { return paths(l, {"cornerRadius"}); }},
        {"borderWidth", layer, {2}, [&] { return paths(l, {"borderWidth"}); }},
        {"borderColor", layer, colour, [&] { return rgba(l.borderColor()); }},
        {"position",
         layer,
         {50, 60},
         [&] {
             return paths(l, {"position.x", "position.y"});
         }},
        {"positionX", layer, {70}, [&] { return paths(l, {"position.x"}); }},
        {"positionY", layer, {80}, [&] { return paths(l, {"position.y"}); }},
        {"opacity", layer, {0.25}, [&] { return paths(l, {"opacity"}); }},
        {"scaleX", layer, {2}, [&] { return paths(l, {"transform.scale.x"}); }},
        {"scaleY", layer, {3}, [&] { return paths(l, {"transform.scale.y"}); }},
        {"scaleXY",
         layer,
         {1.5, 0.5},
         [&] {
             return paths(l, {"transform.scale.x", "transform.scale.y"});
         }},
        {"subscaleXY",
         layer,
         {2, 4},
         [&] {
             return paths(l, {"sublayerTransform.scale.x", "sublayerTransform.scale.y"});
         }},
        {"translationX", layer, {5}, [&] { return paths(l, {"transform.translation.x"}); }},
        {"translationY", layer, {-6}, [&] { return paths(l, {"transform.translation.y"}); }},
        {"translationZ", layer, {7}, [&] { return paths(l, {"transform.translation.z"}); }},
        {"translationXY",
         layer,
         {8, 9},
         [&] {
             return paths(l, {"transform.translation.x", "transform.translation.y"});
         }},
        {"subtranslationX",
         layer,
         {10},
         [&] { return paths(l, {"sublayerTransform.translation.x"}); }},
        {"subtranslationY",
         layer,
         {11},
         [&] { return paths(l, {"sublayerTransform.translation.y"}); }},
        {"subtranslationZ",
         layer,
         {12},
         [&] { return paths(l, {"sublayerTransform.translation.z"}); }},
        {"subtranslationXY",
         layer,
         {13, 14},
         [&] {
             return paths(l,
                          {"sublayerTransform.translation.x", "sublayerTransform.translation.y"});
         }},
        {"zPosition", layer, {3}, [&] { return paths(l, {"zPosition"}); }},
        {"size",
         layer,
         {33, 44},
         [&] {
             return paths(l, {"bounds.size.width", "bounds.size.height"});
         }},
        {"rotation", layer, {0.5}, [&] { return paths(l, {"transform.rotation.z"}); }},
        {"rotationY", layer, {0.3}, [&] { return paths(l, {"transform.rotation.y"}); }},
        {"rotationX", layer, {-0.4}, [&] { return paths(l, {"transform.rotation.x"}); }},
        {"shadowColor", layer, colour, [&] { return rgba(l.shadowColor()); }},
        {"shadowOffset",
         layer,
         {1, 2},
         [&] {
             return Values{l.shadowOffset().width, l.shadowOffset().height};
         }},
        {"shadowOpacity", layer, {0.75}, [&] { return paths(l, {"shadowOpacity"}); }},
        {"shadowRadius", layer, {9}, [&] { return paths(l, {"shadowRadius"}); }},
        {"shapeLayer.strokeStart", shape, {0.25}, [&] { return Values{shape->strokeStart()}; }},
        {"shapeLayer.strokeEnd", shape, {0.75}, [&] { return Values{shape->strokeEnd()}; }},
        {"shapeLayer.strokeColor", shape, colour, [&] { return rgba(shape->strokeColor()); }},
        {"shapeLayer.fillColor", shape, colour, [&] { return rgba(shape->fillColor()); }},
        {"shapeLayer.lineWidth", shape, {3}, [&] { return Values{shape->lineWidth()}; }},
        {"layoutConstraint.constant",
         constraint,
         {24},
         [&] { return Values{constraint->constant()}; }},
        {"view.alpha", view, {0.5}, [&] { return Values{view->alpha()}; }},
        {"view.backgroundColor", view, colour, [&] { return ui(view->backgroundColor()); }},
        {"view.center",
         view,
         {12, 34},
         [&] {
             return Values{view->center().x, view->center().y};
         }},
        {"view.frame",
         view,
         {1, 2, 30, 40},
         [&] {
             const CGRect f = view->frame();
             return Values{f.origin.x, f.origin.y, f.size.width, f.size.height};
         }},
        {"view.scaleX", view, {2}, [&] { return paths(*view->layer(), {"transform.scale.x"}); }},
        {"view.scaleY", view, {0.5}, [&] { return paths(*view->layer(), {"transform.scale.y"}); }},
        {"view.scaleXY",
         view,
         {1.25, 0.75},
         [&] {
             return paths(*view->layer(), {"transform.scale.x", "transform.scale.y"});
         }},
        {"view.tintColor", view, colour, [&] { return ui(view->tintColor()); }},
        {"scrollView.contentOffset",
         scroll,
         {0, 120},
         [&] {
             return Values{scroll->contentOffset().x, scroll->contentOffset().y};
         }},
        {"scrollView.contentSize",
         scroll,
         {640, 5000},
         [&] {
             return Values{scroll->contentSize().width, scroll->contentSize().height};
         }},
        {"scrollView.zoomScale", scroll, {2.5}, [&] { return Values{scroll->zoomScale()}; }},
        {"scrollView.contentInset",
         scroll,
         {1, 2, 3, 4},
         [&] {
             const UIEdgeInsets i = scroll->contentInset();
             return Values{i.top, i.left, i.bottom, i.right};
         }},
        {"navigationBar.barTintColor", bar, colour, [&] { return ui(bar->barTintColor()); }},
        {"label.textColor", label, colour, [&] { return ui(label->textColor()); }},
    };
    // Ties the rows to the table's size, so a new built-in without a row here fails the test.
    ASSERT_EQ(std::size(rows), MO::detail::builtInProperties().size());
    // A value that no row writes, used to mark buffer entries the read block must leave alone.
    constexpr CGFloat kUntouched = -12345;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto property = MOAnimatableProperty::propertyWithName(row.name);
        // write() pads short lists with zeros, so a row with too few values would otherwise go
        // unnoticed.
        ASSERT_EQ(row.written.size(), countOf(row.name));
        write(row.name, row.target, row.written);
        // First the object's own accessor, then the read block below, so a failure tells whether
        // the write or the read is at fault.
        expectNear(row.actual(), row.written);

        // Six entries, more than the largest count of 4, so writes past the end show. For
        // "position" the first two must be 50 and 60 and the other four still -12345. The name
        // hides the fixture's read() inside this loop.
        Values read(6, kUntouched);
        property->readBlock()(row.target, read);
        for (size_t i = 0; i < read.size(); ++i) {
            if (i < row.written.size())
                EXPECT_NEAR(read[i], row.written[i], 1e-6) << i;
            else
                EXPECT_EQ(read[i], kUntouched) << i;
        }
    }
}

TEST_F(MOAnimatablePropertyTest, MissingColoursReadAsClear) {
    auto layer = CALayer::layer();
    auto view = std::make_shared<UIView>();
    // A colour that was never set has no components to give, so it reads as four zeros; animations
    // can then start from clear.
    expectNear(read("backgroundColor", layer), {0, 0, 0, 0});
    expectNear(read("borderColor", layer), {0, 0, 0, 1});  // opaque black by default
    expectNear(read("view.backgroundColor", view), {0, 0, 0, 0});
    // A new label already has a text colour, black, so it reads as opaque and not as clear.
    expectNear(read("label.textColor", std::make_shared<UILabel>()), {0, 0, 0, 1});
}

TEST_F(MOAnimatablePropertyTest, WritesThatKeepPartsOfTheirAttribute) {
    auto layer = CALayer::layer();
    layer->setBounds(CGRect::make(5, 6, 70, 80));
    layer->setPosition({10, 20});
    // One negative side refuses the whole size: with {-1, 50} the valid height is not applied
    // either, and the bounds stay 70 by 80.
    for (const Values& refused : {Values{-1, 50}, Values{50, -0.5}}) {
        write("size", layer, refused);
        EXPECT_EQ(layer->bounds(), CGRect::make(5, 6, 70, 80));
    }
    // Zero is the smallest side accepted, so only negative values are refused.
    write("size", layer, {0, 90});
    EXPECT_EQ(layer->bounds(), CGRect::make(5, 6, 0, 90));  // the origin stays
    // Each of the two properties writes one coordinate and keeps the other: y stays 20 here, and x
    // stays 99 in the next write. Unlike a size, a position may be negative.
    write("positionX", layer, {99});
    EXPECT_EQ(layer->position(), (CGPoint{99, 20}));
    write("positionY", layer, {-1});
    EXPECT_EQ(layer->position(), (CGPoint{99, -1}));
}

TEST_F(MOAnimatablePropertyTest, ContentOffsetMovesAtOnceWithoutTheScrollViewsAnimation) {
    auto scroll = std::make_shared<UIScrollView>(CGRect::make(0, 0, 320, 480));
    scroll->setContentSize({320, 4000});
    auto log = std::make_shared<ScrollLogForOffset>();
    scroll->setDelegate(log);
    // The offset can run from 0 to 4000 - 480 = 3520 here, so 300 is well inside and no edge limit
    // affects the result.
    write("scrollView.contentOffset", scroll, {0, 300});
    EXPECT_EQ(scroll->contentOffset(), (CGPoint{0, 300}));
    EXPECT_FALSE(scroll->isDecelerating());
    // A second is given for any scroll animation to move the offset or report its end. The offset
    // must not change, and the delegate must have heard of one scroll and no animation.
    clock_.advanceBy(1);
    EXPECT_EQ(scroll->contentOffset(), (CGPoint{0, 300}));
    EXPECT_EQ(log->scrolls, 1);
    EXPECT_EQ(log->animationsEnded, 0);
}

TEST_F(MOAnimatablePropertyTest, BlocksIgnoreOtherClassesAndShortSpans) {
    auto layer = CALayer::layer();
    layer->setBounds(CGRect::make(0, 0, 10, 10));
    auto view = std::make_shared<UIView>();
    // Each write names a property of one class and passes an object of another. A view's alpha is
    // kept in its layer's opacity, so the check of opacity shows that the block did not reach
    // through to the layer.
    write("view.alpha", layer, {0.5});  // a layer is no view
    EXPECT_EQ(layer->opacity(), 1);
    write("shapeLayer.lineWidth", layer, {4});  // nor a shape layer
    write("cornerRadius", view, {4});           // a view is no layer
    EXPECT_EQ(view->layer()->cornerRadius(), 0);
    // An empty object has nothing to check afterwards; the test passes here by getting to the next
    // line.
    write("opacity", MOObject(), {0.5});

    const auto bounds = MOAnimatableProperty::propertyWithName("bounds");
    const CGFloat two[] = {1, 2};
    // Calls the block directly, since write() would pad the span to four. Bounds need four
    // components, so two must change nothing, not even the origin.
    bounds->writeBlock()(layer, two);
    EXPECT_EQ(layer->bounds(), CGRect::make(0, 0, 10, 10));
    // The sevens mark the buffer. The layer's origin is 0, so a partial read would replace the
    // first 7 with 0.
    CGFloat out[2] = {7, 7};
    bounds->readBlock()(layer, out);
    EXPECT_EQ(out[0], 7);
}

// Writes as a person sees them: a square turned a quarter of a half turn, a square
// squashed to 1.5 x 0.5, and a ring stroked to its middle.
TEST_F(MOAnimatablePropertyTest, PictureOfLayersWrittenThroughProperties) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 300, 120));
    window->setBackgroundColor(UIColor::whiteColor());
    // A layer's position is the centre of its bounds by default, so the square at {50, 60} covers
    // 20 to 80 across and 30 to 90 down.
    const auto square = [](CGPoint position) {
        auto layer = CALayer::layer();
        layer->setBounds(CGRect::make(0, 0, 60, 60));
        layer->setPosition(position);
        return layer;
    };
    auto turned = square({50, 60});
    write("backgroundColor", turned, {0.9, 0.1, 0.1, 1});
    write("rotation", turned, {std::numbers::pi / 4});
    auto squashed = square({150, 60});
    write("backgroundColor", squashed, {0.1, 0.6, 0.2, 1});
    write("scaleXY", squashed, {1.5, 0.5});
    auto ring = CAShapeLayer::layer();
    ring->setBounds(CGRect::make(0, 0, 60, 60));
    ring->setPosition({250, 60});
    // The path is in the layer's own coordinates: a circle of radius 30 that lands around (250,
    // 60) in the window.
    ring->setPath(CGPath::createWithEllipseInRect(CGRect::make(0, 0, 60, 60)));
    // A shape layer fills with black unless told otherwise; without a fill only the stroke is
    // drawn, and undrawn parts of the ring stay white.
    ring->setFillColor(nullptr);
    write("shapeLayer.strokeColor", ring, {0.1, 0.2, 0.9, 1});
    write("shapeLayer.lineWidth", ring, {6});
    write("shapeLayer.strokeEnd", ring, {0.5});
    for (const auto& layer : {turned, squashed, std::static_pointer_cast<CALayer>(ring)})
        window->layer()->addSublayer(layer);

    const auto image = window->renderImage();
    // Saves the picture for a person to look at; the test itself judges only the pixels sampled
    // below.
    writePicture(*image, "AnimatablePropertyWrites.png");
    const uint32_t kWhite = 0xFFFFFFFF;
    // The red written as 0.9, 0.1, 0.1 is 229.5, 25.5, 25.5 in bytes, or E6 1A 1A; the tolerance
    // of 8 takes up rounding.
    const auto red = [&](double x, double y) {
        return colorsNear(pixelAt(*image, x, y), 0xFFE61A1A, 8);
    };
    EXPECT_TRUE(red(50, 60));
    // Turned by 45 degrees, the square reaches 30 × √2, about 42.4, above its centre, up to y
    // 17.6. The upright one would stop at y 30, so red at y 22 proves the turn.
    EXPECT_TRUE(red(50, 22));  // a corner of the turned square, beyond the upright one
    EXPECT_EQ(pixelAt(*image, 23, 33), kWhite);   // a corner of the upright square
    // Scaled about its centre, the square covers 105 to 195 across and 45 to 75 down. Unscaled it
    // would end at x 180, leaving 190 white, and start at y 30, colouring 40.
    EXPECT_NE(pixelAt(*image, 190, 60), kWhite);  // widened to 90
    EXPECT_EQ(pixelAt(*image, 150, 40), kWhite);  // flattened to 30
    // Half the ring: of its top and bottom, one is drawn and the other not.
    const bool top = pixelAt(*image, 250, 33) != kWhite,
               bottom = pixelAt(*image, 250, 87) != kWhite;
    EXPECT_NE(top, bottom);
    // An ellipse path starts at its rightmost point. The 6 point stroke covers radii 27 to 33, so
    // x 277 lies at its inner edge there.
    EXPECT_NE(pixelAt(*image, 277, 60), kWhite);  // where the stroke begins
}

}  // namespace
