#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/uikit/UIBarItem.h"
#include "platform/uikit/UIResponder.h"

class UIColor;
class UIView;

enum UIBarButtonItemStyle {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,  // a bold title
};

// The platform's system items that this kit draws (values as the platform's).
enum UIBarButtonSystemItem {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
    UIBarButtonSystemItemFlexibleSpace = 5,
    UIBarButtonSystemItemFixedSpace = 6,
};

// A button of a navigation bar (the platform's UIBarButtonItem): a title in a style, an
// image, a custom view, or a space. Tapping it calls its action with the item as sender.
//
// Look: a title is drawn in the item's title text attributes for its state, else in the
// system font of 17 points (bold for the done style) in the tint colour; an image is drawn
// in the tint colour (its shape as a mask). The tint is the item's tintColor, else the
// bar's. A disabled item is drawn faded and takes no taps.
// Spaces: a fixed space leaves width points (a negative width pulls the next item closer
// to the edge); a flexible space takes no room in a navigation bar.
// View: view() is the view that shows the item in a bar: the custom view, or one the kit
// makes on first use; nullptr for spaces.
// Target and action: one action at a time; a target is a responder given by pointer (safe
// from its constructor on, not kept alive), an object held weakly, or a block.
// Thread: main thread only.
class UIBarButtonItem : public UIBarItem {
public:
    using Action = std::function<void(UIBarButtonItem& sender)>;

    UIBarButtonItem() = default;
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style);
    UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style);
    explicit UIBarButtonItem(UIBarButtonSystemItem systemItem);
    explicit UIBarButtonItem(std::shared_ptr<UIView> customView);
    ~UIBarButtonItem() override;

    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    // The width of a fixed space, or of a button (0: as wide as its content).
    CGFloat width() const { return width_; }
    void setWidth(CGFloat width);
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<UIView> view);
    bool isSystemItem() const { return systemItem_ >= 0; }
    UIBarButtonSystemItem systemItem() const {
        return static_cast<UIBarButtonSystemItem>(systemItem_);
    }
    bool isSpace() const {
        return systemItem_ == UIBarButtonSystemItemFixedSpace ||
               systemItem_ == UIBarButtonSystemItemFlexibleSpace;
    }
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);

    // --- Target and action
    template <class T>
    requires std::is_base_of_v<UIResponder, T>
    void setTarget(T* target, void (T::*action)(UIBarButtonItem&)) {
        ResponderRef<T> ref(target);
        setAction(target, [ref, action](UIBarButtonItem& item) {
            if (T* t = ref.get()) (t->*action)(item);
        });
    }
    template <class T>
    requires std::is_base_of_v<UIResponder, T>
    void setTarget(T* target, void (T::*action)()) {
        ResponderRef<T> ref(target);
        setAction(target, [ref, action](UIBarButtonItem&) {
            if (T* t = ref.get()) (t->*action)();
        });
    }
    template <class T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*action)(UIBarButtonItem&)) {
        std::weak_ptr<T> weak = target;
        setAction(target.get(), [weak, action](UIBarButtonItem& item) {
            if (auto t = weak.lock()) ((*t).*action)(item);
        });
    }
    template <class T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
        std::weak_ptr<T> weak = target;
        setAction(target.get(), [weak, action](UIBarButtonItem&) {
            if (auto t = weak.lock()) ((*t).*action)();
        });
    }
    // A block (target key nullptr); an empty block removes the action.
    void setAction(Action action) { setAction(nullptr, std::move(action)); }
    // The target's key (its address), or nullptr.
    const void* target() const { return target_; }
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a tap does: calls the action when the item is enabled. Answers whether it did.
    bool sendAction();

    // The view that shows the item in a bar (see above).
    std::shared_ptr<UIView> view();
    // The same without making one.
    std::shared_ptr<UIView> viewIfLoaded() const { return customView_ ? customView_ : buttonView_; }

protected:
    void itemDidChange() override;

private:
    void setAction(const void* target, Action action);

    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    int systemItem_ = -1;
    CGFloat width_ = 0;
    std::shared_ptr<UIView> customView_;
    std::shared_ptr<UIView> buttonView_;  // the kit's view, made on first use
    std::shared_ptr<UIColor> tintColor_;
    const void* target_ = nullptr;
    Action action_;
};
