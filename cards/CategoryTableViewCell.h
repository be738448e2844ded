#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class CategoryTableViewCell;
class UINib;

// Hears a tap on a CategoryTableViewCell.
class CategoryTabelViewCellDelegate {
public:
    virtual ~CategoryTabelViewCellDelegate() = default;
    virtual void onTapCategoryTableViewCell(CategoryTableViewCell& cell) = 0;
};

// One card category in a category list: a shadowed panel (outerView) with the category's
// name centred (centerLabel, set by the screen). A tap on the panel goes to the delegate.
// From the layout file "CategoryTableViewCell", under the same reuse identifier. The cell
// keeps neither its delegate nor its outlets alive. Thread: main thread only.
class CategoryTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CategoryTableViewCell";

    using UITableViewCell::UITableViewCell;
    ~CategoryTableViewCell() override;

    static std::shared_ptr<UINib> nib();

    void awakeFromNib() override;
    // The panel's shadow: its bounds' rectangle, black, offset (0, 5), opacity 0.2, radius 5.
    void drawRect(const CGRect& rect) override;
    void onTap(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<CategoryTabelViewCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             CategoryTabelViewCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<CategoryTabelViewCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIView> outerView;
    std::weak_ptr<UILabel> centerLabel;

private:
    DelegateRef<CategoryTabelViewCellDelegate> delegate_;
};
