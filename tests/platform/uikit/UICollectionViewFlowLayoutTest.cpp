// Groups: lines (filling, the extra room of full lines shared out, the last line, a lone
// item centred, sizes and insets from the delegate, both directions, as the app's grids and
// card rows set them); headers and footers; answers for a rectangle (only what meets it,
// copies); invalidation (property, size and inset changes; scrolling keeps the measurements).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewFlowLayout.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

// Answers counts and blank cells; sizes and insets from optional maps.
class Sizes : public UICollectionViewDataSource, public UICollectionViewDelegateFlowLayout {
public:
    // One entry per section, so the size of the vector is the section count and {7} means a single
    // section of seven items.
    std::vector<NSInteger> items{7};
    // An item or section missing from these maps gets no answer at all, which is different from a
    // zero size, and the layout then uses its own property.
    std::map<NSIndexPath, CGSize> itemSizes;
    std::map<NSInteger, UIEdgeInsets> insets;
    // One size serves all sections. Left unset, the delegate gives no answer; a set size with zero
    // height is the separate case that the header test covers.
    std::optional<CGSize> header, footer;
    // Counts the size questions, so that a test can tell a fresh measurement from a reuse of the
    // kept one.
    int sizesAsked = 0;

    NSInteger numberOfSectionsInCollectionView(UICollectionView&) override {
        return static_cast<NSInteger>(items.size());
    }
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger s) override {
        // Not range checked: the section asked for must be below items.size().
        return items[s];
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& cv, const NSIndexPath& p) override {
        return cv.dequeueReusableCellWithReuseIdentifier("Cell", p);
    }
    std::optional<CGSize> collectionViewLayoutSizeForItemAtIndexPath(
        UICollectionView&, UICollectionViewLayout&, const NSIndexPath& p) override {
        ++sizesAsked;
        auto it = itemSizes.find(p);
        return it == itemSizes.end() ? std::nullopt : std::optional<CGSize>(it->second);
    }
    std::optional<UIEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(UICollectionView&,
                                                                           UICollectionViewLayout&,
                                                                           NSInteger s) override {
        auto it = insets.find(s);
        return it == insets.end() ? std::nullopt : std::optional<UIEdgeInsets>(it->second);
    }
    std::optional<CGSize> collectionViewLayoutReferenceSizeForHeaderInSection(
        UICollectionView&, UICollectionViewLayout&, NSInteger) override {
        return header;
    }
    std::optional<CGSize> collectionViewLayoutReferenceSizeForFooterInSection(
        UICollectionView&, UICollectionViewLayout&, NSInteger) override {
        return footer;
    }
};

class UICollectionViewFlowLayoutTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        build();
    }
    // A new layout, collection view and model.
    void build() {
        // The window's view tree still holds the previous view, so it is taken out before cv_ is
        // replaced; otherwise each case would leave one more view in the window. On the first call
        // cv_ is null.
        if (cv_) cv_->removeFromSuperview();
        sizes_ = std::make_shared<Sizes>();
        layout_ = std::make_shared<UICollectionViewFlowLayout>();
        cv_ = std::make_shared<UICollectionView>(CGRect::make(0, 0, 320, 480), layout_);
        cv_->registerClass<UICollectionViewCell>("Cell");
        cv_->setDataSource(sizes_);
        cv_->setDelegate(sizes_);
        window_->addSubview(cv_);
    }
    void TearDown() override {
        // Drops the fixture's own reference first and leaves the rest to the base teardown, the
        // reverse order of SetUp.
        cv_.reset();
        ControlTest::TearDown();
    }
    // Frame of an item as the collection view reports it, in content coordinates. An item without
    // attributes gives a zero-sized rectangle at (-1, -1), so a comparison fails with a readable
    // value and no null pointer is followed.
    CGRect item(NSInteger i, NSInteger s = 0) {
        auto a = cv_->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, s));
        return a ? a->frame() : CGRect::make(-1, -1, 0, 0);
    }

    std::shared_ptr<Sizes> sizes_ = std::make_shared<Sizes>();
    std::shared_ptr<UICollectionViewFlowLayout> layout_;
    std::shared_ptr<UICollectionView> cv_;
};

// Each case gets a fresh view from build(), is configured before its first layout pass, and is
// then compared item by item and by content size. A case must therefore set up whatever it relies
// on, since nothing carries over from the one before.
TEST_F(UICollectionViewFlowLayoutTest, LinesFillTheWidthAndShareOutTheirExtraRoom) {
    struct Case {
        const char* name;
        std::function<void(UICollectionViewFlowLayout&, UICollectionView&, Sizes&)> setUp;
        std::vector<CGRect> frames;  // items 0, 1, ...
        CGSize content;
    };
    const Case cases[] = {
        {.name = "three 90-point items a line, the 30 spare points between them; the last line "
                 "from the start",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView&, Sizes& s) {
                 // Three items take 270 of 320 points and two gaps of 10 take 20, which leaves 30.
                 // Half of that goes to each gap: 10 + 15 = 25, so the items start at 0, 115 and
                 // 230. The last line keeps the plain 10-point gap, hence 100.
                 l.setItemSize({90, 50});
                 s.items = {5};
             },
         .frames = {CGRect::make(0, 0, 90, 50), CGRect::make(115, 0, 90, 50),
                    CGRect::make(230, 0, 90, 50), CGRect::make(0, 60, 90, 50),
                    CGRect::make(100, 60, 90, 50)},
         .content = {320, 110}},
        {.name = "a lone item in a line is centred",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView&, Sizes& s) {
                 // Two items would need 200 + 10 + 200 = 410 points, so each line holds one, at
                 // (320 - 200) / 2 = 60. The centring applies to a last line too when it has one
                 // item.
                 l.setItemSize({200, 50});
                 s.items = {2};
             },
         .frames = {CGRect::make(60, 0, 200, 50), CGRect::make(60, 60, 200, 50)},
         .content = {320, 110}},
        {.name = "two square tiles a row inside 5-point insets, no spacing (the book grids); the "
                 "lone last one centred",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView&, Sizes& s) {
                 // The insets leave 320 - 5 - 5 = 310 points, exactly two tiles of 155. With any
                 // spacing between items the second tile would no longer fit. The lone third
                 // stands at 5 + (310 - 155) / 2 = 82.5.
                 l.setItemSize({155, 155});
                 l.setSectionInset({5, 5, 0, 5});
                 l.setMinimumInteritemSpacing(0);
                 l.setMinimumLineSpacing(0);
                 s.items = {3};
             },
         .frames = {CGRect::make(5, 5, 155, 155), CGRect::make(160, 5, 155, 155),
                    CGRect::make(82.5, 160, 155, 155)},
         .content = {320, 315}},
        {.name = "items of a line centred on the tallest; sizes and insets from the delegate",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView&, Sizes& s) {
                 // The delegate makes item 1 80 high, and that sets the height of the line. The
                 // 40-point items move down by (80 - 40) / 2 = 20 below the top inset of 10, to y
                 // = 30. The content is 10 + 80 + 20 = 110 high.
                 l.setItemSize({100, 40});
                 s.items = {3};
                 s.itemSizes[NSIndexPath::indexPathForItem(1, 0)] = {100, 80};
                 s.insets[0] = {10, 0, 20, 0};
             },
         .frames = {CGRect::make(0, 30, 100, 40), CGRect::make(110, 10, 100, 80),
                    CGRect::make(220, 30, 100, 40)},
         .content = {320, 110}},
        {.name = "the content inset narrows the lines",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView& cv, Sizes& s) {
                 // Across, 320 - 20 = 300 points remain. Three items need 320 with their gaps, so
                 // two go on a line, with the whole 100 spare points between them. Frames still
                 // start at 0, because the content inset lies outside the content.
                 cv.setContentInset({0, 10, 0, 10});
                 l.setItemSize({100, 50});
                 s.items = {3};
             },
         .frames = {CGRect::make(0, 0, 100, 50), CGRect::make(200, 0, 100, 50),
                    CGRect::make(100, 60, 100, 50)},
         .content = {300, 110}},
        {.name = "sideways: one card a column, centred in the height under the top inset (the card "
                 "rows)",
         .setUp =
             [](UICollectionViewFlowLayout& l, UICollectionView& cv, Sizes& s) {
                 // The lines are columns here, filled along a height of 480 - 1 = 479. One card
                 // fits, centred at (479 - 409) / 2 = 35. The left inset of 10 does not move the
                 // cards, so the content is 3 * 230 = 690 wide.
                 l.setScrollDirection(UICollectionViewScrollDirectionHorizontal);
                 cv.setContentInset({1, 10, 0, 0});
                 l.setItemSize({230, 409});
                 l.setMinimumLineSpacing(0);
                 l.setMinimumInteritemSpacing(0);
                 s.items = {3};
             },
         .frames = {CGRect::make(0, 35, 230, 409), CGRect::make(230, 35, 230, 409),
                    CGRect::make(460, 35, 230, 409)},
         .content = {690, 479}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        c.setUp(*layout_, *cv_, *sizes_);
        cv_->layoutIfNeeded();
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(item(static_cast<NSInteger>(i)), c.frames[i]) << i;
        EXPECT_EQ(cv_->contentSize(), c.content);
    }
}

TEST_F(UICollectionViewFlowLayoutTest, HeadersAndFootersFrameEachSection) {
    // The empty section in the middle shows that a section without items still takes up room
    // between its neighbours.
    sizes_->items = {2, 0, 1};
    sizes_->header = CGSize{999, 30};  // only the height counts in a vertical layout
    sizes_->footer = CGSize{0, 20};
    layout_->setItemSize({100, 100});
    layout_->setSectionInset({10, 0, 10, 0});
    // Asks the view anew on each call, so the same helper also gives the state after the reload
    // further down.
    auto header = [&](NSInteger s) {
        return cv_->layoutAttributesForSupplementaryElementOfKind(
            UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem(0, s));
    };
    // Section 0: header 0-30, inset, items 40-140, inset, footer 150-170.
    ASSERT_NE(header(0), nullptr);
    EXPECT_EQ(header(0)->frame(), CGRect::make(0, 0, 320, 30));
    EXPECT_EQ(header(0)->representedElementCategory(),
              UICollectionElementCategorySupplementaryView);
    EXPECT_EQ(header(0)->representedElementKind(), UICollectionElementKindSectionHeader);
    EXPECT_EQ(item(0), CGRect::make(0, 40, 100, 100));
    // The footer asked for a width of 0 and still spans the 320 points: the width given by the
    // delegate neither sizes nor hides it.
    EXPECT_EQ(cv_->layoutAttributesForSupplementaryElementOfKind(
                     UICollectionElementKindSectionFooter, NSIndexPath::indexPathForItem(0, 0))
                  ->frame(),
              CGRect::make(0, 150, 320, 20));
    // An empty section still has its header, insets and footer: 170 to 240.
    EXPECT_EQ(header(1)->frame(), CGRect::make(0, 170, 320, 30));
    // Section 1 is 30 + 10 + 10 + 20 = 70 points high without any line, so section 2 starts at 170
    // + 70 = 240.
    EXPECT_EQ(header(2)->frame(), CGRect::make(0, 240, 320, 30));
    // A lone item, so centred at (320 - 100) / 2 = 110, and below the header and inset at 240 + 30
    // + 10 = 280.
    EXPECT_EQ(item(0, 2), CGRect::make(110, 280, 100, 100));
    // The last section adds 30 + 10 + 100 + 10 + 20 = 170 to its start at 240.
    EXPECT_EQ(cv_->contentSize(), CGSize::make(320, 410));
    // A zero reference size: no header at all.
    sizes_->header = CGSize{320, 0};
    // The layout keeps what it measured, so a new answer from the delegate counts only once a
    // reload makes it ask again.
    cv_->reloadData();
    EXPECT_EQ(header(0), nullptr);
    // Without a header only the top inset of 10 is left above the first line.
    EXPECT_EQ(item(0), CGRect::make(0, 10, 100, 100));
}

TEST_F(UICollectionViewFlowLayoutTest, ARectangleGetsCopiesOfWhatMeetsIt) {
    sizes_->items = {30};
    layout_->setItemSize({100, 100});  // lines at 0, 110, 220 ...
    cv_->layoutIfNeeded();
    auto inRect = layout_->layoutAttributesForElementsInRect(CGRect::make(0, 105, 320, 110));
    std::vector<NSInteger> items;
    for (const auto& a : inRect) items.push_back(a->indexPath().item());
    EXPECT_EQ(items, (std::vector<NSInteger>{3, 4, 5}));  // line 2 starts at 220: not met
    // Changing an answer changes nothing the layout keeps.
    inRect[0]->setFrame(CGRect::make(0, 0, 1, 1));
    inRect[0]->setAlpha(0);
    EXPECT_EQ(item(3), CGRect::make(0, 110, 100, 100));
    EXPECT_EQ(
        layout_->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0))->alpha(),
        1);
    // The items are 0 to 29; one past the last gives null and does not fail.
    EXPECT_EQ(layout_->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(30, 0)),
              nullptr);
}

TEST_F(UICollectionViewFlowLayoutTest, ScrollingKeepsTheMeasurementsAndAResizeOrAChangeRedoesThem) {
    sizes_->items = {300};
    cv_->layoutIfNeeded();
    // The first pass measures all the items, also those far out of sight, since the content size
    // depends on every line.
    const int asked = sizes_->sizesAsked;
    EXPECT_EQ(asked, 300);
    cv_->setContentOffset({0, 500});
    cv_->layoutIfNeeded();
    EXPECT_EQ(sizes_->sizesAsked, asked);
    // The origin and the height differ but the width is still 320. Lines of a vertical layout
    // depend on the width alone, so the measurements stay good.
    EXPECT_FALSE(layout_->shouldInvalidateLayoutForBoundsChange(CGRect::make(0, 900, 320, 400)));
    EXPECT_TRUE(layout_->shouldInvalidateLayoutForBoundsChange(CGRect::make(0, 500, 200, 480)));

    // Three items need 3 * 50 + 2 * 10 = 170 of the 200 points and a fourth would need 230. Item
    // 3, on the first line while the view was 320 wide, now opens the second at 50 + 10 = 60.
    cv_->setFrame(CGRect::make(0, 0, 200, 480));  // three items a line now
    cv_->layoutIfNeeded();
    // Exactly twice the first count: the resize causes one more round of questions, not several.
    EXPECT_EQ(sizes_->sizesAsked, 2 * asked);
    EXPECT_EQ(item(3), CGRect::make(0, 60, 50, 50));
    layout_->setMinimumLineSpacing(0);
    cv_->layoutIfNeeded();
    EXPECT_EQ(item(3), CGRect::make(0, 50, 50, 50));
    // Three items would need 170 points, so item 2 now opens the second line, at y = 50 because
    // the line spacing was set to 0 above.
    cv_->setContentInset({0, 20, 0, 20});  // 160 points across: two items a line
    cv_->layoutIfNeeded();
    EXPECT_EQ(item(2), CGRect::make(0, 50, 50, 50));
}

}  // namespace
