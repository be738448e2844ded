/*
 * Shows a list of comments in one of two modes chosen by isMyComment: the comments of one card,
 * with an input bar for writing, replying and deleting, or the signed-in user's own comments, with
 * swipe to delete and a tap through to the card. Both modes work on commentList_, which a refresh
 * replaces, a further page extends, and posting or deleting edits in place; listGeneration_ and
 * paging_ decide whether a late or repeated page may still join it. The layout function builds the
 * views, viewDidLoad finishes them, and the refresh control and keyboard observers follow at the
 * first appearance. The menu, replying and deleting act on selectedCommentIndex_, which has to be
 * set before they run.
 */
#include "screens/CommentViewController.h"

#include <algorithm>
#include <set>

#include "app/AccountManager.h"
#include "app/MainViewController.h"
#include "app/QVLog.h"
#include "app/QVStringKit.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/ServerJson.h"
#include "app/SystemConfigManager.h"
#include "app/TextCard.h"
#include "app/UINavigationController+GetEdgePanGesture.h"
#include "app/User.h"
#include "app/VeskComment.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIPanGestureRecognizer.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIScreenEdgePanGestureRecognizer.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/UserInfoViewController.h"
#include "screens/detail/ListScreens.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVCircleLoadFullScreenView.h"
#include "ui/QVHint.h"
#include "ui/QVTextNotificationView.h"
#include "ui/QVVerticalCharRefreshControl.h"

// How the list and the input work.
//  (1) Rows are the comments, then one load-more row. A refresh replaces the comments only
//      when its reply holds some, and reads the end afresh: fewer than kPageSize ends it.
//  (2) One next page is outstanding at a time; a page sent before a later refresh is
//      dropped when it answers, so no comment shows twice.
//  (3) The reply header is part of the text view's text; what is counted and sent is the
//      text after it. A reply goes out only while the text still begins with its header.
//  (4) A comment can be deleted only by its id. One added here without an id from the
//      server (the post's reply need not carry it) is looked up at once on the first page:
//      the newest comment there by the signed-in user with the same text and receiver,
//      whose id the list does not hold yet, takes its place in the list. Until that answer
//      (or, when it fails, until a refresh) the menu offers no deletion for it.
//  (5) Row heights are kept by comment id, so that a reload of a long list measures only
//      the comments it has not seen. A comment object never changes once it is in the list:
//      a changed comment comes as a new object (a refresh or a page), which is measured
//      anew. A refresh that replaces the list, a deletion and a change of the table's width
//      drop the heights they make stale; a comment without an id is measured every time.
//  (6) The next page is asked from the last comment's id. A page without new comments, or
//      whose last comment has an id met since the last refresh (an earlier page served
//      again), is dropped and ends paging: asking on would only bring pages already shown.
//      A last comment without an id ends it once its page is in (detail::PagingState).

namespace {

// The text view and the send button share these two values, so they stand on one line: 6 above, 32
// for the control and 6 below fill the 44-point bar.
constexpr CGFloat kCommentTextTop = 6;
constexpr CGFloat kCommentTextHeight = 32;

// The layout file: the table over the view above the input bar; the input bar (white, 44
// high, pinned to the bottom by a constraint that the keyboard's height moves) with the send
// button at its right; the mask over the table, hidden.
std::vector<std::shared_ptr<UIView>> buildCommentLayout(UINibBuilder& b, UIResponder* owner) {
    // Frames start from the screen's bounds; the table and the mask then follow the root view
    // through their autoresizing masks.
    const CGRect whole = UIScreen::mainScreen()->bounds();
    const CGFloat W = whole.size.width;
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());

    auto table = b.make<UITableView>(whole, UITableViewStylePlain);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    table->setBackgroundColor(UIColor::whiteColor());
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(table);

    // Added after the table and before the input bar, so that it covers the list but leaves the
    // bar above it, where it can still be touched.
    auto mask = b.make<UIView>(whole);
    mask->setBackgroundColor(UIColor::colorWithWhite(0, 0.2));
    mask->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mask->setHidden(true);
    root->addSubview(mask);

    auto bar =
        b.make<UIView>(CGRect::make(0, whole.size.height - CommentViewController::kInputBarHeight,
                                    W, CommentViewController::kInputBarHeight));
    bar->setBackgroundColor(UIColor::whiteColor());
    // The bar is placed by constraints alone. Left on, the constraints made from its frame would
    // clash with those added below as soon as the keyboard or a longer text moves it.
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bar);
    root->addConstraints(
        NSLayoutConstraint::constraintsWithVisualFormat("H:|[bar]|", 0, {}, {{"bar", bar.get()}}));
    // Kept by the screen so that onHeightChanged can make the bar taller as the text grows.
    auto height = NSLayoutConstraint::constraintWithItem(
        bar.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, CommentViewController::kInputBarHeight);
    // Reads as root.bottom = bar.bottom + constant, so a positive constant lifts the bar: 216 puts
    // its lower edge 216 points above the root's. The order of the two items matters, as
    // moveInputBar passes the keyboard's height unsigned.
    auto bottom = NSLayoutConstraint::constraintWithItem(root.get(), NSLayoutAttributeBottom,
                                                         NSLayoutRelationEqual, bar.get(),
                                                         NSLayoutAttributeBottom, 1, 0);
    root->addConstraints({height, bottom});

    // On a 320-point screen the button runs from 248 to 310, and the text view made in viewDidLoad
    // from 10 to 238, which leaves 10 points between them and at both edges.
    auto send = b.make<UIButton>(CGRect::make(W - 72, kCommentTextTop, 62, kCommentTextHeight));
    send->setTitle("发送", UIControlStateNormal);
    send->setTitleColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1),
                        UIControlStateNormal);
    send->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue-Light", 15));
    // With the left and top margins flexible, the button keeps to the lower right corner while the
    // bar grows upwards.
    send->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                              UIViewAutoresizingFlexibleTopMargin);
    bar->addSubview(send);

    // The screen holds these outlets weakly; the view hierarchy under the returned root owns the
    // views. An owner of another type gets the views without the outlets.
    if (auto* screen = dynamic_cast<CommentViewController*>(owner)) {
        screen->mainTableView = table;
        screen->maskView = mask;
        screen->bottomView = bar;
        screen->sendButton = send;
        screen->bottomViewHeightCons = height;
        screen->bottomViewBottomCons = bottom;
    }
    return {root};
}

// A reply that is no dictionary, or has no "commentlist", hands a null list to the parser. The
// callers judge the page by the size of what comes back.
std::vector<std::shared_ptr<VeskComment>> commentsOf(const Value& reply) {
    const Value* list = reply.isDictionary() ? reply.find("commentlist") : nullptr;
    return ServerJson::objectsFromList<VeskComment>(list, &VeskComment::initDataWithDictionary);
}

// A page of the signed-in user's own comments, or of the card's; a further one after ltid.
void askForCommentPage(bool mine, const std::string& cardId, const std::optional<std::string>& ltid,
                       ServerAPI::SuccessBlock success, ServerAPI::FailureBlock failure) {
    // An ltid of nullopt asks for the first page. The card's id plays no part for the user's own
    // comments, so the caller may pass it empty there.
    if (mine)
        ServerAPI::getcommentbyuser(ltid, std::move(success), std::move(failure));
    else
        ServerAPI::getcommentbycard(cardId, ltid, std::move(success), std::move(failure));
}

// The comment's id as the number the server pages by; 0 when it is not one.
int64_t commentIdNumber(const VeskComment& comment) {
    return QVStringKit::getIntFromString(comment.commentId, 0);
}

// Where the list goes on after the comment: its id as the number sent, or "" for a comment
// without one.
std::string cursorOf(const VeskComment& comment) {
    // Text that is no number, and a number of 0 or less, give "" as well, and onLoadMore then ends
    // the paging instead of asking the server.
    const int64_t id = commentIdNumber(comment);
    return id > 0 ? std::to_string(id) : std::string();
}

// A user without a uid is nobody: two empty uids would otherwise compare equal and make a
// stranger's comment look like one's own.
bool isSignedInUser(const std::shared_ptr<User>& user) {
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    return user && !user->uid.empty() && user->uid == me->uid;
}

// A showing of the mask that is hiding: shared by every comments screen, as one flag.
bool gMaskIsHiding = false;

}  // namespace

// The layout is registered once for the process, by the first screen made; later screens find it
// there.
CommentViewController::CommentViewController() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildCommentLayout);
}

// The table may be held elsewhere for longer than this screen, so it has to let go of the screen
// as its data source and delegate. The keyboard observers added in viewDidAppear end here too.
CommentViewController::~CommentViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (auto table = mainTableView.lock()) {
        table->setDataSource(std::weak_ptr<UITableViewDataSource>());
        table->setDelegate(std::weak_ptr<UITableViewDelegate>());
    }
}

// Works only once a shared_ptr owns the screen, so it is not for the constructor or the
// destructor.
std::shared_ptr<CommentViewController> CommentViewController::self() {
    return sharedFromThis<CommentViewController>();
}

// isMyComment has to be set before the view loads: the bottom inset and the table's selection are
// decided from it here and not looked at again.
void CommentViewController::viewDidLoad() {
    QVBaseViewController::viewDidLoad();
    auto table = mainTableView.lock();
    if (table) {
        table->setDataSource(this);
        table->setDelegate(this);
        // Zero turns height estimation off, so the table asks for the real height of its rows when
        // it reloads. That is what makes the kept heights of (5) worthwhile.
        table->setEstimatedRowHeight(0);
        table->registerNib(CommentTableViewCell::nib(), CommentTableViewCell::kReuseIdentifier);
        table->registerNib(LoadMoreTableViewCell::nib(), LoadMoreTableViewCell::kReuseIdentifier);
        table->registerNib(CommentNoticeCell::nib(), CommentNoticeCell::kReuseIdentifier);
    }
    commentList_.clear();
    if (auto navigation = navigationController())
        detail::ListScreens::styleTitle(*navigation->navigationBar());
    // The list starts below the status and navigation bars and, in card mode, ends above the
    // input bar; the screen sets these insets itself, as the bars' adjustment would not know
    // of the input bar.
    setAutomaticallyAdjustsScrollViewInsets(false);
    // Read before the inset is worked out, and kept: showInputRefusal finds the top of the list
    // from the same value later.
    statusBarHiddenWhenOpened_ = UIApplication::sharedApplication()->isStatusBarHidden();
    if (table) {
        const CGFloat top = detail::ListScreens::topInsetUnderBar(statusBarHiddenWhenOpened_);
        table->setContentInset(UIEdgeInsets::make(top, 0, isMyComment ? 0 : kInputBarHeight, 0));
    }

    const CGFloat W = UIScreen::mainScreen()->bounds().size.width;
    commentTextView_ =
        std::make_shared<QVTextView>(CGRect::make(10, kCommentTextTop, W - 92, kCommentTextHeight));
    commentTextView_->setTextAlignment(NSTextAlignment::Justified);
    commentTextView_->setHintText(kHintText);
    if (const auto& hint = commentTextView_->hintLabel()) {
        hint->setTextColor(UIColor::colorWithRed(0.8, 0.8, 0.8157, 1));
        hint->setFont(UIFont::fontWithName("HelveticaNeue-Light", 14));
    }
    commentTextView_->setFont(UIFont::fontWithName("HelveticaNeue-Light", 14));
    // The text view reports each change of its height to onHeightChanged, which resizes the bar
    // around it.
    commentTextView_->setHeightDelegate(std::static_pointer_cast<QVTextViewHeightDelegate>(self()));
    commentTextView_->setMaxLines(3);
    if (auto bar = bottomView.lock()) bar->addSubview(commentTextView_);

    // A tap and a drag on the mask both end in onTapMask. As the mask lies over the table, neither
    // reaches the list while the mask shows.
    if (auto mask = maskView.lock()) {
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &CommentViewController::onTapMask);
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        pan->addTarget(this, &CommentViewController::onTapMask);
        mask->addGestureRecognizer(tap);
        mask->addGestureRecognizer(pan);
    }
    if (auto send = sendButton.lock())
        send->addTarget(this, &CommentViewController::onNewComment, UIControlEventTouchUpInside);
    // In the list of own comments, taps are answered by the cells through their delegate, so
    // selecting a row would mean nothing.
    if (isMyComment && table) table->setAllowsSelection(false);
    // The list's pan waits until the swipe from the screen's edge has failed. Otherwise a swipe
    // back could be taken for a scroll or for the swipe that uncovers the delete button.
    if (auto navigation = navigationController(); navigation && table)
        if (auto edge = edgePanGesture(*navigation))
            table->panGestureRecognizer()->requireGestureRecognizerToFail(edge);
    // -1 stands for no choice, for which selectedComment returns null.
    selectedCommentIndex_ = -1;
}

// Runs at each return to the screen as well, so the title takes up a comment count that changed
// while another page was on top.
void CommentViewController::viewWillAppear(bool animated) {
    QVBaseViewController::viewWillAppear(animated);
    if (isMyComment)
        if (auto bar = bottomView.lock()) bar->setHidden(true);
    setUpNavTitle();
    if (auto main = MainViewController::mainController()) main->hideTabBar(true);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, true);
}

// A card with 12 comments gives "感悟(12)"; without a card the count reads 0. Code that changes
// commentCount has to call this again, as the title does not follow the count by itself.
void CommentViewController::setUpNavTitle() {
    if (isMyComment) {
        setTitle("我同感的");
        return;
    }
    setTitle("感悟(" + std::to_string(textCard ? textCard->commentCount : 0) + ")");
}

void CommentViewController::viewDidAppear(bool animated) {
    QVBaseViewController::viewDidAppear(animated);
    auto table = mainTableView.lock();
    // Made at the first appearance and kept; until then refreshControl_ is null, which is why its
    // users check it.
    if (!refreshControl_ && table) {
        refreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
            table, LineArtRefreshBase::refreshAction(self(), &CommentViewController::onRefresh),
            "reclines", detail::ListScreens::darkGrey(), 2.0, 65, 1.0, 150, false, 0.7);
    }
    if (shouldRefresh && refreshControl_) {
        // At once: a touch on the list would stop the control's scroll to its drawing, whose
        // end is what startRefresh waits for, and the list would stay empty until pulled.
        refreshControl_->beginRefreshing();
        // Cleared so that coming back from a pushed page does not load the list again. Without a
        // control the wish stays set for the next appearance.
        shouldRefresh = false;
    }
    // The shadow falls outside the bar's bounds, so clipping has to be off on both the view and
    // its layer, or nothing of it would be seen.
    if (auto bar = bottomView.lock()) {
        CALayer& layer = *bar->layer();
        layer.setShadowPath(CGPath::createWithRect(bar->bounds()));
        layer.setShadowOffset(CGSize::make(0, 0));
        layer.setShadowColor(UIColor::blackColor()->CGColor());
        layer.setShadowOpacity(0.1f);
        bar->setClipsToBounds(false);
        layer.setMasksToBounds(false);
    }
    // This method runs at each appearance. Without the flag a second visit would register again,
    // and each keyboard notification would be handled twice.
    if (!observingKeyboard_) {
        observingKeyboard_ = true;
        auto center = NSNotificationCenter::defaultCenter();
        center->addObserver(self(), &CommentViewController::onKeyBoardShow,
                            UIKeyboardWillShowNotification);
        center->addObserver(self(), &CommentViewController::onKeyBoardHide,
                            UIKeyboardWillHideNotification);
    }
}

// ---- The reply header ----

void CommentViewController::setCommentReceiver(std::shared_ptr<User> receiver) {
    // The receiver is stored first because commentReceiverHeader reads it. Text already in the
    // field is kept behind the new header, and a null receiver adds nothing.
    commentReceiver_ = std::move(receiver);
    if (commentTextView_)
        commentTextView_->setText(commentReceiverHeader() + commentTextView_->text());
}

// For a receiver named "abc" this is "回复 abc：", with the full-width colon. Sending and clipping
// compare the text with it byte for byte, so it must be built here and nowhere else.
std::string CommentViewController::commentReceiverHeader() const {
    if (!commentReceiver_) return {};
    return "回复 " + commentReceiver_->userName + "：";
}

// "回复 abc：hi" gives "hi": the header's 13 bytes are cut off, and as the text was found to begin
// with them, the cut cannot split a character. Once the user has edited the header, the whole text
// counts as the comment.
std::string CommentViewController::clipReceiverHeader() const {
    const std::string text = commentTextView_ ? commentTextView_->text() : std::string();
    const std::string header = commentReceiverHeader();
    if (commentReceiver_ && text.starts_with(header)) return text.substr(header.size());
    return text;
}

// ---- Keyboard and mask ----

void CommentViewController::moveInputBar(CGFloat bottom, double duration, unsigned options) {
    // The bottom is the distance from the root's lower edge: the keyboard's height, or 0 to rest.
    // Calling layoutIfNeeded inside the animation is what makes the bar glide; a changed constant
    // alone would take effect at the next layout, without animation.
    auto constraint = bottomViewBottomCons.lock();
    if (!constraint) return;
    std::weak_ptr<UIView> root = view();
    std::weak_ptr<NSLayoutConstraint> weak = constraint;
    UIView::animateWithDuration(duration, 0, options,
                                [weak, bottom, root] {
                                    if (auto c = weak.lock()) c->setConstant(bottom);
                                    if (auto v = root.lock()) v->layoutIfNeeded();
                                },
                                {});
}

namespace {

// Falls back to the platform's usual keyboard height when the notification carries no end frame,
// so that the bar still rises.
CGFloat commentKeyboardHeight(const NSNotification& notification) {
    const NSValue* end = notification.userInfoObject<NSValue>(UIKeyboardFrameEndUserInfoKey);
    return end ? end->CGRectValue().size.height : UIKeyboard::kHeight;
}

double commentKeyboardDuration(const NSNotification& notification) {
    const Value* duration =
        notification.userInfoObject<Value>(UIKeyboardAnimationDurationUserInfoKey);
    return duration ? duration->doubleValue(UIKeyboard::kAnimationDuration)
                    : UIKeyboard::kAnimationDuration;
}

// The notification gives a bare curve number, while the animation options hold the curve from bit
// 16 up: curve 7 becomes 7 << 16 = 458752. Passed unshifted, the number would set other option
// bits.
unsigned commentKeyboardCurve(const NSNotification& notification) {
    const Value* curve = notification.userInfoObject<Value>(UIKeyboardAnimationCurveUserInfoKey);
    const int64_t value = curve ? curve->integerValue(0) : int64_t(UIKeyboard::kAnimationCurve);
    return unsigned(value) << 16;
}

}  // namespace

// keyboardIsShowing_ tells showInputRefusal later whether it has to keep its message clear of the
// keys.
void CommentViewController::onKeyBoardShow(const NSNotification& notification) {
    keyboardIsShowing_ = true;
    showMaskView(true);
    moveInputBar(commentKeyboardHeight(notification), commentKeyboardDuration(notification),
                 commentKeyboardCurve(notification));
}

void CommentViewController::onKeyBoardHide(const NSNotification& notification) {
    keyboardIsShowing_ = false;
    showMaskView(false);
    moveInputBar(0, commentKeyboardDuration(notification), commentKeyboardCurve(notification));
}

// While a fade-out runs, further calls return at once, for showing and hiding alike, so that its
// completion alone settles whether the mask is hidden.
void CommentViewController::showMaskView(bool show) {
    auto mask = maskView.lock();
    if (!mask || gMaskIsHiding) return;
    // The animations hold the mask weakly: its layer keeps them until they end.
    std::weak_ptr<UIView> weakMask = mask;
    // The mask is unhidden before the fade, since a hidden view draws nothing whatever its alpha.
    if (show) {
        mask->setHidden(false);
        UIView::animateWithDuration(0.3, [weakMask] {
            if (auto m = weakMask.lock()) m->setAlpha(1.0);
        });
        return;
    }
    // The fade-out starts from full alpha even when a fade-in was cut short. The flag goes up
    // before the animation starts and comes down in its completion.
    mask->setAlpha(1.0);
    gMaskIsHiding = true;
    UIView::animateWithDuration(
        0.3,
        [weakMask] {
            if (auto m = weakMask.lock()) m->setAlpha(0);
        },
        [weakMask](bool) {
            // The flag is cleared outside the check: if the screen went away during the fade, a
            // flag left set would keep the masks of later comments screens from showing or hiding.
            if (auto m = weakMask.lock()) m->setHidden(true);
            gMaskIsHiding = false;
        });
}

// Takes the mask away at once instead of waiting for the fade. Giving up the first responder then
// sends the keyboard away, and onKeyBoardHide brings the bar down.
void CommentViewController::hideKeyboard() {
    if (auto mask = maskView.lock()) mask->setHidden(true);
    if (commentTextView_) commentTextView_->resignFirstResponder();
}

// The argument is a difference and not a height: a bar of 44 with a change of 17 goes to 61, and
// -17 brings it back. As the bar's lower edge is pinned, it grows upwards.
void CommentViewController::onHeightChanged(CGFloat change) {
    auto constraint = bottomViewHeightCons.lock();
    if (!constraint) return;
    std::weak_ptr<UIView> root = view();
    const CGFloat height = constraint->constant() + change;
    std::weak_ptr<NSLayoutConstraint> weak = constraint;
    UIView::animateWithDuration(0.2, [weak, height, root] {
        if (auto c = weak.lock()) c->setConstant(height);
        if (auto v = root.lock()) v->layoutIfNeeded();
    });
}

// ---- Loading ----

void CommentViewController::onRefresh() {
    // Asks for the first page, without a cursor. The reply handler settles list, end, cursors and
    // generation before it reloads the table, because the rows are built from them.
    std::weak_ptr<CommentViewController> weak = self();
    askForCommentPage(
        isMyComment, textCard ? textCard->textCardId : "", std::nullopt,
        [weak](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            auto comments = commentsOf(reply);
            // Counted now, because the list is moved away below and the end of the paging is
            // judged by this number.
            const size_t count = comments.size();
            if (!comments.empty()) {  // (1)
                // These comments are all by the signed-in user, so they take the account's present
                // avatar path, whatever path came with the reply.
                if (screen->isMyComment) {
                    const auto& me = AccountManager::sharedAccountManager()->mySelf();
                    for (auto& comment : comments)
                        if (comment->creator)
                            comment->creator->smallAvatarPath = me->smallAvatarPath;
                }
                screen->commentList_ = std::move(comments);
                screen->keptHeights_.clear();  // (5)
            }
            // An empty reply counts 0 and so ends the paging, while the comments shown before stay
            // in the list.
            screen->noMoreData_ = count < size_t(kPageSize);
            const auto& list = screen->commentList_;
            // Starts from the list now on screen, which after an empty reply is still the old one.
            // An empty list starts with no cursor.
            screen->paging_.restart(list.empty() ? std::string() : cursorOf(*list.back()));
            // Goes up even when the comments were kept: a page asked for before this point belongs
            // to the earlier run of cursors and must not be added.
            ++screen->listGeneration_;
            screen->stopRefresh();
            if (auto table = screen->mainTableView.lock()) table->reloadData();
            // One-time hints.
            if (screen->commentList_.empty()) return;
            // Each mode has its own flag, so a user sees one hint for swiping and one for tapping,
            // once each.
            auto config = SystemConfigManager::sharedManager();
            const char* flag = screen->isMyComment
                                   ? SystemConfigManager::kHasShowHintSwipeDeleteComment
                                   : SystemConfigManager::kHasShowHintClickComment;
            const auto shown = config->getConfig(flag);
            if (shown && shown->integerValue(0) != 0) return;
            QVHint::showInWindow(screen->view()->window(), screen->isMyComment
                                                               ? "左划可出现删除按钮"
                                                               : "点击每条内容可回复/删除");
            config->setConfig(flag, Value(1));
        },
        [weak](const ServerAPI::Failure& failure) {
            // A failed refresh changes neither the list nor its paging state, so the comments on
            // screen can still be used and paged on.
            auto screen = weak.lock();
            if (!screen) return;
            screen->stopRefresh();
            screen->showFailure(failure);
        });
}

void CommentViewController::onLoadMore() {
    if (isLoadingMore_) return;  // (2)
    auto table = mainTableView.lock();
    // Without a last comment there is nothing to ask on from; the load-more row is drawn again to
    // show the end.
    if (commentList_.empty()) {
        noMoreData_ = true;
        if (table) table->reloadData();
        return;
    }
    // Redraws the load-more row alone, whose index equals the number of comments: with 20 comments
    // they fill rows 0 to 19 and it is row 20. It may be used only while the number of rows is
    // unchanged, because the table expects the same count when single rows reload.
    auto endPaging = [](CommentViewController& screen) {
        screen.noMoreData_ = true;
        if (auto list = screen.mainTableView.lock())
            list->reloadRowsAtIndexPaths(
                {NSIndexPath::indexPathForRow(NSInteger(screen.commentList_.size()), 0)},
                UITableViewRowAnimationFade);
    };
    const std::string cursor = cursorOf(*commentList_.back());
    if (cursor.empty()) return endPaging(*this);  // (6)
    isLoadingMore_ = true;
    // Remembered with the request. If it is 3 here and a refresh makes it 4 before the page
    // arrives, the answer finds the difference and drops the page.
    const uint64_t generation = listGeneration_;
    std::weak_ptr<CommentViewController> weak = self();
    // The cursor is the last comment's id as the number the server pages by.
    askForCommentPage(
        isMyComment, textCard ? textCard->textCardId : "", cursor,
        [weak, generation, endPaging, cursor](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            // Cleared before the check of the generation. A dropped page that left it set would
            // block the loading of further pages for good.
            screen->isLoadingMore_ = false;
            if (generation != screen->listGeneration_) return;  // (2)
            auto comments = commentsOf(reply);
            // Read before the comments are moved into the list, after which this vector holds
            // empty pointers.
            const std::string next = comments.empty() ? "" : cursorOf(*comments.back());
            const size_t added = detail::PagingState::countNew(
                screen->commentList_, comments,
                [](const VeskComment& comment) { return comment.commentId; });
            const auto verdict = screen->paging_.judge(cursor, added, next);  // (6)
            // A repeat ends the paging without adding its comments. A last page differs: its
            // comments are still added below, and then nothing more is asked for.
            if (verdict == detail::PagingState::Page::Repeat) return endPaging(*screen);
            if (verdict == detail::PagingState::Page::Last) screen->noMoreData_ = true;
            for (auto& comment : comments) screen->commentList_.push_back(std::move(comment));
            if (auto list = screen->mainTableView.lock()) list->reloadData();
        },
        [weak, generation, endPaging](const ServerAPI::Failure&) {
            // A failed page ends the paging without a notice, and the next successful refresh
            // opens it again. If a refresh came in between, the failure belongs to the old list
            // and leaves the new one alone.
            auto screen = weak.lock();
            if (!screen) return;
            screen->isLoadingMore_ = false;
            QVLog::log("【加载more评论失败】");
            if (generation == screen->listGeneration_) endPaging(*screen);
        });
}

void CommentViewController::stopRefresh() {
    if (refreshControl_) refreshControl_->finishingLoading();
}

void CommentViewController::showFailure(const ServerAPI::Failure& failure) {
    ServerFailureToast::show(failure, view()->window(), kNoticeDuration);
}

void CommentViewController::showInputRefusal(const std::string& text) {
    auto window = view()->window();
    auto bar = bottomView.lock();
    // With no keyboard up there is nothing to keep clear of, so the message takes its ordinary
    // place in the window.
    if (!keyboardIsShowing_ || !window || !bar) {
        QVTextNotificationView::initWithMessage(text, 0, 1, true)
            ->showInWindow(window, kInputToastDuration);
        return;
    }
    // In the middle of the list's part left between the navigation bar and the input bar
    // riding on the keyboard: clear of the text being written, its send button and the keys.
    const CGFloat top = detail::ListScreens::topInsetUnderBar(statusBarHiddenWhenOpened_);
    // Converting to a null view gives window coordinates, so this is the bar's upper edge as it
    // stands now. With the list's top at 64 and the bar at 300, the message gets the 236 points
    // between them.
    const CGFloat bottom = bar->convertRectToView(bar->bounds(), nullptr).minY();
    QVTextNotificationView::initWithMessage(text, 0, 0, true)
        ->showInWindow(window, kInputToastDuration,
                       CGRect::make(0, top, window->bounds().size.width, bottom - top));
}

// ---- Writing ----

void CommentViewController::onNewComment() {
    // The user's own list spans many cards and names none to write to, so sending does nothing
    // there.
    if (isMyComment || !textCard) return;
    // A text holding just the header, or the header and blanks, comes out empty here and is
    // refused like an empty field.
    const std::string text = QVStringKit::stringByTrimString(clipReceiverHeader());  // (3)
    if (text.empty()) {
        showInputRefusal("内容为空");
        return;
    }
    // The length is counted as NSString does, in UTF-16 units: "感" counts 1, where the size of the
    // std::string would give 3.
    if (NSString::length(text) > NSUInteger(kMaxLength)) {
        showInputRefusal("内容不可超过" + std::to_string(kMaxLength) + "字符");
        return;
    }
    // Shown until the server answers. It goes up after the checks, so that a refused text does not
    // leave it standing.
    QVCircleLoadFullScreenView::showInWindow(view()->window(), 0.5);
    std::optional<std::string> receiverId;
    std::shared_ptr<User> receiver;
    const std::string header = commentReceiverHeader();
    // The same test as in clipReceiverHeader, so text and receiver agree: either the header is cut
    // and the receiver's id is sent, or the whole text goes out as a plain comment without a
    // receiver.
    if (commentReceiver_ && !commentReceiver_->uid.empty() && !header.empty() &&
        commentTextView_->text().starts_with(header)) {
        receiverId = commentReceiver_->uid;
        // A new user with just the id and the name, taken before the request: the reply handler
        // clears commentReceiver_, and the comment in the list should not change along with the
        // user object.
        receiver = std::make_shared<User>();
        receiver->uid = commentReceiver_->uid;
        receiver->userName = commentReceiver_->userName;
    }
    std::weak_ptr<CommentViewController> weak = self();
    // Success holds the screen itself, so that a comment the server took is still counted and
    // announced after the user has left. Failure has just a notice to show and holds it weakly.
    ServerAPI::newcomment(
        text, textCard->textCardId, receiverId,
        [screen = self(), text, receiver](const Value& reply) {
            auto comment = std::make_shared<VeskComment>();
            comment->creator = AccountManager::sharedAccountManager()->mySelf();
            comment->content = text;
            comment->receiver = receiver;
            // This card carries only its id. popUpMenu therefore finds no card owner for the
            // comment and allows its deletion because the signed-in user wrote it.
            comment->textCard = std::make_shared<TextCard>();
            comment->textCard->textCardId = screen->textCard->textCardId;
            // (4) The id, when the server tells it.
            if (const Value* id = reply.find("commentid")) {
                // An id of 123 may come as "123" or as a number; both end as the string "123". A
                // value of another type leaves the id empty, and the comment is then looked up
                // below.
                if (id->isString())
                    comment->commentId = id->stringValue();
                else if (id->isNumber())
                    comment->commentId = std::to_string(id->integerValue(0));
            }
            QVCircleLoadFullScreenView::hide();
            screen->commentTextView_->resignFirstResponder();
            screen->commentTextView_->setText("");
            screen->commentTextView_->setHintText(kHintText);
            screen->commentReceiver_ = nullptr;
            // Goes in at the front, so the last comment, from which the next page is asked, stays
            // the same unless the list was empty.
            screen->commentList_.insert(screen->commentList_.begin(), comment);
            if (auto table = screen->mainTableView.lock()) table->reloadData();
            // Raised before the title is set and the notification is posted, because the title
            // reads the count and the observers receive this same card.
            screen->textCard->commentCount += 1;
            screen->setUpNavTitle();
            NSNotificationCenter::defaultCenter()->postNotificationName(kNewCommentNotification,
                                                                        screen->textCard);
            if (comment->commentId.empty()) screen->fetchPostedComment(comment);  // (4)
        },
        [weak](const ServerAPI::Failure& failure) {
            auto screen = weak.lock();
            if (!screen) return;
            QVCircleLoadFullScreenView::hide();
            ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                                     kNoticeDuration);
        });
}

// The posted object itself marks the row to replace. If no comment on the page fits, or the
// request fails, the row stays as it is, without an id.
void CommentViewController::fetchPostedComment(const std::shared_ptr<VeskComment>& posted) {
    std::weak_ptr<CommentViewController> weak = self();
    ServerAPI::getcommentbycard(
        posted->textCard->textCardId, std::nullopt,
        [weak, posted](const Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            auto& list = screen->commentList_;
            // Found by pointer and not by content, so another comment with the same words is not
            // taken for it. The iterator stays valid down to the replacement, as nothing between
            // changes the list.
            const auto at = std::find(list.begin(), list.end(), posted);
            if (at == list.end()) return;  // a refresh replaced it meanwhile
            // Keeps an older comment with the same words from being taken. If "good" was written
            // before and is listed with id 7, that one is passed over and the new "good" with id 9
            // is chosen.
            std::set<std::string> known;
            for (const auto& comment : list) known.insert(comment->commentId);
            // No receiver and a receiver without a uid both give "", so a plain comment matches a
            // plain one.
            const auto receiverOf = [](const VeskComment& comment) {
                return comment.receiver ? comment.receiver->uid : std::string();
            };
            for (auto& comment : commentsOf(reply)) {
                if (comment->commentId.empty() || known.count(comment->commentId) ||
                    !isSignedInUser(comment->creator) || comment->content != posted->content ||
                    receiverOf(*comment) != receiverOf(*posted))
                    continue;
                // (5) A new object in the same row: measured anew, the rows around it stay.
                *at = std::move(comment);
                if (auto table = screen->mainTableView.lock()) table->reloadData();
                return;
            }
        },
        [](const ServerAPI::Failure&) { QVLog::log("【新评论的id未取到】"); });
}

// Closes the whole navigation controller and does not merely pop this screen.
void CommentViewController::onTapClose() {
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimated(true, nullptr);
}

// ---- The menu, replying and deleting ----

std::shared_ptr<VeskComment> CommentViewController::selectedComment() const {
    // The index is kept from an earlier tap, and a refresh may have shortened the list since, so
    // it is checked again at each use.
    if (selectedCommentIndex_ < 0 || size_t(selectedCommentIndex_) >= commentList_.size())
        return nullptr;
    return commentList_[size_t(selectedCommentIndex_)];
}

// Another user's comment can be answered; one's own cannot. Deletion is open to the comment's
// writer, the card's owner and editors. On one's own card a stranger's comment thus offers "回复"
// and "删除", while an editor who owns neither sees "【Admin】删除评论" instead of "删除".
void CommentViewController::popUpMenu(NSInteger row) {
    if (row < 0 || size_t(row) >= commentList_.size()) return;
    const auto& comment = commentList_[size_t(row)];
    const bool mine = isSignedInUser(comment->creator);
    const bool cardIsMine = comment->textCard && isSignedInUser(comment->textCard->creator);
    const bool mayDelete = mine || cardIsMine;
    const bool isEditor = AccountManager::sharedAccountManager()->mySelf()->isEditor;
    const bool deletable = !comment->commentId.empty();  // (4)

    auto sheet = std::make_shared<QVActionSheet>();
    // The sheet's blocks may run after the screen has gone, so they look it up at the tap and do
    // nothing when it is no longer there.
    ResponderRef<CommentViewController> ref(this);
    if (!mine) {
        sheet->items.push_back(QVActioinSheetItem::initWithTitle(
            "回复",
            [ref] {
                if (auto* screen = ref.get()) screen->onReply();
            },
            false));
    }
    if (deletable && (mayDelete || isEditor)) {
        auto item = QVActioinSheetItem::initWithTitle(
            mayDelete ? "删除" : "【Admin】删除评论",
            [ref] {
                if (auto* screen = ref.get()) screen->onDelete();
            },
            false);
        item->setItemTitleColor(UIColor::redColor());
        sheet->items.push_back(item);
    }
    sheet->showInView(view());
}

// Takes the comment from the stored index at the moment of the tap, so selectedCommentIndex_ must
// not be changed while the menu is up.
void CommentViewController::onReply() {
    if (auto comment = selectedComment()) setCommentReceiver(comment->creator);
}

// Both the menu and the swipe come through here. Nothing is sent until "确定删除" is tapped in this
// second sheet.
void CommentViewController::onDelete() {
    auto sheet = std::make_shared<QVActionSheet>();
    ResponderRef<CommentViewController> ref(this);
    auto item = QVActioinSheetItem::initWithTitle(
        "确定删除",
        [ref] {
            if (auto* screen = ref.get()) screen->justDoDelete();
        },
        false);
    sheet->items.push_back(item);
    sheet->showInView(view());
}

// The index is turned into the comment object once, when the user confirms. From then on the
// request and its answer work with the object, so rows that move meanwhile do no harm.
void CommentViewController::justDoDelete() {
    auto comment = selectedComment();
    if (!comment || comment->commentId.empty()) return;  // (4)
    QVCircleLoadFullScreenView::showInView(view(), 0.5);
    std::weak_ptr<CommentViewController> weak = self();
    ServerAPI::deletecomment(
        comment->commentId,
        [weak, comment](const Value&) {
            // Hidden before the screen is looked up, so that it goes away even when the screen is
            // already gone.
            QVCircleLoadFullScreenView::hide();
            auto screen = weak.lock();
            if (!screen) return;
            // The comment itself, wherever the list has moved it meanwhile.
            auto& list = screen->commentList_;
            std::erase(list, comment);
            screen->keptHeights_.erase(comment->commentId);  // (5)
            if (auto table = screen->mainTableView.lock()) {
                table->reloadSections({0}, UITableViewRowAnimationFade);
                if (screen->refreshControl_) screen->refreshControl_->scrollViewDidScroll();
            }
            // The user's own list may have no card set. The count is then left alone, but the
            // notification still goes out, with a null card.
            if (screen->textCard) screen->textCard->commentCount -= 1;
            screen->setUpNavTitle();
            NSNotificationCenter::defaultCenter()->postNotificationName(kNewCommentNotification,
                                                                        screen->textCard);
        },
        [weak](const ServerAPI::Failure& failure) {
            QVCircleLoadFullScreenView::hide();
            if (auto screen = weak.lock()) screen->showFailure(failure);
        });
}

// ---- The table ----

NSInteger CommentViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger) {
    // The extra row is the load-more row, present even for an empty list: 0 comments make 1 row,
    // and 20 make 21.
    return NSInteger(commentList_.size()) + 1;
}

std::shared_ptr<UITableViewCell> CommentViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const auto row = size_t(indexPath.row());
    if (row < commentList_.size()) {
        if (isMyComment) {
            // The static cast relies on viewDidLoad having registered this class's own nib under
            // the identifier. Changing one without the other would give a cell of the wrong type.
            auto cell = std::static_pointer_cast<CommentNoticeCell>(
                tableView.dequeueReusableCellWithIdentifier(CommentNoticeCell::kReuseIdentifier,
                                                            indexPath));
            cell->fillContentWithComment(*commentList_[row]);
            cell->setDelegate(this);
            return cell;
        }
        auto cell = std::static_pointer_cast<CommentTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(CommentTableViewCell::kReuseIdentifier,
                                                        indexPath));
        cell->setDelegate(this);
        cell->fillDataWithComment(*commentList_[row]);
        return cell;
    }
    // The row's look depends on noMoreData_ and on whether there are comments, so code that
    // changes either has to reload at least this row.
    return detail::ListScreens::loadMoreRow(
        tableView, indexPath, {.noMoreData = noMoreData_, .hasRows = !commentList_.empty()},
        [this] { onLoadMore(); });
}

CGFloat CommentViewController::measureCommentHeight(UITableView& table, const VeskComment& comment,
                                                    bool ownMode) {
    // One prototype per mode, made once and kept for the life of the process.
    static std::shared_ptr<CommentNoticeCell> noticePrototype;
    static std::shared_ptr<CommentTableViewCell> commentPrototype;
    // The prototype gets the table's width before it is filled and measured, because the wrapping
    // of the text, and with it the height, depends on the width. The prototypes are shared by the
    // screens, so each measurement sets both width and content anew.
    const CGFloat width = table.bounds().size.width;
    if (ownMode) {
        if (!noticePrototype)
            noticePrototype = std::dynamic_pointer_cast<CommentNoticeCell>(
                CommentNoticeCell::nib()->instantiateWithOwner(nullptr).front());
        CGRect frame = noticePrototype->frame();
        frame.size.width = width;
        noticePrototype->setFrame(frame);
        noticePrototype->fillContentWithComment(comment);
        return noticePrototype->getWrappedHeight();
    }
    if (!commentPrototype)
        commentPrototype = std::dynamic_pointer_cast<CommentTableViewCell>(
            CommentTableViewCell::nib()->instantiateWithOwner(nullptr).front());
    CGRect frame = commentPrototype->frame();
    frame.size.width = width;
    commentPrototype->setFrame(frame);
    commentPrototype->fillDataWithComment(comment);
    return commentPrototype->getWrappedHeight();
}

CGFloat CommentViewController::tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                                const NSIndexPath& indexPath) {
    const auto row = size_t(indexPath.row());
    // The load-more row lies past the comments and has a fixed height; the check also keeps the
    // index below within the list.
    if (row >= commentList_.size()) return kFooterRowHeight;
    return heightOfComment(tableView, commentList_[row]);
}

CGFloat CommentViewController::heightOfComment(UITableView& table,
                                               const std::shared_ptr<VeskComment>& comment) {
    const CGFloat width = table.bounds().size.width;
    // Another width wraps the texts differently and makes all kept heights wrong at once, so the
    // whole map goes.
    if (width != keptHeightsWidth_) {
        keptHeights_.clear();
        keptHeightsWidth_ = width;
    }
    if (comment->commentId.empty()) return measureCommentHeight(table, *comment, isMyComment);
    // An id met for the first time creates an entry here whose comment is null, which differs from
    // the one asked for and so leads to the measuring below.
    KeptHeight& kept = keptHeights_[comment->commentId];
    // Id and object must both match. If a refresh brings id 7 as a new object, the pointers differ
    // and the entry is measured and overwritten. The entry holds the comment weakly and so does
    // not keep a replaced one alive.
    if (kept.comment.lock() != comment)
        kept = {comment, measureCommentHeight(table, *comment, isMyComment)};
    return kept.height;
}

// Swiping deletes in the user's own list alone, and not on its load-more row. In a card's list
// deletion goes through the menu.
UITableViewCellEditingStyle CommentViewController::tableViewEditingStyleForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    if (isMyComment && size_t(indexPath.row()) < commentList_.size())
        return UITableViewCellEditingStyleDelete;
    return UITableViewCellEditingStyleNone;
}

// The row is not removed here: onDelete asks first, and justDoDelete takes the comment out once
// the server has agreed. Until then the table and the list keep the same number of rows.
void CommentViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    UITableView&, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyleDelete) return;
    selectedCommentIndex_ = int32_t(indexPath.row());
    onDelete();
}

// Null until viewDidAppear has made the control.
LineArtRefreshBase* CommentViewController::scrollingRefreshControl() const {
    return refreshControl_.get();
}

// ---- Cell taps ----

void CommentViewController::onTapComentAvatar(CommentTableViewCell& cell) {
    // The row is looked up at the tap and not stored in the cell, since cells are reused and rows
    // move. A cell that is no longer in the table has no path, and the tap does nothing.
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (path) openWriterPage(size_t(path->row()));
}

void CommentViewController::onTapAvatar(CommentNoticeCell& cell) {
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (path) openWriterPage(size_t(path->row()));
}

// The row may be past the list if the comments changed before the tap arrived. A comment without a
// writer opens nothing.
void CommentViewController::openWriterPage(size_t row) {
    if (row >= commentList_.size()) return;
    const auto& writer = commentList_[row]->creator;
    auto navigation = navigationController();
    if (!writer || !navigation) return;
    auto page = std::make_shared<UserInfoViewController>();
    page->setShouldAutoRefresh(true);
    page->setUser(writer);
    MainViewController::mainController()->hideTabBar(true);
    navigation->pushViewController(page, true);
}

void CommentViewController::onTapCommentContent(CommentTableViewCell& cell) {
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || size_t(path->row()) >= commentList_.size()) return;
    // Stored before the menu opens, because replying and deleting find their comment through it.
    selectedCommentIndex_ = int32_t(path->row());
    popUpMenu(path->row());
}

void CommentViewController::onTapTextCard(CommentNoticeCell& cell) {
    auto table = mainTableView.lock();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || size_t(path->row()) >= commentList_.size()) return;
    // Held here as well as in the list, so the comment stays alive if a refresh replaces the list
    // while its card is open.
    tmpSelectedComment_ = commentList_[size_t(path->row())];
    if (!tmpSelectedComment_->textCard) return;
    // The pager's list: that one card, kept here while the pager shows it.
    selectedCards_ = {tmpSelectedComment_->textCard};
    auto navigation = navigationController();
    if (!navigation) return;
    auto pager = std::make_shared<DetailTextCardViewController>();
    // The pager gets its cards from this screen through detailTextCardListDele_textCards, so
    // selectedCards_ is filled before the pager is made and pushed.
    pager->setDelegate(this);
    pager->shouldRefresh = true;
    // The list is this one card and this screen has no further cards to give, so the pager is told
    // not to ask for more.
    pager->forbiddenLoadMore = true;
    if (auto main = MainViewController::mainController()) main->hideTabBar(true);
    navigation->pushViewController(pager, true);
}

// Hands out the member itself and no copy: a change made through the reference changes this
// screen's list, and the reference is good only as long as the screen lives.
DetailTextCardListDelegate::TextCards& CommentViewController::detailTextCardListDele_textCards() {
    return selectedCards_;
}
