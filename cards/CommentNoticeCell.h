#pragma once

#include <memory>
#include <type_traits>

#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class CommentNoticeCell;
class Notice;
class UINib;
class VeskComment;

// Hears the taps of a CommentNoticeCell.
class CommentNoticeCellDelegate {
public:
    virtual ~CommentNoticeCellDelegate() = default;
    virtual void onTapAvatar(CommentNoticeCell& cell) = 0;
    virtual void onTapTextCard(CommentNoticeCell& cell) = 0;
};

// A notice of a comment, a reply or a same-feeling mark on one of the user's cards (the
// notices tab), or one of the user's own comments (the comments screen): the author's
// avatar, a sentence of what happened (several lines) and the card's text. Taps on the
// avatar, and on the card text or the sentence (both open the card), go to the delegate.
//
// From the layout file "CommentNoticeCell", under the same reuse identifier. The row's
// height follows the sentence: getWrappedHeight.
// The cell keeps neither its delegate nor its outlets alive. Thread: main thread only.
class CommentNoticeCell : public UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CommentNoticeCell";

    using UITableViewCell::UITableViewCell;
    ~CommentNoticeCell() override;

    static std::shared_ptr<UINib> nib();

    // For a notice of type 2, 6 or 7: the card's text as it is (line breaks kept), the
    // notice author's avatar, and by type: 6 "%@ 同感了这篇。", 7 "%@ 回复了你：\n%@", any
    // other "%@ 说：\n%@" (the author's name, then the notice's text).
    void fillDataWithNotice(const Notice& notice);
    // For one of the user's own comments: the card's text on one line (breaks as blanks,
    // ends trimmed), the author's avatar, and by type: 0 "回复 %@：\n%@" with a named
    // receiver, else the comment's text alone; 1 "同感了这篇。"; any other type keeps the
    // sentence it had.
    void fillContentWithComment(const VeskComment& comment);
    // The height the filled cell needs at its width, rounded up to a whole point.
    double getWrappedHeight();

    void awakeFromNib() override;
    // Lays out, then lets the sentence wrap at its laid-out width in the next fitting.
    void layoutSubviews() override;

    void onTapAvatar(UIGestureRecognizer& recognizer);
    void onTapTextCard(UIGestureRecognizer& recognizer);
    void onTapComment(UIGestureRecognizer& recognizer);

    void setDelegate(std::weak_ptr<CommentNoticeCellDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&&
                 std::is_base_of_v<CommentNoticeCellDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<CommentNoticeCellDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UILabel> cardContentLabel;
    std::weak_ptr<UIImageView> avatarImageView;
    std::weak_ptr<UILabel> commentLabel;

private:
    DelegateRef<CommentNoticeCellDelegate> delegate_;
};
