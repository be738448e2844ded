#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/uikit/UITextView.h"

struct NSNotification;
class UILabel;

// Hears how much a QVTextView's height changed (positive when it grew).
class QVTextViewHeightDelegate {
public:
    virtual ~QVTextViewHeightDelegate() = default;
    virtual void onHeightChanged(CGFloat change) = 0;
};

// A text view with a hint shown while it is empty, that grows with its text up to maxLines
// written lines ("\n"-separated pieces; lines wrapped by width are not counted) and tells
// its height delegate the change. It always shrinks when its text needs less room.
// It follows every text view's change notification (only its own text matters) and stops
// when it is destroyed.
// Thread: main thread only.
class QVTextView : public UITextView {
public:
    explicit QVTextView(const CGRect& frame = CGRectZero);
    ~QVTextView() override;

    // Sets the text and updates the hint and the height as typing does.
    void setText(std::string_view text) override;
    // Sets the hint and widens (or narrows) its label to the hint's width.
    void setHintText(const std::string& hint);
    // Shows or hides the hint by the text, then grows or shrinks the view to what the text
    // needs at its width (see the class comment).
    void textViewTextDidChanged(const NSNotification* notification);

    // Below 1: no limit (the default, -1).
    int64_t maxLines() const { return maxLines_; }
    void setMaxLines(int64_t lines) { maxLines_ = lines; }
    const std::shared_ptr<UILabel>& hintLabel() const { return hintLabel_; }
    std::shared_ptr<QVTextViewHeightDelegate> heightDelegate() const {
        return heightDelegate_.lock();
    }
    void setHeightDelegate(std::weak_ptr<QVTextViewHeightDelegate> delegate) {
        heightDelegate_ = std::move(delegate);
    }

private:
    int64_t maxLines_ = -1;
    std::shared_ptr<UILabel> hintLabel_;
    std::weak_ptr<QVTextViewHeightDelegate> heightDelegate_;
};
