// Groups: solving (a card's constraint set, re-solving after changes, priorities, intrinsic
// sizes and text that wraps, breaking conflicts); the visual format; installing and
// removing; the fitting size.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/foundation/NSLog.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIWindow.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

class NSLayoutConstraintTest : public UIKitTest {};

using C = NSLayoutConstraint;

std::shared_ptr<NSLayoutConstraint> make(UIView* a, NSLayoutAttribute aa, UIView* b = nullptr,
                                         NSLayoutAttribute ba = NSLayoutAttributeNotAnAttribute,
                                         double multiplier = 1, double constant = 0,
                                         NSLayoutRelation r = NSLayoutRelationEqual) {
    return C::constraintWithItem(a, aa, r, b, ba, multiplier, constant);
}

std::shared_ptr<UIView> constrained() {
    auto v = std::make_shared<UIView>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    return v;
}

// A label as the views built on the toolkit make them: wrapping text whose intrinsic height
// follows its width (or preferredMaxLayoutWidth when set).
class WrappingLabel : public UIView {
public:
    std::string text;
    CGFloat preferredMaxLayoutWidth = 0;
    CGFloat lineSpacing = 0;  // between lines: text on one line is as high without it
    CGSize measure(CGFloat width) const {
        TextAttributes attributes;
        attributes.set(NSFontAttributeName, UIFont::systemFontOfSize(15));
        auto style = std::make_shared<NSMutableParagraphStyle>();
        style->setLineSpacing(lineSpacing);
        attributes.set(NSParagraphStyleAttributeName,
                       std::shared_ptr<const NSParagraphStyle>(std::move(style)));
        const CGRect r = boundingRectWithSize(text, {width, 0},
                                              NSStringDrawingUsesLineFragmentOrigin, attributes);
        return {std::ceil(r.size.width), std::ceil(r.size.height)};
    }
    CGSize intrinsicContentSize() const override { return measure(preferredMaxLayoutWidth); }
    CGSize intrinsicContentSizeForWidth(CGFloat width) const override {
        return preferredMaxLayoutWidth > 0 ? intrinsicContentSize() : measure(width);
    }
};

const char* kLongText =
    "The quick brown fox jumps over the lazy dog, and then it jumps back again, "
    "for the dog was never that lazy.";

// A card: a square picture half as wide as the card, centred 10 points from the top; a
// title below it with 20-point margins; a source line of fixed size under the title.
struct Card {
    std::shared_ptr<UIView> card = std::make_shared<UIView>(CGRect::make(0, 0, 300, 500));
    std::shared_ptr<UIView> picture = constrained();
    std::shared_ptr<WrappingLabel> title = std::make_shared<WrappingLabel>();
    std::shared_ptr<UIView> source = constrained();
    std::shared_ptr<NSLayoutConstraint> pictureTop, pictureRatio, pictureWidth, pictureCentre;

    Card() {
        title->setTranslatesAutoresizingMaskIntoConstraints(false);
        title->text = kLongText;
        card->addSubview(picture);
        card->addSubview(title);
        card->addSubview(source);
        UIView* c = card.get();
        pictureTop = make(picture.get(), NSLayoutAttributeTop, c, NSLayoutAttributeTop, 1, 10);
        pictureWidth = make(picture.get(), NSLayoutAttributeWidth, c, NSLayoutAttributeWidth, 0.5);
        pictureRatio =
            make(picture.get(), NSLayoutAttributeWidth, picture.get(), NSLayoutAttributeHeight, 1);
        pictureCentre = make(c, NSLayoutAttributeCenterX, picture.get(), NSLayoutAttributeCenterX);
        card->addConstraints({pictureTop, pictureWidth, pictureCentre});
        picture->addConstraint(pictureRatio);
        card->addConstraints({
            make(title.get(), NSLayoutAttributeTop, picture.get(), NSLayoutAttributeBottom, 1, 20),
            make(title.get(), NSLayoutAttributeLeading, c, NSLayoutAttributeLeading, 1, 20),
            make(c, NSLayoutAttributeTrailing, title.get(), NSLayoutAttributeTrailing, 1, 20),
            make(source.get(), NSLayoutAttributeTop, title.get(), NSLayoutAttributeBottom, 1, 8),
            make(source.get(), NSLayoutAttributeLeading, c, NSLayoutAttributeLeading, 1, 20),
            make(source.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1,
                 100),
            make(source.get(), NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 1,
                 20),
        });
    }
};

TEST_F(NSLayoutConstraintTest, CardConstraintsSolveToFramesAndSolveAgainWhenAConstantChanges) {
    Card k;
    k.card->layoutIfNeeded();
    const double titleHeight = k.title->measure(260).height;
    ASSERT_GT(titleHeight, k.title->measure(0).height);  // the text wraps at 260 points
    EXPECT_EQ(k.picture->frame(), CGRect::make(75, 10, 150, 150));
    EXPECT_EQ(k.title->frame(), CGRect::make(20, 180, 260, titleHeight));
    EXPECT_EQ(k.source->frame(), CGRect::make(20, 188 + titleHeight, 100, 20));

    k.pictureTop->setConstant(30);
    k.card->layoutIfNeeded();
    EXPECT_EQ(k.picture->frame(), CGRect::make(75, 30, 150, 150));
    EXPECT_EQ(k.source->frame().origin.y, 208 + titleHeight);

    // The card grows: the picture follows the width, the title wraps less.
    k.card->setFrame(CGRect::make(0, 0, 400, 500));
    k.card->layoutIfNeeded();
    EXPECT_EQ(k.picture->frame(), CGRect::make(100, 30, 200, 200));
    EXPECT_EQ(k.title->frame(), CGRect::make(20, 250, 360, k.title->measure(360).height));
}

// A subtree laid out again keeps its last solution only while nothing the solve reads has
// changed: after each change its frames are those of a card built with the change.
TEST_F(NSLayoutConstraintTest, LayingOutAgainFollowsEveryChangeAndPutsMovedViewsBack) {
    const std::vector<std::pair<const char*, std::function<void(Card&)>>> changes = {
        {"nothing, a view moved by other code",
         [](Card& k) { k.picture->setFrame(CGRect::make(1, 2, 3, 4)); }},
        {"a constant", [](Card& k) { k.pictureTop->setConstant(40); }},
        {"the text",
         [](Card& k) {
             k.title->text = "Short";
             k.title->invalidateIntrinsicContentSize();
         }},
        {"the card's size", [](Card& k) { k.card->setFrame(CGRect::make(0, 0, 360, 500)); }},
        // The solve reads the title's size at its laid-out width too, which here changes
        // while its size on one line stays: unannounced, as the solve reads sizes afresh.
        {"the wrapped text's size alone", [](Card& k) { k.title->lineSpacing = 12; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Card kept, fresh;
        kept.card->layoutIfNeeded();
        change(kept);
        kept.card->setNeedsLayout();
        kept.card->layoutIfNeeded();
        change(fresh);
        fresh.card->layoutIfNeeded();
        EXPECT_EQ(kept.picture->frame(), fresh.picture->frame());
        EXPECT_EQ(kept.title->frame(), fresh.title->frame());
        EXPECT_EQ(kept.source->frame(), fresh.source->frame());
    }

    // An optional constraint's priority: the other width wins once it is the stronger.
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 300, 300));
    auto view = constrained();
    box->addSubview(view);
    box->addConstraints(C::constraintsWithVisualFormat("V:|[v(==10)]", 0, {}, {{"v", view.get()}}));
    box->addConstraints(C::constraintsWithVisualFormat("H:|[v]", 0, {}, {{"v", view.get()}}));
    auto narrow =
        make(view.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 100);
    auto wide =
        make(view.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 200);
    narrow->setPriority(300);
    wide->setPriority(200);
    box->addConstraints({narrow, wide});
    box->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 100);
    wide->setPriority(400);
    box->setNeedsLayout();
    box->layoutIfNeeded();
    EXPECT_EQ(view->frame().size.width, 200);
}

TEST_F(NSLayoutConstraintTest, SwappingConstraintSetsChangesTheShape) {
    Card k;
    k.card->layoutIfNeeded();
    // The full-width 16:9 picture at the top edge, as a card view switches to it.
    k.pictureTop->setConstant(0);
    k.picture->removeConstraint(k.pictureRatio);
    k.card->removeConstraints({k.pictureWidth, k.pictureCentre});
    auto wide = make(k.picture.get(), NSLayoutAttributeWidth, k.picture.get(),
                     NSLayoutAttributeHeight, 16.0f / 9.0f);
    k.picture->addConstraint(wide);
    k.card->addConstraints(C::constraintsWithVisualFormat("H:|-0.0-[_topImageView]-0.0-|", 0, {},
                                                          {{"_topImageView", k.picture.get()}}));
    k.card->layoutIfNeeded();
    // 300 / 1.7777778 = 168.74999..., snapped to the half point of a 2x screen.
    EXPECT_EQ(k.picture->frame(), CGRect::make(0, 0, 300, 168.5));
    EXPECT_EQ(k.title->frame().origin.y, 188.5);
}

TEST_F(NSLayoutConstraintTest, LayoutHappensAtTheEndOfTheTurnOnAWindow) {
    auto window = std::make_shared<UIWindow>(CGRect::make(0, 0, 300, 500));
    window->makeKeyAndVisible();
    Card k;
    window->addSubview(k.card);
    settle();
    EXPECT_EQ(k.picture->frame(), CGRect::make(75, 10, 150, 150));
    k.pictureTop->setConstant(50);
    EXPECT_EQ(k.picture->frame().origin.y, 10);
    settle();
    EXPECT_EQ(k.picture->frame().origin.y, 50);
}

TEST_F(NSLayoutConstraintTest, HigherPrioritiesWinAndIntrinsicSizesHugAndResist) {
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 200, 100));
    auto a = constrained(), b = constrained();
    box->addSubview(a);
    box->addSubview(b);
    auto wantsWide =
        make(a.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 150);
    auto wantsNarrow =
        make(a.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 50);
    wantsWide->setPriority(UILayoutPriorityDefaultLow);
    wantsNarrow->setPriority(UILayoutPriorityDefaultHigh);
    box->addConstraints(
        {wantsWide, wantsNarrow,
         make(a.get(), NSLayoutAttributeLeft, box.get(), NSLayoutAttributeLeft),
         make(a.get(), NSLayoutAttributeTop, box.get(), NSLayoutAttributeTop),
         make(a.get(), NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 1, 10)});
    box->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 50);
    wantsNarrow->setPriority(100);
    box->layoutIfNeeded();
    EXPECT_EQ(a->frame().size.width, 150);
    // Inequalities: b stays at least 20 right of a, and within the box.
    box->addConstraints(
        {make(b.get(), NSLayoutAttributeLeft, a.get(), NSLayoutAttributeRight, 1, 20,
              NSLayoutRelationGreaterThanOrEqual),
         make(b.get(), NSLayoutAttributeRight, box.get(), NSLayoutAttributeRight, 1, 0,
              NSLayoutRelationLessThanOrEqual),
         make(b.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 60)});
    box->layoutIfNeeded();
    EXPECT_EQ(b->frame(), CGRect::make(140, 0, 60, 0));
    EXPECT_EQ(a->frame().size.width, 120);  // wantsWide gives way to the required ones
}

TEST_F(NSLayoutConstraintTest, WrappingTextTakesTheHeightOfItsLaidOutWidthOrItsPreferredWidth) {
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 200, 400));
    auto label = std::make_shared<WrappingLabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->text = kLongText;
    box->addSubview(label);
    box->addConstraints(
        C::constraintsWithVisualFormat("H:|-[label]-|", 0, {}, {{"label", label.get()}}));
    box->addConstraints(
        C::constraintsWithVisualFormat("V:|[label]", 0, {}, {{"label", label.get()}}));
    box->layoutIfNeeded();
    EXPECT_EQ(label->frame(), CGRect::make(20, 0, 160, label->measure(160).height));
    label->preferredMaxLayoutWidth = 100;
    label->invalidateIntrinsicContentSize();
    box->layoutIfNeeded();
    EXPECT_EQ(label->frame().size.height, label->measure(100).height);
}

TEST_F(NSLayoutConstraintTest, FittingSizeIsTheSmallestThatHoldsTheContent) {
    auto cell = std::make_shared<UIView>(CGRect::make(0, 0, 320, 44));
    auto label = std::make_shared<WrappingLabel>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->text = kLongText;
    label->preferredMaxLayoutWidth = 280;
    cell->addSubview(label);
    cell->addConstraints(
        C::constraintsWithVisualFormat("H:|-(20)-[label]-(20)-|", 0, {}, {{"label", label.get()}}));
    cell->addConstraints(
        C::constraintsWithVisualFormat("V:|-(12)-[label]-(12)-|", 0, {}, {{"label", label.get()}}));
    const CGSize fit = cell->systemLayoutSizeFittingSize(UILayoutFittingCompressedSize);
    EXPECT_EQ(fit, (CGSize{320, 24 + label->measure(280).height}));
    EXPECT_EQ(cell->frame(), CGRect::make(0, 0, 320, 44));  // nothing changed
    EXPECT_EQ(label->frame(), CGRectZero);
}

// A view whose content lies inside its frame by fixed insets (a shadow, a badge), with an
// optional intrinsic size for that content.
class InsetView : public UIView {
public:
    UIEdgeInsets insets;
    CGSize content{UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    UIEdgeInsets alignmentRectInsets() const override { return insets; }
    CGSize intrinsicContentSize() const override { return content; }
};

// Constraints tie alignment rectangles: the frame reaches past them by the insets, on the
// constrained view and on the view it is tied to; intrinsic sizes are the content's.
TEST_F(NSLayoutConstraintTest, ConstraintsPlaceAlignmentRectangles) {
    auto box = std::make_shared<InsetView>();
    box->setFrame(CGRect::make(0, 0, 200, 100));
    box->insets = {6, 0, 0, 0};  // its own content starts 6 points down
    auto framed = std::make_shared<InsetView>(), badge = std::make_shared<InsetView>();
    framed->insets = {2, 3, 4, 5};
    badge->insets = {1, 1, 9, 9};
    badge->content = {30, 20};
    for (const auto& v : {framed, badge}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        box->addSubview(v);
    }
    UIView* b = box.get();
    box->addConstraints({
        make(framed.get(), NSLayoutAttributeTop, b, NSLayoutAttributeTop, 1, 10),
        make(framed.get(), NSLayoutAttributeLeft, b, NSLayoutAttributeLeft, 1, 10),
        make(framed.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 50),
        make(framed.get(), NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 1,
             20),
        make(badge.get(), NSLayoutAttributeCenterY, framed.get(), NSLayoutAttributeCenterY),
        make(badge.get(), NSLayoutAttributeLeft, framed.get(), NSLayoutAttributeRight, 1, 8),
    });
    box->layoutIfNeeded();
    // Content at (10, 16) 50 x 20: the frame grows by 3 left, 2 up, 5 right, 4 down.
    EXPECT_EQ(framed->frame(), CGRect::make(7, 14, 58, 26));
    // Content 30 x 20 at x 68, centred on the other content's middle (y 26).
    EXPECT_EQ(badge->frame(), CGRect::make(67, 15, 40, 30));
}

TEST_F(NSLayoutConstraintTest, VisualFormatRowsWithSpacesPredicatesAndAlignment) {
    auto bar = std::make_shared<UIView>(CGRect::make(0, 0, 300, 50));
    auto a = constrained(), b = constrained(), c = constrained();
    for (auto& v : {a, b, c}) bar->addSubview(v);
    const std::map<std::string, UIView*> views{{"a", a.get()}, {"b", b.get()}, {"c", c.get()}};
    const std::map<std::string, CGFloat> metrics{{"gap", 15}};
    bar->addConstraints(
        C::constraintsWithVisualFormat("H:|-10-[a(40)]-gap-[b(==a)]-[c(>=30,<=50@750)]-|",
                                       NSLayoutFormatAlignAllTop, metrics, views));
    bar->addConstraints(C::constraintsWithVisualFormat("V:|-5-[a(20)]", 0, metrics, views));
    bar->addConstraints(C::constraintsWithVisualFormat("V:[b(10)]", 0, metrics, views));
    bar->addConstraints(C::constraintsWithVisualFormat("V:[c(==b)]", 0, metrics, views));
    bar->layoutIfNeeded();
    EXPECT_EQ(a->frame(), CGRect::make(10, 5, 40, 20));
    EXPECT_EQ(b->frame(), CGRect::make(65, 5, 40, 10));
    // c fills to 20 points from the edge unless that breaks its (optional) 50-point cap.
    EXPECT_EQ(c->frame().origin.x, 113);
    EXPECT_EQ(c->frame().maxX(), 280);
    EXPECT_EQ(c->frame().origin.y, 5);

    LogCapture log;
    const struct {
        const char* name;
        const char* format;
    } bad[] = {{"unknown view", "H:|[nobody]|"},
               {"unclosed", "H:|[a"},
               {"no views", "H:|"},
               {"stray text", "H:[a]?"}};
    for (const auto& f : bad) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(C::constraintsWithVisualFormat(f.format, 0, metrics, views).empty());
    }
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST_F(NSLayoutConstraintTest, ActivationInstallsOnTheCommonAncestorAndRemovalCleansUp) {
    auto root = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto left = std::make_shared<UIView>(), right = std::make_shared<UIView>();
    auto deep = constrained();
    root->addSubview(left);
    root->addSubview(right);
    left->addSubview(deep);
    auto tie = make(deep.get(), NSLayoutAttributeWidth, right.get(), NSLayoutAttributeWidth);
    auto own =
        make(deep.get(), NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 1, 5);
    C::activateConstraints({tie, own});
    EXPECT_EQ(tie->installedView(), root.get());
    EXPECT_EQ(own->installedView(), deep.get());
    EXPECT_TRUE(tie->isActive());
    tie->setActive(false);
    EXPECT_TRUE(root->constraints().empty());
    tie->setActive(true);
    // Taking deep's branch away drops what tied it outside, and keeps its own.
    left->removeFromSuperview();
    EXPECT_FALSE(tie->isActive());
    EXPECT_TRUE(own->isActive());
    // Views that share no ancestor cannot be tied.
    LogCapture log;
    auto stranger = std::make_shared<UIView>();
    auto impossible =
        make(stranger.get(), NSLayoutAttributeWidth, root.get(), NSLayoutAttributeWidth);
    impossible->setActive(true);
    EXPECT_FALSE(impossible->isActive());
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(NSLayoutConstraintTest, ConflictingRequiredConstraintsBreakOneAndSayWhich) {
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto v = constrained();
    box->addSubview(v);
    auto fifty =
        make(v.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 50);
    auto sixty =
        make(v.get(), NSLayoutAttributeWidth, nullptr, NSLayoutAttributeNotAnAttribute, 1, 60);
    sixty->setIdentifier("sixty");
    box->addConstraints(
        {fifty, sixty, make(v.get(), NSLayoutAttributeLeft, box.get(), NSLayoutAttributeLeft),
         make(v.get(), NSLayoutAttributeTop, box.get(), NSLayoutAttributeTop),
         make(v.get(), NSLayoutAttributeHeight, nullptr, NSLayoutAttributeNotAnAttribute, 1, 1)});
    LogCapture log;
    box->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 50);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("sixty"), std::string::npos);
}

TEST_F(NSLayoutConstraintTest, ConstraintsKeepNoViewAliveAndForgetViewsThatWent) {
    auto box = std::make_shared<UIView>(CGRect::make(0, 0, 100, 100));
    auto gone = std::make_shared<UIView>();
    auto c = make(gone.get(), NSLayoutAttributeWidth, box.get(), NSLayoutAttributeWidth);
    std::weak_ptr<UIView> watch = gone;
    gone.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(c->firstItem(), nullptr);
    EXPECT_EQ(c->secondItem(), box.get());
    box->addConstraint(c);  // names a view that is gone: ignored by the solver
    box->layoutIfNeeded();
}

}  // namespace
