#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "cards/DetailOperationView.h"
#include "cards/DetailTopBarViewCell.h"
#include "platform/uikit/DelegateRef.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

class DetailTextCardInnerCell;
class QVVerticalCharRefreshControl;
class TextCard;
class UIImage;
class UINib;

// The card operations a card detail page relays to its screen.
using DetailTextCardOperationDelegate = DetailOperationViewDelegate;

// One page of the card detail pager: a row of the pager's turned table that stands itself
// upright and holds an inner table of two rows (the top bar and the card), with the
// operation bar over its bottom edge and the card's tag line. It relays every operation of
// its bars to its delegate (the screen), and reloads its card from the server ("gettextcard")
// when pulled, once the screen has started a refresh on it.
//
// A refresh fills the card it asked for, never whatever card the reused page shows when the
// reply comes: the page reloads only when it still shows that card. A failure changes no
// card and shows the server's message (or "sorry,请重试 :(") for 2 s.
//
// From the layout file "DetailTextCardCell", under the same reuse identifier. The cell
// keeps neither its card (the screen's list does) nor its delegate alive; the sizing card
// row it measures with is made once per process.
// Thread: main thread only.
class DetailTextCardCell : public UITableViewCell,
                           public DetailOperationViewDelegate,
                           public DetailTopBarViewDelegate,
                           public UITableViewDataSource,
                           public UITableViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "DetailTextCardCell";
    static constexpr const char* kInnerCellIdentifier = "InnerCell";
    static constexpr NSTimeInterval kToastDuration = 2.0;

    using UITableViewCell::UITableViewCell;
    ~DetailTextCardCell() override;

    static std::shared_ptr<UINib> nib();

    void setTextCard(const std::shared_ptr<TextCard>& card);
    std::shared_ptr<TextCard> textCard() const { return textCard_.lock(); }
    const std::optional<NSIndexPath>& indexPath() const { return indexPath_; }
    void setIndexPath(const NSIndexPath& path) { indexPath_ = path; }

    // Readies a card that a page is about to show (the pager's next one), for when nothing
    // else is to be done: measures its card row as the inner table will, and readies the
    // text of its first screens (VESKTextCardView_Detail::drawTextAhead), so that
    // showing it finds its layouts and glyphs made. Changes nothing this page shows.
    void prepareTextCard(const std::shared_ptr<TextCard>& card);
    // Lays out the long texts of cards about to be readied on a background queue (the
    // layouts labels share), then calls then on the main thread: a prepareTextCard after it
    // finds most of its layouts made, and takes that much less of the main thread. The queue
    // runs at low priority, as the glyphs made ahead do: on a busy machine the main thread,
    // waking to draw a frame, wins a core over it.
    static void layOutTextAhead(const std::vector<std::shared_ptr<TextCard>>& cards,
                                std::function<void()> then);

    // The operation bar, the tag line and the inner table from the card.
    void reloadAllData();
    // Makes the refresh control on first use and starts its refresh at once (the request
    // goes out before the list scrolls to show the drawing, so a touch cannot stop it).
    void startRefresh();
    // The refresh control's action: asks the server for the card.
    void onRefresh();
    std::shared_ptr<UIImage> getSharedImage(int64_t position);
    const std::shared_ptr<QVVerticalCharRefreshControl>& refreshControl() const {
        return refreshControl_;
    }

    void awakeFromNib() override;
    // Turned a quarter by the pager, the page's content stands in the cell's bounds with
    // width and height exchanged, so that it shows upright as tall as the screen.
    void layoutSubviews() override;
    // Also inside the upright content where it reaches past the cell's own bounds.
    bool pointInside(CGPoint point, const UIEvent* event) const override;
    // The page's content fills its frame: constraints tie the frame itself.
    UIEdgeInsets alignmentRectInsets() const override { return {}; }

    // The inner table.
    NSInteger numberOfSectionsInTableView(UITableView& table) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView& table, NSInteger section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const NSIndexPath& path) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView& table, const NSIndexPath& path) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;

    // The ten operations, relayed to the delegate.
    void onTapCreator() override;
    void onTapOriginBook() override;
    void onTapCollector() override;
    void onTapCollectedBook() override;
    void onTapCollectTextCard() override;
    void onTapComment() override;
    void onTapLike() override;
    void onTapShare() override;
    void onTapBack() override;
    void onTapMore() override;

    void setDelegate(std::weak_ptr<DetailTextCardOperationDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             DetailTextCardOperationDelegate, T>) void setDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<DetailTextCardOperationDelegate> delegate() const { return delegate_.lock(); }

    // Outlets, filled by the layout file.
    std::weak_ptr<UITableView> mainTableView;
    std::weak_ptr<DetailOperationView> operationView;
    std::weak_ptr<UILabel> tagLabel;
    // The rows last handed to the inner table.
    std::shared_ptr<DetailTopBarViewCell> topBarView;
    std::shared_ptr<DetailTextCardInnerCell> detailTextCardInnerCell;

private:
    // The shared sizing card row, filled with the card and laid out; nullptr when the
    // inner table has none to give.
    std::shared_ptr<DetailTextCardInnerCell> measuredCardRow(UITableView& table,
                                                             const std::shared_ptr<TextCard>& card);

    std::weak_ptr<TextCard> textCard_;
    std::optional<NSIndexPath> indexPath_;
    DelegateRef<DetailTextCardOperationDelegate> delegate_;
    std::shared_ptr<QVVerticalCharRefreshControl> refreshControl_;
};
