#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/UIView.h"

class UIButton;
class UIFont;
class UINavigationController;

// Hears the taps of a QVTabNavigationBar.
class QVTabNavigationBarDelegate {
public:
    virtual ~QVTabNavigationBarDelegate() = default;
    virtual void didTapOnItemAtIndex(int64_t index) = 0;
    // A tap on the selected tab; false (the default) when the delegate does not take it,
    // and the tap is then reported as a plain tap.
    virtual bool didRetapOnItemAtIndex(int64_t /*index*/) { return false; }
    virtual void QVTAB_onTapClose() {}
};

// A row of text tabs for a navigation bar, with a thin indicator under the selected
// title that slides from tab to tab. Tabs are tagged with their index; the bar is tagged
// -1, the indicator -2 and the close button -3, so viewWithTag(i) finds tab i.
// Thread: main thread only.
class QVTabNavigationBar : public UIView {
public:
    static constexpr int64_t kBarTag = -1;
    static constexpr int64_t kIndicatorTag = -2;
    static constexpr int64_t kCloseButtonTag = -3;

    // Callers pass the navigation bar's frame. No tab selected (-1); the indicator, accent
    // blue and 2 points high, at (0, height - 2, 10, 2).
    explicit QVTabNavigationBar(const CGRect& frame);

    // Adds a tab with top margin 4 in "FZQKBYSJW--GB1-0" at 17 points.
    void addTitle(const std::string& title, double leftMargin);
    // Adds a tab leftMargin after the previous one (or the bar's left edge), as wide as its
    // title on one line and as high as the bar; the first tab is selected at once.
    void addTitle(const std::string& title, double leftMargin, double topMargin,
                  const std::shared_ptr<UIFont>& font);
    // Centres the row of tabs (and the indicator with it) across the main screen's width.
    void centeredTitles();
    // Puts the bar into the controller's navigation bar, as its subview at index 1.
    void showInNavigationController(UINavigationController& controller);
    // Stores the index; for 0 or more moves the indicator under that tab (x and width),
    // in a 0.4 s ease-out animation when animated. A negative index only stores it.
    void setSelectedIndex(int64_t index, bool animated);
    // Only stores the index.
    void setSelectedIndex(int64_t index) { selectedIndex_ = index; }
    int64_t selectedIndex() const { return selectedIndex_; }
    // A grey cross at the left end that tells the delegate QVTAB_onTapClose.
    void addCloseButton();

    const std::shared_ptr<UIColor>& bottomRectColor() const { return bottomRectColor_; }
    void setBottomRectColor(std::shared_ptr<UIColor> color);
    double bottomRectHeight() const { return bottomRectHeight_; }
    // Keeps the indicator's bottom edge.
    void setBottomRectHeight(double height);
    std::shared_ptr<QVTabNavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVTabNavigationBarDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<UIView>& bottomRect() const { return bottomRect_; }
    int64_t itemsCount() const { return itemsCount_; }
    const std::vector<std::shared_ptr<UIButton>>& tabItems() const { return tabItems_; }

private:
    void onTapItem(UIButton& item);
    void onTapClose();

    std::shared_ptr<UIColor> bottomRectColor_;
    int64_t selectedIndex_ = -1;
    double bottomRectHeight_ = 2.0;
    std::weak_ptr<QVTabNavigationBarDelegate> delegate_;
    std::shared_ptr<UIView> bottomRect_;
    int64_t itemsCount_ = 0;
    std::vector<std::shared_ptr<UIButton>> tabItems_;
};
