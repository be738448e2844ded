#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIResponder.h"

class UIBarButtonItem;
class UINavigationBar;
class UIView;

// What a navigation bar shows for one screen (the platform's UINavigationItem): the title
// (or a title view in its place), the bar button items on the left and on the right (the
// first of each list nearest its edge), and how the screen above it offers the way back:
// backBarButtonItem's title on the back button (else this item's title), and
// hidesBackButton to show none. Left items take the back button's place.
// A controller's item is made by UIViewController::navigationItem(). Changes show at once
// in the bar that shows the item.
// Thread: main thread only.
class UINavigationItem : public std::enable_shared_from_this<UINavigationItem> {
public:
    using Items = std::vector<std::shared_ptr<UIBarButtonItem>>;

    explicit UINavigationItem(std::string title = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);

    const Items& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(Items items, bool animated = false);
    // The first left item, or nullptr; setting one replaces the list (nullptr empties it).
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const;
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const Items& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const;
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // For the bar: the bar showing the item, told of changes.
    void setNavigationBar(UINavigationBar* bar);
    UINavigationBar* navigationBar() const { return bar_.get(); }

private:
    void changed();

    std::string title_;
    std::shared_ptr<UIView> titleView_;
    Items left_, right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
    ResponderRef<UINavigationBar> bar_;
};
