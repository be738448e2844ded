// Groups: what the picker offers (the device album, in order; nothing without access; no
// camera); picking (a tapped photo reaches the delegate whole; with editing, the centred
// square); cancelling (the delegate, and the default that dismisses); the device's language
// and the empty album, with pictures.
#include <gtest/gtest.h>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "tests/support/PictureFiles.h"
#include "tests/uikit/ControllerTesting.h"

namespace {

// Runs the photo picker from album to delegate. Pictures with red and blue edge bands are saved to
// the device's album, a picker is presented over a root controller, and a photo is tapped or
// picked by index; a recording delegate keeps what arrives. The bands tell a whole photo from a
// cropped one at a few sampled pixels. Animated steps get a second of clock_ time before their
// result is checked, and since the delegate itself dismisses the picker, the clock must move once
// more before the root is free again.
constexpr uint32_t kPickedRed = 0xFFFF0000, kPickedGreen = 0xFF00FF00, kPickedBlue = 0xFF0000FF;

// A picture w x h: its left `edge` columns red, its right `edge` columns blue, green between.
std::shared_ptr<UIImage> stripes(size_t w, size_t h, size_t edge) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            // For stripes(60, 40, 10), columns 0 to 9 are red, 10 to 49 green and 50 to 59 blue.
            // Red is tested first, so it wins if the bands overlap.
            const uint32_t c = x < edge ? kPickedRed : x >= w - edge ? kPickedBlue : kPickedGreen;
            uint8_t* p = &pixels[(y * w + x) * 4];
            // The bytes go in from the lowest up, so red 0xFFFF0000 lies in memory as 00 00 FF FF:
            // blue, green, red, alpha. Full alpha makes the premultiplied values equal to the
            // plain ones.
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(w, h, pixels, kCGImageAlphaPremultipliedFirst));
}

// Notes what the picker tells it, then dismisses the picker as screens do.
class PickerWatcher : public UIImagePickerControllerDelegate {
public:
    // Copies, so a test can still read an info after the callback has returned.
    std::vector<UIImagePickerMediaInfo> picked;
    int cancelled = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info) override {
        // Noted before the dismissal starts, so the entry is there whatever the dismissal sets
        // off.
        picked.push_back(info);
        picker.dismissViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(UIImagePickerController& picker) override {
        ++cancelled;
        picker.dismissViewControllerAnimated(true);
    }
};

// Keeps the platform's defaults.
class QuietDelegate : public UIImagePickerControllerDelegate {};

class UIImagePickerControllerTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        root_ = make("R");
        // The picker is presented from this controller, so it has to be in the window first.
        window_->setRootViewController(root_);
    }
    // Saves the pictures to the device's album, oldest first.
    void savePhotos(const std::vector<std::shared_ptr<UIImage>>& photos) {
        ALAssetsLibrary library;
        int saved = 0;
        for (const auto& photo : photos) {
            // The completion block writes to saved by reference, so settle() below has to let
            // every write finish before this function returns and the counter is gone.
            library.writeImageDataToSavedPhotosAlbum(
                *photo->PNGRepresentation(),
                [&](const std::optional<NSURL>& url, const std::optional<NSError>&) {
                    // A URL marks a photo that was stored; a failed write leaves the count short
                    // and trips the check below.
                    if (url) ++saved;
                });
        }
        settle();
        ASSERT_EQ(saved, static_cast<int>(photos.size()));
    }
    // Sets the delegate, editing and source before presenting, so the picker's first screen
    // already has them. The photos must be in the album by then, too.
    std::shared_ptr<UIImagePickerController> presentPicker(bool editing) {
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setDelegate(watcher_);
        picker->setAllowsEditing(editing);
        picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
        root_->presentViewController(picker, true);
        // Lets the animated presentation end, so that callers can read positions on the screen and
        // tap.
        clock_.advanceBy(1);
        return picker;
    }
    std::shared_ptr<RecordingViewController> root_;
    std::shared_ptr<PickerWatcher> watcher_ = std::make_shared<PickerWatcher>();
    TouchDriver driver_;
};

TEST_F(UIImagePickerControllerTest, ATappedPhotoOfTheAlbumReachesTheDelegateWhole) {
    // The two photos differ in size, so the size that reaches the delegate tells which one was
    // tapped.
    savePhotos({stripes(30, 20, 5), stripes(60, 40, 10)});
    auto picker = presentPicker(false);
    EXPECT_EQ(picker->photoCount(), 2u);
    EXPECT_EQ(picker->topViewController()->title(), "照片");
    // The grid's second photo, tapped as a finger would.
    auto grid = picker->viewControllers().front()->view();
    // The cells have no dependable frames until layout has run, and the tap point is worked out
    // from them.
    grid->layoutIfNeeded();
    ASSERT_GE(grid->subviews().size(), 2u);
    auto second = grid->subviews()[1];
    // With no target view the rectangle comes out in window coordinates, which is what the tap
    // below is given.
    const CGRect f = second->convertRectToView(second->bounds(), nullptr);
    EXPECT_GE(f.origin.y, 64);  // below the bar
    driver_.tap({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});

    // The delegate has been told by the time the tap returns; the clock has not moved since.
    ASSERT_EQ(watcher_->picked.size(), 1u);
    const auto& info = watcher_->picked.front();
    ASSERT_NE(info.get<std::string>(UIImagePickerControllerMediaType), nullptr);
    EXPECT_EQ(*info.get<std::string>(UIImagePickerControllerMediaType), kUTTypeImage);
    auto original = info.image(UIImagePickerControllerOriginalImage);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->size(), (CGSize{60, 40}));
    // Near opposite corners of the 60 x 40 photo: x = 2 is in the red band (0 to 9) and x = 58 in
    // the blue one (50 to 59). A centred crop would lose both.
    EXPECT_TRUE(colorsNear(pixelAt(*original, 2, 2), kPickedRed));
    EXPECT_TRUE(colorsNear(pixelAt(*original, 58, 38), kPickedBlue));
    EXPECT_FALSE(info.contains(UIImagePickerControllerEditedImage));
    // The delegate dismisses the picker.
    EXPECT_EQ(root_->presentedViewController(), picker);
    // The dismissal is animated, so the picker is still presented just above and gone after this
    // second.
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(UIImagePickerControllerTest, WithEditingTheDelegateGetsTheCentredSquare) {
    savePhotos({stripes(60, 40, 10)});
    auto picker = presentPicker(true);
    picker->selectPhotoAtIndex(0);
    // Time for the second screen to be pushed; the delegate must not hear of the photo before
    // choosePhoto().
    clock_.advanceBy(1);
    EXPECT_TRUE(watcher_->picked.empty());  // the move-and-scale screen comes first
    EXPECT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(picker->topViewController()->title(), "移动和缩放");
    picker->choosePhoto();
    ASSERT_EQ(watcher_->picked.size(), 1u);
    const auto& info = watcher_->picked.front();
    auto edited = info.image(UIImagePickerControllerEditedImage);
    ASSERT_NE(edited, nullptr);
    // The square's side is the photo's shorter one, 40, and it starts at (60 - 40) / 2 = 10. The
    // bands are 10 wide, so the cut takes off exactly the red and the blue.
    EXPECT_EQ(edited->size(), (CGSize{40, 40}));
    // The first column, the middle and the last one: a cut one pixel off would show red or blue at
    // an end.
    for (double x : {0.5, 20.0, 39.5}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(colorsNear(pixelAt(*edited, x, 20), kPickedGreen))
            << std::hex << pixelAt(*edited, x, 20);
    }
    ASSERT_NE(info.get<CGRect>(UIImagePickerControllerCropRect), nullptr);
    // The crop is told in the original's coordinates, and the original comes along uncut.
    EXPECT_EQ(*info.get<CGRect>(UIImagePickerControllerCropRect), CGRect::make(10, 0, 40, 40));
    EXPECT_EQ(info.image(UIImagePickerControllerOriginalImage)->size(), (CGSize{60, 40}));
}

TEST_F(UIImagePickerControllerTest, CancellingTellsTheDelegateOrDismisses) {
    savePhotos({stripes(30, 20, 5)});
    auto picker = presentPicker(true);
    // Cancels from the move-and-scale screen, with a photo already selected, to show that the
    // selection is not reported.
    picker->selectPhotoAtIndex(0);
    clock_.advanceBy(1);
    picker->cancel();
    EXPECT_EQ(watcher_->cancelled, 1);
    EXPECT_TRUE(watcher_->picked.empty());
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);

    // A delegate that keeps the defaults: the picker goes by itself.
    auto quiet = std::make_shared<QuietDelegate>();
    auto second = std::make_shared<UIImagePickerController>();
    second->setDelegate(quiet);
    // Without animation the picker is up at once, so it can be cancelled on the next line.
    root_->presentViewController(second, false);
    second->cancel();
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);

    LogCapture log;
    // The album holds one photo, so index 5 is out of range: the picker logs it and carries on.
    second->selectPhotoAtIndex(5);
    EXPECT_TRUE(log.contains("no photo 5"));
}

TEST_F(UIImagePickerControllerTest, OffersNothingWithoutAccessAndNoCamera) {
    savePhotos({stripes(30, 20, 5)});
    // Access is denied after the photo is saved, so the count of 0 below comes from the refusal
    // and not from an empty album.
    ASSERT_TRUE(DeviceFacts::update(
        [](DeviceFacts& f) { f.photoLibraryAccess = DeviceFacts::PhotoLibraryAccess::Denied; }));
    auto picker = presentPicker(false);
    EXPECT_EQ(picker->photoCount(), 0u);

    EXPECT_FALSE(
        UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera));
    EXPECT_TRUE(UIImagePickerController::availableMediaTypesForSourceType(
                    UIImagePickerControllerSourceTypeCamera)
                    .empty());
    LogCapture log;
    // A source that is not available is logged and leaves the former one in place; the saved
    // photos album after it shows that the setter still takes one that is.
    picker->setSourceType(UIImagePickerControllerSourceTypeCamera);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypePhotoLibrary);
    EXPECT_TRUE(log.contains("not available"));
    picker->setSourceType(UIImagePickerControllerSourceTypeSavedPhotosAlbum);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypeSavedPhotosAlbum);
}

// The picker's screens speak the device's language (Chinese on a new phone, English on an
// English one), and an empty album says so instead of showing a blank page.
TEST_F(UIImagePickerControllerTest, SpeaksTheDevicesLanguageAndSaysWhenTheAlbumIsEmpty) {
    struct Case {
        const char* name;
        std::vector<std::string> languages;
        const char* photos;
        const char* cancel;
        // The start of the message; the label may say more after it.
        const char* empty;
    };
    // Both cases list the same two languages in opposite order, so the first one has to decide.
    const Case kCases[] = {
        {.name = "zh", .languages = {"zh-Hans", "en"}, .photos = "照片", .cancel = "取消",
         .empty = "没有照片"},
        {.name = "en", .languages = {"en", "zh-Hans"}, .photos = "Photos", .cancel = "Cancel",
         .empty = "No Photos"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeviceFacts::update([&](DeviceFacts& f) { f.preferredLanguages = c.languages; }));
        // Nothing has been saved in this test yet, so the grid opens on an empty album.
        auto picker = presentPicker(false);
        auto grid = picker->viewControllers().front();
        EXPECT_EQ(grid->title(), c.photos);
        ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(grid->navigationItem()->rightBarButtonItem()->title(), c.cancel);
        // The message, in the upper part of the page below the bar, with ink where it says.
        grid->view()->layoutIfNeeded();
        std::shared_ptr<UILabel> message;
        for (const auto& view : grid->view()->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(view)) message = label;
        ASSERT_TRUE(message);
        // rfind from position 0 can match just at the start, which makes this a prefix test.
        EXPECT_EQ(message->text().rfind(c.empty, 0), 0u) << message->text();
        const CGRect box = message->convertRectToView(message->bounds(), nullptr);
        EXPECT_GE(box.minY(), 64);
        auto image = window_->renderImage();
        // Written before the ink is counted, so the picture is there to look at when the count
        // fails.
        writePicture(*image, std::string("ImagePickerEmpty-") + c.name + ".png");
        // Counts the sampled points that are clearly not white. A label with the right text that
        // is never drawn would pass the checks above but not this one.
        int ink = 0;
        for (double y = box.minY(); y < box.maxY(); y += 0.5)
            for (double x = box.minX(); x < box.maxX(); x += 0.5)
                ink += !colorsNear(pixelAt(*image, x, y), 0xFFFFFFFF, 40);
        EXPECT_GT(ink, 100);
        // Takes this picker down, so that the root can present the next one.
        picker->cancel();
        clock_.advanceBy(1);
    }

    // With photos, on the Chinese phone: the grid and the move-and-scale screen.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.preferredLanguages = {"zh-Hans"}; }));
    // Saved oldest first, so index 0 is the 60 x 40 photo, whose proportions the outline is
    // checked against below.
    savePhotos({stripes(60, 40, 10), stripes(40, 60, 10), stripes(50, 50, 10)});
    auto picker = presentPicker(true);
    writePicture(*window_->renderImage(), "ImagePickerGrid.png");
    picker->selectPhotoAtIndex(0);
    clock_.advanceBy(1);
    auto edit = picker->topViewController();
    ASSERT_TRUE(edit->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(edit->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(edit->navigationItem()->leftBarButtonItem()->title(), "取消");
    EXPECT_EQ(edit->navigationItem()->rightBarButtonItem()->title(), "选取");
    // The outline is the square the photo will be cut to: the shown photo's height.
    edit->view()->layoutIfNeeded();
    // The outline is taken to be the last subview, the one on top of the photo.
    const CGRect outline = edit->view()->subviews().back()->frame();
    // The photo fills the window's width, so its height is 40/60 of that: 250 points in a window
    // 375 wide.
    const CGFloat shownHeight = window_->bounds().size.width * 40 / 60;
    EXPECT_NEAR(outline.size.width, shownHeight, 0.5);
    EXPECT_NEAR(outline.midY(), edit->view()->bounds().midY(), 0.5);
    writePicture(*window_->renderImage(), "ImagePickerMoveAndScale.png");
}

}  // namespace
