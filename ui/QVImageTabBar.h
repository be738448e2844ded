#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/UIView.h"
#include "ui/QVImageTabBarItem.h"

// Hears the bar's taps (the main tab controller).
class QVImageTabBarDelegate {
public:
    virtual ~QVImageTabBarDelegate() = default;
    virtual void didSelectQVItemAtIndex(int32_t index) = 0;
    virtual void didReSelectQVItemAtIndex(int32_t index) = 0;
};

// The application's bottom tab bar: equal-width items in a row, exactly one selectable item
// selected, taps relayed to the delegate (also taps on a non-selectable item, which never
// takes the selection).
// Thread: main thread only.
class QVImageTabBar : public UIView, public QVImageTabBarItemDelegate {
public:
    explicit QVImageTabBar(const CGRect& frame);

    // Replaces every subview by the items, in cells of equal width, and selects the first.
    void addItems(const std::vector<std::shared_ptr<QVImageTabBarItem>>& items);
    // From an item: a selectable item takes the selection (the old one returns to normal);
    // the delegate hears of every tap.
    void didSelectQVItemAtIndex(int32_t index) override;
    void didReSelectQVItemAtIndex(int32_t index) override;
    // Selects from code, telling the delegate; nothing when the index is already selected.
    void doSelectItemAtIndex(int32_t index);
    // Goes back to the previous selection (with its selected look), when there is one.
    void cancelSelectAtIndex(int32_t index);

    int32_t selectedIndex() const { return selectedIndex_; }
    int32_t oldSelectedIndex() const { return oldSelectedIndex_; }
    int64_t itemsCount() const { return itemsCount_; }
    std::shared_ptr<QVImageTabBarDelegate> imageTabBarDelegate() const { return delegate_.lock(); }
    void setImageTabBarDelegate(std::weak_ptr<QVImageTabBarDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The item at a position, or nullptr.
    std::shared_ptr<QVImageTabBarItem> itemAt(int32_t index) const;

private:
    int32_t selectedIndex_ = 0;
    int32_t oldSelectedIndex_ = -1;
    std::weak_ptr<QVImageTabBarDelegate> delegate_;
    int64_t itemsCount_ = 0;
};
