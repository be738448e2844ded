// Groups: defaults (code and layout file alike); the edge transforms (at the border, at the
// zone's end, between, beyond, the left border first); the attributes handed out as copies;
// snapping to the card nearest the middle (velocity ignored, ties, nothing to snap to).
#include <gtest/gtest.h>

#include "cards/ShortTextCardListLayout.h"
#include "platform/uikit/UICollectionView.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// Twenty cards 100 points wide and 300 high, side by side.
class TwentyCards : public UICollectionViewDataSource {
public:
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return 20;
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& view, const NSIndexPath& path) override {
        return view.dequeueReusableCellWithReuseIdentifier("Card", path);
    }
};

class ShortTextCardListLayoutTest : public UIKitTest {
protected:
    // A list width points wide scrolled to offset x.
    void makeList(double width, double offset) {
        layout_ = std::make_shared<ShortTextCardListLayout>();
        layout_->setItemSize(CGSize{100, 300});
        layout_->setMinimumLineSpacing(0);
        layout_->setMinimumInteritemSpacing(0);
        list_ = std::make_shared<UICollectionView>(CGRect::make(0, 0, width, 300), layout_);
        list_->registerClass<UICollectionViewCell>("Card");
        list_->setDataSource(cards_);
        list_->layoutIfNeeded();
        list_->setContentOffset(CGPoint{offset, 0});
        list_->layoutIfNeeded();
    }
    // The attributes of item i among those for the visible part and 50 points beyond it
    // at each side (so that cards just touching a border are asked for too).
    std::shared_ptr<UICollectionViewLayoutAttributes> visibleItem(NSInteger item) {
        const CGRect around = list_->bounds().inset(-50, 0);
        for (const auto& a : layout_->layoutAttributesForElementsInRect(around))
            if (a->indexPath().item() == item) return a;
        return nullptr;
    }

    std::shared_ptr<TwentyCards> cards_ = std::make_shared<TwentyCards>();
    std::shared_ptr<ShortTextCardListLayout> layout_;
    std::shared_ptr<UICollectionView> list_;
};

}  // namespace

TEST_F(ShortTextCardListLayoutTest, StartsHorizontalWithTheDefaultZone) {
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "layout file" : "code");
        ShortTextCardListLayout layout;
        if (fromFile) {
            layout.setScrollDirection(UICollectionViewScrollDirectionVertical);
            layout.setActionDistance(5);
            layout.awakeFromNib();
        }
        EXPECT_EQ(layout.scrollDirection(), UICollectionViewScrollDirectionHorizontal);
        EXPECT_EQ(layout.actionDistance(), 200.0);
        EXPECT_EQ(layout.minScaleFactor(), 0.95);
        EXPECT_EQ(layout.maxTransDistance(), 10.0);
        EXPECT_TRUE(layout.shouldInvalidateLayoutForBoundsChange(CGRect::make(1, 0, 10, 10)));
    }
}

TEST_F(ShortTextCardListLayoutTest, CardsNearABorderShrinkAndMoveOut) {
    // A 500-point list at 1000: cards 10 to 14 are visible.
    makeList(500, 1000);
    struct Case {
        const char* name;
        NSInteger item;
        double scale;
        double shift;  // before the scale: on screen scale x shift
    };
    const Case cases[] = {
        {.name = "right edge on the left border", .item = 9, .scale = 0.95, .shift = -10},
        {.name = "right edge 100 from the left border", .item = 10, .scale = 0.975, .shift = -5},
        {.name = "right edge 200 from the left border", .item = 11, .scale = 1, .shift = 0},
        {.name = "300 from both borders", .item = 12, .scale = 1, .shift = 0},
        {.name = "left edge 200 from the right border", .item = 13, .scale = 1, .shift = 0},
        {.name = "left edge 100 from the right border", .item = 14, .scale = 0.975, .shift = 5},
        {.name = "left edge on the right border", .item = 15, .scale = 0.95, .shift = 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = visibleItem(c.item);
        ASSERT_TRUE(a);
        const CATransform3D& t = a->transform3D();
        EXPECT_NEAR(t.m11, c.scale, 1e-12);
        EXPECT_NEAR(t.m22, c.scale, 1e-12);
        EXPECT_NEAR(t.m33, 1, 1e-12);
        EXPECT_NEAR(t.m41, c.scale * c.shift, 1e-12) << "the shift lies inside the scale";
        EXPECT_EQ(a->frame(), CGRect::make(c.item * 100.0, 0, 100, 300)) << "the frame stays";
    }
}

TEST_F(ShortTextCardListLayoutTest, ACardNearBothBordersLeavesAtTheLeft) {
    // A 200-point list at 950: card 10 has its right edge 150 from the left border and its
    // left edge 150 from the right border.
    makeList(200, 950);
    auto a = visibleItem(10);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->transform3D().m11, 0.9875, 1e-12);
    EXPECT_NEAR(a->transform3D().m41, 0.9875 * -2.5, 1e-12) << "moved left, not right";
}

TEST_F(ShortTextCardListLayoutTest, HandsOutCopiesAndLeavesTheFlowLayoutsOwnAlone) {
    makeList(500, 1000);
    const auto changed = layout_->layoutAttributesForElementsInRect(list_->bounds());
    const auto plain =
        layout_->UICollectionViewFlowLayout::layoutAttributesForElementsInRect(list_->bounds());
    ASSERT_EQ(changed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(changed[i], plain[i]);
        EXPECT_EQ(changed[i]->indexPath(), plain[i]->indexPath());
        EXPECT_EQ(changed[i]->frame(), plain[i]->frame());
        EXPECT_TRUE(plain[i]->transform3D().isIdentity()) << "no transform leaks into the cache";
    }

    // Attributes the flow layout gives outside the asked rectangle stay as they were.
    layout_->setActionDistance(1000);
    const CGRect narrow = CGRect::make(1220, 0, 10, 300);  // inside card 12 only
    for (const auto& a : layout_->layoutAttributesForElementsInRect(narrow)) {
        SCOPED_TRACE(a->indexPath().item());
        EXPECT_EQ(a->frame().intersects(narrow), !a->transform3D().isIdentity());
    }
}

TEST_F(ShortTextCardListLayoutTest, ComesToRestWithTheNearestCardCentred) {
    makeList(200, 0);
    struct Case {
        const char* name;
        double proposed;
        CGPoint velocity;
        double rest;
    };
    const Case cases[] = {
        {.name = "slow drag", .proposed = 1020, .velocity = {0.1, 0}, .rest = 1050},
        {.name = "fast fling to the same place",
         .proposed = 1020,
         .velocity = {8, 0},
         .rest = 1050},
        {.name = "a fling back", .proposed = 1020, .velocity = {-8, 0}, .rest = 1050},
        {.name = "already centred", .proposed = 1050, .velocity = {0, 0}, .rest = 1050},
        {.name = "two cards equally near: the first",
         .proposed = 1000,
         .velocity = {0, 0},
         .rest = 950},
        {.name = "no card there", .proposed = 5000, .velocity = {3, 0}, .rest = 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGPoint rest = layout_->targetContentOffsetForProposedContentOffset(
            CGPoint{c.proposed, 7}, c.velocity);
        EXPECT_EQ(rest, (CGPoint{c.rest, 7}));
    }
}
