#pragma once

#include <memory>

#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UIControl.h"

class UIActivityIndicatorView;
class UILabel;
class UIScrollView;

// The platform's pull-to-refresh control (UIRefreshControl): added to a scroll view (or
// set as a table view controller's refreshControl) it lies just above the content, and a
// pull of the list past kTriggerDistance while the finger drags it begins refreshing and
// sends UIControlEventValueChanged once.
//
// States:
//   Idle --pulled past the trigger while dragging--> Refreshing (ValueChanged sent)
//   Idle --beginRefreshing--> Refreshing (nothing sent)
//   Refreshing --endRefreshing--> Idle
// While refreshing, the scroll view's top inset is kHeight larger, so that the spinner
// stays in sight above the first row: from the release of the pull (or at once for
// beginRefreshing when no finger holds the list, which does not scroll the list).
// endRefreshing gives the height back in a kEndDuration-second animation, the list
// coming back up when it rested in the freed space. A new pull refreshes only after the
// list was back at its top.
// Thread: main thread only.
class UIRefreshControl : public UIControl {
public:
    static constexpr CGFloat kHeight = 60;
    static constexpr CGFloat kTriggerDistance = 90;
    static constexpr NSTimeInterval kEndDuration = 0.25;

    UIRefreshControl();
    ~UIRefreshControl() override;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // A line shown under the spinner.
    const std::shared_ptr<NSAttributedString>& attributedTitle() const { return title_; }
    void setAttributedTitle(std::shared_ptr<NSAttributedString> title);

    void willMoveToSuperview(UIView* newSuperview) override;
    void didMoveToSuperview() override;
    void layoutSubviews() override;
    void tintColorDidChange() override;

private:
    friend class UIScrollView;

    // Calls from the scroll view the control lies in.
    void scrollViewDidScroll(UIScrollView& scrollView);
    void scrollViewWillEndDragging(UIScrollView& scrollView);

    UIScrollView* scrollView() const;
    void place();
    void holdOpen(UIScrollView& scrollView);

    bool refreshing_ = false;
    bool armed_ = true;       // the list came back to its top since the last pull
    bool insetHeld_ = false;  // the scroll view's top inset carries kHeight
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<NSAttributedString> title_;
};
