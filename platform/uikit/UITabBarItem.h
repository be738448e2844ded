#pragma once

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UIBarItem.h"
#include "platform/uikit/UIResponder.h"

class UIView;

// One entry of a tab bar (the platform's UITabBarItem): a title under an image, with an
// image for the selected state, a badge value shown in a red oval, and an offset that moves
// the title (titlePositionAdjustment; a large one moves it out of sight).
// Thread: main thread only.
class UITabBarItem : public UIBarItem {
public:
    UITabBarItem() = default;
    UITabBarItem(std::string title, std::shared_ptr<UIImage> image, int64_t tag);
    UITabBarItem(std::string title, std::shared_ptr<UIImage> image,
                 std::shared_ptr<UIImage> selectedImage);

    const std::shared_ptr<UIImage>& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::shared_ptr<UIImage> image);
    // Empty: no badge.
    const std::string& badgeValue() const { return badgeValue_; }
    void setBadgeValue(std::string value);
    UIOffset titlePositionAdjustment() const { return titlePositionAdjustment_; }
    void setTitlePositionAdjustment(UIOffset offset);

    // For the tab bar: the view showing the item (redrawn when the item changes).
    void setShownIn(UIView* view);

protected:
    void itemDidChange() override;

private:
    std::shared_ptr<UIImage> selectedImage_;
    std::string badgeValue_;
    UIOffset titlePositionAdjustment_ = UIOffsetZero;
    ResponderRef<UIView> shownIn_;
};
