#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class CommentTableViewCell;
class UINib;
class VeskComment;

// Hears the taps of a CommentTableViewCell.
class CommentTableViewCellDelegate {
public:
    virtual ~CommentTableViewCellDelegate() = default;
    virtual void onTapComentAvatar(CommentTableViewCell& cell) = 0;
    virtual void onTapCommentContent(CommentTableViewCell& cell) = 0;
};

// One comment of a card on the comments screen: the author's round avatar (32 points,
// radius 16) and one label saying who commented, replied or gave a same-feeling mark,
// followed by the text. A tap on the avatar goes to onTapComentAvatar, anywhere else on
// the row to onTapCommentContent.
//
// From the layout file "CommentTableViewCell", under the same reuse identifier; the row's
// height follows the label: getWrappedHeight (not rounded).
// The cell keeps neither its delegate nor its outlets alive. Thread: main thread only.
class CommentTableViewCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CommentTableViewCell";

    using UITableViewCell::UITableViewCell;
    ~CommentTableViewCell() override;

    static std::shared_ptr<UINib> nib();

    // The author's avatar and, by type: 0 with a named receiver "%@ 回复 %@：\n%@", 0
    // otherwise "%@ 说：\n%@"; 1 "%@ 同感了这篇。"; any other type keeps the text it had.
    void fillDataWithComment(const VeskComment& comment);
    // The height the filled row needs at its width, as the fitting gives it.
    double getWrappedHeight();

    void awakeFromNib() override;
    void layoutSubviews() override;

    void onTapAvatar(UIGestureRecognizer& recognizer);
    void onTapCell(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<CommentTableViewCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<CommentTableViewCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<CommentTableViewCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> contentLabel;

private:
    DelegateRef<CommentTableViewCellDelegate> delegate_;
};
