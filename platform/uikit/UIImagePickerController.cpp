/*
 * Shows the saved photos as a scrolling grid and hands the one picked to the delegate. The
 * constructor pushes the grid page, whose cells report a tap by index through the grid view and
 * its controller to selectPhotoAtIndex. That decodes the whole photo and either finishes at once
 * or, with editing allowed, pushes the move-and-scale page, whose Choose button leads through
 * choosePhoto to the same finishPicking. The pages store no pointer to the picker but find it
 * through their navigation controller. An index is a place in the photo list, which a grid page
 * reads once.
 */
#include "platform/uikit/UIImagePickerController.h"

#include <algorithm>
#include <cmath>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/detail/PhotoThumbnails.h"
#include "platform/uikit/detail/SystemTexts.h"

// Both defaults close the picker, so a delegate that overrides one of them has to dismiss the
// picker itself.
void UIImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerMediaInfo&) {
    picker.dismissViewControllerAnimated(true);
}

void UIImagePickerControllerDelegate::imagePickerControllerDidCancel(
    UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

namespace {

constexpr size_t kColumns = 4;
constexpr CGFloat kSpacing = 2;
constexpr CGFloat kMessageMargin = 20;

// The side of the grid's square cells, in points, for a grid `width` points wide.
CGFloat cellSide(CGFloat width) {
    // Takes off the gaps between the columns and rounds down to whole points: a width of 320 gives
    // (320 - 6) / 4 = 78.5, so 78. A width of 0 gives -2; both callers stop at zero or less.
    return std::floor((width - kSpacing * (kColumns - 1)) / kColumns);
}

UIImagePickerController* pickerOf(const UIViewController& controller) {
    // Null when the page is in no navigation controller or in one that is not a picker, so callers
    // test the result.
    return dynamic_cast<UIImagePickerController*>(controller.navigationController().get());
}

// A photo's cell of the grid: its thumbnail filling the square (grey until it comes), cut
// to it; a tap calls onTap with the photo the cell shows.
class PhotoThumbnailView : public UIView {
public:
    PhotoThumbnailView() {
        // This grey is what shows while the layer has no contents. Aspect fill lets a picture that
        // is not square overflow the cell, hence the clipping.
        setBackgroundColor(UIColor::colorWithWhite(0.92, 1));
        setContentMode(UIViewContentModeScaleAspectFill);
        setClipsToBounds(true);
    }
    // A hidden cell keeps its last index, so a search by index has to check isHidden as well.
    size_t index = 0;
    std::function<void(size_t)> onTap;
    void show(size_t photo, std::shared_ptr<CGImage> thumbnail) {
        // Index and picture are set together, since a reused cell must not keep the picture of its
        // former photo. A null thumbnail brings back the grey.
        index = photo;
        layer()->setContents(std::move(thumbnail));
    }
    bool hasThumbnail() const { return layer()->contents() != nullptr; }
    // These overrides take the touches without calling the base class; a cell acts only when a
    // touch ends.
    void touchesBegan(const UITouchSet&, const UIEvent*) override {}
    void touchesMoved(const UITouchSet&, const UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, const UIEvent*) override {}
    void touchesEnded(const UITouchSet& touches, const UIEvent*) override {
        // A finger that slid off the cell before lifting does not count as a tap.
        if (touches.empty() || !bounds().contains(touches.front()->locationInView(this))) return;
        // The tap can end in the picker being dismissed, so the cell keeps itself alive and calls
        // a copy of onTap, which stays valid if the member changes meanwhile.
        auto keep = sharedFromThis<UIView>();
        if (auto tap = onTap) tap(index);
    }
};

// What an album page shows instead of photos: a headline (none when empty) over a line of
// explanation, grey and centred, in the device's language.
std::shared_ptr<UILabel> albumMessage(std::string_view headline, std::string_view explanation) {
    NSMutableAttributedString text;
    if (!headline.empty()) {
        // The line break makes the headline a paragraph of its own; without it the paragraph
        // spacing set below would have nothing to separate.
        text.appendAttributedString(NSAttributedString(
            detail::systemText(headline) + "\n",
            {{NSFontAttributeName, UIFont::boldSystemFontOfSize(20)},
             {NSForegroundColorAttributeName, UIColor::colorWithWhite(0.55, 1)}}));
    }
    text.appendAttributedString(NSAttributedString(
        detail::systemText(explanation), {{NSFontAttributeName, UIFont::systemFontOfSize(15)},
                                          {NSForegroundColorAttributeName, UIColor::grayColor()}}));
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignment::Center);
    style->setParagraphSpacing(8);
    // Applied after both parts are in, so that the range covers the whole text.
    text.addAttribute(NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style),
                      NSMakeRange(0, text.length()));
    auto label = std::make_shared<UILabel>();
    // Zero means no limit on the number of lines, so a long text wraps.
    label->setNumberOfLines(0);
    label->setAttributedText(text);
    return label;
}

// The grid's view: the album's photos in rows of kColumns, scrolling under the bars; a
// message stands in the upper part of the page instead when there are none.
// Only the rows in sight have cells (kept and given to other photos as rows scroll out),
// and only they and the rows just ahead ask for thumbnails, which come later (PhotoThumbnails);
// a cell shows grey until its thumbnail comes.
class PhotoGridView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    // Rows asked for beyond those in sight, in the direction of scrolling and behind it.
    static constexpr size_t kRowsAhead = 2, kRowsBehind = 1;

    std::vector<std::string> photos;
    std::shared_ptr<UIView> message;
    std::function<void(size_t)> onTap;
    // Null until the first layout that has photos and a cell size above zero.
    std::shared_ptr<detail::PhotoThumbnails> thumbnails;
    // Kept here too, because a limit can be set before thumbnails exists and has to carry over
    // whenever that object is made again.
    size_t cacheLimit = detail::PhotoThumbnails::kDefaultCacheLimit;

    // The cells showing photos, in no particular order.
    const std::vector<std::shared_ptr<PhotoThumbnailView>>& cells() const { return cells_; }

    void layoutSubviews() override {
        UIScrollView::layoutSubviews();
        const CGRect b = bounds();
        const CGFloat w = b.size.width;
        if (message) {
            const UIEdgeInsets inset = contentInset();
            // The message gets the upper 60% of the height left under the top inset: 480 with an
            // inset of 64 leaves 416, so it is 249.6 high.
            const CGFloat room = b.size.height - inset.top;
            message->setFrame(CGRect::make(kMessageMargin, 0, w - 2 * kMessageMargin, room * 0.6));
        }
        const CGFloat side = cellSide(w);
        // Past this point there is at least one row and the pitch is above zero, which the
        // division in rowAt needs.
        if (photos.empty() || side <= 0) return;
        const CGFloat pitch = side + kSpacing;
        // Rounds up so that a part-filled last row counts: 10 photos give (10 + 3) / 4 = 3 rows
        // and, with cells of 78, a content height of 2 + 3 * 80 = 242.
        const size_t rows = (photos.size() + kColumns - 1) / kColumns;
        setContentSize(CGSize{w, kSpacing + static_cast<CGFloat>(rows) * pitch});
        // Has to come before placeCells, which reads from thumbnails. The size is in pixels: 78
        // points at scale 2 are 156.
        makeThumbnails(static_cast<size_t>(std::lround(side * UIScreen::mainScreen()->scale())));

        // Rows [first, last) show some of their cells.
        const auto rowAt = [&](CGFloat y) {
            // With a pitch of 80, y = 200 lies in row floor(198 / 80) = 2. The clamp comes before
            // the cast because a bounce can make the offset negative, and a negative double has no
            // valid conversion to size_t.
            return static_cast<size_t>(
                std::clamp(std::floor((y - kSpacing) / pitch), 0.0, static_cast<double>(rows)));
        };
        const size_t first = rowAt(b.minY());
        // The + 1 makes last exclusive. For y from 200 to 680 the rows in sight are 2 to 8, so
        // last is 9 and in a large album photos 8 to 35 get cells.
        const size_t last = std::min(rows, rowAt(b.maxY()) + 1);
        const size_t begin = first * kColumns, end = std::min(photos.size(), last * kColumns);
        placeCells(begin, end, side, pitch);

        // Visible photos first, then the rows ahead in the direction of scrolling, then behind.
        const bool down = b.minY() >= lastOffset_;
        // Updated before the early return below; otherwise the next layout would measure its
        // direction from an older offset.
        lastOffset_ = b.minY();
        // Scrolling a little within the same rows changes neither range nor direction, and then
        // the earlier request still stands.
        if (begin == wantedBegin_ && end == wantedEnd_ && down == wantedDown_) return;
        wantedBegin_ = begin;
        wantedEnd_ = end;
        wantedDown_ = down;
        std::vector<size_t> wanted;
        for (size_t i = begin; i < end; ++i) wanted.push_back(i);
        const auto rowsAfter = [&](size_t count) {
            const size_t stop = std::min(photos.size(), end + count * kColumns);
            for (size_t i = end; i < stop; ++i) wanted.push_back(i);
        };
        const auto rowsBefore = [&](size_t count) {
            // Stops at photo 0 instead of letting the unsigned subtraction wrap. The loop counts
            // down so that the photo nearest to the visible ones comes first.
            const size_t stop = begin >= count * kColumns ? begin - count * kColumns : 0;
            for (size_t i = begin; i-- > stop;) wanted.push_back(i);
        };
        // With photos 8 to 35 in sight, scrolling down adds 36 to 43 and then 7 to 4; scrolling up
        // adds 7 to 0 and then 36 to 39.
        if (down) {
            rowsAfter(kRowsAhead);
            rowsBefore(kRowsBehind);
        } else {
            rowsBefore(kRowsAhead);
            rowsAfter(kRowsBehind);
        }
        // The second argument is how many entries at the front of the list are in sight.
        thumbnails->want(wanted, end - begin);
    }

private:
    // The thumbnails for cells of `pixels` pixels; made again when the cells' size changes.
    void makeThumbnails(size_t pixels) {
        if (thumbnails && thumbnails->side() == pixels) return;
        // The callback can come when the grid is already gone, so it tests a ResponderRef instead
        // of using this.
        ResponderRef<PhotoGridView> self(this);
        auto made = std::make_shared<detail::PhotoThumbnails>(
            photos, pixels, [self](size_t index, const std::shared_ptr<CGImage>& image) {
                if (PhotoGridView* grid = self.get()) grid->thumbnailCame(index, image);
            });
        made->setCacheLimit(cacheLimit);
        thumbnails = std::move(made);
        // The visible range ends at 1 or more, so it cannot equal this empty one, and
        // layoutSubviews is sure to send its request to the new object.
        wantedBegin_ = wantedEnd_ = 0;
        // Pictures of the old size are dropped, but the cells keep their indexes so that
        // thumbnailCame can still find them.
        for (const auto& cell : cells_) cell->show(cell->index, nullptr);
    }

    // Gives the cells of photos outside [begin, end) to the photos in it that have none,
    // and places them all; cells not needed are hidden. New cells come in photo order.
    void placeCells(size_t begin, size_t end, CGFloat side, CGFloat pitch) {
        // One flag for each photo in the range, set when a visible cell already shows it; the
        // second pass leaves those cells alone.
        std::vector<bool> covered(end - begin, false);
        std::vector<PhotoThumbnailView*> free;
        for (const auto& cell : cells_) {
            if (!cell->isHidden() && cell->index >= begin && cell->index < end) {
                covered[cell->index - begin] = true;
                cell->setFrame(frameOf(cell->index, side, pitch));  // the width may have changed
            } else {
                // Cells that scrolled out and cells already hidden both end up here. They are used
                // up before a new one is made, so the number of cells grows only to the largest
                // range placed so far.
                free.push_back(cell.get());
            }
        }
        size_t nextFree = 0;
        for (size_t i = begin; i < end; ++i) {
            if (covered[i - begin]) continue;
            PhotoThumbnailView* cell;
            if (nextFree < free.size()) {
                cell = free[nextFree++];
            } else {
                auto made = std::make_shared<PhotoThumbnailView>();
                ResponderRef<PhotoGridView> self(this);
                // Looks up the grid's onTap at the moment of the tap, so it may be set or changed
                // after the cell was made. The copy in tap outlives such a change during the call.
                made->onTap = [self](size_t index) {
                    PhotoGridView* grid = self.get();
                    if (auto tap = grid ? grid->onTap : nullptr) tap(index);
                };
                insertContentSubview(made);
                cells_.push_back(made);
                cell = made.get();
            }
            // The thumbnail may not be there yet; the cell is then grey until thumbnailCame fills
            // it.
            cell->show(i, thumbnails->thumbnail(i));
            cell->setHidden(false);
            cell->setFrame(frameOf(i, side, pitch));
        }
        // Spare cells are hidden rather than removed, ready for the next layout, and give up their
        // pictures meanwhile.
        for (; nextFree < free.size(); ++nextFree) {
            free[nextFree]->setHidden(true);
            free[nextFree]->show(free[nextFree]->index, nullptr);
        }
    }

    static CGRect frameOf(size_t index, CGFloat side, CGFloat pitch) {
        // Photo 6 is in column 2 of row 1, so with a pitch of 80 its cell starts at (160, 82).
        // There is a gap above the first row but none left of the first column.
        const auto column = static_cast<CGFloat>(index % kColumns);
        const auto row = static_cast<CGFloat>(index / kColumns);
        return CGRect::make(column * pitch, kSpacing + row * pitch, side, side);
    }

    void thumbnailCame(size_t index, const std::shared_ptr<CGImage>& image) {
        if (!image) return;
        // The photo may have scrolled out while its thumbnail was on the way; then no visible cell
        // matches and nothing changes.
        for (const auto& cell : cells_)
            if (!cell->isHidden() && cell->index == index) cell->show(index, image);
    }

    std::vector<std::shared_ptr<PhotoThumbnailView>> cells_;
    CGFloat lastOffset_ = 0;
    size_t wantedBegin_ = 0, wantedEnd_ = 0;
    bool wantedDown_ = true;
};

// The first screen: the album's photos. Their files are listed when the view loads; a
// photo is decoded whole only when it is picked.
class PhotoGridViewController : public UIViewController {
public:
    const std::vector<std::string>& photos() {
        // Reads the list without loading the view, so photos can be counted before the page is
        // shown.
        loadPhotos();
        return photos_;
    }
    PhotoGridView* grid() {
        // Does not load the view itself. The cast relies on loadView having set a PhotoGridView.
        return isViewLoaded() ? static_cast<PhotoGridView*>(view().get()) : nullptr;
    }

    void loadView() override {
        auto grid = std::make_shared<PhotoGridView>(CGRect::make(0, 0, 320, 480));
        grid->setBackgroundColor(UIColor::whiteColor());
        grid->setAlwaysBounceVertical(true);
        setView(grid);
    }

    void viewDidLoad() override {
        auto grid = std::static_pointer_cast<PhotoGridView>(view());
        loadPhotos();
        // The grid gets its own copy in the same order, so an index means the same photo to the
        // cell and to the controller.
        grid->photos = photos_;
        // The controller owns the grid through its view, so the grid's callback refers back
        // without keeping the controller alive.
        ResponderRef<PhotoGridViewController> self(this);
        grid->onTap = [self](size_t index) {
            PhotoGridViewController* controller = self.get();
            if (UIImagePickerController* picker = controller ? pickerOf(*controller) : nullptr)
                picker->selectPhotoAtIndex(index);
        };
        // Without photos the page says why, rather than stay blank.
        if (denied_) {
            // Denied access leaves the list empty too, so it is tested first; otherwise the page
            // would claim there are no photos.
            grid->message = albumMessage("", "This app does not have access to your photos.");
        } else if (photos_.empty()) {
            grid->message = albumMessage("No Photos", "Photos saved to this phone appear here.");
        }
        if (grid->message) grid->addSubview(grid->message);
        auto cancel = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel);
        cancel->setTarget(this, &PhotoGridViewController::cancelTapped);
        navigationItem()->setRightBarButtonItem(cancel);
    }

    void viewWillAppear(bool) override {
        // The picker pushes this page in its own constructor, before a caller can set the source
        // type, so the title is chosen each time the page is about to appear.
        if (UIImagePickerController* picker = pickerOf(*this))
            setTitle(detail::systemText(picker->sourceType() ==
                                                UIImagePickerControllerSourceTypeSavedPhotosAlbum
                                            ? "Camera Roll"
                                            : "Photos"));
        view()->setNeedsLayout();
    }

private:
    void cancelTapped() {
        if (UIImagePickerController* picker = pickerOf(*this)) picker->cancel();
    }

    void loadPhotos() {
        if (loaded_) return;
        // Set before the access check, so a refusal is remembered as well. The list does not
        // change after this, which keeps indexes already handed out valid.
        loaded_ = true;
        const auto status = ALAssetsLibrary::authorizationStatus();
        // Any other status, granted or not, goes on to ask for the paths.
        if (status == ALAssetsLibrary::ALAuthorizationStatusDenied ||
            status == ALAssetsLibrary::ALAuthorizationStatusRestricted) {
            denied_ = true;
            return;
        }
        photos_ = ALAssetsLibrary::savedPhotoPaths();
    }

    bool loaded_ = false;
    bool denied_ = false;
    std::vector<std::string> photos_;
};

// The move-and-scale screen: the photo with the square it will be cut to.
class PhotoEditViewController : public UIViewController {
public:
    explicit PhotoEditViewController(std::shared_ptr<UIImage> image) : image_(std::move(image)) {
        setTitle(detail::systemText("Move and Scale"));
    }
    const std::shared_ptr<UIImage>& image() const { return image_; }

    void viewDidLoad() override {
        const auto& root = view();
        root->setBackgroundColor(UIColor::blackColor());
        auto picture = std::make_shared<UIView>(root->bounds());
        picture->layer()->setContents(image_->CGImage());
        picture->setContentMode(UIViewContentModeScaleAspectFit);
        picture->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
        root->addSubview(picture);
        square_ = std::make_shared<UIView>();
        square_->layer()->setBorderWidth(1);
        square_->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
        // The square is only an outline, so touches pass through it to what lies beneath.
        square_->setUserInteractionEnabled(false);
        root->addSubview(square_);

        auto cancel = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel);
        cancel->setTarget(this, &PhotoEditViewController::cancelTapped);
        navigationItem()->setLeftBarButtonItem(cancel);
        auto choose = std::make_shared<UIBarButtonItem>(detail::systemText("Choose"),
                                                        UIBarButtonItemStyleDone);
        choose->setTarget(this, &PhotoEditViewController::chooseTapped);
        navigationItem()->setRightBarButtonItem(choose);
    }

    // The square the photo will be cut to, over the photo as it is shown (fitted into the
    // view, in its middle): as wide as the shown photo's shorter side, centred on it.
    void viewWillLayoutSubviews() override {
        const CGRect b = view()->bounds();
        const CGSize photo = image_->size();
        // Without a size the ratios below would divide by zero; the square then keeps its former
        // frame.
        if (photo.width <= 0 || photo.height <= 0) return;
        // Aspect fit uses the smaller ratio too, so the square matches the picture as shown. A
        // 4000 by 3000 photo in a 320 by 480 view gives 0.08, a side of 3000 * 0.08 = 240 and the
        // frame (40, 120, 240, 240).
        const CGFloat fit = std::min(b.size.width / photo.width, b.size.height / photo.height);
        const CGFloat side = std::min(photo.width, photo.height) * fit;
        square_->setFrame(
            CGRect::make((b.size.width - side) / 2, (b.size.height - side) / 2, side, side));
    }

private:
    void cancelTapped() {
        // Goes back to the grid for another choice; the picker itself is not cancelled.
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    }
    void chooseTapped() {
        if (UIImagePickerController* picker = pickerOf(*this)) picker->choosePhoto();
    }

    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIView> square_;
};

// The square in the middle of the image, as wide as its shorter side (upright, at the
// image's scale), and where it lies in pixels.
std::shared_ptr<UIImage> centredSquare(const UIImage& image, CGRect* cropInPixels) {
    const CGSize size = image.size();
    const CGFloat side = std::min(size.width, size.height);
    // An image without area gives null and leaves cropInPixels untouched.
    if (side <= 0) return nullptr;
    // The offset is rounded down to whole points. An image of 400 by 300 gives x = 50 and y = 0,
    // and at scale 2 the crop in pixels is (100, 0, 600, 600).
    const CGFloat x = std::floor((size.width - side) / 2);
    const CGFloat y = std::floor((size.height - side) / 2);
    const CGFloat scale = image.scale();
    UIGraphics::beginImageContextWithOptions(CGSize{side, side}, false, scale);
    // The whole image is drawn shifted up and left, so that its middle fills the context and the
    // edges of the context cut off the rest.
    image.drawInRect(CGRect::make(-x, -y, size.width, size.height));
    // The image has to be taken before the context ends.
    auto square = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    *cropInPixels = CGRect::make(x * scale, y * scale, side * scale, side * scale);
    return square;
}

}  // namespace

UIImagePickerController::UIImagePickerController() {
    // The grid page is thus at the bottom of the stack, where photoCount, selectPhotoAtIndex and
    // the thumbnail methods look for it.
    pushViewController(std::make_shared<PhotoGridViewController>(), false);
}

UIImagePickerController::~UIImagePickerController() = default;

void UIImagePickerController::prepareFirstScreenAhead() {
    assertMainThread();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat side = cellSide(screen.size.width);
    if (side <= 0) return;
    // The rows of a grid as tall as the screen, the last one in part.
    const auto rows = static_cast<size_t>(std::ceil(screen.size.height / (side + kSpacing)));
    // A screen of 320 by 480 has ceil(480 / 80) = 6 rows, so 24 photos, at 156 pixels for scale 2.
    // The pixel size must be worked out as in PhotoGridView::layoutSubviews, or the thumbnails
    // kept ahead would not fit a grid as wide as the screen.
    detail::PhotoThumbnails::keepFirstPhotosAhead(
        rows * kColumns, static_cast<size_t>(std::lround(side * UIScreen::mainScreen()->scale())));
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type == UIImagePickerControllerSourceTypePhotoLibrary ||
           type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

std::vector<std::string> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType type) {
    // An unavailable source has no media types, so the list is empty rather than an error.
    if (!isSourceTypeAvailable(type)) return {};
    return {std::string(kUTTypeImage)};
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    // An unavailable type is only logged, and the former one stays in force.
    if (!isSourceTypeAvailable(type)) {
        NSLog("UIImagePickerController: source type %d is not available on this device",
              static_cast<int>(type));
        return;
    }
    // Here the type decides just the grid page's title; both types list the same saved photos.
    sourceType_ = type;
}

void UIImagePickerController::setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
    // Taken before the move below leaves delegate empty.
    auto strong = delegate.lock();
    pickerDelegate_.set(std::move(delegate));
    // A delegate that also implements the navigation interface gets those calls too. For one that
    // does not, the cast gives null, and the base class is left without a delegate even if it had
    // one.
    UINavigationController::setDelegate(std::weak_ptr<UINavigationControllerDelegate>(
        std::dynamic_pointer_cast<UINavigationControllerDelegate>(strong)));
}

size_t UIImagePickerController::photoCount() {
    auto* grid = viewControllers().empty()
                     ? nullptr
                     : dynamic_cast<PhotoGridViewController*>(viewControllers().front().get());
    return grid ? grid->photos().size() : 0;
}

void UIImagePickerController::selectPhotoAtIndex(size_t index) {
    assertMainThread();
    auto* grid = viewControllers().empty()
                     ? nullptr
                     : dynamic_cast<PhotoGridViewController*>(viewControllers().front().get());
    // Valid indexes end at the count less one. With an empty album every index is refused here.
    if (!grid || index >= grid->photos().size()) {
        NSLog("UIImagePickerController: there is no photo %zu to pick", index);
        return;
    }
    // The photo whole, as the album holds it: decoded now, not before.
    const std::string& path = grid->photos()[index];
    auto photo = UIImage::imageWithContentsOfFile(path);
    // A file can be missing or damaged although it is in the list. The picker then stays open and
    // the delegate hears nothing.
    if (!photo) {
        NSLog("UIImagePickerController: the photo %s cannot be read", path.c_str());
        return;
    }
    if (allowsEditing_) {
        // Pushes only from the grid, so another pick while the edit page is on top does not stack
        // a second one.
        if (topViewController().get() == grid)
            pushViewController(std::make_shared<PhotoEditViewController>(photo), true);
        return;
    }
    finishPicking(photo, false);
}

UIImagePickerController::ThumbnailFigures UIImagePickerController::thumbnailFigures() {
    ThumbnailFigures figures;
    auto* controller =
        viewControllers().empty()
            ? nullptr
            : dynamic_cast<PhotoGridViewController*>(viewControllers().front().get());
    PhotoGridView* grid = controller ? controller->grid() : nullptr;
    // Asking for figures does not load the view; until it is loaded the defaults are returned.
    if (!grid) return figures;
    figures.cacheLimit = grid->cacheLimit;
    if (const auto& thumbnails = grid->thumbnails) {
        figures.made = thumbnails->made();
        figures.readStored = thumbnails->readStored();
        figures.cachedBytes = thumbnails->cachedBytes();
        figures.outstanding = thumbnails->outstanding();
    }
    for (const auto& cell : grid->cells()) {
        // Hidden cells are spares and are left out. A visible cell without a picture counts as
        // waiting, and only one with a picture can count as a preview.
        if (cell->isHidden()) continue;
        ++figures.cellsShown;
        if (!cell->hasThumbnail())
            ++figures.cellsWaiting;
        else if (grid->thumbnails && grid->thumbnails->isPreview(cell->index))
            ++figures.cellsPreview;
    }
    return figures;
}

void UIImagePickerController::setThumbnailCacheLimit(size_t bytes) {
    auto* controller =
        viewControllers().empty()
            ? nullptr
            : dynamic_cast<PhotoGridViewController*>(viewControllers().front().get());
    if (!controller) return;
    // Without this grid() could be null below. The limit is then stored for thumbnails made later
    // and passed on to those that exist.
    controller->view();  // loads the grid
    PhotoGridView* grid = controller->grid();
    grid->cacheLimit = bytes;
    if (grid->thumbnails) grid->thumbnails->setCacheLimit(bytes);
}

void UIImagePickerController::choosePhoto() {
    assertMainThread();
    auto* edit = dynamic_cast<PhotoEditViewController*>(topViewController().get());
    // Does nothing unless the edit page is on top.
    if (!edit) return;
    finishPicking(edit->image(), true);
}

void UIImagePickerController::cancel() {
    assertMainThread();
    // The delegate is likely to dismiss the picker, which may drop the last reference to it while
    // this method still runs.
    auto keep = sharedFromThis<UIImagePickerController>();
    if (auto delegate = pickerDelegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
    else
        dismissViewControllerAnimated(true);
}

void UIImagePickerController::finishPicking(const std::shared_ptr<UIImage>& original, bool edited) {
    // Held for the same reason as in cancel().
    auto keep = sharedFromThis<UIImagePickerController>();
    UIImagePickerMediaInfo info;
    info.set(UIImagePickerControllerMediaType, std::string(kUTTypeImage));
    info.set(UIImagePickerControllerOriginalImage, original);
    if (edited) {
        CGRect crop = CGRectZero;
        // The edited image and the crop rectangle come together or not at all: a pick without
        // editing has neither, and nor does an image that gives no square. The original is in the
        // info either way.
        if (auto square = centredSquare(*original, &crop)) {
            info.set(UIImagePickerControllerEditedImage, square);
            info.set(UIImagePickerControllerCropRect, crop);
        }
    }
    // The delegate is held weakly, so one that has gone counts as none, and the picker then closes
    // itself.
    if (auto delegate = pickerDelegate_.lock())
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismissViewControllerAnimated(true);
}
