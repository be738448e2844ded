#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/TextAttributes.h"

class UIImage;

// What a navigation bar, tool bar or tab bar shows for one entry (the platform's UIBarItem):
// a title, an image, a tag and the enabled flag. Title text attributes are kept per
// control state (a UIControlState mask; Normal is 0): the font (NSFontAttributeName) and
// colour (NSForegroundColorAttributeName) of the title in that state.
// Items are shared objects (make_shared); the bar showing one redraws it when it changes.
// Thread: main thread only.
class UIBarItem : public std::enable_shared_from_this<UIBarItem> {
public:
    virtual ~UIBarItem() = default;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    UIEdgeInsets imageInsets() const { return imageInsets_; }
    void setImageInsets(const UIEdgeInsets& insets);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }

    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    // The attributes set for the state (empty when none were).
    TextAttributes titleTextAttributesForState(unsigned state) const;

protected:
    UIBarItem() = default;
    // Something shown changed: the item's view redraws and its bar lays out again.
    virtual void itemDidChange() {}

private:
    bool enabled_ = true;
    std::string title_;
    std::shared_ptr<UIImage> image_;
    UIEdgeInsets imageInsets_ = UIEdgeInsetsZero;
    int64_t tag_ = 0;
    std::map<unsigned, TextAttributes> titleAttributes_;
};
