// Groups: layout attributes (frame, centre and size as one geometry, the 2D and 3D
// transforms, copies that stand alone); a layout subclass driving a collection view
// (prepareLayout once per invalidation, content size, elements per rectangle, the layout
// held strongly and its collection view weakly).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "tests/platform/uikit/ListTestSupport.h"

namespace {

// Writes the geometry through one property and reads it through the others, so each step starts
// from the values that the step before it left.
TEST(UICollectionViewLayoutAttributesTest, FrameCentreAndSizeAreOneGeometry) {
    auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
        NSIndexPath::indexPathForItem(3, 1));
    EXPECT_EQ(a->representedElementCategory(), UICollectionElementCategoryCell);
    EXPECT_TRUE(a->representedElementKind().empty());
    a->setFrame(CGRect::make(10, 20, 100, 50));
    EXPECT_EQ(a->center(), CGPoint::make(60, 45));
    EXPECT_EQ(a->size(), CGSize::make(100, 50));
    // The centre (60, 45) less half the new size, (20, 5), gives the origin (40, 40).
    a->setSize({40, 10});  // keeps the centre
    EXPECT_EQ(a->frame(), CGRect::make(40, 40, 40, 10));
    a->setCenter({0, 0});
    EXPECT_EQ(a->frame(), CGRect::make(-20, -5, 40, 10));
    // The rectangle runs from 10 back to 0 on both axes, so the same area is reported with its
    // origin at (0, 0) and a positive size.
    a->setFrame(CGRect::make(10, 10, -10, -10));  // a negative size is read standardised
    EXPECT_EQ(a->frame(), CGRect::make(0, 0, 10, 10));
    // The transform does not change the frame; the 2D form is the 3D one's affine part.
    a->setTransform(CGAffineTransform::makeScale(2, 3));
    EXPECT_EQ(a->transform3D(), CATransform3D::makeScale(2, 3, 1));
    EXPECT_EQ(a->frame(), CGRect::make(0, 0, 10, 10));
    // Setting the 3D form replaces the scale set before through the 2D form: both are views of one
    // stored transform, and the later write wins.
    a->setTransform3D(CATransform3D::makeTranslation(5, 0, 0));
    EXPECT_EQ(a->transform(), CGAffineTransform::makeTranslation(5, 0));
}

TEST(UICollectionViewLayoutAttributesTest, ACopyStandsAloneAndKeepsItsClass) {
    class Tinted : public UICollectionViewLayoutAttributes {
    public:
        int tint = 0;
        // A subclass with fields of its own has to override this. A copy built as the base class
        // would lose the tint, and code that copies attributes through a base pointer could not
        // get it back.
        std::shared_ptr<UICollectionViewLayoutAttributes> copy() const override {
            return std::make_shared<Tinted>(*this);
        }
    };
    auto header = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
        UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem(0, 2));
    header->setFrame(CGRect::make(0, 0, 320, 30));
    header->setAlpha(0.5);
    header->setZIndex(4);
    auto copy = header->copy();
    // Only the copy is written from here on. The original must keep its frame and alpha, while the
    // copy keeps what was not written: z-index, category, kind and path.
    copy->setFrame(CGRect::make(1, 1, 1, 1));
    copy->setAlpha(1);
    EXPECT_EQ(header->frame(), CGRect::make(0, 0, 320, 30));
    EXPECT_EQ(header->alpha(), 0.5);
    EXPECT_EQ(copy->zIndex(), 4);
    EXPECT_EQ(copy->representedElementCategory(), UICollectionElementCategorySupplementaryView);
    EXPECT_EQ(copy->representedElementKind(), UICollectionElementKindSectionHeader);
    EXPECT_EQ(copy->indexPath(), NSIndexPath::indexPathForItem(0, 2));

    Tinted tinted;
    tinted.tint = 7;
    // The call goes through the virtual copy(), and the cast gives null if the result is only the
    // base class.
    auto tintedCopy = std::dynamic_pointer_cast<Tinted>(tinted.copy());
    ASSERT_NE(tintedCopy, nullptr);
    EXPECT_EQ(tintedCopy->tint, 7);
}

// A diagonal of 50-point squares, counting its calls.
class DiagonalLayout : public UICollectionViewLayout {
public:
    // Counts the preparations, which shows whether a pass used the layout as it was or had it
    // prepared again.
    int prepared = 0;
    void prepareLayout() override { ++prepared; }
    // The diagonal of n squares spans n * 50 points both ways, so 40 items give 2000 by 2000. This
    // needs an attached collection view, as collectionView() is used unchecked.
    CGSize collectionViewContentSize() override {
        const auto n = static_cast<CGFloat>(collectionView()->numberOfItemsInSection(0));
        return {n * 50, n * 50};
    }
    // Tests each item's frame against the rectangle, in item order. The attributes are made anew
    // for each call, so the layout has no stored ones that a caller could alter.
    UICollectionViewLayoutAttributesList layoutAttributesForElementsInRect(
        const CGRect& rect) override {
        UICollectionViewLayoutAttributesList out;
        for (NSInteger i = 0; i < collectionView()->numberOfItemsInSection(0); ++i) {
            auto a = layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0));
            if (a->frame().intersects(rect)) out.push_back(a);
        }
        return out;
    }
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const NSIndexPath& p) override {
        auto a = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(p);
        // Item i runs from i * 50 to i * 50 + 50 on both axes, so neighbours share only a corner.
        a->setFrame(CGRect::make(p.item() * 50.0, p.item() * 50.0, 50, 50));
        return a;
    }
};

class Items : public UICollectionViewDataSource {
public:
    NSInteger count = 40;
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView&, NSInteger) override {
        return count;
    }
    std::shared_ptr<UICollectionViewCell> collectionViewCellForItemAtIndexPath(
        UICollectionView& cv, const NSIndexPath& p) override {
        return cv.dequeueReusableCellWithReuseIdentifier("Cell", p);
    }
};

class UICollectionViewLayoutTest : public ControlTest {};

TEST_F(UICollectionViewLayoutTest, ASubclassIsPreparedOncePerInvalidationAndPlacesTheItems) {
    auto layout = std::make_shared<DiagonalLayout>();
    auto items = std::make_shared<Items>();
    // Watches the view without keeping it alive, so that the end of the test can tell whether the
    // layout holds on to it.
    std::weak_ptr<UICollectionView> watch;
    {
        auto cv = std::make_shared<UICollectionView>(CGRect::make(0, 0, 200, 200), layout);
        watch = cv;
        cv->registerClass<UICollectionViewCell>("Cell");
        cv->setDataSource(items);
        // The window now holds the view as well, so leaving the block is not enough to free it;
        // the removal at the end of the block is needed too.
        window_->addSubview(cv);
        cv->layoutIfNeeded();
        EXPECT_EQ(layout->collectionView(), cv.get());
        EXPECT_EQ(layout->prepared, 1);
        EXPECT_EQ(cv->contentSize(), CGSize::make(2000, 2000));
        EXPECT_EQ(cv->indexPathsForVisibleItems().size(), 4u);  // squares 0 to 3 meet 200 x 200
        EXPECT_EQ(cv->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0))->frame(),
                  CGRect::make(100, 100, 50, 50));
        // Scrolling does not prepare again (the base layout keeps its layout on bounds changes).
        cv->setContentOffset({500, 500});
        cv->layoutIfNeeded();
        EXPECT_EQ(layout->prepared, 1);
        // Square 9 ends exactly at 500 and only touches the visible area, so the first one in
        // sight is item 10.
        EXPECT_EQ(cv->indexPathsForVisibleItems().front().item(), 10);
        // Invalidating asks again, once, on the next pass.
        layout->invalidateLayout();
        // The second call comes before any layout pass, so the two invalidations together cost one
        // preparation and the count goes from 1 to 2.
        layout->invalidateLayout();
        cv->layoutIfNeeded();
        EXPECT_EQ(layout->prepared, 2);
        // The base layout's resting point is the proposed one.
        EXPECT_EQ(layout->UICollectionViewLayout::targetContentOffsetForProposedContentOffset(
                      {7, 9}, {1, 1}),
                  CGPoint::make(7, 9));
        cv->removeFromSuperview();
    }
    EXPECT_TRUE(watch.expired());
    // The layout outlives its view here, and reports null afterwards, not a pointer to the freed
    // view.
    EXPECT_EQ(layout->collectionView(), nullptr);
}

}  // namespace
