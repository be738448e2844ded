/*
 * Builds and runs the header of a user's page: avatar, two counts, follow button and a row of
 * tabs. Filling stores the user and writes the labels, and layout then centres the block from the
 * button's current height, so a height of 0 closes the gap on one's own page. A follow or unfollow
 * goes through one request at a time, guarded by a flag; the user's state changes when the server
 * accepts, and the title is then set again from that state. The remaining taps go to the delegate
 * or open the avatar picture. The width of the tabs is worked out at the first layout, so the home
 * page flag should be set before that.
 */
#include "cards/UserInfoCollectionViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/CMDManager.h"
#include "app/GlobalToDo.h"
#include "app/QVLog.h"
#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/User.h"
#include "cards/detail/CardCellStyle.h"
#include "cards/detail/CardPicture.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheet.h"
#include "ui/QVPicViewer.h"

namespace {

std::shared_ptr<UIColor> headerAccent() {
    return UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1);
}

std::shared_ptr<UIColor> headerHairline() { return UIColor::colorWithWhite(224 / 255.0, 1); }

// The longest value, the smallest 64-bit number, takes 20 characters and a terminator, which fits
// in 24. The cast matches the format whatever type int64_t stands for on the platform.
std::string countText(int64_t count) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(count));
    return text;
}

void writeCount(const std::weak_ptr<UILabel>& label, int64_t count) {
    if (auto l = label.lock()) l->setText(countText(count));
}

// A tab of the row: the count over its caption (or the caption alone, centred).
std::shared_ptr<UIView> makeHeaderTab(UINibBuilder& b, const char* caption,
                                      std::shared_ptr<UILabel>* count) {
    auto tab = b.make<UIView>(CGRect::make(0, 0, 125, 56));
    // The count pointer selects the form of the tab. With one, the count takes y 8 to 30 and a
    // small grey caption 31 to 48; with null, the larger caption fills the whole 56 points.
    auto name = b.make<UILabel>(count ? CGRect::make(0, 31, 125, 17) : CGRect::make(0, 0, 125, 56));
    detail::CardCellStyle::styleSmallLine(*name, count ? 12 : 15);
    if (count) name->setTextColor(UIColor::colorWithWhite(150 / 255.0, 1));
    name->setText(caption);
    // The tab's width is set later by a constraint, so its labels have to stretch with it to keep
    // their texts centred; a caption on its own follows the height as well.
    name->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              (count ? 0u : UIViewAutoresizingFlexibleHeight));
    tab->addSubview(name);
    if (count) {
        *count = b.make<UILabel>(CGRect::make(0, 8, 125, 22));
        detail::CardCellStyle::styleSmallLine(**count, 17);
        (*count)->setText("0");
        (*count)->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        tab->addSubview(*count);
    }
    return tab;
}

// One of the two counts under the avatar: the number and its caption, reading toward the
// separator in the middle ("12 订阅者 | 订阅 5").
std::shared_ptr<UIView> makeHeaderCount(UINibBuilder& b, const CGRect& frame, const char* caption,
                                        bool numberFirst, std::shared_ptr<UILabel>* number) {
    // The two forms mirror each other. For a width of 180 with the number first, the number takes
    // 0 to 130, right-aligned, and the caption 134 to 180. Otherwise the caption takes 0 to 32,
    // right-aligned, and the number 36 to 180. Both leave 4 points between the two texts.
    auto view = b.make<UIView>(frame);
    const CGFloat w = frame.size.width;
    constexpr CGFloat kCaption = 46;
    *number = b.make<UILabel>(
        numberFirst ? CGRect::make(0, 0, w - kCaption - 4, frame.size.height)
                    : CGRect::make(kCaption - 10, 0, w - kCaption + 10, frame.size.height));
    detail::CardCellStyle::styleRowText(**number, 16);
    (*number)->setTextAlignment(numberFirst ? NSTextAlignment::Right : NSTextAlignment::Left);
    (*number)->setText("0");
    auto name =
        b.make<UILabel>(numberFirst ? CGRect::make(w - kCaption, 0, kCaption, frame.size.height)
                                    : CGRect::make(0, 0, kCaption - 14, frame.size.height));
    detail::CardCellStyle::styleRowText(*name, 13, true);
    name->setTextAlignment(numberFirst ? NSTextAlignment::Left : NSTextAlignment::Right);
    name->setText(caption);
    view->addSubview(*number);
    view->addSubview(name);
    return view;
}

// The layout file "UserInfoCollectionViewCell" (375 x 232): the round 72-point avatar, the two
// counts under it with a separator between them and the follow button (its height a
// constraint: 0 on one's own page) form one block, centred at layout in the room above the
// 56-point tab row along the bottom (books, cards, comments; one tab's width a constraint, the
// others equal to it; the row clips what does not fit); the editors' id line sits in the top
// left corner.
std::vector<std::shared_ptr<UIView>> buildUserHeaderLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<UserInfoCollectionViewCell>(CGRect::make(0, 0, 375, 232));
    cell->setBackgroundColor(UIColor::whiteColor());
    UIView& content = *cell->contentView();

    // Centred for the design width: (375 - 72) / 2 = 151.5. The y value is a starting one that
    // placeHeaderBlock replaces.
    auto avatar = b.make<UIImageView>(CGRect::make(151.5, 18, 72, 72));
    detail::CardCellStyle::styleAvatar(*avatar, 72);
    avatar->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                UIViewAutoresizingFlexibleRightMargin);
    auto idLine = b.make<UILabel>(CGRect::make(10, 8, 130, 34));
    detail::CardCellStyle::styleRowText(*idLine, 11, true);
    // Room for the id and the note under it; the line stays hidden until fillData finds that the
    // signed-in user is an editor.
    idLine->setNumberOfLines(2);
    idLine->setHidden(true);

    std::shared_ptr<UILabel> fans, follows;
    // The boxes end at 180 and start at 195, 7.5 points either side of the middle at 187.5.
    // placeHeaderBlock keeps that spread for other widths.
    auto fansBox = makeHeaderCount(b, CGRect::make(0, 100, 180, 24), "订阅者", true, &fans);
    auto followBox = makeHeaderCount(b, CGRect::make(195, 100, 180, 24), "订阅", false, &follows);
    auto split = b.make<UIView>(CGRect::make(187, 105, 1, 14));
    split->setBackgroundColor(UIColor::colorWithWhite(200 / 255.0, 1));
    // These masks leave the widths fixed when the cell is resized, which placeHeaderBlock relies
    // on when it works out the x positions from the frame widths.
    for (const auto& v : {fansBox, split})
        v->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin);
    followBox->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);

    auto button = b.make<QVAlphaButton>();
    button->setTitle(UserInfoCollectionViewCell::kFollowTitle, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::fontWithName("FZZXHJW--GB1-0", 14));
    button->setBackgroundColor(headerAccent());

    auto tabs = b.make<UIView>();
    // Clipping is what hides the comments tab on other users' pages, where two tabs already fill
    // the row and the third lies beyond its right edge.
    tabs->setClipsToBounds(true);
    std::shared_ptr<UILabel> books, cards;
    auto booksTab = makeHeaderTab(b, "文集", &books);
    auto cardsTab = makeHeaderTab(b, "字句", &cards);
    auto commentsTab = makeHeaderTab(b, "评论", nullptr);
    auto hairline = b.make<UIView>(CGRect::make(0, 0, 375, 1));
    hairline->setBackgroundColor(headerHairline());
    hairline->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The hairline goes in last so that it is drawn over the tabs.
    for (const auto& v : {booksTab, cardsTab, commentsTab, hairline}) tabs->addSubview(v);

    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{
             avatar, idLine, fansBox, split, followBox, button, tabs})
        content.addSubview(v);

    // Just the views placed by constraints give up their autoresizing masks, as the constraints
    // made from a mask would conflict with the ones below. The avatar, the counts and the
    // separator keep theirs, since placeHeaderBlock moves them by frame.
    for (UIView* v : {static_cast<UIView*>(button.get()), tabs.get(), booksTab.get(),
                      cardsTab.get(), commentsTab.get()})
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, UIView*> outer = {{"follow", button.get()}, {"tabs", tabs.get()}};
    for (const char* row : {"V:[tabs(56)]|", "H:|[tabs]|", "H:[follow(90)]"})
        content.addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(row, 0, {}, outer));
    // The starting value is the sum of the block above the button: 18 + 72 + 10 + 24 + 10 = 134.
    // It is kept as an outlet because the block moves at each layout.
    auto buttonTop = NSLayoutConstraint::constraintWithItem(button.get(), NSLayoutAttributeTop,
                                                            NSLayoutRelationEqual, &content,
                                                            NSLayoutAttributeTop, 1, 134);
    content.addConstraint(buttonTop);
    content.addConstraint(NSLayoutConstraint::constraintWithItem(
        button.get(), NSLayoutAttributeCenterX, NSLayoutRelationEqual, &content,
        NSLayoutAttributeCenterX, 1, 0));
    auto buttonHeight = NSLayoutConstraint::constraintWithItem(
        button.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, UserInfoCollectionViewCell::kFollowButtonHeight);
    button->addConstraint(buttonHeight);
    const std::map<std::string, UIView*> row = {
        {"books", booksTab.get()}, {"cards", cardsTab.get()}, {"comments", commentsTab.get()}};
    // The horizontal format has no closing bar on purpose: the tabs may run past the row. With a
    // width of 187.5 they need 562.5 points, and a pin to the right edge of a 375-point row could
    // not hold.
    for (const char* format : {"H:|[books][cards(==books)][comments(==books)]", "V:|[books]|",
                               "V:|[cards]|", "V:|[comments]|"})
        tabs->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, row));
    // One constant steers all three tabs, since the other two are tied to the width of the books
    // tab.
    auto tabWidth = NSLayoutConstraint::constraintWithItem(booksTab.get(), NSLayoutAttributeWidth,
                                                           NSLayoutRelationEqual, nullptr,
                                                           NSLayoutAttributeNotAnAttribute, 1, 125);
    booksTab->addConstraint(tabWidth);

    cell->topImageView = avatar;
    cell->userIdLabel = idLine;
    cell->label_fans = fans;
    cell->label_Follow = follows;
    cell->fansView = fansBox;
    cell->followView = followBox;
    cell->followCountSplitView = split;
    cell->followButton = button;
    cell->followButtonHeightCons = buttonHeight;
    cell->followButtonTopCons = buttonTop;
    cell->tabView = tabs;
    cell->tabPerWidthCons = tabWidth;
    cell->label_bookCount = books;
    cell->label_textCardCount = cards;
    cell->zijuView = cardsTab;
    cell->commentView = commentsTab;
    return {cell};
}

// A tap recognizer on view that calls action on the cell while it lives.
void onTapOf(const std::weak_ptr<UIView>& view, UserInfoCollectionViewCell* cell,
             void (UserInfoCollectionViewCell::*action)()) {
    auto v = view.lock();
    if (!v) return;
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // The view is part of the cell and owns the recognizer, so the handler must not own the cell
    // in turn; a tap that finds the cell gone does nothing.
    ResponderRef<UserInfoCollectionViewCell> self(cell);
    tap->addTarget([self, action](UIGestureRecognizer&) {
        if (UserInfoCollectionViewCell* c = self.get()) (c->*action)();
    });
    v->addGestureRecognizer(tap);
}

// The server accepted a follow or unfollow of user: the state flips, both counts move by
// one, and the signed-in user is saved with the flag that makes the own page reload them.
void recordFollowAccepted(User& user) {
    auto account = AccountManager::sharedAccountManager();
    // The flip comes first, because the step is read from the new state. Following someone with 12
    // fans while following 5 oneself gives 13 and 6; unfollowing takes both back by one.
    user.hasFollowed = !user.hasFollowed;
    const int step = user.hasFollowed ? 1 : -1;
    account->mySelf()->followCount += step;
    user.fansCount += step;
    GlobalToDo::addToDo(GlobalToDo::kJustReloadFollowCnt, Value(1));
    account->saveMyself();
}

}  // namespace

UserInfoCollectionViewCell::~UserInfoCollectionViewCell() = default;

// The layout is registered once, under the same name as the reuse identifier, and looked up from
// then on.
std::shared_ptr<UINib> UserInfoCollectionViewCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildUserHeaderLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void UserInfoCollectionViewCell::awakeFromNib() {
    // Zero marks the tab width as not worked out yet; the first layoutSubviews sees it and calls
    // refreshTabViewLayout.
    tabMulti = 0;
    onTapOf(fansView, this, &UserInfoCollectionViewCell::onTapFans);
    onTapOf(followView, this, &UserInfoCollectionViewCell::onTapSubsription);
    onTapOf(zijuView, this, &UserInfoCollectionViewCell::onTapZiju);
    if (auto button = followButton.lock()) {
        ResponderRef<UserInfoCollectionViewCell> self(this);
        button->addTarget(
            [self](UIControl&, const UIEvent*) {
                if (UserInfoCollectionViewCell* c = self.get()) c->onTapFollow();
            },
            UIControlEventTouchUpInside);
        button->layer()->setMasksToBounds(true);
        button->layer()->setCornerRadius(2.0);
    }
    // An image view takes no touches by default, so the recognizer added next depends on this.
    if (auto avatar = topImageView.lock()) avatar->setUserInteractionEnabled(true);
    onTapOf(topImageView, this, &UserInfoCollectionViewCell::onTapAvatar);
    if (auto comments = commentView.lock()) comments->setUserInteractionEnabled(true);
    onTapOf(commentView, this, &UserInfoCollectionViewCell::onTapMyComment);
}

// Centres the avatar, counts and button as one block in the room above the tabs. On one's own page
// in a 232-point cell the room is 232 - 56 = 176 and the block 72 + 10 + 24 = 106, so the top is
// (176 - 106) / 2 = 35 and the counts start at 117. The sizes repeat those of the layout function
// and have to change together with them.
void UserInfoCollectionViewCell::placeHeaderBlock() {
    constexpr CGFloat kTabRow = 56, kAvatar = 72, kCountsGap = 10, kCounts = 24, kButtonGap = 10,
                      kMinTop = 18;
    auto buttonHeight = followButtonHeightCons.lock();
    const CGFloat button = buttonHeight ? buttonHeight->constant() : 0;
    // The gap above the button counts only when there is a button; otherwise the block would sit 5
    // points too high on one's own page.
    const CGFloat block = kAvatar + kCountsGap + kCounts + (button > 0 ? kButtonGap + button : 0);
    const CGFloat room = contentView()->bounds().size.height - kTabRow;
    // Rounding down keeps the block on whole points, and the minimum stops a tall block from
    // moving up to the edge. A 30-point button, for instance, makes the block 146 and the centred
    // top 15, which is raised to 18.
    const CGFloat top = std::max(kMinTop, std::floor((room - block) / 2));
    const CGFloat countsTop = top + kAvatar + kCountsGap;
    auto moveTo = [](const std::weak_ptr<UIView>& view, CGFloat y) {
        if (auto v = view.lock()) {
            CGRect frame = v->frame();
            frame.origin.y = y;
            v->setFrame(frame);
        }
    };
    if (auto avatar = topImageView.lock()) moveTo(avatar, top);
    moveTo(fansView, countsTop);
    moveTo(followView, countsTop);
    // The separator is 14 points high beside counts of 24, so 5 points centre it.
    moveTo(followCountSplitView, countsTop + 5);
    // The two counts stand either side of the separator in the middle, on any width (the
    // layout file places them for 375 points).
    constexpr CGFloat kCountsSpread = 7.5;  // from the middle to each count
    // At a width of 414 the middle is 207: the 180-point fans box starts at 19.5, the separator at
    // 206.5 and the follow box at 214.5.
    const CGFloat middle = contentView()->bounds().size.width / 2;
    auto moveAcrossTo = [](const std::weak_ptr<UIView>& view, auto place) {
        if (auto v = view.lock()) {
            CGRect frame = v->frame();
            frame.origin.x = place(frame.size.width);
            v->setFrame(frame);
        }
    };
    moveAcrossTo(fansView, [&](CGFloat w) { return middle - kCountsSpread - w; });
    moveAcrossTo(followCountSplitView, [&](CGFloat w) { return middle - w / 2; });
    moveAcrossTo(followView, [&](CGFloat) { return middle + kCountsSpread; });
    // The button hangs on a constraint, so its constant is moved instead of its frame; a frame set
    // here would be overruled by Auto Layout.
    if (auto buttonTop = followButtonTopCons.lock())
        buttonTop->setConstant(countsTop + kCounts + kButtonGap);
}

// The block is placed before the base class lays out, so that the button's new top constant is
// already in force for this pass.
void UserInfoCollectionViewCell::layoutSubviews() {
    placeHeaderBlock();
    UICollectionViewCell::layoutSubviews();
    // Runs once per cell, because refreshTabViewLayout leaves a value other than 0. If isHomePage
    // changes after that, refreshTabViewLayout has to be called again.
    if (tabMulti == 0) refreshTabViewLayout();
}

void UserInfoCollectionViewCell::refreshTabViewLayout() {
    // Sets how many tabs share the screen's width. On a 375-point screen the home page gets three
    // of 125; another user's page gets two of 187.5, and the comments tab then starts at 375,
    // outside the row.
    tabMulti = isHomePage ? 3.0 : 2.0;
    if (auto width = tabPerWidthCons.lock())
        width->setConstant(UIScreen::mainScreen()->bounds().size.width / tabMulti);
    if (auto tabs = tabView.lock()) tabs->setNeedsLayout();
}

// True for the official account seen from a page that is not the home page. fillData then holds
// back the fans count, and onTapFans ignores the tap.
bool UserInfoCollectionViewCell::isHiddenOfficialAccount() const {
    return user_ && user_->uid == kOfficialAccountUid && !isHomePage;
}

void UserInfoCollectionViewCell::setFollowTitle(const char* title) {
    if (auto button = followButton.lock()) button->setTitle(title, UIControlStateNormal);
}

// Shows a user and the totals of the given books. A null user is stored too: the labels keep what
// they show, but the follow button and the reload of the counts do nothing until the next fill.
void UserInfoCollectionViewCell::fillData(std::shared_ptr<User> user,
                                          const std::vector<std::shared_ptr<Book>>& books) {
    user_ = std::move(user);
    if (!user_) return;
    const auto& me = AccountManager::sharedAccountManager()->mySelf();
    auto height = followButtonHeightCons.lock();
    // One's own page has no follow button. Its height goes to 0, and placeHeaderBlock reads that
    // constant to close the gap.
    if (user_->uid == me->uid) {
        if (height) height->setConstant(0);
    } else {
        // A header once filled with one's own page gets its button back for another user.
        if (height) height->setConstant(kFollowButtonHeight);
        // While a request runs, the button keeps its busy title even if the header is filled for
        // someone else; didFollow or didFailFollow puts the right title back.
        if (!followRequestRunning_)
            setFollowTitle(user_->hasFollowed ? kFollowedTitle : kFollowTitle);
    }
    if (!user_->smallAvatarPath.empty())
        detail::CardPicture::load(topImageView.lock(), user_->smallAvatarPath);
    // A negative count is not written, and the label keeps its former text.
    if (!isHiddenOfficialAccount() && user_->fansCount >= 0)
        writeCount(label_fans, user_->fansCount);
    // With this switch on, the fans count is written for the official account as well; the default
    // of 0 leaves it off.
    if (CMDManager::sharedManager()->integerValueForCMD(kShowOfficialFansSwitch, 0) != 0)
        writeCount(label_fans, user_->fansCount);
    if (user_->followCount >= 0) writeCount(label_Follow, user_->followCount);
    writeCount(label_bookCount, static_cast<int64_t>(books.size()));
    // The cards tab shows the sum over the books: two books with 12 and 30 cards give 2 books and
    // 42 cards. Null entries are skipped in the sum.
    int64_t cards = 0;
    for (const auto& book : books)
        if (book) cards += book->cardCount;
    writeCount(label_textCardCount, cards);
    if (auto idLine = userIdLabel.lock()) {
        // The line is uncovered for editors, and its text is renewed at each fill for as long as
        // it is visible.
        if (me->isEditor) idLine->setHidden(false);
        if (!idLine->isHidden()) idLine->setText("ID:" + user_->uid + "\n(仅管理员可见)");
    }
}

// Writes the two counts again from the stored user, without touching the avatar, the tabs or the
// button; useful once the counts in that object have changed.
void UserInfoCollectionViewCell::reloadFollowCount() {
    if (!user_) return;
    if (user_->fansCount >= 0) writeCount(label_fans, user_->fansCount);
    if (user_->followCount >= 0) writeCount(label_Follow, user_->followCount);
}

// Loads the picture again from the stored user; with no user or no path the old picture is
// removed, so that it can't be taken for the current one.
void UserInfoCollectionViewCell::reloadAvatar() {
    auto avatar = topImageView.lock();
    if (!avatar) return;
    if (user_ && !user_->smallAvatarPath.empty())
        detail::CardPicture::load(avatar, user_->smallAvatarPath);
    else
        detail::CardPicture::clear(*avatar);
}

void UserInfoCollectionViewCell::showPlusOneAnimation() {
    // The label is made at the first use and kept for later runs, hidden in between.
    if (!plusOneLabel) {
        plusOneLabel = std::make_shared<UILabel>();
        plusOneLabel->setText("+ 1");
        plusOneLabel->setTextAlignment(NSTextAlignment::Center);
        plusOneLabel->setTextColor(headerAccent());
        plusOneLabel->setFont(UIFont::fontWithName("HelveticaNeue-Light", 14));
        plusOneLabel->setHidden(true);
        addSubview(plusOneLabel);
    }
    auto cards = zijuView.lock();
    if (!cards) return;
    // The label is a child of the cell, not of the tab, so the tab's bounds are converted to the
    // cell's coordinates. Inside the tab row it would be clipped as it rises.
    const CGRect from = cards->convertRectToView(cards->bounds(), this);
    QVLog::logCGRect(from);
    // An earlier run leaves the label raised, half faded and hidden, so frame, visibility and
    // alpha are all set back before the next one.
    plusOneLabel->setFrame(from);
    plusOneLabel->setHidden(false);
    plusOneLabel->setAlpha(1.0);
    // The animation blocks hold the label weakly and don't reach for the cell, so a cell that goes
    // away in the middle of the animation is not kept alive by them.
    std::weak_ptr<UILabel> label = plusOneLabel;
    UIView::animateWithDuration(
        kPlusOneDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [label, from] {
            if (auto l = label.lock()) {
                l->setFrame(CGRect::make(from.origin.x, from.origin.y - kPlusOneRise,
                                         from.size.width, from.size.height));
                l->setAlpha(0.5);
            }
        },
        [label](bool) {
            if (auto l = label.lock()) l->setHidden(true);
        });
}

// Opens the avatar full screen. It needs a loaded image and a window, and passes the avatar's
// place in window coordinates, because the viewer is shown in the window and not in the cell.
void UserInfoCollectionViewCell::onTapAvatar() {
    auto avatar = topImageView.lock();
    auto window = this->window();
    if (!avatar || !avatar->image() || !window) return;
    const CGRect from = avatar->convertRectToView(avatar->bounds(), window.get());
    auto viewer = std::make_shared<QVPicViewer>(UIScreen::mainScreen()->bounds());
    viewer->showInView(window, avatar->image(), from);
}

// Following starts at once, while unfollowing first asks in an action sheet. A tap during a
// running request is dropped, and without a window there is nowhere to ask, so nothing happens.
void UserInfoCollectionViewCell::onTapFollow() {
    if (!user_ || followRequestRunning_) return;
    if (!user_->hasFollowed) {
        doFollow();
        return;
    }
    auto window = this->window();
    if (!window) return;
    auto sheet = std::make_shared<QVActionSheet>();
    ResponderRef<UserInfoCollectionViewCell> self(this);
    auto item = QVActioinSheetItem::initWithTitle(
        kUnfollowItem,
        [self] {
            // The sheet can outlast the cell, so the cell is looked up again when the item is
            // chosen.
            if (UserInfoCollectionViewCell* c = self.get()) c->doFollow();
        },
        false);
    item->setItemTitleColor(UIColor::redColor());
    sheet->items.push_back(item);
    sheet->showInView(window);
}

// Sends the follow or unfollow request. The guard is repeated here because time passes while the
// sheet is open, and the user or the request flag may have changed since onTapFollow looked.
void UserInfoCollectionViewCell::doFollow() {
    if (!user_ || followRequestRunning_) return;
    followRequestRunning_ = true;
    setFollowTitle(kBusyTitle);
    ResponderRef<UserInfoCollectionViewCell> self(this);
    // Keeps the user the request is about alive and known, since the header may show someone else
    // by the time the answer comes.
    std::shared_ptr<User> asked = user_;
    // The state passed is the one before the change; hasFollowed flips only in the success
    // handler, so a failure has nothing to undo.
    ServerAPI::follow(
        user_->uid, user_->hasFollowed,
        [self, asked](const Value&) {
            recordFollowAccepted(*asked);  // also when the page went away meanwhile
            // Has to follow recordFollowAccepted, as didFollow reads the flipped state and the new
            // count for the title and the label.
            if (UserInfoCollectionViewCell* c = self.get()) c->didFollow(asked);
        },
        [self](const ServerAPI::Failure& failure) {
            if (UserInfoCollectionViewCell* c = self.get()) c->didFailFollow(failure);
        });
}

void UserInfoCollectionViewCell::didFollow(const std::shared_ptr<User>& user) {
    // Cleared first of all, so that the button accepts taps again whichever user the header shows
    // now.
    followRequestRunning_ = false;
    // The button names the state of whoever the header shows now (it may have been refilled
    // while the request ran); the count belongs to the user asked about.
    if (user_) setFollowTitle(user_->hasFollowed ? kFollowedTitle : kFollowTitle);
    // Compares the objects, not their uids: after a refill with another object the label is left
    // as that fill wrote it.
    if (user == user_) writeCount(label_fans, user->fansCount);
}

// The user's state was not touched, so reading it again replaces the busy title with the one from
// before the tap. The toast goes to the key window and does not depend on the cell still being in
// one.
void UserInfoCollectionViewCell::didFailFollow(const ServerAPI::Failure& failure) {
    followRequestRunning_ = false;
    if (user_) setFollowTitle(user_->hasFollowed ? kFollowedTitle : kFollowTitle);
    ServerFailureToast::show(failure, UIApplication::sharedApplication()->keyWindow(),
                             kToastDuration);
}

// The one delegate tap with a condition: where the official account's count is held back, its list
// of fans does not open either.
void UserInfoCollectionViewCell::onTapFans() {
    if (isHiddenOfficialAccount()) return;
    if (auto d = delegate_.lock()) d->onTapFans();
}

// Like the two handlers below, it passes the tap on if the delegate still exists and otherwise
// drops it.
void UserInfoCollectionViewCell::onTapSubsription() {
    if (auto d = delegate_.lock()) d->onTapSubsription();
}

void UserInfoCollectionViewCell::onTapZiju() {
    if (auto d = delegate_.lock()) d->onTapZiju();
}

void UserInfoCollectionViewCell::onTapMyComment() {
    if (auto d = delegate_.lock()) d->onTapMyComment();
}
