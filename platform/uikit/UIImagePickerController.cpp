#include "platform/uikit/UIImagePickerController.h"

#include <algorithm>
#include <cmath>

#include "platform/device/ALAssetsLibrary.h"
#include "platform/foundation/NSLog.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/detail/MainThread.h"
#include "platform/uikit/detail/SystemTexts.h"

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

UIImagePickerController* pickerOf(const UIViewController& controller) {
    return dynamic_cast<UIImagePickerController*>(controller.navigationController().get());
}

// A photo of the grid: the picture filling a square, cut to it; a tap calls onTap.
class PhotoThumbnailView : public UIView {
public:
    explicit PhotoThumbnailView(const std::shared_ptr<UIImage>& image) {
        layer()->setContents(image->CGImage());
        setContentMode(UIViewContentModeScaleAspectFill);
        setClipsToBounds(true);
    }
    std::function<void()> onTap;
    void touchesBegan(const UITouchSet&, const UIEvent*) override {}
    void touchesMoved(const UITouchSet&, const UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, const UIEvent*) override {}
    void touchesEnded(const UITouchSet& touches, const UIEvent*) override {
        if (touches.empty() || !bounds().contains(touches.front()->locationInView(this))) return;
        auto keep = sharedFromThis<UIView>();
        if (auto tap = onTap) tap();
    }
};

// What an album page shows instead of photos: a headline (none when empty) over a line of
// explanation, grey and centred, in the device's language.
std::shared_ptr<UILabel> albumMessage(std::string_view headline, std::string_view explanation) {
    NSMutableAttributedString text;
    if (!headline.empty()) {
        text.appendAttributedString(NSAttributedString(
            detail::systemText(headline) + "\n",
            {{NSFontAttributeName, UIFont::boldSystemFontOfSize(20)},
             {NSForegroundColorAttributeName, UIColor::colorWithWhite(0.55, 1)}}));
    }
    text.appendAttributedString(NSAttributedString(
        detail::systemText(explanation),
        {{NSFontAttributeName, UIFont::systemFontOfSize(15)},
         {NSForegroundColorAttributeName, UIColor::grayColor()}}));
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignment::Center);
    style->setParagraphSpacing(8);
    text.addAttribute(NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style),
                      NSMakeRange(0, text.length()));
    auto label = std::make_shared<UILabel>();
    label->setNumberOfLines(0);
    label->setAttributedText(text);
    return label;
}

// The grid's view: lays the thumbnails out in rows of kColumns below the bars; a message
// stands in the upper part of the page below them.
class PhotoGridView : public UIView {
public:
    using UIView::UIView;
    std::vector<std::shared_ptr<UIView>> thumbnails;
    std::shared_ptr<UIView> message;
    CGFloat top = 0;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        const CGFloat w = bounds().size.width;
        const CGFloat side = std::floor((w - kSpacing * (kColumns - 1)) / kColumns);
        for (size_t i = 0; i < thumbnails.size(); ++i) {
            const auto column = static_cast<CGFloat>(i % kColumns);
            const auto row = static_cast<CGFloat>(i / kColumns);
            thumbnails[i]->setFrame(CGRect::make(
                column * (side + kSpacing), top + kSpacing + row * (side + kSpacing), side, side));
        }
        if (message) {
            const CGFloat room = bounds().size.height - top;
            message->setFrame(CGRect::make(kMessageMargin, top, w - 2 * kMessageMargin, room * 0.6));
        }
    }
};

// The first screen: the album's photos.
class PhotoGridViewController : public UIViewController {
public:
    const std::vector<std::shared_ptr<UIImage>>& photos() {
        loadPhotos();
        return photos_;
    }

    void loadView() override {
        auto grid = std::make_shared<PhotoGridView>(CGRect::make(0, 0, 320, 480));
        grid->setBackgroundColor(UIColor::whiteColor());
        setView(grid);
    }

    void viewDidLoad() override {
        auto grid = std::static_pointer_cast<PhotoGridView>(view());
        loadPhotos();
        ResponderRef<PhotoGridViewController> self(this);
        for (size_t i = 0; i < photos_.size(); ++i) {
            auto thumbnail = std::make_shared<PhotoThumbnailView>(photos_[i]);
            thumbnail->onTap = [self, i] {
                PhotoGridViewController* grid = self.get();
                if (UIImagePickerController* picker = grid ? pickerOf(*grid) : nullptr)
                    picker->selectPhotoAtIndex(i);
            };
            grid->addSubview(thumbnail);
            grid->thumbnails.push_back(std::move(thumbnail));
        }
        // Without photos the page says why, rather than stay blank.
        if (denied_) {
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
        if (UIImagePickerController* picker = pickerOf(*this))
            setTitle(detail::systemText(
                picker->sourceType() == UIImagePickerControllerSourceTypeSavedPhotosAlbum
                    ? "Camera Roll"
                    : "Photos"));
        auto grid = std::static_pointer_cast<PhotoGridView>(view());
        grid->top = topLayoutGuideLength();
        grid->setNeedsLayout();
    }

private:
    void cancelTapped() {
        if (UIImagePickerController* picker = pickerOf(*this)) picker->cancel();
    }

    void loadPhotos() {
        if (loaded_) return;
        loaded_ = true;
        const auto status = ALAssetsLibrary::authorizationStatus();
        if (status == ALAssetsLibrary::ALAuthorizationStatusDenied ||
            status == ALAssetsLibrary::ALAuthorizationStatusRestricted) {
            denied_ = true;
            return;
        }
        for (const auto& path : ALAssetsLibrary::savedPhotoPaths()) {
            if (auto image = UIImage::imageWithContentsOfFile(path))
                photos_.push_back(std::move(image));
            else
                NSLog("UIImagePickerController: the photo %s cannot be read", path.c_str());
        }
    }

    bool loaded_ = false;
    bool denied_ = false;
    std::vector<std::shared_ptr<UIImage>> photos_;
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
        if (photo.width <= 0 || photo.height <= 0) return;
        const CGFloat fit = std::min(b.size.width / photo.width, b.size.height / photo.height);
        const CGFloat side = std::min(photo.width, photo.height) * fit;
        square_->setFrame(
            CGRect::make((b.size.width - side) / 2, (b.size.height - side) / 2, side, side));
    }

private:
    void cancelTapped() {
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
    if (side <= 0) return nullptr;
    const CGFloat x = std::floor((size.width - side) / 2);
    const CGFloat y = std::floor((size.height - side) / 2);
    const CGFloat scale = image.scale();
    UIGraphics::beginImageContextWithOptions(CGSize{side, side}, false, scale);
    image.drawInRect(CGRect::make(-x, -y, size.width, size.height));
    auto square = UIGraphics::getImageFromCurrentImageContext();
    UIGraphics::endImageContext();
    *cropInPixels = CGRect::make(x * scale, y * scale, side * scale, side * scale);
    return square;
}

}  // namespace

UIImagePickerController::UIImagePickerController() {
    pushViewController(std::make_shared<PhotoGridViewController>(), false);
}

UIImagePickerController::~UIImagePickerController() = default;

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    return type == UIImagePickerControllerSourceTypePhotoLibrary ||
           type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

std::vector<std::string> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType type) {
    if (!isSourceTypeAvailable(type)) return {};
    return {std::string(kUTTypeImage)};
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType type) {
    if (!isSourceTypeAvailable(type)) {
        NSLog("UIImagePickerController: source type %d is not available on this device",
              static_cast<int>(type));
        return;
    }
    sourceType_ = type;
}

void UIImagePickerController::setDelegate(std::weak_ptr<UIImagePickerControllerDelegate> delegate) {
    auto strong = delegate.lock();
    pickerDelegate_.set(std::move(delegate));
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
    detail::assertMainThread();
    auto* grid = viewControllers().empty()
                     ? nullptr
                     : dynamic_cast<PhotoGridViewController*>(viewControllers().front().get());
    if (!grid || index >= grid->photos().size()) {
        NSLog("UIImagePickerController: there is no photo %zu to pick", index);
        return;
    }
    const auto& photo = grid->photos()[index];
    if (allowsEditing_) {
        if (topViewController().get() == grid)
            pushViewController(std::make_shared<PhotoEditViewController>(photo), true);
        return;
    }
    finishPicking(photo, false);
}

void UIImagePickerController::choosePhoto() {
    detail::assertMainThread();
    auto* edit = dynamic_cast<PhotoEditViewController*>(topViewController().get());
    if (!edit) return;
    finishPicking(edit->image(), true);
}

void UIImagePickerController::cancel() {
    detail::assertMainThread();
    auto keep = sharedFromThis<UIImagePickerController>();
    if (auto delegate = pickerDelegate_.lock())
        delegate->imagePickerControllerDidCancel(*this);
    else
        dismissViewControllerAnimated(true);
}

void UIImagePickerController::finishPicking(const std::shared_ptr<UIImage>& original, bool edited) {
    auto keep = sharedFromThis<UIImagePickerController>();
    UIImagePickerMediaInfo info;
    info.set(UIImagePickerControllerMediaType, std::string(kUTTypeImage));
    info.set(UIImagePickerControllerOriginalImage, original);
    if (edited) {
        CGRect crop = CGRectZero;
        if (auto square = centredSquare(*original, &crop)) {
            info.set(UIImagePickerControllerEditedImage, square);
            info.set(UIImagePickerControllerCropRect, crop);
        }
    }
    if (auto delegate = pickerDelegate_.lock())
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismissViewControllerAnimated(true);
}
