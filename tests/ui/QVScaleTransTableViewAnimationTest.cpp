// Groups: edge transforms while scrolling (the bands at both ends, the view transformed);
// entry animations (staggered delays, only at rest); lists of other kinds.
#include <gtest/gtest.h>

#include <memory>

#include "platform/uikit/CALayer.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVScaleTransTableViewAnimation.h"

namespace {

constexpr int64_t kScaledViewTag = 7;

// Thirty rows of 50 points, each with an inner panel (tag 7) that a delegate may name.
class ScaledRows : public UITableViewDataSource {
public:
    NSInteger tableViewNumberOfRowsInSection(UITableView&, NSInteger) override { return 30; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row", indexPath);
        if (!cell->contentView()->viewWithTag(kScaledViewTag)) {
            auto panel = std::make_shared<UIView>(CGRect::make(10, 5, 355, 40));
            panel->setTag(kScaledViewTag);
            cell->contentView()->addSubview(panel);
        }
        return cell;
    }
};

class PanelNamer : public QVScaleTransTableViewAnimationDelegate {
public:
    std::shared_ptr<UIView> animatingViewInCell(UIView& cell) override {
        return cell.viewWithTag(kScaledViewTag);
    }
};

class QVScaleTransTableViewAnimationTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        table_ = std::make_shared<UITableView>(CGRect::make(0, 0, 375, 667));
        table_->registerClass<UITableViewCell>("row");
        table_->setRowHeight(50);
        table_->setDataSource(rows_);
        window_->addSubview(table_);
        table_->layoutIfNeeded();
    }
    std::shared_ptr<UITableViewCell> row(NSInteger r) {
        return table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0));
    }
    static double scaleOf(const UIView& view) { return view.layer()->transform().m11; }

    std::shared_ptr<ScaledRows> rows_ = std::make_shared<ScaledRows>();
    std::shared_ptr<UITableView> table_;
    QVScaleTransTableViewAnimation animation_;
};

// D = 200, smallest scale 0.95: a row whose bottom is 100 points down is at ratio 0.5,
// one whose bottom is at exactly D at ratio 1; rows near the bottom are judged by their
// distance from it; rows between the bands keep their transform.
TEST_F(QVScaleTransTableViewAnimationTest, RowsNearTheEndsAreScaledByTheirDistance) {
    animation_.scrollViewDidScroll(*table_);
    EXPECT_EQ(animation_.scrollViewClassType(), 1);
    struct Case {
        NSInteger row;
        double scale;
    };
    for (const Case c : {Case{0, 0.9625}, Case{1, 0.975}, Case{3, 1.0}, Case{6, 1.0},
                         Case{12, 0.95 + 0.05 * 67 / 200}}) {
        SCOPED_TRACE(c.row);
        EXPECT_NEAR(scaleOf(*row(c.row)), c.scale, 1e-12);
    }
    EXPECT_TRUE(row(6)->layer()->transform().isIdentity());  // between the bands: untouched
    EXPECT_EQ(animation_.currentTrans(), 0);
}

TEST_F(QVScaleTransTableViewAnimationTest, TheDelegatesViewOrElseTheCellIsTransformed) {
    auto namer = std::make_shared<PanelNamer>();
    animation_.setAnimationDelegate(namer);
    animation_.scrollViewDidScroll(*table_);
    EXPECT_TRUE(row(1)->layer()->transform().isIdentity());
    EXPECT_NEAR(scaleOf(*row(1)->viewWithTag(kScaledViewTag)), 0.975, 1e-12);

    auto silent = std::make_shared<QVScaleTransTableViewAnimationDelegate>();  // names no view
    animation_.setAnimationDelegate(silent);
    animation_.scrollViewDidScroll(*table_);
    EXPECT_NEAR(scaleOf(*row(1)), 0.975, 1e-12);
}

// With a shift, rows at the top move up (towards the edge they leave), at the bottom down.
TEST_F(QVScaleTransTableViewAnimationTest, ShiftsGoTowardsTheNearerEdge) {
    QVScaleTransTableViewAnimation shifting(200, 0.9, 30);
    shifting.cellScaleAndTransWithVelocityPositionAtTop(*row(1), 0.5, true);
    EXPECT_NEAR(shifting.currentScaleFactor(), 0.95, 1e-12);
    EXPECT_EQ(shifting.currentTrans(), -15);
    EXPECT_EQ(row(1)->layer()->transform(),
              CATransform3D::makeScale(0.95, 0.95, 1).translate(0, -15, 0));
    shifting.cellScaleAndTransWithVelocityPositionAtLeft(*row(2), 0.0, false);
    EXPECT_EQ(row(2)->layer()->transform(),
              CATransform3D::makeScale(0.9, 0.9, 1).translate(30, 0, 0));
}

// At rest at its start, row r starts growing from 0.95 and 20 points down after r x 0.2 s;
// once the list has moved away, appearing rows are left as they are.
TEST_F(QVScaleTransTableViewAnimationTest, EntryAnimationsAreStaggeredAndOnlyAtRest) {
    auto namer = std::make_shared<PanelNamer>();  // as the screens do: the cell stays put
    animation_.setAnimationDelegate(namer);
    for (const NSInteger r : {0, 5})
        animation_.scrollViewWillDisplayCell(*table_, *row(r), NSIndexPath::indexPathForRow(r, 0));
    const auto shown = [&](NSInteger r) {
        return row(r)->viewWithTag(kScaledViewTag)->layer()->presentationLayer()->transform();
    };
    EXPECT_EQ(shown(5), animation_.initTransForm3D_V());
    clock_.advanceBy(0.5);
    EXPECT_NE(shown(0), animation_.initTransForm3D_V());  // moving since the start
    EXPECT_EQ(shown(5), animation_.initTransForm3D_V());  // waits 1.0 s
    clock_.advanceBy(0.6);
    EXPECT_NE(shown(5), animation_.initTransForm3D_V());
    clock_.advanceBy(1.0);
    EXPECT_TRUE(shown(5).isIdentity());       // between the bands: to the identity
    EXPECT_NEAR(shown(0).m11, 0.9625, 1e-9);  // in the top band: to its edge transform

    table_->setContentOffset({0, 120});
    table_->layoutIfNeeded();
    const auto panel = row(10)->viewWithTag(kScaledViewTag);
    panel->layer()->setTransform(CATransform3D::makeScale(0.5, 0.5, 1));
    animation_.scrollViewWillDisplayCell(*table_, *row(10), NSIndexPath::indexPathForRow(10, 0));
    EXPECT_EQ(panel->layer()->transform(), CATransform3D::makeScale(0.5, 0.5, 1));
}

TEST_F(QVScaleTransTableViewAnimationTest, APlainScrollViewIsLeftAlone) {
    auto plain = std::make_shared<UIScrollView>(CGRect::make(0, 0, 375, 667));
    auto child = std::make_shared<UIView>(CGRect::make(0, 0, 375, 50));
    plain->addSubview(child);
    window_->addSubview(plain);
    animation_.scrollViewDidScroll(*plain);
    animation_.scrollViewWillDisplayCell(*plain, *child, NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(animation_.scrollViewClassType(), 0);
    EXPECT_TRUE(child->layer()->transform().isIdentity());
}

}  // namespace
