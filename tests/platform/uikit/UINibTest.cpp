// Groups: loading a registered layout (views made, outlets filled, constraints, awake
// calls after everything is connected); owners in their constructors; missing layouts.
#include <gtest/gtest.h>

#include "platform/foundation/NSLog.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UINib.h"
#include "tests/platform/uikit/UIKitTest.h"

namespace {

// A view that records when it wakes and whether its sibling outlet was there by then.
class Waking : public UIView {
public:
    using UIView::UIView;
    // Has to be set before the view wakes, as awakeFromNib uses it without a check. The layout
    // below sets it while building, and waking comes after that.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // Points at the owner's weak pointer itself, so its state is read on waking and not when the
    // layout was built. Null without an owner, which gives ":alone".
    std::weak_ptr<UIView>* outlet = nullptr;
    void awakeFromNib() override {
        log->push_back(name + (outlet && !outlet->expired() ? ":connected" : ":alone"));
    }
};

// A card view that builds itself from its layout file in its constructor, as the card
// views do, keeping the first top-level view as its main view.
class CardView : public UIView {
public:
    std::shared_ptr<UIView> mainView;
    std::weak_ptr<UIView> titleLabel;  // outlets are weak
    std::weak_ptr<NSLayoutConstraint> titleTop;

    explicit CardView(const CGRect& frame) : UIView(frame) {
        // By now the base and the members exist, so the layout can recognise this object as a
        // CardView and fill its outlets while the constructor is still running.
        auto top = UINib::loadNibNamed("CardView", this);
        // Without a layout the card stays empty, which is why layoutSubviews checks mainView.
        if (top.empty()) return;
        mainView = top.front();
        addSubview(mainView);
    }
    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (mainView) mainView->setFrame(bounds());
    }
};

class UINibTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        // Registered for each test because the builder holds this fixture and writes to its list.
        UINib::registerLayout("CardView", [this](UINibBuilder& b, UIResponder* owner) {
            // Null without an owner or for one of another type; the views are then made but no
            // outlets filled.
            auto* card = dynamic_cast<CardView*>(owner);
            auto root = b.make<Waking>(CGRect::make(0, 0, 100, 100));
            auto title = b.make<Waking>();
            // Otherwise constraints made from its frame would compete with those below.
            title->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(title);
            auto top = NSLayoutConstraint::constraintWithItem(title.get(), NSLayoutAttributeTop,
                                                              NSLayoutRelationEqual, root.get(),
                                                              NSLayoutAttributeTop, 1, 12);
            root->addConstraint(top);
            // Each dash is the standard 20 points, so in a card 300 wide the title gets 300 - 2 *
            // 20 = 260.
            root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
                "H:|-[t]-|", 0, {}, {{"t", title.get()}}));
            root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(
                "V:[t(20)]", 0, {}, {{"t", title.get()}}));
            root->name = "root";
            title->name = "title";
            root->log = title->log = &woken_;
            if (card) {
                // Weak is enough: the root owns the title and the constraint, and the card owns
                // the root.
                card->titleLabel = title;
                card->titleTop = top;
                root->outlet = title->outlet = &card->titleLabel;
            }
            return std::vector<std::shared_ptr<UIView>>{root};
        });
    }
    std::vector<std::string> woken_;
};

TEST_F(UINibTest, AViewLoadsItsLayoutFileInItsConstructorAndEveryViewWakesConnected) {
    auto card = std::make_shared<CardView>(CGRect::make(0, 0, 300, 200));
    ASSERT_TRUE(card->mainView);
    // Both find the outlet filled, even the root, which was made before the title existed.
    EXPECT_EQ(woken_, (std::vector<std::string>{"root:connected", "title:connected"}));
    auto title = card->titleLabel.lock();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->superview(), card->mainView);
    card->layoutIfNeeded();
    EXPECT_EQ(card->mainView->frame(), CGRect::make(0, 0, 300, 200));
    EXPECT_EQ(title->frame(), CGRect::make(20, 12, 260, 20));
    // The outlet is the live constraint, so a new constant moves the title from 12 to 30 at the
    // next layout.
    card->titleTop.lock()->setConstant(30);
    card->layoutIfNeeded();
    EXPECT_EQ(title->frame().origin.y, 30);
}

TEST_F(UINibTest, EachLoadMakesNewViewsAndAnOwnerIsOptional) {
    auto nib = UINib::nibWithNibName("CardView");
    ASSERT_TRUE(nib);
    EXPECT_EQ(nib->name(), "CardView");
    auto first = nib->instantiateWithOwner(nullptr);
    auto second = nib->instantiateWithOwner(nullptr);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    // Two loads of two views each: nothing is reused, and without an owner every view wakes alone.
    EXPECT_EQ(woken_,
              (std::vector<std::string>{"root:alone", "title:alone", "root:alone", "title:alone"}));
}

TEST_F(UINibTest, AMissingLayoutLoadsNothingAndSaysSo) {
    LogCapture log;
    EXPECT_FALSE(UINib::hasLayout("Nowhere"));
    // A missing layout gives a null nib here and an empty list from the loading call, not an
    // error.
    EXPECT_EQ(UINib::nibWithNibName("Nowhere"), nullptr);
    EXPECT_TRUE(UINib::loadNibNamed("Nowhere", nullptr).empty());
    EXPECT_TRUE(log.contains("Nowhere"));
}

}  // namespace
