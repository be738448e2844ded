#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/NSDataDetector.h"
#include "platform/foundation/NSTextCheckingResult.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILabel.h"

class CGContext;
class CTFrame;
class CTFramesetter;
class VZSDKAttributedLabel;

// The platform's data-detector kinds of a view (UIDataDetectorTypes), as the label's
// dataDetectorTypes takes them.
enum VZSDKDataDetectorTypes : uint64_t {
    VZSDKDataDetectorTypePhoneNumber = 1u << 0,
    VZSDKDataDetectorTypeLink = 1u << 1,
    VZSDKDataDetectorTypeAddress = 1u << 2,
    VZSDKDataDetectorTypeCalendarEvent = 1u << 3,
};

// Boolean text attribute: true strikes the run through (kCTSuperscriptAttributeName 1 or
// -1 moves the line up or down with the run).
inline constexpr std::string_view VZSDKStrikeOutAttribute = "VZSDKStrikeOutAttribute";

// Hears which link of a label was tapped. Every operation is optional: each answers
// whether the delegate takes that kind of link (what the platform asks with
// respondsToSelector), and the defaults take none. A link whose own operation is not
// taken goes to attributedLabelDidSelectLinkWithTextCheckingResult.
class VZSDKAttributedLabelDelegate {
public:
    virtual ~VZSDKAttributedLabelDelegate() = default;
    virtual bool attributedLabelDidSelectLinkWithURL(VZSDKAttributedLabel&, const NSURL&) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithAddress(VZSDKAttributedLabel&,
                                                         const NSTextCheckingAddressComponents&) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithPhoneNumber(VZSDKAttributedLabel&,
                                                             const std::string&) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithDate(VZSDKAttributedLabel&, const NSDate&) {
        return false;
    }
    // Asked first for a date that carries a time zone.
    virtual bool attributedLabelDidSelectLinkWithDateTimeZoneDuration(VZSDKAttributedLabel&,
                                                                      const NSDate&,
                                                                      const NSTimeZone&,
                                                                      double /*duration*/) {
        return false;
    }
    virtual bool attributedLabelDidSelectLinkWithTextCheckingResult(VZSDKAttributedLabel&,
                                                                    const NSTextCheckingResult&) {
        return false;
    }
    // Declared for delegates that look links up themselves; the label never asks it.
    virtual std::optional<NSTextCheckingResult> linkAtPoint(CGPoint) { return std::nullopt; }
};

// A label that lays out and draws attributed text itself with the text engine, keeps
// links (text-checking results over ranges of its text) styled in the text, and reports
// a tapped link to its delegate. It can detect links in new text, shrink its fonts to
// fit, align its text vertically, inset it, draw a blurred shadow, strike runs through
// (VZSDKStrikeOutAttribute) and end its last visible line with "…" at its head, middle
// or tail.
//
// Text: setText with plain text gives it the label's attributes (font, text colour and a
// paragraph style from alignment, line-break mode, leading, lineHeightMultiple,
// firstLineIndent and textInsets); with attributed text it is taken as it is, the links
// added before are dropped and, with detection on, the links found in it are added.
// Those label settings reach the text only when a text is set afterwards; linkAttributes
// only reaches links added afterwards; shadowRadius and verticalAlignment act at the
// next drawing. text() is the plain string of attributedText.
// Links: the first link added whose range holds an index is the link there; a tap on a
// link is reported by its kind (see the delegate), a touch elsewhere never starts the
// label's tap.
// Thread: main thread only. The framesetter is rebuilt under a lock all the same.
class VZSDKAttributedLabel : public UILabel, public UIGestureRecognizerDelegate {
public:
    explicit VZSDKAttributedLabel(const CGRect& frame = CGRectZero);
    ~VZSDKAttributedLabel() override;

    // --- Text
    // Plain text: setText(text, nullptr).
    void setText(std::string_view text) override;
    // Attributed text as it is (see above).
    void setText(const NSAttributedString& text);
    using Configure = std::function<NSMutableAttributedString(NSMutableAttributedString)>;
    // The text (plain, or attributed: the label's font, colour and paragraph style replace
    // its own) with the label's attributes over all of it; configure, when given, answers
    // the string to use instead. The result goes to setText.
    void setText(std::string_view text, const Configure& configure);
    void setText(const NSAttributedString& text, const Configure& configure);
    // Stores a copy and marks the framesetter stale; an equal text changes nothing.
    void setAttributedText(const NSAttributedString& text) override;
    // nullptr until a text is set.
    const std::shared_ptr<const NSAttributedString>& attributedText() const { return text_; }
    std::string text() const { return text_ ? text_->string() : std::string(); }

    // The label attributes plain text takes (the font, the text colour as CGColor, the
    // paragraph style).
    TextAttributes inheritedLabelAttributes() const;

    // --- Links
    const std::vector<NSTextCheckingResult>& links() const { return links_; }
    void setLinks(std::vector<NSTextCheckingResult> links) { links_ = std::move(links); }
    // Default: foreground kCTForegroundColorAttributeName blue, underlined.
    const TextAttributes& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(TextAttributes attributes) { linkAttributes_ = std::move(attributes); }
    void addLinkToURL(const NSURL& url, NSRange range);
    void addLinkToAddress(const NSTextCheckingAddressComponents& address, NSRange range);
    void addLinkToPhoneNumber(const std::string& phoneNumber, NSRange range);
    void addLinkToDate(const NSDate& date, NSRange range);
    void addLinkToDate(const NSDate& date, const NSTimeZone& timeZone, double duration,
                       NSRange range);
    // Adds the link with linkAttributes.
    void addLinkWithTextCheckingResult(const NSTextCheckingResult& result);
    // Appends the link; attributes, when given, go over its range in the text.
    void addLinkWithTextCheckingResult(const NSTextCheckingResult& result,
                                       const TextAttributes* attributes);
    // The first link whose range holds index (never one of length 0).
    std::optional<NSTextCheckingResult> linkAtCharacterIndex(int64_t index) const;
    std::optional<NSTextCheckingResult> linkAtPoint(CGPoint point) const;
    // The index of the character drawn at point (in the label), NSNotFound for none.
    int64_t characterIndexAtPoint(CGPoint point) const;

    // --- Detection
    uint64_t dataDetectorTypes() const { return dataDetectorTypes_; }
    // Stores the kinds; a value that is not 0 makes a new detector for them, 0 keeps the
    // detector there is.
    void setDataDetectorTypes(uint64_t types);
    const std::shared_ptr<NSDataDetector>& dataDetector() const { return dataDetector_; }
    void setDataDetector(std::shared_ptr<NSDataDetector> detector) {
        dataDetector_ = std::move(detector);
    }
    // The detector's findings in range of text (none without detector or text).
    std::vector<NSTextCheckingResult> detectedLinksInString(const std::string* text,
                                                            NSRange range) const;

    // --- Looks
    std::weak_ptr<VZSDKAttributedLabelDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<VZSDKAttributedLabelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat radius) { shadowRadius_ = radius; }
    CGFloat leading() const { return leading_; }
    void setLeading(CGFloat leading) { leading_ = leading; }
    CGFloat lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(CGFloat multiple) { lineHeightMultiple_ = multiple; }
    CGFloat firstLineIndent() const { return firstLineIndent_; }
    void setFirstLineIndent(CGFloat indent) { firstLineIndent_ = indent; }
    UIEdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(UIEdgeInsets insets) { textInsets_ = insets; }
    // 0 centre, 1 top, 2 bottom; other values: the text's own height at the top.
    int32_t verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int32_t alignment) { verticalAlignment_ = alignment; }

    // --- Layout and drawing
    // The framesetter of attributedText, rebuilt when the text changed; nullptr without text.
    std::shared_ptr<CTFramesetter> framesetter() const;
    void setNeedsFramesetter() { needsFramesetter_ = true; }
    // Where the text goes in bounds, by verticalAlignment (numberOfLines does not enter).
    CGRect textRectForBounds(const CGRect& bounds, int64_t numberOfLines) const override;
    // One point taller than the text's rounded-up height; numberOfLines above 1 measures
    // that many lines at size's width, 1 measures one unbounded line.
    CGSize sizeThatFits(CGSize size) const override;
    void drawTextInRect(const CGRect& rect) override;
    // Draws the lines of range laid out in rect (the frame's y-up space), ending the last
    // drawn line with "…" when text follows it and the line-break mode truncates, then
    // the strike lines.
    void drawFramesetter(CTFramesetter& framesetter, NSRange range, const CGRect& rect,
                         CGContext& context);
    void drawStrike(const CTFrame& frame, const CGRect& rect, CGContext& context);

    // --- Touch
    const std::shared_ptr<UIGestureRecognizer>& tapGestureRecognizer() const { return tap_; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer,
                                             const UITouch& touch) override;
    void handleTap(UIGestureRecognizer& recognizer);

private:
    // The framesetter of the text in highlightedTextColor (the plain one without it).
    std::shared_ptr<CTFramesetter> highlightFramesetter() const;
    void drawShadow(CTFramesetter& framesetter, NSRange range, const CGRect& rect,
                    CGContext& context);

    std::weak_ptr<VZSDKAttributedLabelDelegate> delegate_;
    uint64_t dataDetectorTypes_ = 0;
    std::shared_ptr<NSDataDetector> dataDetector_;
    std::vector<NSTextCheckingResult> links_;
    TextAttributes linkAttributes_;
    CGFloat shadowRadius_ = 0;
    CGFloat leading_ = 0;
    CGFloat lineHeightMultiple_ = 0;
    CGFloat firstLineIndent_ = 0;
    UIEdgeInsets textInsets_{};
    int32_t verticalAlignment_ = 0;
    std::shared_ptr<const NSAttributedString> text_;
    mutable bool needsFramesetter_ = false;
    bool drawing_ = false;  // setText from the shrinking draw asks for no redisplay
    mutable std::mutex framesetterLock_;
    mutable std::shared_ptr<CTFramesetter> framesetter_;
    mutable std::shared_ptr<CTFramesetter> highlightFramesetter_;
    std::shared_ptr<UIGestureRecognizer> tap_;
};
