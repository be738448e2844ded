#pragma once

#include <memory>
#include <string>

#include "platform/graphics/CGGeometry.h"
#include "platform/uikit/UITextView.h"

struct NSNotification;
class UIColor;
class UILabel;

// Posted by an FDTextView whenever its content size changes (object: the text view).
inline constexpr const char* FDTextViewDidChangeContentSizeNotification =
    "com.fedo.feedback.FDTextViewDidChangeContentSizeNotification";

// The feedback composer: a rounded text view with a placeholder behind empty text, which
// reports changes of its content size (the height its text needs at its width).
// Thread: main thread only.
class FDTextView : public UITextView {
public:
    explicit FDTextView(const CGRect& frame = CGRectZero);
    ~FDTextView() override;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<UILabel>& placeholderLabel();
    std::shared_ptr<UIColor> placeholderColor();
    void setPlaceholderColor(std::shared_ptr<UIColor> color);

    // Sets the text and posts the text-did-change notification, as typing does.
    void setText(std::string_view text) override;
    void didChangeTextView(const NSNotification& notification);

    // The size the text needs at the view's width; observers hear of each change.
    CGSize contentSize() const { return contentSize_; }
    using ContentSizeObserver = std::function<void(CGSize oldSize, CGSize newSize)>;
    uint64_t addContentSizeObserver(ContentSizeObserver observer);
    // Harmless for a token never added.
    bool removeContentSizeObserver(uint64_t token);
    void layoutSubviews() override;

private:
    void updateContentSize();

    std::string placeholder_;
    std::shared_ptr<UILabel> placeholderLabel_;
    CGSize contentSize_{};
    std::map<uint64_t, ContentSizeObserver> observers_;
    uint64_t nextToken_ = 1;
};
