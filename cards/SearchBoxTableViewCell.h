#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"
#include "platform/uikit/UITextField.h"

class UINib;

// Hears the search row of the square.
class SearchCellDelegate {
public:
    virtual ~SearchCellDelegate() = default;
    virtual void onFocus() = 0;
    virtual void onLoseFocus() = 0;
    virtual void onSearch(const std::string& query) = 0;
};

// The user-search box at the top of the square: a rounded field with a magnifier, and a
// "取消" button that slides in from the right while the field is edited.
//
//   idle --editing begins--> searching --"取消", or editing ends with a blank field--> idle
//
// In searching the field is 46 points narrower and the button stands where its right part
// was; the slides take 0.3 s. The button follows the last request: a slide-out that a new
// begin overtakes does not hide it at its end.
// The search key reports the trimmed query (cut to 99 UTF-16 units, never inside a
// surrogate pair, when it has 101 or more; it goes to the server); a blank query reports
// nothing, and the end of editing it causes acts as "取消".
//
// The cell builds its views when its layout file "SearchBoxTableViewCell" wakes it; it is
// the field's delegate and keeps neither its own delegate nor the host alive.
// Thread: main thread only.
class SearchBoxTableViewCell : public UITableViewCell, public UITextFieldDelegate {
public:
    static constexpr const char* kReuseIdentifier = "SearchBoxTableViewCell";
    static constexpr double kCancelWidth = 46;
    static constexpr double kSlideDuration = 0.3;
    static constexpr NSUInteger kQueryLimit = 99;

    using UITableViewCell::UITableViewCell;
    ~SearchBoxTableViewCell() override;

    static std::shared_ptr<UINib> nib();
    // The row height the screen gives the search row.
    static double cellHeight() { return 55; }
    // The query as the search key sends it: trimmed; empty for a blank text; cut to 99
    // UTF-16 units (one less when the 99th is the first half of a pair) from 101 on.
    static std::string searchQuery(std::string_view text);

    void awakeFromNib() override;

    void textFieldDidBeginEditing(UITextField& field) override;
    void textFieldDidEndEditing(UITextField& field) override;
    // The search key.
    void onSearch();
    // The "取消" button.
    void onSearchCancel();
    void showCencelButton(bool show);

    void setDelegate(std::weak_ptr<SearchCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<SearchCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<SearchCellDelegate> delegate() const { return delegate_.lock(); }

    std::shared_ptr<UITextField> textField;
    std::shared_ptr<UIImageView> leftImageView;
    std::shared_ptr<UIButton> cancelButton;
    bool cancelButtonClicked = false;

private:
    DelegateRef<SearchCellDelegate> delegate_;
    bool cancelShown_ = false;  // the last request of showCencelButton
};
