/*
 * Runs one page of the pager: it feeds a two-row inner table from a weakly held card, and passes
 * taps from its bars on to the screen. setTextCard stores the card first, then reloads, because
 * the table's data source methods read the card back from the cell. Row heights come from one
 * sizing row shared by all pages, which is refilled for every measurement; prepareTextCard uses
 * the same row to do that work early. A refresh runs from startRefresh through the control to
 * onRefresh, whose reply updates the card and then, if it still applies, the page.
 */
#include "cards/DetailTextCardCell.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ServerAPI.h"
#include "app/ServerFailureToast.h"
#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/DetailTextCardInnerCell.h"
#include "cards/TextCardOperationCell.h"
#include "cards/VESKTextCardView_Detail.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MainThreadFrame.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVVerticalCharRefreshControl.h"

namespace {

// The layout file "DetailTextCardCell" (375 x 667, a page): the inner table over the whole
// page, the tag line above the operation bar, and the 44-point operation bar at the bottom.
std::vector<std::shared_ptr<UIView>> buildPageCellLayout(UINibBuilder& b, UIResponder*) {
    auto cell = b.make<DetailTextCardCell>(CGRect::make(0, 0, 375, 667));
    cell->setBackgroundColor(UIColor::whiteColor());
    auto table = b.make<UITableView>(CGRect::make(0, 0, 375, 667), UITableViewStylePlain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The top edge is 667 - 44 - 8 - 17 = 598, which leaves 8 points between the tag line and the
    // bar. The flexible top margin keeps that distance from the bottom when the page is taller.
    auto tags = b.make<UILabel>(CGRect::make(8, 667 - 44 - 8 - 17, 375 - 16, 17));
    tags->setFont(UIFont::fontWithName("HelveticaNeue-Light", 12));
    tags->setTextColor(UIColor::lightGrayColor());
    tags->setTextAlignment(NSTextAlignment::Right);
    tags->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              UIViewAutoresizingFlexibleTopMargin);
    auto bar = std::make_shared<DetailOperationView>(CGRect::make(0, 667 - 44, 375, 44));
    b.adopt(bar);
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    // Order matters: the table covers the whole page, so the tag line and the bar must be added
    // after it to lie on top and receive touches.
    cell->contentView()->addSubview(table);
    cell->contentView()->addSubview(tags);
    cell->contentView()->addSubview(bar);
    cell->mainTableView = table;
    cell->operationView = bar;
    cell->tagLabel = tags;
    return {cell};
}

// The card row's measure, made once per process from the first table that asks.
std::shared_ptr<DetailTextCardInnerCell>& pageSizingCell() {
    // The pointer is never deleted, so no view is torn down by static destructors at exit. It is
    // empty until measuredCardRow fills it through the returned reference.
    static auto* cell = new std::shared_ptr<DetailTextCardInnerCell>();  // lives for the process
    return *cell;
}

}  // namespace

DetailTextCardCell::~DetailTextCardCell() {
    // The table can outlive the cell if something else holds it, so it must stop pointing at the
    // cell as its delegate and data source.
    if (auto table = mainTableView.lock()) {
        table->setDelegate(std::weak_ptr<UITableViewDelegate>());
        table->setDataSource(std::weak_ptr<UITableViewDataSource>());
    }
}

std::shared_ptr<UINib> DetailTextCardCell::nib() {
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildPageCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

void DetailTextCardCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    if (auto table = mainTableView.lock()) {
        // The row types are registered before the data source is set, so that the table can make
        // any row it is asked for. The sizing row is dequeued under the same inner identifier.
        table->registerNib(DetailTextCardInnerCell::nib(), kInnerCellIdentifier);
        table->registerNib(TextCardOperationCell::nib(), TextCardOperationCell::kReuseIdentifier);
        table->registerNib(DetailTopBarViewCell::nib(), DetailTopBarViewCell::kReuseIdentifier);
        table->setDelegate(this);
        table->setDataSource(this);
        table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        table->setSeparatorColor(UIColor::clearColor());
        table->setShowsVerticalScrollIndicator(false);
        table->setShowsHorizontalScrollIndicator(false);
    }
    // Taps on the bar arrive at this cell's own handlers, which send them on.
    if (auto bar = operationView.lock())
        bar->setOperationDelegate(static_cast<DetailTextCardCell*>(this));
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // This quarter turn cancels that of the pager's table, so the page stands upright.
    setTransform(CGAffineTransform::makeRotation(std::numbers::pi / 2));
}

void DetailTextCardCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGAffineTransform t = transform();
    const CGRect b = bounds();
    // The cosine of a quarter turn comes out as a tiny number, not exactly 0, hence the tolerance;
    // either direction of turn is accepted. For bounds of 667 x 375 the content becomes 375 x 667
    // centred at (333.5, 187.5), so it reaches 146 points past the top and bottom edges. At any
    // other angle the content keeps the layout of the base class.
    if (std::abs(t.a) < 1e-9 && std::abs(std::abs(t.b) - 1) < 1e-9) {
        contentView()->setBounds(CGRect::make(0, 0, b.size.height, b.size.width));
        contentView()->setCenter(CGPoint{b.midX(), b.midY()});
    }
}

bool DetailTextCardCell::pointInside(CGPoint point, const UIEvent* event) const {
    // Hit testing asks this before it looks at subviews, so touches on the overhanging content
    // would be lost without the second test. With bounds of 667 x 375, the point (333, -100) lies
    // outside them but inside the content, which starts at y = -146.
    return UITableViewCell::pointInside(point, event) || contentView()->frame().contains(point);
}

void DetailTextCardCell::setTextCard(const std::shared_ptr<TextCard>& card) {
    // Stored before the table is checked, so the card is remembered even when there is no table to
    // show it.
    textCard_ = card;
    auto table = mainTableView.lock();
    if (!table) return;
    // The bottom inset equals the bar's height, 44, so the end of the card can be scrolled clear
    // of the bar lying over the table.
    if (card && card->textCardLayoutType &&
        (card->textCardLayoutType->topImageType == 0 ||
         card->textCardLayoutType->topImageType == 1))
        table->setContentInset(
            UIEdgeInsets{1, 0, DetailOperationView::heightByTextCard(card.get()), 0});
    reloadAllData();
    // Comes after the reload, so that row 0 belongs to the new card. A reused page would otherwise
    // open at the scroll position of its previous card.
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0), UITableViewScrollPositionTop,
                                  false);
}

void DetailTextCardCell::reloadAllData() {
    auto card = textCard_.lock();
    // Without a card the bar and the tag line keep their text, but the table still reloads and
    // gives its card row no height.
    if (card) {
        if (auto bar = operationView.lock()) bar->fillDataWithTextCard(*card);
        if (auto label = tagLabel.lock()) label->setText(card->getTagStrings());
    }
    if (auto table = mainTableView.lock()) table->reloadData();
}

void DetailTextCardCell::startRefresh() {
    auto table = mainTableView.lock();
    if (!table) return;
    // The control is made once and kept for later refreshes. The cell owns it, so its callback
    // holds only a reference to the cell that turns null, not a strong pointer that would form a
    // cycle.
    if (!refreshControl_) {
        ResponderRef<DetailTextCardCell> self(this);
        const double grey = 74 / 255.0;
        refreshControl_ = QVVerticalCharRefreshControl::attachToScrollView(
            table,
            [self] {
                if (DetailTextCardCell* cell = self.get()) cell->onRefresh();
            },
            "reclines", UIColor::colorWithRed(grey, grey, grey, 1), 2.0, 65.0, 1.0, 150.0, false,
            0.7);
    }
    // At once, then the scroll to the drawing: a touch on the page stops that scroll, and a
    // refresh waiting for its end would never load the card.
    refreshControl_->beginRefreshing();
}

void DetailTextCardCell::onRefresh() {
    // The request keeps its card: the reply fills that card even when the page has been
    // reused for another one meanwhile, and only a page still showing it reloads.
    auto card = textCard_.lock();
    // With no card there is nothing to ask for, so the control is told at once that loading is
    // over; otherwise it would wait for a reply that never comes.
    if (!card) {
        if (refreshControl_) refreshControl_->finishingLoading();
        return;
    }
    ResponderRef<DetailTextCardCell> self(this);
    ServerAPI::gettextcard(
        card->textCardId,
        [self, card](const Value& reply) {
            // An empty body says nothing of the card, which stays as it is.
            if (reply.size() > 0) {
                // Done before the page is looked up, so the card is updated even if the page is
                // gone.
                card->fillDataWithDictionary(reply);
                // The attributed texts belong to the fields' earlier values, so they are dropped
                // along with them.
                card->setAttributedTitle(nullptr);
                card->setAttributedContent(nullptr);
                card->setAttributedFromString(nullptr);
            }
            DetailTextCardCell* cell = self.get();
            if (!cell) return;
            // The control belongs to the page, not to the card, so it stops in either case. If
            // card A was requested and the page now shows B, A is filled and the control stops,
            // but B is not reloaded.
            if (cell->refreshControl_) cell->refreshControl_->finishingLoading();
            if (cell->textCard_.lock() == card) cell->reloadAllData();
        },
        [self](const ServerAPI::Failure& failure) {
            DetailTextCardCell* cell = self.get();
            if (!cell) return;
            if (cell->refreshControl_) cell->refreshControl_->finishingLoading();
            ServerFailureToast::show(failure, cell->window(), kToastDuration);
        });
}

std::shared_ptr<UIImage> DetailTextCardCell::getSharedImage(int64_t position) {
    // Null until the table has asked for its card row.
    return detailTextCardInnerCell ? detailTextCardInnerCell->getSharedImage(position) : nullptr;
}

NSInteger DetailTextCardCell::numberOfSectionsInTableView(UITableView&) { return 1; }

NSInteger DetailTextCardCell::tableViewNumberOfRowsInSection(UITableView&, NSInteger) { return 2; }

CGFloat DetailTextCardCell::tableViewHeightForRowAtIndexPath(UITableView& table,
                                                             const NSIndexPath& path) {
    auto card = textCard_.lock();
    if (path.row() == 0) return DetailTopBarViewCell::heightForTextCard(card.get());
    if (path.row() != 1 || !card) return 0;
    auto sizing = measuredCardRow(table, card);
    if (!sizing) return 0;
    const double fitted = sizing->getFittingContentHeight();
    // The least height that lets the top bar, the card row and the operation bar fill the screen
    // together. On a 667-point screen with a top bar of, say, 60, it is 667 - 60 - 44 = 563: a
    // card measuring 400 gets 563, and one measuring 900 keeps 900.
    const double floor = UIScreen::mainScreen()->bounds().size.height -
                         DetailTopBarViewCell::heightForTextCard(card.get()) -
                         DetailOperationView::heightByTextCard(card.get());
    return std::max(fitted, floor);
}

std::shared_ptr<DetailTextCardInnerCell> DetailTextCardCell::measuredCardRow(
    UITableView& table, const std::shared_ptr<TextCard>& card) {
    auto& sizing = pageSizingCell();
    // The row is taken from the first table that asks and never handed back. If that table gives
    // none, the pointer stays empty and the next call tries again.
    if (!sizing)
        sizing = std::dynamic_pointer_cast<DetailTextCardInnerCell>(
            table.dequeueReusableCellWithIdentifier(kInnerCellIdentifier));
    if (!sizing) return nullptr;
    sizing->fillDataWithTextCard(card);
    // Marking the row first forces a layout pass even when its size has not changed since the
    // previous card. The result is good only until the next call, which refills the same row.
    sizing->setNeedsLayout();
    sizing->layoutIfNeeded();
    return sizing;
}

void DetailTextCardCell::prepareTextCard(const std::shared_ptr<TextCard>& card) {
    auto table = mainTableView.lock();
    if (!card || !table) return;
    // Measuring here runs the same steps as the height method will, on the same row. The row stays
    // filled with this card afterwards, which does no harm because every measurement fills it
    // anew.
    auto sizing = measuredCardRow(*table, card);
    if (!sizing) return;
    // The first three screens: more than a page's first showing draws of a label (the whole
    // of one up to about two screens long; of a longer one, what is in sight and half as
    // much again).
    if (auto view = sizing->detailTextCardView.lock())
        view->drawTextAhead(3 * UIScreen::mainScreen()->bounds().size.height);
}

void DetailTextCardCell::layOutTextAhead(const std::vector<std::shared_ptr<TextCard>>& cards,
                                         std::function<void()> then) {
    // The texts are taken here, on the main thread, which owns the cards.
    std::vector<VESKTextCardView_Detail::TextsAhead> texts;
    for (const auto& card : cards)
        if (card) texts.push_back(VESKTextCardView_Detail::textsAhead(*card));
    // The texts and the callback are moved into the task, so the caller's card list need not
    // outlive this call. The lambda is mutable so that the callback can be moved on again.
    DispatchQueue::global(DispatchQueue::Priority::Low)
        ->async([texts = std::move(texts), then = std::move(then)]() mutable {
            for (const auto& t : texts) {
                // The wait comes before each text, so the work gives way to drawing between texts,
                // not in the middle of one.
                MainThreadFrame::waitWhileDrawing();
                VESKTextCardView_Detail::layOutAhead(t);
            }
            // Posted even when there were no texts, so the callback comes later through the main
            // queue and not from inside this call.
            DispatchQueue::main()->async(std::move(then));
        });
}

std::shared_ptr<UITableViewCell> DetailTextCardCell::tableViewCellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& path) {
    auto card = textCard_.lock();
    if (path.row() == 0) {
        // The member follows the row most recently dequeued, and becomes null if the row is of
        // another type.
        topBarView = std::dynamic_pointer_cast<DetailTopBarViewCell>(
            table.dequeueReusableCellWithIdentifier(DetailTopBarViewCell::kReuseIdentifier, path));
        if (topBarView && card) topBarView->fillDataWithTextCard(*card);
        // Set on every pass, since a dequeued row may be new and have no delegate yet.
        if (topBarView) topBarView->setOperationDelegate(static_cast<DetailTextCardCell*>(this));
        return topBarView;
    }
    if (path.row() == 1) {
        detailTextCardInnerCell = std::dynamic_pointer_cast<DetailTextCardInnerCell>(
            table.dequeueReusableCellWithIdentifier(kInnerCellIdentifier, path));
        // The card is handed on even when it is gone, unlike in row 0, which is filled only from a
        // living card.
        if (detailTextCardInnerCell) detailTextCardInnerCell->fillDataWithTextCard(card);
        return detailTextCardInnerCell;
    }
    return nullptr;
}

// As the table's delegate, the cell receives the scroll events and forwards these three to the
// control. Before the first startRefresh there is no control, so pulling the page starts nothing.
void DetailTextCardCell::scrollViewDidScroll(UIScrollView&) {
    if (refreshControl_) refreshControl_->scrollViewDidScroll();
}

void DetailTextCardCell::scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool) {
    if (refreshControl_) refreshControl_->scrollViewDidEndDragging();
}

void DetailTextCardCell::scrollViewDidEndScrollingAnimation(UIScrollView&) {
    if (refreshControl_) refreshControl_->scrollViewDidEndScrollingAnimation();
}

// The bar and the screen use the same delegate interface, so this and the handlers below pass a
// call on under its own name. Locking keeps the screen's delegate alive during the call; without a
// delegate nothing happens.
void DetailTextCardCell::onTapCreator() {
    if (auto d = delegate_.lock()) d->onTapCreator();
}
void DetailTextCardCell::onTapOriginBook() {
    if (auto d = delegate_.lock()) d->onTapOriginBook();
}
void DetailTextCardCell::onTapCollector() {
    if (auto d = delegate_.lock()) d->onTapCollector();
}
void DetailTextCardCell::onTapCollectedBook() {
    if (auto d = delegate_.lock()) d->onTapCollectedBook();
}
void DetailTextCardCell::onTapCollectTextCard() {
    if (auto d = delegate_.lock()) d->onTapCollectTextCard();
}
void DetailTextCardCell::onTapComment() {
    if (auto d = delegate_.lock()) d->onTapComment();
}
void DetailTextCardCell::onTapLike() {
    if (auto d = delegate_.lock()) d->onTapLike();
}
void DetailTextCardCell::onTapShare() {
    if (auto d = delegate_.lock()) d->onTapShare();
}
void DetailTextCardCell::onTapBack() {
    if (auto d = delegate_.lock()) d->onTapBack();
}
void DetailTextCardCell::onTapMore() {
    if (auto d = delegate_.lock()) d->onTapMore();
}
