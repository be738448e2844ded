/*
 * Gives several list screens one look for titles, notices, load-more rows and card cells. Both
 * loadMoreRow overloads dequeue a cell of their own kind and hand it to one template, so table and
 * collection lists make the same three-way choice between end text, circle and empty text. The
 * scroll methods look up the screen's refresh control anew for each event and drop the event while
 * there is none.
 */
#include "screens/detail/ListScreens.h"

#include "app/TextCard.h"
#include "cards/LoadMoreTableViewCell.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "ui/LineArtRefreshBase.h"
#include "ui/QVTextNotificationView.h"

namespace detail {

std::shared_ptr<UIColor> ListScreens::darkGrey() {
    return UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1);
}

void ListScreens::styleTitle(UINavigationBar& bar) {
    bar.setTitleTextAttributes(
        {{NSForegroundColorAttributeName, darkGrey()},
         {NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17)}});
}

void ListScreens::showNotice(const std::shared_ptr<UIWindow>& window, const std::string& message,
                             int64_t position) {
    if (!window) return;
    QVTextNotificationView::initWithMessage(message, 0, position, true)
        ->showInWindow(window, kNoticeDuration);
}

namespace {

// Either kind of load-more cell, set to the state; answers the cell.
template <class Footer>
std::shared_ptr<Footer> showLoadMoreState(std::shared_ptr<Footer> footer,
                                          const ListScreens::LoadMoreState& state,
                                          const std::function<void()>& loadNext) {
    // A reused cell may still show what an earlier row put there, so a null text has to blank it
    // actively. An empty string is not null and still goes to showText.
    auto show = [&footer](const char* text) {
        if (text)
            footer->showText(text);
        else
            footer->showNothing();
    };
    // The end is tested before the rows: a list with 40 rows and noMoreData set shows its end text
    // and asks for no further page.
    if (state.noMoreData) {
        show(state.endText);
    } else if (state.hasRows) {
        footer->showCircleView();
        // This runs while the list is still being given its cell, and again each time the row is
        // made in this state. loadNext therefore has to start its work and return, and has to cope
        // with being called while a page is already on its way.
        if (loadNext) loadNext();
    } else {
        show(state.emptyText);
    }
    return footer;
}

}  // namespace

std::shared_ptr<LoadMoreTableViewCell> ListScreens::loadMoreRow(
    UITableView& table, const NSIndexPath& indexPath, const LoadMoreState& state,
    const std::function<void()>& loadNext) {
    // The cast is unchecked, so the cell registered under this identifier has to be a
    // LoadMoreTableViewCell.
    return showLoadMoreState(
        std::static_pointer_cast<LoadMoreTableViewCell>(table.dequeueReusableCellWithIdentifier(
            LoadMoreTableViewCell::kReuseIdentifier, indexPath)),
        state, loadNext);
}

std::shared_ptr<LoadMoreCollectionViewCell> ListScreens::loadMoreRow(
    UICollectionView& row, const NSIndexPath& indexPath, const LoadMoreState& state,
    const std::function<void()>& loadNext) {
    return showLoadMoreState(std::static_pointer_cast<LoadMoreCollectionViewCell>(
                                 row.dequeueReusableCellWithReuseIdentifier(
                                     LoadMoreCollectionViewCell::kReuseIdentifier, indexPath)),
                             state, loadNext);
}

std::shared_ptr<ShortTextCardListCell> ListScreens::dequeueCardCell(UICollectionView& row,
                                                                    const NSIndexPath& indexPath,
                                                                    const TextCard& card) {
    return std::static_pointer_cast<ShortTextCardListCell>(
        row.dequeueReusableCellWithReuseIdentifier(
            ShortTextCardListCell::reuseIdentifierForTextCard(card), indexPath));
}

void RefreshControlScrolling::scrollViewDidScroll(UIScrollView&) {
    if (auto* control = scrollingRefreshControl()) control->scrollViewDidScroll();
}

void RefreshControlScrolling::scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool) {
    if (auto* control = scrollingRefreshControl()) control->scrollViewDidEndDragging();
}

// Both controls end an animated scroll as they end a drag.
void RefreshControlScrolling::scrollViewDidEndScrollingAnimation(UIScrollView&) {
    if (auto* control = scrollingRefreshControl()) control->scrollViewDidEndDragging();
}

}  // namespace detail
