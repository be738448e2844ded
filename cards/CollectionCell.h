#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class CollectionCell;
class CollectionRecord;
class UINib;

// Hears the taps of a CollectionCell.
class CollectionCellDelegate {
public:
    virtual ~CollectionCellDelegate() = default;
    virtual void onTapAvatar(CollectionCell& cell) = 0;
    virtual void onTapBook(CollectionCell& cell) = 0;
};

// One row of a card's collection history: the collector's avatar (radius 15), "%@ 收藏到"
// and the book's name in corner brackets. Only the avatar and the book name take taps.
// From the layout file "CollectionCell", under the same reuse identifier.
// The cell keeps neither its delegate nor its outlets alive. Thread: main thread only.
class CollectionCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CollectionCell";

    using UITableViewCell::UITableViewCell;
    ~CollectionCell() override;

    static std::shared_ptr<UINib> nib();

    // A record without collector leaves avatar and name as they were; one without book
    // leaves the book name.
    void fillData(const CollectionRecord& record);

    void awakeFromNib() override;
    void onTapAvatar(UIGestureRecognizer& recognizer);
    void onTapBook(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<CollectionCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<CollectionCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<CollectionCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> userNameLabel;
    std::weak_ptr<UILabel> bookNameLabel;

private:
    DelegateRef<CollectionCellDelegate> delegate_;
};
