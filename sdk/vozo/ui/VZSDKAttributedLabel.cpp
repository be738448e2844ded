/*
 * A label that lays out and draws attributed text itself, finds or accepts links in it and reports
 * taps on them. The setText forms end in one that stores the text, drops the old links and runs
 * detection, so links added by hand must come after the text is set. links_ holds the ranges for
 * hit testing, while the link styling lives in text_. A touch goes back through the same layout:
 * the point gives a character index, the index a link, and the link's type picks the delegate
 * call.
 */
#include "sdk/vozo/ui/VZSDKAttributedLabel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"
#include "platform/graphics/CTFrame.h"
#include "platform/graphics/CTFramesetter.h"
#include "platform/graphics/CTLine.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/vImage.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UITouch.h"

// How the label draws. Its text lives in text_ (the label's own attributedText, with the
// link attributes in it) and is laid out by a framesetter kept until the text changes.
// drawTextInRect flips the context to the text engine's y-up space, moves it so that the
// frame's rectangle (textRectForBounds) lands where vertical alignment puts it, and draws
// line by line at the frame's line origins, so that the last line can be truncated.
//  (1) Shrinking to fit sets a smaller-font copy of the text for one drawing and the
//      original back afterwards; both go through setText, which starts the links afresh.
//      The links in force before the drawing are put back after it, so links the caller
//      added survive a shrinking draw (setText alone would keep only detected ones).
//  (2) setText during that drawing asks for no redisplay, which would draw again forever.
//  (3) Strike lines are placed in the frame's own space, where the lines are drawn (the
//      context is already moved to the frame's rectangle), not offset a second time by
//      the rectangle's origin, which would lift them off centred or bottom-aligned text.
//  (4) The paragraph style's tail indent is the right inset measured back from the far
//      edge (a negative tail indent): a positive one would end every line that many
//      points from its start.

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

// Rounds to float before a ceil or floor, so tiny double noise does not tip the result over:
// 20.000000001 becomes 20 and its ceil stays 20, not 21.
float single(double v) { return static_cast<float>(v); }

bool isNewline(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

CTTextAlignment coreTextAlignment(NSTextAlignment alignment) {
    switch (alignment) {
        case NSTextAlignment::Left:
            return CTTextAlignment::Left;
        case NSTextAlignment::Center:
            return CTTextAlignment::Center;
        case NSTextAlignment::Right:
            return CTTextAlignment::Right;
        default:
            return CTTextAlignment::Natural;
    }
}

uint64_t checkingTypesOf(uint64_t detectorTypes) {
    uint64_t types = 0;
    if (detectorTypes & VZSDKDataDetectorTypePhoneNumber) types |= NSTextCheckingTypePhoneNumber;
    if (detectorTypes & VZSDKDataDetectorTypeLink) types |= NSTextCheckingTypeLink;
    if (detectorTypes & VZSDKDataDetectorTypeAddress) types |= NSTextCheckingTypeAddress;
    if (detectorTypes & VZSDKDataDetectorTypeCalendarEvent) types |= NSTextCheckingTypeDate;
    return types;
}

}  // namespace

VZSDKAttributedLabel::VZSDKAttributedLabel(const CGRect& frame) : UILabel(frame) {
    setDataDetectorTypes(0);
    linkAttributes_ = {{kCTForegroundColorAttributeName, UIColor::blueColor()->CGColor()},
                       {kCTUnderlineStyleAttributeName, 1}};
    // A UILabel ignores touches by default, so without this the tap recogniser would get none.
    setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &VZSDKAttributedLabel::handleTap);
    tap->setDelegate(this);
    tap_ = tap;
    addGestureRecognizer(tap_);
}

VZSDKAttributedLabel::~VZSDKAttributedLabel() = default;

// --- Text

TextAttributes VZSDKAttributedLabel::inheritedLabelAttributes() const {
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignmentFromCTTextAlignment(coreTextAlignment(textAlignment())));
    const NSLineBreakMode mode = lineBreakMode();
    // A single-line label hands its own mode to the paragraph style. Otherwise paragraphs wrap by
    // word and drawFramesetter does the truncating, because a truncating mode in the style would
    // hold each paragraph to one line.
    style->setLineBreakMode(numberOfLines() == 1 && static_cast<int64_t>(mode) < 6
                                ? mode
                                : NSLineBreakMode::ByWordWrapping);
    style->setLineSpacing(leading_);
    style->setLineHeightMultiple(lineHeightMultiple_);
    // This indent is measured from the edge, not from the other lines' indent, so the left inset
    // is added in: an indent of 20 with an inset of 10 starts the first line at 30 and the others
    // at 10.
    style->setFirstLineHeadIndent(firstLineIndent_ + textInsets_.left);
    style->setParagraphSpacingBefore(textInsets_.top);
    style->setParagraphSpacing(textInsets_.bottom);
    style->setHeadIndent(textInsets_.left);
    style->setTailIndent(-textInsets_.right);  // (4)
    const auto& labelFont = font();
    return {{kCTFontAttributeName,
             CTFont::createWithName(labelFont->fontName(), labelFont->pointSize())},
            {kCTForegroundColorAttributeName, textColor()->CGColor()},
            {kCTParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}};
}

void VZSDKAttributedLabel::setText(std::string_view text) { setText(text, nullptr); }

void VZSDKAttributedLabel::setText(std::string_view text, const Configure& configure) {
    NSMutableAttributedString string(text, inheritedLabelAttributes());
    if (configure) string = configure(std::move(string));
    setText(static_cast<const NSAttributedString&>(string));
}

void VZSDKAttributedLabel::setText(const NSAttributedString& text, const Configure& configure) {
    NSMutableAttributedString string = text.mutableCopy();
    // The label's font, colour and paragraph style replace the text's own over its full length;
    // other attributes, such as strikes, stay. configure runs afterwards, so its styling wins over
    // the label's.
    string.addAttributes(inheritedLabelAttributes(), NSMakeRange(0, string.length()));
    if (configure) string = configure(std::move(string));
    setText(static_cast<const NSAttributedString&>(string));
}

// The other setText forms end here. The text is stored and the old links cleared before detection,
// because each detected link is appended to links_ and also restyles text_. Links are cleared even
// when the new text equals the old.
void VZSDKAttributedLabel::setText(const NSAttributedString& text) {
    setAttributedText(text);
    links_.clear();
    const std::string plain = text.string();
    if (dataDetectorTypes_ != 0) {
        for (const auto& found : detectedLinksInString(&plain, NSMakeRange(0, text.length())))
            addLinkWithTextCheckingResult(found);
    }
    if (!drawing_) UILabel::setText(plain);  // (2)
}

void VZSDKAttributedLabel::setAttributedText(const NSAttributedString& text) {
    // Equal text keeps the framesetter. Otherwise a new object replaces the old one instead of
    // changing it, so a holder of the previous pointer, such as drawTextInRect while shrinking,
    // keeps its text intact.
    if (text_ && *text_ == text) return;
    text_ = std::make_shared<const NSAttributedString>(text);
    needsFramesetter_ = true;
}

// --- Links

void VZSDKAttributedLabel::addLinkToURL(const NSURL& url, NSRange range) {
    // This method and the four after it differ in the kind of checking result they wrap the value
    // in; handleTap later picks the delegate call by that kind.
    addLinkWithTextCheckingResult(NSTextCheckingResult::linkCheckingResultWithRange(range, url));
}

void VZSDKAttributedLabel::addLinkToAddress(const NSTextCheckingAddressComponents& address,
                                            NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::addressCheckingResultWithRange(range, address));
}

void VZSDKAttributedLabel::addLinkToPhoneNumber(const std::string& phoneNumber, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::phoneNumberCheckingResultWithRange(range, phoneNumber));
}

void VZSDKAttributedLabel::addLinkToDate(const NSDate& date, NSRange range) {
    addLinkWithTextCheckingResult(NSTextCheckingResult::dateCheckingResultWithRange(range, date));
}

void VZSDKAttributedLabel::addLinkToDate(const NSDate& date, const NSTimeZone& timeZone,
                                         double duration, NSRange range) {
    addLinkWithTextCheckingResult(
        NSTextCheckingResult::dateCheckingResultWithRange(range, date, timeZone, duration));
}

void VZSDKAttributedLabel::addLinkWithTextCheckingResult(const NSTextCheckingResult& result) {
    addLinkWithTextCheckingResult(result, &linkAttributes_);
}

// Null attributes add a link that can be tapped but looks like the text around it.
void VZSDKAttributedLabel::addLinkWithTextCheckingResult(const NSTextCheckingResult& result,
                                                         const TextAttributes* attributes) {
    links_.push_back(result);
    if (attributes && text_) {
        NSMutableAttributedString string = text_->mutableCopy();
        string.addAttributes(*attributes, result.range);
        // Goes through setAttributedText and not setText, which would clear the link just added
        // and, with detection on, call back into this method.
        setAttributedText(string);
    }
}

std::optional<NSTextCheckingResult> VZSDKAttributedLabel::linkAtCharacterIndex(
    int64_t index) const {
    if (index < 0) return std::nullopt;
    const auto i = static_cast<NSUInteger>(index);
    // Where ranges overlap, the link added first wins. The length test keeps out empty ranges: at
    // location 0 with length 0 the unsigned sum 0 + 0 - 1 wraps to the largest value, and the link
    // would match every index.
    for (const auto& link : links_) {
        if (link.range.length > 0 && link.range.location <= i &&
            i <= link.range.location + link.range.length - 1)
            return link;
    }
    return std::nullopt;
}

std::optional<NSTextCheckingResult> VZSDKAttributedLabel::linkAtPoint(CGPoint point) const {
    return linkAtCharacterIndex(characterIndexAtPoint(point));
}

// Repeats the layout that drawing uses, with the same rectangle and line limit, so a point maps to
// the character seen there. A point off the lines gives NSNotFound, which lies far past real
// ranges, so linkAtCharacterIndex finds no link for it.
int64_t VZSDKAttributedLabel::characterIndexAtPoint(CGPoint p) const {
    constexpr auto kNone = static_cast<int64_t>(NSNotFound);
    if (!bounds().contains(p)) return kNone;
    const CGRect r = textRectForBounds(bounds(), numberOfLines());
    if (!r.contains(p)) return kNone;
    const auto setter = framesetter();
    if (!setter) return kNone;
    const auto frame =
        setter->createFrame(NSMakeRange(0, text_->length()), CGPath::createWithRect(r));
    if (!frame) return kNone;
    size_t count = frame->getLines().size();
    if (numberOfLines() > 0) count = std::min<size_t>(count, static_cast<size_t>(numberOfLines()));
    // Moves the point into the frame's space, where y runs up from the bottom edge. With the
    // rectangle at y 30 and 70 high, a touch at y 40 is 10 below the top and becomes 70 - 10 = 60.
    const CGPoint q{p.x - r.minX(), r.height() - (p.y - r.minY())};
    for (size_t i = 0; i < count; ++i) {
        const auto& line = frame->getLines()[i];
        const CGPoint o = frame->lineOrigins()[i];
        CGFloat ascent = 0, descent = 0;
        const double width = line->getTypographicBounds(&ascent, &descent, nullptr);
        // Lines run from the top down, so a point above this line's top is in the gap over it and
        // can't be on a later line either.
        if (q.y > std::ceil(o.y + ascent)) return kNone;
        if (q.x >= o.x && q.x <= o.x + width && q.y >= std::floor(o.y - descent))
            return static_cast<int64_t>(line->getStringIndexForPosition({q.x - o.x, q.y - o.y}));
    }
    return kNone;
}

// --- Detection

void VZSDKAttributedLabel::setDataDetectorTypes(uint64_t types) {
    // Takes effect at the next setText; the current text is not searched again. Zero keeps the old
    // detector object, but setText tests the mask and skips detection.
    dataDetectorTypes_ = types;
    if (types != 0) dataDetector_ = NSDataDetector::dataDetectorWithTypes(checkingTypesOf(types));
}

std::vector<NSTextCheckingResult> VZSDKAttributedLabel::detectedLinksInString(
    const std::string* text, NSRange range) const {
    if (!text || !dataDetector_) return {};
    return dataDetector_->matchesInString(*text, 0, range);
}

// --- Layout

std::shared_ptr<CTFramesetter> VZSDKAttributedLabel::framesetter() const {
    // Built on first use after a text change, and null while there is no text. The highlighted
    // copy is dropped too, as it was made from the old text.
    std::lock_guard<std::mutex> lock(framesetterLock_);
    if (needsFramesetter_) {
        framesetter_ = text_ ? CTFramesetter::createWithAttributedString(*text_) : nullptr;
        highlightFramesetter_.reset();
        needsFramesetter_ = false;
    }
    return framesetter_;
}

std::shared_ptr<CTFramesetter> VZSDKAttributedLabel::highlightFramesetter() const {
    // framesetter() must be called before the lock is taken, since it locks the same non-recursive
    // mutex. The call also discards a highlighted copy of older text. Without a highlight colour
    // the ordinary framesetter is returned.
    auto setter = framesetter();
    std::lock_guard<std::mutex> lock(framesetterLock_);
    if (!highlightFramesetter_ && text_ && highlightedTextColor()) {
        NSMutableAttributedString string = text_->mutableCopy();
        string.addAttribute(kCTForegroundColorAttributeName, highlightedTextColor()->CGColor(),
                            NSMakeRange(0, string.length()));
        highlightFramesetter_ = CTFramesetter::createWithAttributedString(string);
    }
    return highlightFramesetter_ ? highlightFramesetter_ : setter;
}

// Places the text vertically. A frame fills from its top edge, so the top of this rectangle
// decides where the text begins. Drawing and hit testing both depend on this answer and must keep
// using it alike.
CGRect VZSDKAttributedLabel::textRectForBounds(const CGRect& bounds, int64_t numberOfLines) const {
    if (!text_) return UILabel::textRectForBounds(bounds, numberOfLines);
    const CGSize suggested = framesetter()->suggestFrameSizeWithConstraints(
        NSMakeRange(0, text_->length()), nullptr, bounds.size);
    const double h = std::ceil(single(suggested.height));
    if (h >= bounds.height()) return bounds;
    const double d = bounds.height() - h;
    const double half = std::floor(single(d / 2));
    // In bounds 100 high with text 40 high, d is 60 and half is 30. Case 0 gives y 30 and height
    // 70, so the text sits centred from 30 to 70. Case 2 starts at y 60, so the text ends at 100
    // while the rectangle itself runs on below the bounds. Case 1 and the default start at the
    // top.
    switch (verticalAlignment_) {
        case 0:
            return CGRect::make(bounds.minX(), bounds.minY() + half, bounds.width(), h + half);
        case 1:
            return CGRect::make(bounds.minX(), bounds.minY(), bounds.width(), bounds.height());
        case 2:
            return CGRect::make(bounds.minX(), bounds.minY() + d, bounds.width(), bounds.height());
        default:
            return CGRect::make(bounds.minX(), bounds.minY(), bounds.width(), h);
    }
}

CGSize VZSDKAttributedLabel::sizeThatFits(CGSize size) const {
    if (!text_) return UILabel::sizeThatFits(size);
    const auto setter = framesetter();
    NSRange range = NSMakeRange(0, text_->length());
    CGSize constraints{size.width, kHuge};
    if (numberOfLines() == 1) constraints.width = kHuge;
    // With several lines allowed, lays the text out at the given width and measures up to the end
    // of the last allowed line. If two lines are allowed and the second holds characters 10 to 19,
    // the length becomes 20. With fewer lines than the limit the whole text is measured.
    if (numberOfLines() > 1) {
        const auto frame = setter->createFrame(
            range, CGPath::createWithRect(CGRect::make(0, 0, size.width, kHuge)));
        const auto& lines = frame->getLines();
        if (!lines.empty()) {
            const size_t last =
                std::min<size_t>(static_cast<size_t>(numberOfLines()), lines.size()) - 1;
            const NSRange lineRange = lines[last]->getStringRange();
            range.length = lineRange.location + lineRange.length - range.location;
        }
    }
    const CGSize suggested = setter->suggestFrameSizeWithConstraints(range, nullptr, constraints);
    // The spare point, which turns 40.2 into 42, matters because a frame leaves out a line that
    // does not fit its height whole.
    return {std::ceil(single(suggested.width)), std::ceil(single(suggested.height + 1))};
}

// --- Drawing

void VZSDKAttributedLabel::drawTextInRect(const CGRect& rect) {
    if (!text_) {
        UILabel::drawTextInRect(rect);
        return;
    }
    const auto context = UIGraphics::getCurrentContext();
    if (!context) return;

    // Shrinking (1).
    std::shared_ptr<const NSAttributedString> original;
    std::vector<NSTextCheckingResult> linksBefore;
    if (adjustsFontSizeToFitWidth() && numberOfLines() >= 1) {
        double textWidth = sizeThatFits(CGSizeZero).width;
        const double available = frame().width() * static_cast<double>(numberOfLines());
        // Counting word-wrapped text as wider allows for space lost at line ends. Two lines in a
        // frame 100 wide offer 200; text 190 wide counts as about 219.6, so it is scaled by about
        // 0.91.
        if (numberOfLines() >= 2 && lineBreakMode() == NSLineBreakMode::ByWordWrapping)
            textWidth *= 1.1557273497909217;  // pi / e
        if (textWidth > available && textWidth > 0) {
            original = text_;
            linksBefore = links_;
            const double scale = available / textWidth;
            const double smallest = font()->pointSize() * minimumScaleFactor();
            NSMutableAttributedString smaller = original->mutableCopy();
            // Reads runs from the original while changing the copy, so the changes can't disturb
            // the enumeration. Each run scales from its own size: at 0.8, 17 points become 13.6,
            // floored to 13. The lower limit comes from the label's font: 8.5 for 17 points and a
            // factor of 0.5.
            original->enumerateAttribute(
                kCTFontAttributeName, NSMakeRange(0, original->length()), 0,
                [&](const AttributeValue* value, NSRange range, bool*) {
                    const auto runFont = value ? value->object<UIFont>() : nullptr;
                    if (!runFont) return;
                    const double size = std::max<double>(
                        std::floor(single(runFont->pointSize() * scale)), single(smallest));
                    smaller.addAttribute(kCTFontAttributeName,
                                         CTFont::createCopyWithSize(*runFont, size), range);
                });
            drawing_ = true;
            setText(static_cast<const NSAttributedString&>(smaller));
            drawing_ = false;
        }
    }

    context->saveGState();
    // The text matrix is not part of the saved graphics state, so it is reset for each drawing
    // instead of relying on the save and restore.
    context->setTextMatrix(CGAffineTransformIdentity);
    context->translateCTM(0, rect.height());
    context->scaleCTM(1, -1);
    const NSRange range = NSMakeRange(0, text_->length());
    const CGRect textRect = textRectForBounds(rect, numberOfLines());
    // Puts the frame's bottom edge in place in y-up space. In a rect 100 high, a text rectangle at
    // y 0 and 40 high moves up by 60, so its top meets the top of the rect.
    context->translateCTM(0, rect.height() - textRect.minY() - textRect.height());
    if (shadowColor() && !isHighlighted()) drawShadow(*framesetter(), range, textRect, *context);
    const auto setter =
        highlightedTextColor() && isHighlighted() ? highlightFramesetter() : framesetter();
    drawFramesetter(*setter, range, textRect, *context);
    context->restoreGState();

    // Puts the full-size text back, which also makes the next layout use a fresh framesetter. The
    // links come last because setText clears them.
    if (original) {
        drawing_ = true;
        setText(*original);
        drawing_ = false;
        links_ = std::move(linksBefore);  // (1)
    }
}

void VZSDKAttributedLabel::drawShadow(CTFramesetter& setter, NSRange range, const CGRect& rect,
                                      CGContext& context) {
    // The context draws no shadows of its own: the lines go in the shadow colour into a
    // bitmap at the context's pixel scale, are blurred there by the radius (three box
    // passes, close to a Gaussian of half the radius as its deviation), and the bitmap is
    // laid under the text, moved by the offset (y is up here).
    const CGAffineTransform ctm = context.getCTM();
    // Pixels per point, taken as the length of the transformed x unit vector, so a flip or a
    // rotation does not change it.
    const double scale = std::max(1.0, std::hypot(ctm.a, ctm.b));
    // Room for the blur to spread: 1.5 radii are three deviations. A radius of 4 gives 7 points on
    // each side.
    const double pad = std::ceil(shadowRadius_ * 1.5) + 1;
    const CGRect area = CGRect::make(-pad, -pad, rect.width() + 2 * pad, rect.height() + 2 * pad);
    auto bitmap =
        CGBitmapContext::create(static_cast<size_t>(std::ceil(area.width() * scale)),
                                static_cast<size_t>(std::ceil(area.height() * scale)), 8, 0,
                                CGColorSpace::createDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    if (!bitmap) return;
    NSMutableAttributedString shadowText(setter.getAttributedString());
    const NSRange all = NSMakeRange(0, shadowText.length());
    // A colour may stand under either attribute name, so the UIKit one is removed and the Core
    // Text one set over the full length. Links and strikes then take the shadow colour too.
    shadowText.removeAttribute(NSForegroundColorAttributeName, all);
    shadowText.addAttribute(kCTForegroundColorAttributeName, shadowColor()->CGColor(), all);
    auto shadowSetter = CTFramesetter::createWithAttributedString(shadowText);
    // Scaling comes first so that the padding is in points: at scale 2 a pad of 7 moves the text
    // by 14 pixels.
    bitmap->scaleCTM(scale, scale);
    bitmap->translateCTM(pad, pad);
    bitmap->setTextMatrix(CGAffineTransformIdentity);
    drawFramesetter(*shadowSetter, range, rect, *bitmap);

    const double sigma = shadowRadius_ / 2 * scale;
    if (sigma > 0.5) {
        // Three passes of a box w wide have a variance of (w * w - 1) / 4, and solving for w gives
        // this root. Radius 4 at scale 2 has a sigma of 4: the root of 65 is cut to 8, and the low
        // bit makes it 9, as box sides must be odd. A sigma of 0.5 or less would give a box of 1,
        // which blurs nothing.
        auto box = static_cast<uint32_t>(std::sqrt(4 * sigma * sigma + 1));
        box |= 1u;
        const vImage_Buffer pixels{bitmap->data(), bitmap->height(), bitmap->width(),
                                   bitmap->bytesPerRow()};
        const uint8_t clear[4] = {0, 0, 0, 0};
        for (int pass = 0; pass < 3; ++pass)
            vImage::boxConvolve_ARGB8888(&pixels, &pixels, nullptr, 0, 0, box, box, clear,
                                         kvImageBackgroundColorFill);
    }
    const auto image = bitmap->createImage();
    if (!image) return;
    // area starts at minus pad, which cancels the padding inside the bitmap and lines the shadow
    // up with the text before the offset is applied. A shadow offset of 2 downwards becomes -2
    // here.
    context.drawImage(area.offset(shadowOffset().width, -shadowOffset().height), *image);
}

// Line origins are relative to the rectangle's corner, so the caller must already have moved the
// context there, as drawTextInRect does for the text and drawShadow for its bitmap.
void VZSDKAttributedLabel::drawFramesetter(CTFramesetter& setter, NSRange range, const CGRect& rect,
                                           CGContext& context) {
    const auto frame = setter.createFrame(range, CGPath::createWithRect(rect));
    if (!frame) return;
    const auto& lines = frame->getLines();
    size_t count = lines.size();
    if (numberOfLines() > 0) count = std::min<size_t>(count, static_cast<size_t>(numberOfLines()));
    const NSLineBreakMode labelMode = lineBreakMode();
    const bool truncating = labelMode == NSLineBreakMode::ByTruncatingHead ||
                            labelMode == NSLineBreakMode::ByTruncatingTail ||
                            labelMode == NSLineBreakMode::ByTruncatingMiddle;
    for (size_t i = 0; i < count; ++i) {
        const auto& line = lines[i];
        const CGPoint origin = frame->lineOrigins()[i];
        context.setTextPosition(origin.x, origin.y);
        const NSRange lineRange = line->getStringRange();
        const bool last = i + 1 == count;
        // Just the last drawn line can be truncated, and only if text remains after it: with 50
        // characters and a last line ending at 40, it is. An empty line at the start is drawn as
        // it is, which also keeps the unsigned position below from wrapping under zero.
        if (!last || !truncating || (lineRange.length == 0 && lineRange.location == 0) ||
            lineRange.location + lineRange.length >= range.location + range.length) {
            line->draw(context);
            continue;
        }
        // With more than one line the cut is at the end, whatever truncating mode the label has;
        // head and middle need a single line.
        const NSLineBreakMode mode = count == 1 ? labelMode : NSLineBreakMode::ByTruncatingTail;
        CTLineTruncationType type = CTLineTruncationType::End;
        // Index of the character whose attributes the "…" takes, so that it matches the text near
        // the cut.
        NSUInteger position = lineRange.location + lineRange.length - 1;
        if (mode == NSLineBreakMode::ByTruncatingHead) {
            type = CTLineTruncationType::Start;
            position = lineRange.location;
        } else if (mode == NSLineBreakMode::ByTruncatingMiddle) {
            type = CTLineTruncationType::Middle;
            position = lineRange.location + lineRange.length / 2;
        }
        const NSAttributedString tokenString("\u2026", text_->attributesAtIndex(position));
        const auto token = CTLine::createWithAttributedString(tokenString);
        // A cut at the end shortens the line with "…" appended. A cut at the start or
        // in the middle shortens the whole paragraph the line begins, so its end shows
        // after the one "…"; appending the token there too would show a second "…" at
        // the end of the line. A paragraph that fits whole is followed by "…" instead,
        // as more paragraphs are cut.
        NSRange cutRange = lineRange;
        if (type != CTLineTruncationType::End) {
            const std::u16string& all = text_->characters();
            NSUInteger end = lineRange.location;
            const NSUInteger limit = range.location + range.length;
            while (end < limit && !isNewline(all[end])) ++end;
            cutRange = NSMakeRange(lineRange.location, end - lineRange.location);
        }
        // A trailing newline is removed so that an appended "…" stays on the same line.
        NSMutableAttributedString truncation = text_->attributedSubstringFromRange(cutRange);
        if (truncation.length() > 0 && isNewline(truncation.characters().back()))
            truncation.deleteCharactersInRange(NSMakeRange(truncation.length() - 1, 1));
        if (type != CTLineTruncationType::End &&
            CTLine::createWithAttributedString(truncation)
                    ->getTypographicBounds(nullptr, nullptr, nullptr) <= rect.width())
            type = CTLineTruncationType::End;
        if (type == CTLineTruncationType::End) truncation.appendAttributedString(tokenString);
        // For a cut at the end the string already carries "…": if it fits, it comes back as it is,
        // and if not, the cut takes that one away and sets the token. A width too small even for
        // the token gives no line, and the token is then drawn alone.
        const auto truncated = CTLine::createWithAttributedString(truncation)
                                   ->createTruncatedLine(rect.width(), type, token.get());
        (truncated ? truncated : token)->draw(context);
    }
    drawStrike(*frame, rect, context);
}

void VZSDKAttributedLabel::drawStrike(const CTFrame& frame, const CGRect& /*rect*/,
                                      CGContext& context) {
    const auto& lines = frame.getLines();
    const auto labelFont = CTFont::createWithName(font()->fontName(), font()->pointSize());
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const CGPoint o = frame.lineOrigins()[i];
        const double imageWidth = line->getImageBounds(&context).width();
        for (const auto& run : line->getGlyphRuns()) {
            const TextAttributes& attributes = run->getAttributes();
            const AttributeValue* strike = attributes.find(VZSDKStrikeOutAttribute);
            if (!strike || !strike->boolValue()) continue;
            CGFloat ascent = 0, descent = 0;
            // To Core Text a range of length 0 means up to the end of the run.
            double width = run->getTypographicBounds(NSMakeRange(0, 0), &ascent, &descent, nullptr);
            const double height = ascent + descent;
            const double x = o.x + line->getOffsetForStringIndex(run->getStringRange().location);
            double y = o.y - descent;  // (3)
            // Trailing spaces count in the typographic width but leave no ink, so the strike is
            // held to the width of the line's drawn glyphs.
            width = std::min(width, imageWidth);
            const int superscript =
                static_cast<int>(attributes.number(kCTSuperscriptAttributeName));
            if (superscript == 1) y += single(ascent * -0.47f);
            if (superscript == -1) y += single(ascent * 0.25f);
            auto colour = attributes.object<CGColor>(kCTForegroundColorAttributeName);
            context.setStrokeColorWithColor(colour ? std::const_pointer_cast<CGColor>(colour)
                                                   : CGColor::createGenericRGB(0, 0, 0, 1));
            context.setLineWidth(CTFont::getUnderlineThickness(*labelFont));
            // y starts at the bottom of the run, so half the height leads to its middle: without
            // superscript, origin 20, ascent 12 and descent 4 give 16 + 8 = 24.
            const double lineY = std::round(single(y + height * 0.5));
            context.moveToPoint(x, lineY);
            context.addLineToPoint(x + width, lineY);
            context.strokePath();
        }
    }
}

// --- Touch

bool VZSDKAttributedLabel::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&,
                                                               const UITouch& touch) {
    // A touch off the links is refused here, so the label's tap recogniser does not act on it.
    return linkAtPoint(touch.locationInView(this)).has_value();
}

// The link is looked up again at the point where the tap ended. The call for the link's type comes
// first; if it returns false, or the link lacks the value it needs, the general call with the
// whole checking result follows.
void VZSDKAttributedLabel::handleTap(UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIGestureRecognizerStateEnded) return;
    const auto link = linkAtPoint(recognizer.locationInView(this));
    if (!link) return;
    const auto delegate = delegate_.lock();
    if (!delegate) return;
    bool taken = false;
    switch (link->resultType) {
        // A date can lead to three calls: with time zone and duration if it has a time zone, then
        // with the date alone, then the general one, each made only if none before it returned
        // true.
        case NSTextCheckingTypeDate:
            if (link->date && link->timeZone)
                taken = delegate->attributedLabelDidSelectLinkWithDateTimeZoneDuration(
                    *this, *link->date, *link->timeZone, link->duration);
            if (!taken && link->date)
                taken = delegate->attributedLabelDidSelectLinkWithDate(*this, *link->date);
            break;
        case NSTextCheckingTypeAddress:
            taken =
                delegate->attributedLabelDidSelectLinkWithAddress(*this, link->addressComponents);
            break;
        case NSTextCheckingTypeLink:
            if (link->URL) taken = delegate->attributedLabelDidSelectLinkWithURL(*this, *link->URL);
            break;
        case NSTextCheckingTypePhoneNumber:
            taken = delegate->attributedLabelDidSelectLinkWithPhoneNumber(*this, link->phoneNumber);
            break;
        default:
            break;
    }
    if (!taken) delegate->attributedLabelDidSelectLinkWithTextCheckingResult(*this, *link);
}
