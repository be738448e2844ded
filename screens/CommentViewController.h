#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/ServerAPI.h"
#include "cards/CommentNoticeCell.h"
#include "cards/CommentTableViewCell.h"
#include "platform/foundation/NSNotification.h"
#include "platform/uikit/UITableView.h"
#include "screens/DetailTextCardViewController.h"
#include "screens/QVBaseViewController.h"
#include "screens/detail/ListScreens.h"
#include "screens/detail/PagingState.h"
#include "ui/QVTextView.h"

class NSLayoutConstraint;
class QVVerticalCharRefreshControl;
class TextCard;
class UIButton;
class User;
class VeskComment;

// Lists comments and lets the user write them, in one of two modes fixed before the first
// appearance:
//  - card mode (textCard set): the comments on one card, newest first, with the input bar at
//    the bottom to comment on the card or reply to a comment (a tap on a comment opens its
//    menu: "回复", "删除" for the writer and the card's author, "【Admin】删除评论" for an
//    editor); the title "感悟(%d)" follows the card's commentCount, which the screen keeps in
//    step in place;
//  - own mode (isMyComment): the signed-in user's comments ("我同感的"), no input bar, swipe
//    to delete, and a tap on a row's card opens it in a one-card pager.
//
// Both openers set shouldRefresh: the first appearance refreshes through the pull-to-refresh
// control; a refresh of fewer than 20 comments ends the list. The next page goes by "ltid"
// (the last comment's id as a number), one page at a time. Every added or deleted comment
// posts "VeskNotification_NewComment" with the card (nil in own mode).
//
// Input: trimmed, 1 to 200 UTF-16 units (the reply header "回复 %@：" is neither counted nor
// sent); refusals show for 1.5 s, near the top, or while the keyboard is up in the middle of
// the list's part above the input bar.
// A reply is sent with "receiverid" only while the text still begins with its header. A
// comment added here takes its id from the reply's "commentid" when the server sends one;
// without it, the screen asks for the first page at once and takes the comment from there
// with its id, so that "删除" is offered for it as soon as that answer is in.
//
// Lifetime: the navigation stack keeps the screen; requests hold it weakly, but the post of
// a new comment, whose success finishes even when the screen has gone.
// Thread: main thread only.
class CommentViewController : public QVBaseViewController,
                              public UITableViewDataSource,
                              public UITableViewDelegate,
                              public QVTextViewHeightDelegate,
                              public CommentNoticeCellDelegate,
                              public CommentTableViewCellDelegate,
                              public DetailTextCardListDelegate,
                              public detail::RefreshControlScrolling {
public:
    static constexpr const char* kLayoutFileName = "CommentViewController";
    static constexpr const char* kNewCommentNotification = "VeskNotification_NewComment";
    static constexpr const char* kHintText = "写下感悟";
    static constexpr int kMaxLength = 200;
    static constexpr int kPageSize = 20;
    static constexpr double kInputToastDuration = 1.5;
    static constexpr double kNoticeDuration = 2.0;
    static constexpr CGFloat kInputBarHeight = 44;
    static constexpr CGFloat kFooterRowHeight = 80;

    CommentViewController();
    ~CommentViewController() override;

    // --- Set by the opener before the push
    std::shared_ptr<TextCard> textCard;
    bool isMyComment = false;
    bool shouldRefresh = false;

    // --- Outlets, from the layout file
    std::weak_ptr<UITableView> mainTableView;
    std::weak_ptr<UIView> bottomView;
    std::weak_ptr<UIButton> sendButton;
    std::weak_ptr<NSLayoutConstraint> bottomViewHeightCons;
    std::weak_ptr<NSLayoutConstraint> bottomViewBottomCons;
    std::weak_ptr<UIView> maskView;

    const std::vector<std::shared_ptr<VeskComment>>& commentList() const { return commentList_; }
    const std::shared_ptr<QVTextView>& commentTextView() const { return commentTextView_; }
    const std::shared_ptr<QVVerticalCharRefreshControl>& refreshControl() const {
        return refreshControl_;
    }
    bool noMoreData() const { return noMoreData_; }
    // How many refreshes have succeeded.
    uint64_t refreshCount() const { return listGeneration_; }
    bool isLoadingMore() const { return isLoadingMore_; }
    bool keyboardIsShowing() const { return keyboardIsShowing_; }
    const std::shared_ptr<User>& commentReceiver() const { return commentReceiver_; }
    int32_t selectedCommentIndex() const { return selectedCommentIndex_; }

    // Stores the receiver and puts its header in front of the text (an earlier header stays).
    // Does not open the keyboard.
    void setCommentReceiver(std::shared_ptr<User> receiver);
    // "回复 %@：" with the receiver's name; empty without a receiver.
    std::string commentReceiverHeader() const;
    // The text without the receiver's header, when the text begins with it.
    std::string clipReceiverHeader() const;

    void setUpNavTitle();
    void onRefresh();
    void onLoadMore();
    void stopRefresh();
    void onNewComment();
    void hideKeyboard();
    void showMaskView(bool show);
    void onTapClose();

    // The menu of the comment at row (card mode), and its actions on selectedCommentIndex.
    void popUpMenu(NSInteger row);
    void onReply();
    void onDelete();
    void justDoDelete();

    // --- Keyboard notifications. The kit's keyboard posts will-show again when its height
    // changes, so will-show also follows a change of frame.
    void onKeyBoardShow(const NSNotification& notification);
    void onKeyBoardHide(const NSNotification& notification);
    // A tap or a pan on the mask.
    void onTapMask(UIGestureRecognizer&) { hideKeyboard(); }

    // --- QVTextViewHeightDelegate
    void onHeightChanged(CGFloat change) override;

    // --- Cells
    void onTapComentAvatar(CommentTableViewCell& cell) override;
    void onTapCommentContent(CommentTableViewCell& cell) override;
    void onTapAvatar(CommentNoticeCell& cell) override;
    void onTapTextCard(CommentNoticeCell& cell) override;

    // --- DetailTextCardListDelegate (own mode: the one card tapped)
    TextCards& detailTextCardListDele_textCards() override;
    void detailTextCardListDele_onLoadMore(
        const std::shared_ptr<DetailTextCardViewController>&) override {}

    // --- The table
    NSInteger numberOfSectionsInTableView(UITableView&) override { return 1; }
    NSInteger tableViewNumberOfRowsInSection(UITableView& tableView, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                             const NSIndexPath& indexPath) override;
    UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        UITableView& tableView, const NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                      UITableViewCellEditingStyle style,
                                                      const NSIndexPath& indexPath) override;

    // The height of a comment row, measured with the mode's prototype cell at the table's
    // width.
    static CGFloat measureCommentHeight(UITableView& table, const VeskComment& comment,
                                        bool ownMode);
    // The height of the comment's row: measured once (measureCommentHeight) and then kept by
    // the comment's id at the table's width (see the .cpp's invariant (5)).
    CGFloat heightOfComment(UITableView& table, const std::shared_ptr<VeskComment>& comment);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The status bar stays as the screen found it when its view loaded: hidden over the card
    // pager, so the bar keeps the 44-point height the list is inset by.
    bool prefersStatusBarHidden() const override { return statusBarHiddenWhenOpened_; }

private:
    LineArtRefreshBase* scrollingRefreshControl() const override;

    // Pushes the page of the writer of the comment at row (tab bar hidden first).
    void openWriterPage(size_t row);
    std::shared_ptr<CommentViewController> self();
    std::shared_ptr<VeskComment> selectedComment() const;
    // A refusal of the input, for 1.5 s: in the middle while the keyboard is up.
    void showInputRefusal(const std::string& text);
    void showFailure(const ServerAPI::Failure& failure);
    void moveInputBar(CGFloat bottom, double duration, unsigned options);
    // Puts the server's copy of a comment just posted without an id in its place in the
    // list (see the .cpp's invariant (4)); nothing changes when the first page lacks it.
    void fetchPostedComment(const std::shared_ptr<VeskComment>& posted);

    std::shared_ptr<QVTextView> commentTextView_;
    std::shared_ptr<QVVerticalCharRefreshControl> refreshControl_;
    std::vector<std::shared_ptr<VeskComment>> commentList_;
    // Row heights by comment id, measured at keptHeightsWidth_. The weak reference tells the
    // comment measured from a later object with the same id.
    struct KeptHeight {
        std::weak_ptr<VeskComment> comment;
        CGFloat height = 0;
    };
    std::unordered_map<std::string, KeptHeight> keptHeights_;
    CGFloat keptHeightsWidth_ = -1;
    std::shared_ptr<VeskComment> tmpSelectedComment_;
    TextCards selectedCards_;  // the pager's list in own mode
    std::shared_ptr<User> commentReceiver_;
    int32_t selectedCommentIndex_ = -1;
    // The cursors met since the last refresh, which judge each next page.
    detail::PagingState paging_;
    bool noMoreData_ = false;
    bool isLoadingMore_ = false;
    bool keyboardIsShowing_ = false;
    bool statusBarHiddenWhenOpened_ = false;  // read once, when the view loads
    bool observingKeyboard_ = false;
    // Counts successful refreshes; a page asked for before the last one is dropped.
    uint64_t listGeneration_ = 0;
};
