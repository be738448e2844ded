#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cards/ShortTextCardListCell.h"
#include "platform/uikit/UIScrollView.h"

class LineArtRefreshBase;
class LoadMoreCollectionViewCell;
class LoadMoreTableViewCell;
class NSIndexPath;
class TextCard;
class UICollectionView;
class UIColor;
class UINavigationBar;
class UITableView;
class UIWindow;

namespace detail {

// What the list screens (card list, square, follower lists, home feed, comments, messages,
// collect, user page) share in how they look, how they report and how their rows are made.
// Thread: main thread only.
class ListScreens {
public:
    // How long a failure or a confirmation stays.
    static constexpr double kNoticeDuration = 2.0;

    // Grey 74/255 on every channel, opaque: bar buttons, titles, refresh controls.
    static std::shared_ptr<UIColor> darkGrey();
    // Titles of the bar in darkGrey in "FZQKBYSJW--GB1-0" at 17 points.
    static void styleTitle(UINavigationBar& bar);

    // The top inset of a list under the navigation bar, for the screens that lay their lists
    // out themselves (collect, comments): the bar's 44 points, and the status bar's 20 above
    // it unless the status bar is hidden (as it is over the card pager).
    static CGFloat topInsetUnderBar(bool statusBarHidden) { return statusBarHidden ? 44 : 64; }

    // The message in the dark text notification (theme 0, with shadow) at the position
    // (0 centred, 1 near the top) for kNoticeDuration in the window; nothing without one.
    static void showNotice(const std::shared_ptr<UIWindow>& window, const std::string& message,
                           int64_t position = 1);

    // The three states of a list's load-more row, its last: at the end of the list
    // (noMoreData) it shows endText ("" shows "- End -"); while the list has rows, the
    // breathing circle, and the next page is asked for; an empty list shows emptyText. A null
    // text shows nothing.
    struct LoadMoreState {
        bool noMoreData = false;
        bool hasRows = false;
        const char* endText = "";
        const char* emptyText = nullptr;
    };
    // The load-more row dequeued and set to the state; loadNext runs, after the circle shows,
    // when the next page is to be asked for.
    static std::shared_ptr<LoadMoreTableViewCell> loadMoreRow(
        UITableView& table, const NSIndexPath& indexPath, const LoadMoreState& state,
        const std::function<void()>& loadNext);
    static std::shared_ptr<LoadMoreCollectionViewCell> loadMoreRow(
        UICollectionView& row, const NSIndexPath& indexPath, const LoadMoreState& state,
        const std::function<void()>& loadNext);

    // A card of a horizontal card row (the home feed, the card list): the cell of the card's
    // kind dequeued, its taps sent to screen, filled with the card.
    template <class Screen>
    static std::shared_ptr<ShortTextCardListCell> cardCell(UICollectionView& row,
                                                           const NSIndexPath& indexPath,
                                                           const std::shared_ptr<TextCard>& card,
                                                           Screen* screen) {
        auto cell = dequeueCardCell(row, indexPath, *card);
        cell->setTapDelegate(screen);
        cell->fillDataWithTextCard(card);
        return cell;
    }

private:
    static std::shared_ptr<ShortTextCardListCell> dequeueCardCell(UICollectionView& row,
                                                                  const NSIndexPath& indexPath,
                                                                  const TextCard& card);
};

// Forwards a list screen's scroll events to its pull-to-refresh control, as the control asks:
// the screen derives from it beside its table or collection view delegate (which share
// UIScrollViewDelegate as a virtual base) and names its control. Every scroll view whose
// delegate the screen is sends its events there. Thread: main thread only.
class RefreshControlScrolling : public virtual UIScrollViewDelegate {
public:
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;

protected:
    // The control the events go to; null until the screen has made it.
    virtual LineArtRefreshBase* scrollingRefreshControl() const = 0;
};

}  // namespace detail
