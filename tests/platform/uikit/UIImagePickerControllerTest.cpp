// Groups: what the picker offers (the device album, in order; nothing without access; no
// camera); picking (a tapped photo reaches the delegate whole; with editing, the centred
// square; a JPEG photo comes whole with its orientation, though the grid showed only a
// thumbnail); cancelling (the delegate, and the default that dismisses); the device's language
// and the empty album, with pictures; thumbnails (the middle of each photo, upright, with a
// picture; made only for the rows in sight and just ahead; a cache that stays within its
// bound while a large album scrolls by; kept beside the album for the next picker; the first
// screen's made ahead by a screen that offers the picker; a camera's EXIF thumbnail shown
// first, refined when small).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/GraphicsMemory.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/TouchDriver.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImagePickerController.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/detail/PhotoThumbnails.h"
#include "tests/platform/uikit/ControllerTesting.h"
#include "tests/support/CameraJPEG.h"
#include "tests/support/PictureFiles.h"

namespace {

constexpr uint32_t kPickedRed = 0xFFFF0000, kPickedGreen = 0xFF00FF00, kPickedBlue = 0xFF0000FF;

// A picture w x h: its left `edge` columns red, its right `edge` columns blue, green between.
std::shared_ptr<UIImage> stripes(size_t w, size_t h, size_t edge) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const uint32_t c = x < edge ? kPickedRed : x >= w - edge ? kPickedBlue : kPickedGreen;
            uint8_t* p = &pixels[(y * w + x) * 4];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    }
    return UIImage::imageWithCGImage(
        CGImage::createWithPixels(w, h, pixels, kCGImageAlphaPremultipliedFirst));
}

// A photo w x h whose pixel (x, y) is colour(x, y) (0xFFRRGGBB).
std::shared_ptr<CGImage> painted(size_t w, size_t h,
                                 const std::function<uint32_t(size_t, size_t)>& colour) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &pixels[(y * w + x) * 4];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    }
    return CGImage::createWithPixels(w, h, pixels, kCGImageAlphaNoneSkipFirst);
}

// A landscape photo w x h: `middle` in its middle square, black on the parts left and right
// of it that a square cell cuts away.
std::shared_ptr<UIImage> framedPhoto(size_t w, size_t h, uint32_t middle) {
    const size_t cut = (w - h) / 2;
    return UIImage::imageWithCGImage(painted(
        w, h, [=](size_t x, size_t) { return x < cut || x >= w - cut ? 0xFF000000 : middle; }));
}

// Notes what the picker tells it, then dismisses the picker as screens do.
class PickerWatcher : public UIImagePickerControllerDelegate {
public:
    std::vector<UIImagePickerMediaInfo> picked;
    int cancelled = 0;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        UIImagePickerController& picker, const UIImagePickerMediaInfo& info) override {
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
        window_->setRootViewController(root_);
    }
    // Saves the pictures to the device's album, oldest first.
    void savePhotos(const std::vector<std::shared_ptr<UIImage>>& photos) {
        ALAssetsLibrary library;
        int saved = 0;
        for (const auto& photo : photos) {
            library.writeImageDataToSavedPhotosAlbum(
                *photo->PNGRepresentation(),
                [&](const std::optional<NSURL>& url, const std::optional<NSError>&) {
                    if (url) ++saved;
                });
        }
        settle();
        ASSERT_EQ(saved, static_cast<int>(photos.size()));
    }
    // Saves encoded photos (JPEG here) to the album as they are, oldest first.
    void saveEncoded(const std::vector<Data>& photos) {
        ALAssetsLibrary library;
        size_t saved = 0;
        for (const auto& bytes : photos) {
            library.writeImageDataToSavedPhotosAlbum(
                bytes, [&](const std::optional<NSURL>& url, const std::optional<NSError>&) {
                    if (url) ++saved;
                });
        }
        settle();
        ASSERT_EQ(saved, photos.size());
    }
    // count JPEG photos of w x h, each of its own middle colour.
    void saveJPEGAlbum(size_t count, size_t w, size_t h) {
        std::vector<Data> photos;
        for (size_t i = 0; i < count; ++i)
            photos.push_back(*framedPhoto(w, h, 0xFF000000 | uint32_t(i * 0x0A0B0C + 0x203040))
                                  ->JPEGRepresentation(0.9));
        saveEncoded(photos);
    }
    static UIScrollView& gridOf(UIImagePickerController& picker) {
        return dynamic_cast<UIScrollView&>(*picker.viewControllers().front()->view());
    }
    std::shared_ptr<UIImagePickerController> presentPicker(bool editing) {
        auto picker = std::make_shared<UIImagePickerController>();
        picker->setDelegate(watcher_);
        picker->setAllowsEditing(editing);
        picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
        root_->presentViewController(picker, true);
        clock_.advanceBy(1);
        return picker;
    }
    std::shared_ptr<RecordingViewController> root_;
    std::shared_ptr<PickerWatcher> watcher_ = std::make_shared<PickerWatcher>();
    TouchDriver driver_;
};

TEST_F(UIImagePickerControllerTest, ATappedPhotoOfTheAlbumReachesTheDelegateWhole) {
    savePhotos({stripes(30, 20, 5), stripes(60, 40, 10)});
    auto picker = presentPicker(false);
    EXPECT_EQ(picker->photoCount(), 2u);
    EXPECT_EQ(picker->topViewController()->title(), "照片");
    // The grid's second photo, tapped as a finger would.
    auto grid = picker->viewControllers().front()->view();
    grid->layoutIfNeeded();
    ASSERT_GE(grid->subviews().size(), 2u);
    auto second = grid->subviews()[1];
    const CGRect f = second->convertRectToView(second->bounds(), nullptr);
    EXPECT_GE(f.origin.y, 64);  // below the bar
    driver_.tap({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});

    ASSERT_EQ(watcher_->picked.size(), 1u);
    const auto& info = watcher_->picked.front();
    ASSERT_NE(info.get<std::string>(UIImagePickerControllerMediaType), nullptr);
    EXPECT_EQ(*info.get<std::string>(UIImagePickerControllerMediaType), kUTTypeImage);
    auto original = info.image(UIImagePickerControllerOriginalImage);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->size(), (CGSize{60, 40}));
    EXPECT_TRUE(colorsNear(pixelAt(*original, 2, 2), kPickedRed));
    EXPECT_TRUE(colorsNear(pixelAt(*original, 58, 38), kPickedBlue));
    EXPECT_FALSE(info.contains(UIImagePickerControllerEditedImage));
    // The delegate dismisses the picker.
    EXPECT_EQ(root_->presentedViewController(), picker);
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(UIImagePickerControllerTest, WithEditingTheDelegateGetsTheCentredSquare) {
    savePhotos({stripes(60, 40, 10)});
    auto picker = presentPicker(true);
    picker->selectPhotoAtIndex(0);
    clock_.advanceBy(1);
    EXPECT_TRUE(watcher_->picked.empty());  // the move-and-scale screen comes first
    EXPECT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(picker->topViewController()->title(), "移动和缩放");
    picker->choosePhoto();
    ASSERT_EQ(watcher_->picked.size(), 1u);
    const auto& info = watcher_->picked.front();
    auto edited = info.image(UIImagePickerControllerEditedImage);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->size(), (CGSize{40, 40}));
    for (double x : {0.5, 20.0, 39.5}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(colorsNear(pixelAt(*edited, x, 20), kPickedGreen))
            << std::hex << pixelAt(*edited, x, 20);
    }
    ASSERT_NE(info.get<CGRect>(UIImagePickerControllerCropRect), nullptr);
    EXPECT_EQ(*info.get<CGRect>(UIImagePickerControllerCropRect), CGRect::make(10, 0, 40, 40));
    EXPECT_EQ(info.image(UIImagePickerControllerOriginalImage)->size(), (CGSize{60, 40}));
}

TEST_F(UIImagePickerControllerTest, CancellingTellsTheDelegateOrDismisses) {
    savePhotos({stripes(30, 20, 5)});
    auto picker = presentPicker(true);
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
    root_->presentViewController(second, false);
    second->cancel();
    clock_.advanceBy(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);

    LogCapture log;
    second->selectPhotoAtIndex(5);
    EXPECT_TRUE(log.contains("no photo 5"));
}

TEST_F(UIImagePickerControllerTest, OffersNothingWithoutAccessAndNoCamera) {
    savePhotos({stripes(30, 20, 5)});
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
        const char* empty;
    };
    const Case kCases[] = {
        {.name = "zh",
         .languages = {"zh-Hans", "en"},
         .photos = "照片",
         .cancel = "取消",
         .empty = "没有照片"},
        {.name = "en",
         .languages = {"en", "zh-Hans"},
         .photos = "Photos",
         .cancel = "Cancel",
         .empty = "No Photos"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            DeviceFacts::update([&](DeviceFacts& f) { f.preferredLanguages = c.languages; }));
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
        EXPECT_EQ(message->text().rfind(c.empty, 0), 0u) << message->text();
        const CGRect box = message->convertRectToView(message->bounds(), nullptr);
        EXPECT_GE(box.minY(), 64);
        auto image = window_->renderImage();
        writePicture(*image, std::string("ImagePickerEmpty-") + c.name + ".png");
        int ink = 0;
        for (double y = box.minY(); y < box.maxY(); y += 0.5)
            for (double x = box.minX(); x < box.maxX(); x += 0.5)
                ink += !colorsNear(pixelAt(*image, x, y), 0xFFFFFFFF, 40);
        EXPECT_GT(ink, 100);
        picker->cancel();
        clock_.advanceBy(1);
    }

    // With photos, on the Chinese phone: the grid and the move-and-scale screen.
    ASSERT_TRUE(DeviceFacts::update([](DeviceFacts& f) { f.preferredLanguages = {"zh-Hans"}; }));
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
    const CGRect outline = edit->view()->subviews().back()->frame();
    const CGFloat shownHeight = window_->bounds().size.width * 40 / 60;
    EXPECT_NEAR(outline.size.width, shownHeight, 0.5);
    EXPECT_NEAR(outline.midY(), edit->view()->bounds().midY(), 0.5);
    writePicture(*window_->renderImage(), "ImagePickerMoveAndScale.png");
}

}  // namespace

namespace {

// Each cell shows the middle square of its photo, upright: the black sides of landscape
// photos and the top and bottom of a portrait one are cut away, and a photo stored on its side
// (EXIF orientation 6) stands up. The cells are grey until their thumbnails come.
TEST_F(UIImagePickerControllerTest, CellsShowTheMiddleOfEachPhotoUpright) {
    constexpr uint32_t kYellow = 0xFFFFD700, kMagenta = 0xFFC000C0;
    const uint32_t middles[] = {0xFF3070E0, 0xFFE04030, 0xFF30B060, 0xFFF0A020};
    std::vector<Data> photos;
    for (uint32_t middle : middles)
        photos.push_back(*framedPhoto(480, 360, middle)->JPEGRepresentation(0.9));
    // Portrait: black above and below its middle square.
    photos.push_back(*UIImage::imageWithCGImage(painted(360, 480, [](size_t, size_t y) {
                          return y < 60 || y >= 420 ? 0xFF000000 : 0xFF8040C0;
                      }))->JPEGRepresentation(0.9));
    // Stored sideways: yellow on the stored left, which is the top once turned upright.
    photos.push_back(
        *UIImage::imageWithCGImage(
             painted(480, 360, [&](size_t x, size_t) { return x < 240 ? kYellow : kMagenta; }), 1,
             UIImageOrientationRight)
             ->JPEGRepresentation(0.9));
    saveEncoded(photos);

    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(watcher_);
    root_->presentViewController(picker, false);
    // Before the thumbnails come, every cell is grey.
    window_->layoutIfNeeded();
    auto early = window_->renderImage();
    auto& grid = gridOf(*picker);
    std::vector<CGRect> cells;
    for (const auto& view : grid.subviews())
        if (!dynamic_cast<UILabel*>(view.get()))
            cells.push_back(view->convertRectToView(view->bounds(), nullptr));
    ASSERT_EQ(cells.size(), 6u);
    for (const CGRect& c : cells)
        EXPECT_TRUE(colorsNear(pixelAt(*early, c.midX(), c.midY()), 0xFFEBEBEB, 4));

    clock_.advanceBy(1);
    EXPECT_EQ(picker->thumbnailFigures().cellsWaiting, 0u);
    auto image = window_->renderImage();
    writePicture(*image, "ImagePickerThumbnails.png");
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const uint32_t middle = i < 4 ? middles[i] : 0xFF8040C0;
        const CGRect c = cells[i];
        // Near each edge and in the middle: the photo's middle colour, nothing of the black.
        for (auto [x, y] : {std::pair{c.minX() + 2, c.midY()},
                            {c.maxX() - 2, c.midY()},
                            {c.midX(), c.minY() + 2},
                            {c.midX(), c.maxY() - 2},
                            {c.midX(), c.midY()}})
            EXPECT_TRUE(colorsNear(pixelAt(*image, x, y), middle, 12))
                << std::hex << pixelAt(*image, x, y) << " at " << std::dec << x << "," << y;
    }
    const CGRect upright = cells[5];
    EXPECT_TRUE(colorsNear(pixelAt(*image, upright.midX(), upright.minY() + 4), kYellow, 12));
    EXPECT_TRUE(colorsNear(pixelAt(*image, upright.midX(), upright.maxY() - 4), kMagenta, 12));
}

// Thumbnails are made for the rows in sight and the two rows below them, and as the grid
// scrolls, only for the rows that come into reach; the rest of the album is never read.
TEST_F(UIImagePickerControllerTest, MakesThumbnailsOnlyForTheRowsInSightAndJustAhead) {
    saveJPEGAlbum(80, 64, 48);
    auto picker = presentPicker(false);
    auto figures = picker->thumbnailFigures();
    const size_t shown = figures.cellsShown;
    EXPECT_EQ(shown % 4, 0u);
    EXPECT_GE(shown, 20u);
    EXPECT_EQ(figures.made, shown + 8);
    EXPECT_EQ(figures.cellsWaiting, 0u);
    EXPECT_EQ(figures.outstanding, 0u);

    // One row down: one more row in sight, and one more ahead.
    auto& grid = gridOf(*picker);
    auto cell = grid.subviews().front();
    const CGFloat pitch = cell->frame().size.height + 2;
    grid.setContentOffset(CGPoint{0, grid.contentOffset().y + pitch});
    grid.layoutIfNeeded();
    clock_.advanceBy(0.5);
    figures = picker->thumbnailFigures();
    EXPECT_EQ(figures.made, shown + 12);
    EXPECT_EQ(figures.cellsWaiting, 0u);

    // Back up: what was made is in the cache; nothing is made again.
    grid.setContentOffset(CGPoint{0, grid.contentOffset().y - pitch});
    grid.layoutIfNeeded();
    clock_.advanceBy(0.5);
    EXPECT_EQ(picker->thumbnailFigures().made, shown + 12);
    EXPECT_EQ(picker->thumbnailFigures().cellsWaiting, 0u);
}

// Scrolling a whole album of 160 photos a row at a time: the cache never holds more than its
// bound, the kit's image memory grows by no more than the cache and the cells in sight hold,
// every cell that comes into sight gets its thumbnail, and old thumbnails make room.
TEST_F(UIImagePickerControllerTest, TheCacheStaysWithinItsBoundWhileALargeAlbumScrollsBy) {
    saveJPEGAlbum(160, 400, 300);
    const size_t imagesBefore = GraphicsMemory::current().imageBytes;
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(watcher_);
    constexpr size_t kLimit = size_t(6) << 20;
    picker->setThumbnailCacheLimit(kLimit);
    root_->presentViewController(picker, false);
    clock_.advanceBy(0.5);

    auto& grid = gridOf(*picker);
    const CGFloat side = grid.subviews().front()->frame().size.width;
    const size_t thumbnailBytes = size_t(side * 2) * size_t(side * 2) * 4;
    ASSERT_GT(kLimit / thumbnailBytes, picker->thumbnailFigures().cellsShown + 12)
        << "the bound must hold what is wanted at once";
    size_t steps = 0;
    size_t most = 0;
    while (grid.contentOffset().y < grid.maximumContentOffset().y) {
        grid.setContentOffset(
            CGPoint{0, std::min(grid.maximumContentOffset().y, grid.contentOffset().y + side + 2)});
        grid.layoutIfNeeded();
        clock_.advanceBy(0.25);
        const auto figures = picker->thumbnailFigures();
        SCOPED_TRACE(grid.contentOffset().y);
        EXPECT_LE(figures.cachedBytes, kLimit);
        EXPECT_EQ(figures.cellsWaiting, 0u);
        const size_t grown = GraphicsMemory::current().imageBytes - imagesBefore;
        most = std::max(most, grown);
        EXPECT_LE(grown, kLimit + (figures.cellsShown + 4) * thumbnailBytes);
        ++steps;
    }
    EXPECT_GT(steps, 30u);
    EXPECT_GE(picker->thumbnailFigures().made, 160u);
    EXPECT_GT(most, kLimit / 2);  // the cache was used, and then made room
}

// The grid shows thumbnails, but the delegate gets the photo as the album holds it: full
// size, with the orientation its file names, and the same pixels as the file decoded whole.
TEST_F(UIImagePickerControllerTest, APickedJPEGComesWholeWithItsOrientation) {
    auto stored = painted(1600, 1200, [](size_t x, size_t y) {
        return 0xFF000000 | uint32_t(x * 255 / 1600) << 16 | uint32_t(y * 255 / 1200) << 8 | 0x40;
    });
    saveEncoded(
        {*UIImage::imageWithCGImage(stored, 1, UIImageOrientationRight)->JPEGRepresentation(0.9)});
    auto picker = presentPicker(false);
    EXPECT_LT(picker->thumbnailFigures().cachedBytes, 1600u * 1200u * 4u / 10);
    picker->selectPhotoAtIndex(0);
    ASSERT_EQ(watcher_->picked.size(), 1u);
    auto original = watcher_->picked.front().image(UIImagePickerControllerOriginalImage);
    ASSERT_NE(original, nullptr);
    auto file = UIImage::imageWithContentsOfFile(ALAssetsLibrary::savedPhotoPaths().front());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(original->imageOrientation(), UIImageOrientationRight);
    EXPECT_EQ(original->size(), (CGSize{1200, 1600}));
    ASSERT_EQ(original->CGImage()->width(), 1600u);
    ASSERT_EQ(original->CGImage()->height(), 1200u);
    for (auto [x, y] : {std::pair<size_t, size_t>{0, 0}, {1599, 0}, {800, 600}, {3, 1197}})
        EXPECT_EQ(original->CGImage()->pixelAt(x, y), file->CGImage()->pixelAt(x, y));
}

}  // namespace

namespace {

// The thumbnails made for one picker are kept beside the album, so the next picker reads them
// instead of the photos; a photo whose file was written anew is read again.
TEST_F(UIImagePickerControllerTest, TheNextPickerReadsTheKeptThumbnailsNotThePhotos) {
    saveJPEGAlbum(12, 400, 300);
    // 6:5, whose shorter side, drawn down for cells of 156 pixels, comes out at 156.67.
    saveEncoded({*framedPhoto(480, 400, 0xFF406080)->JPEGRepresentation(0.9)});
    auto first = presentPicker(false);
    EXPECT_EQ(first->thumbnailFigures().made, 13u);
    EXPECT_EQ(first->thumbnailFigures().readStored, 0u);
    auto& firstGrid = gridOf(*first);
    const CGRect cell =
        firstGrid.subviews()[3]->convertRectToView(firstGrid.subviews()[3]->bounds(), nullptr);
    const uint32_t shownBefore = pixelAt(*window_->renderImage(), cell.midX(), cell.midY());
    first->cancel();
    clock_.advanceBy(1);

    // The fourth photo written anew, in another colour.
    const std::string fourth = ALAssetsLibrary::savedPhotoPaths()[3];
    ASSERT_TRUE(
        writeToFile(*framedPhoto(400, 300, 0xFF20E0E0)->JPEGRepresentation(0.6), fourth, true));
    auto second = presentPicker(false);
    EXPECT_EQ(second->thumbnailFigures().made, 13u);
    EXPECT_EQ(second->thumbnailFigures().readStored, 12u);
    auto image = window_->renderImage();
    EXPECT_TRUE(colorsNear(pixelAt(*image, cell.midX(), cell.midY()), 0xFF20E0E0, 12))
        << std::hex << pixelAt(*image, cell.midX(), cell.midY()) << " was " << shownBefore;
    // A kept thumbnail shows as the one made from the photo did.
    auto& grid = gridOf(*second);
    const CGRect other =
        grid.subviews()[2]->convertRectToView(grid.subviews()[2]->bounds(), nullptr);
    EXPECT_TRUE(colorsNear(pixelAt(*image, other.midX(), other.midY()),
                           0xFF000000 | (2 * 0x0A0B0C + 0x203040), 8));
}

// A screen that offers the picker readies its first screen ahead: the thumbnails of the
// photos a full-screen grid shows first are kept, and the picker then reads them instead of
// the photos. A picker made while that work runs takes it over and shows every cell; an
// album the app may not read is left alone.
TEST_F(UIImagePickerControllerTest, TheFirstScreenMadeAheadIsReadByThePicker) {
    window_->setFrame(UIScreen::mainScreen()->bounds());
    saveJPEGAlbum(60, 400, 300);
    const auto keptFiles = [] {
        size_t count = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it(ALAssetsLibrary::thumbnailFolder(), error), end;
             !error && it != end; it.increment(error))
            ++count;
        return count;
    };

    UIImagePickerController::prepareFirstScreenAhead();
    settle();
    EXPECT_FALSE(detail::PhotoThumbnails::workingAhead());
    const size_t kept = keptFiles();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 60u);
    auto picker = presentPicker(false);
    auto figures = picker->thumbnailFigures();
    EXPECT_GE(kept, figures.cellsShown);
    EXPECT_EQ(figures.cellsWaiting, 0u);
    EXPECT_EQ(figures.readStored, kept);
    picker->cancel();
    clock_.advanceBy(1);

    // Readied and opened at once: the picker takes over, and the cells show their photos.
    std::filesystem::remove_all(ALAssetsLibrary::thumbnailFolder());
    UIImagePickerController::prepareFirstScreenAhead();
    picker = presentPicker(false);
    figures = picker->thumbnailFigures();
    EXPECT_FALSE(detail::PhotoThumbnails::workingAhead());
    EXPECT_EQ(figures.cellsWaiting, 0u);
    EXPECT_EQ(figures.made, figures.cellsShown + 8);
    auto& grid = gridOf(*picker);
    const CGRect cell =
        grid.subviews()[5]->convertRectToView(grid.subviews()[5]->bounds(), nullptr);
    EXPECT_TRUE(colorsNear(pixelAt(*window_->renderImage(), cell.midX(), cell.midY()),
                           0xFF000000 | (5 * 0x0A0B0C + 0x203040), 8));
    picker->cancel();
    clock_.advanceBy(1);

    std::filesystem::remove_all(ALAssetsLibrary::thumbnailFolder());
    ASSERT_TRUE(DeviceFacts::update(
        [](DeviceFacts& f) { f.photoLibraryAccess = DeviceFacts::PhotoLibraryAccess::Denied; }));
    UIImagePickerController::prepareFirstScreenAhead();
    settle();
    EXPECT_EQ(keptFiles(), 0u);
}

}  // namespace

namespace {

// A camera's photos carry a small JPEG of themselves in their EXIF segment, and the grid shows
// it first: kept as the thumbnail when it is about the cell's size, else a preview that the
// photo's own scaled decode replaces (and that stays when the photo cannot be decoded).
TEST_F(UIImagePickerControllerTest, CameraPhotosShowTheirEXIFThumbnailsAndSmallOnesAreRefined) {
    const auto solid = [](size_t w, size_t h, uint32_t colour) {
        return *UIImage::imageWithCGImage(painted(w, h, [=](size_t, size_t) {
                    return colour;
                }))->JPEGRepresentation(0.9);
    };
    const auto camera = [&](uint32_t photo, uint32_t thumbnail, size_t thumbnailWidth,
                            size_t thumbnailHeight = 0, int orientation = 1) {
        return Data(camera_jpeg::withExifThumbnail(
            solid(640, 480, photo).view(),
            solid(thumbnailWidth, thumbnailHeight ? thumbnailHeight : thumbnailWidth * 3 / 4,
                  thumbnail)
                .view(),
            orientation));
    };
    const auto cutAfterExif = [](const Data& photo) {
        const size_t segmentEnd = 4 + (size_t(photo.bytes()[4]) << 8 | photo.bytes()[5]);
        return photo.subdataWithRange(NSMakeRange(0, segmentEnd + 64));
    };
    const struct {
        const char* name;
        Data photo;
        uint32_t shown;
    } cases[] = {
        {"a thumbnail of the cell's size", camera(0xFF2050D0, 0xFF20B050, 320), 0xFF20B050},
        {"a small thumbnail, refined", camera(0xFFD03020, 0xFFF0D020, 160), 0xFFD03020},
        // The photo cut just after its EXIF segment: only the preview can be read.
        {"a small thumbnail of a damaged photo", cutAfterExif(camera(0xFF3060A0, 0xFFC020C0, 160)),
         0xFFC020C0},
        {"no EXIF thumbnail", solid(640, 480, 0xFF8040C0), 0xFF8040C0},
        // Stored across and turned upright (orientation 6): the thumbnail turns with it.
        {"a turned photo's thumbnail", camera(0xFF304050, 0xFF50C0C0, 320, 240, 6), 0xFF50C0C0},
        // An upright landscape photo whose thumbnail lies across it: not shown sideways.
        {"a thumbnail lying across the photo", camera(0xFFA0A040, 0xFF4040A0, 240, 320),
         0xFFA0A040},
    };
    std::vector<Data> photos;
    for (const auto& c : cases) photos.push_back(c.photo);
    saveEncoded(photos);

    auto picker = presentPicker(false);
    const auto figures = picker->thumbnailFigures();
    EXPECT_EQ(figures.cellsWaiting, 0u);
    EXPECT_EQ(figures.cellsPreview, 0u);  // none left to refine: the damaged one keeps its own
    EXPECT_EQ(figures.outstanding, 0u);
    auto image = window_->renderImage();
    writePicture(*image, "ImagePickerCameraThumbnails.png");
    auto& grid = gridOf(*picker);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& cell = grid.subviews()[i];
        const CGRect c = cell->convertRectToView(cell->bounds(), nullptr);
        EXPECT_TRUE(colorsNear(pixelAt(*image, c.midX(), c.midY()), cases[i].shown, 12))
            << std::hex << pixelAt(*image, c.midX(), c.midY());
    }
}

}  // namespace
