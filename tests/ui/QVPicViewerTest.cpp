// Groups: growing the picture (where it ends for wide, small and tall pictures); saving it
// (the album's real answer told in a toast); hiding it (taps on the backdrop and the
// picture, not on the button).
#include <gtest/gtest.h>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "tests/ui/WidgetTesting.h"
#include "ui/QVPicViewer.h"
#include "ui/QVTextNotificationView.h"

namespace {

// The tests steer the viewer from outside: a drawn picture of a chosen size goes in, the photo
// access is set in the device facts, and the outcome is read from the window's subviews and the
// album's saved paths.
class QVPicViewerTest : public WidgetTest {
protected:
    // One flat colour at scale 1, so a point is a pixel and any pixel inside can stand for the
    // whole picture when a saved copy is compared.
    static std::shared_ptr<UIImage> picture(CGSize size) {
        return drawnImage(size, 1, [&](CGContext& c) {
            c.setRGBFillColor(0.2, 0.5, 0.8, 1);
            c.fillRect(CGRect::make(0, 0, size.width, size.height));
        });
    }
    // The toasts in the key window, oldest first.
    std::vector<std::shared_ptr<QVTextNotificationView>> toasts() const {
        // Subviews run from back to front, so with toasts added on top the oldest comes first. The
        // returned pointers keep a toast alive after it has left the window.
        std::vector<std::shared_ptr<QVTextNotificationView>> out;
        for (const auto& v : window_->subviews())
            if (auto toast = std::dynamic_pointer_cast<QVTextNotificationView>(v))
                out.push_back(toast);
        return out;
    }
    // A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed but
    // carries on with the access it had before.
    void setAlbumAccess(DeviceFacts::PhotoLibraryAccess access) {
        NSError error;
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.photoLibraryAccess = access; }, &error));
    }
};

}  // namespace

TEST_F(QVPicViewerTest, GrowsThePictureFromItsPlaceToTheMiddle) {
    struct Case {
        const char* name;
        CGSize viewer, picture;
        CGRect end;
    };
    // A picture wider than the viewer shrinks to its width with its proportions kept, then is
    // centred: 640 x 960 in 320 x 568 is halved to 320 x 480, with y = (568 - 480) / 2 = 44.
    // Height is not limited, so 640 x 2000 becomes 320 x 1000 at y = (568 - 1000) / 2 = -216.
    const Case cases[] = {
        {.name = "wider than the viewer: fitted to its width",
         .viewer = {320, 568},
         .picture = {640, 960},
         .end = CGRect::make(0, 44, 320, 480)},
        {.name = "small: kept, not enlarged",
         .viewer = {320, 568},
         .picture = {200, 100},
         .end = CGRect::make(60, 234, 200, 100)},
        {.name = "as wide as the viewer",
         .viewer = {375, 667},
         .picture = {375, 200},
         .end = CGRect::make(0, 233.5, 375, 200)},
        {.name = "tall: overflows at the top and bottom",
         .viewer = {320, 568},
         .picture = {640, 2000},
         .end = CGRect::make(0, -216, 320, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer =
            std::make_shared<QVPicViewer>(CGRect::make(0, 0, c.viewer.width, c.viewer.height));
        const CGRect from = CGRect::make(30, 120, 100, 80);
        viewer->showInView(window_, picture(c.picture), from);
        EXPECT_EQ(viewer->superview(), window_);
        // What is on screen is read before the clock moves, so this is the animation's start: the
        // given rectangle at half opacity. The model frame is compared only once the 0.25 s are
        // over.
        EXPECT_EQ(shownFrame(*viewer->imageView), from);
        EXPECT_NEAR(shownAlpha(*viewer), 0.5, 1e-9);
        clock_.advanceBy(0.25);
        EXPECT_EQ(viewer->imageView->frame(), c.end);
        EXPECT_EQ(shownFrame(*viewer->imageView), c.end);
        EXPECT_EQ(shownAlpha(*viewer), 1);
        viewer->removeFromSuperview();
    }
}

TEST_F(QVPicViewerTest, PlacesTheSaveButtonInTheBottomRightCorner) {
    QVPicViewer viewer(CGRect::make(0, 0, 320, 568));
    // In a 320 x 568 viewer this leaves 25 points to the right edge (239 + 56 = 295) and 20 to the
    // bottom (518 + 30 = 548).
    EXPECT_EQ(viewer.saveButton->frame(), CGRect::make(239, 518, 56, 30));
    EXPECT_EQ(viewer.saveButton->currentTitle(), "保存");
    EXPECT_EQ(viewer.saveButton->layer()->cornerRadius(), 4.0);
    EXPECT_EQ(viewer.subviews().front(), viewer.imageView);  // the button lies above
}

TEST_F(QVPicViewerTest, SavingTellsWhatTheAlbumAnswered) {
    struct Case {
        const char* name;
        DeviceFacts::PhotoLibraryAccess access;
        size_t photos;
        const char* message;
    };
    const Case cases[] = {
        {.name = "saved",
         .access = DeviceFacts::PhotoLibraryAccess::Authorized,
         .photos = 1,
         .message = "已存入相册"},
        {.name = "access refused",
         .access = DeviceFacts::PhotoLibraryAccess::Denied,
         .photos = 0,
         .message = "sorry,请重试 :("},
        {.name = "album restricted",
         .access = DeviceFacts::PhotoLibraryAccess::Restricted,
         .photos = 0,
         .message = "sorry,请重试 :("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAlbumAccess(c.access);
        // Photos saved by an earlier row stay in the album, so each row counts only what it adds.
        const size_t photosBefore = ALAssetsLibrary::savedPhotoPaths().size();
        auto viewer = std::make_shared<QVPicViewer>(window_->bounds());
        viewer->showInView(window_, picture(CGSize{64, 48}), CGRect::make(0, 0, 64, 48));
        clock_.advanceBy(0.25);

        TouchDriver touches(window_);
        // The middle of the 56 x 30 button, converted to window coordinates because the touch is
        // sent to the window.
        touches.tap(viewer->saveButton->convertPointToView(CGPoint{28, 15}, nullptr));
        EXPECT_TRUE(toasts().empty());  // the album answers after the call
        settle();
        EXPECT_EQ(ALAssetsLibrary::savedPhotoPaths().size() - photosBefore, c.photos);
        auto shown = toasts();
        // Fatal on purpose: front() on an empty vector would be undefined.
        ASSERT_EQ(shown.size(), 1u);
        auto toast = shown.front();
        EXPECT_EQ(toast->messageLabel.lock()->text(), c.message);
        EXPECT_EQ(toast->position, 1);
        EXPECT_EQ(toast->outterView.lock()->layer()->shadowOpacity(), 0.5f);
        EXPECT_EQ(viewer->superview(), window_);  // the button does not hide the viewer
        // The toast stands for 2 s and fades for 0.25 s. Running it to its end also leaves the
        // window without toasts, which the next row's count of one relies on.
        clock_.advanceBy(2.0);
        EXPECT_EQ(toast->superview(), window_);
        clock_.advanceBy(0.25);
        EXPECT_EQ(toast->superview(), nullptr);
        viewer->removeFromSuperview();
    }
}

TEST_F(QVPicViewerTest, SavesTheShownPictureAsPNG) {
    auto viewer = std::make_shared<QVPicViewer>(window_->bounds());
    viewer->saveImage();  // nothing shown yet: nothing to save
    settle();
    EXPECT_TRUE(ALAssetsLibrary::savedPhotoPaths().empty());
    EXPECT_TRUE(toasts().empty());

    viewer->showInView(window_, picture(CGSize{64, 48}), CGRect::make(0, 0, 64, 48));
    // Called with the clock still at the start of the growth: the file must have the picture's own
    // 64 x 48, whatever the animation shows.
    viewer->saveImage();
    settle();
    const auto paths = ALAssetsLibrary::savedPhotoPaths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].ends_with(".PNG"));
    auto saved = UIImage::imageWithContentsOfFile(paths[0]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), (CGSize{64, 48}));
    // The fill colour in bytes: 0.2, 0.5 and 0.8 of 255 are about 0x33, 0x80 and 0xCC, with 2
    // allowed for rounding.
    EXPECT_TRUE(colorsNear(pixelAt(*saved, 10, 10), 0xFF3380CC, 2));
}

TEST_F(QVPicViewerTest, ATapOnTheBackdropOrThePictureFadesItAway) {
    // The 200 x 200 picture ends centred in 375 x 667, covering x 87.5 to 287.5 and y 233.5 to
    // 433.5, so the first point misses it and the second hits it.
    for (CGPoint at : {CGPoint{30, 30}, CGPoint{187, 333}}) {  // the backdrop, the picture
        SCOPED_TRACE(NSStringFromCGPoint(at));
        auto viewer = std::make_shared<QVPicViewer>(window_->bounds());
        viewer->showInView(window_, picture(CGSize{200, 200}), CGRect::make(0, 0, 10, 10));
        clock_.advanceBy(0.25);
        TouchDriver touches(window_);
        touches.tap(at);
        clock_.advanceBy(0.125);
        EXPECT_EQ(viewer->superview(), window_);
        // Halfway through the 0.25 s fade; the wide tolerance leaves room for an easing curve.
        EXPECT_NEAR(shownAlpha(*viewer), 0.5, 0.25);
        clock_.advanceBy(0.125);
        EXPECT_EQ(viewer->superview(), nullptr);
    }
}

// Unlike the hint overlay, which ignores a second hide, the viewer starts a new fade that cuts the
// first short at 0.1 s. The first fade's completion still runs and removes the viewer, so it goes
// without the second fade's full 0.25 s.
TEST_F(QVPicViewerTest, ASecondHideTakesTheViewerAwayWhenTheFirstFadeEnds) {
    auto viewer = std::make_shared<QVPicViewer>(window_->bounds());
    viewer->showInView(window_, picture(CGSize{100, 100}), CGRect::make(0, 0, 10, 10));
    clock_.advanceBy(0.25);
    viewer->hide();
    clock_.advanceBy(0.1);
    viewer->hide();
    settle();  // the first fade, cut short, completes now
    EXPECT_EQ(viewer->superview(), nullptr);
}
