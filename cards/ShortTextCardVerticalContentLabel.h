#pragma once

#include <memory>
#include <type_traits>

#include "cards/QVVerticalTextLabel.h"
#include "platform/uikit/DelegateRef.h"

// Hears every measurement of a ShortTextCardVerticalContentLabel. The card views use it to
// pull the title column in next to a content text that does not fill its label.
class VerticalContentLabelDelegate {
public:
    virtual ~VerticalContentLabelDelegate() = default;
    virtual void didCalculateTextRectSize(CGSize size) = 0;
};

// The content label of the card views: a vertical text label that reports each
// measurement (explicit, or the one every draw starts with) to its delegate, and a class
// operation that works out how tall a stack of equal blocks must be to hold a whole text.
// Thread: main thread only.
class ShortTextCardVerticalContentLabel : public QVVerticalTextLabel {
public:
    using QVVerticalTextLabel::QVVerticalTextLabel;

    // Measures as the vertical label does, then tells the delegate (when there is one) the
    // size it found and answers it. An empty text is reported as (0, 0) too.
    CGSize calculateTextRectSize(const CGRect& rect) override;

    // The delegate, not kept alive: an object held weakly, or a responder by pointer (safe
    // from its constructor on, as card views set it while they build their labels).
    void setCalculateTextRectDelegate(std::weak_ptr<VerticalContentLabelDelegate> delegate) {
        delegate_.set(std::move(delegate));
    }
    template <class T>
    requires(std::is_base_of_v<UIResponder, T>&& std::is_base_of_v<
             VerticalContentLabelDelegate, T>) void setCalculateTextRectDelegate(T* delegate) {
        delegate_.set(delegate);
    }
    std::shared_ptr<VerticalContentLabelDelegate> calculateTextRectDelegate() const {
        return delegate_.lock();
    }

    // The height of a stack of rect-sized blocks, spacing apart, that together hold the
    // whole text laid out in right-to-left columns, each block going on where the one
    // before stopped: k blocks give k * height + (k - 1) * spacing. nullptr gives 0; an
    // empty text or one that fits gives rect's height. When a block takes in no character
    // at all (a rectangle too small for one), the stack stops there and the height
    // reached so far is the answer. The text is laid out as given: apply the vertical
    // attributes first (verticalAttributedString) to measure what the label draws.
    static CGFloat calculateHeightForWrappingAllText(const NSAttributedString* text,
                                                     const CGRect& rect, CGFloat spacing);

private:
    DelegateRef<VerticalContentLabelDelegate> delegate_;
};
