/*
 * Builds the views of both text layouts once, then fills and shows the one each card's template
 * asks for. A fill stores the card, picks the picture shape, sets the texts and forces a layout
 * pass. That pass works from the outside in: picture, panel, source line, content, title, with
 * later frames taken from earlier ones. The content label reports its measured text size back
 * through didCalculateTextRectSize, which stores a changed title shift in the card and lays out
 * once more.
 */
#include "cards/VESKTextCardView_Short.h"

#include <algorithm>

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/detail/CardPicture.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/uikit/UIImageView.h"

namespace {

// Layout constants of the short card, in points.
constexpr double kCirclePictureTop = 10;
constexpr double kPictureToPanel = 20;
constexpr double kBandRatio = 0.5625;
constexpr double kContentLeft = 22;
constexpr double kShiftedContentLeft = 36;
// The 50 points right of the content hold the 8 point gap and the 20 point title column and leave
// 22, as at the left. In a panel 320 wide the content spans 22 to 270 and the unshifted title 278
// to 298.
constexpr double kContentSideMargins = 22 + 50;
constexpr double kContentBottom = 20;
constexpr double kTitleGap = 8;
constexpr double kTitleColumnWidth = 20;
constexpr double kHTitleHeight = 18;
constexpr double kFromHeight = 20;
constexpr double kHSideMargin = 20;
constexpr double kHTitleToContent = 20;
constexpr double kHContentBottom = 14;
// The title column moves by the content's free width divided by this.
constexpr double kTitleShiftDivisor = 2.5;

enum : int32_t { kVerticalText = 0, kHorizontalText = 1 };

// A missing text becomes an empty one, so a reused label does not keep the last card's words.
void setTextOrClear(UILabel& label, const std::shared_ptr<const NSAttributedString>& text) {
    label.setAttributedText(text ? *text : NSAttributedString());
}

}  // namespace

VESKTextCardView_Short::VESKTextCardView_Short(const CGRect& frame) : UIView(frame) {
    topImageView_ = std::make_shared<UIImageView>();
    topImageView_->setContentMode(UIViewContentModeScaleAspectFill);
    topImageView_->setClipsToBounds(true);
    addSubview(topImageView_);

    v_textPanel_ = std::make_shared<UIView>();
    addSubview(v_textPanel_);
    v_contentLabel_ = std::make_shared<ShortTextCardVerticalContentLabel>();
    // Without this link no measurement reaches didCalculateTextRectSize, and the title column
    // moves only for a card that already keeps a shift.
    v_contentLabel_->setCalculateTextRectDelegate(this);
    v_textPanel_->addSubview(v_contentLabel_);
    v_titleLabel_ = std::make_shared<QVVerticalTextLabel>();
    v_textPanel_->addSubview(v_titleLabel_);
    v_fromLabel_ = std::make_shared<UILabel>();
    v_fromLabel_->setTextAlignment(NSTextAlignment::Center);
    v_textPanel_->addSubview(v_fromLabel_);

    h_textPanel_ = std::make_shared<UIView>();
    addSubview(h_textPanel_);
    h_contentLabel_ = std::make_shared<QVHorizontalTextLabel>();
    // Zero means no line limit, so the content wraps for as long as its frame has room.
    h_contentLabel_->setNumberOfLines(0);
    h_textPanel_->addSubview(h_contentLabel_);
    h_titleLabel_ = std::make_shared<UILabel>();
    h_textPanel_->addSubview(h_titleLabel_);
    h_fromLabel_ = std::make_shared<UILabel>();
    h_fromLabel_->setTextAlignment(NSTextAlignment::Center);
    h_textPanel_->addSubview(h_fromLabel_);
}

VESKTextCardView_Short::~VESKTextCardView_Short() = default;

void VESKTextCardView_Short::fillDataWithTextCard(std::shared_ptr<TextCard> card) {
    textCard_ = std::move(card);
    if (textCard_) {
        showPicture(*textCard_);
        showTexts(*textCard_);
    }
    // Marking first makes layoutIfNeeded run at once even when the view's size has not changed, so
    // the frames fit the new card on return.
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

void VESKTextCardView_Short::showPicture(const TextCard& card) {
    if (card.picPath.empty() && !card.tmpImage) {
        detail::CardPicture::clear(*topImageView_);
        // Assigned directly here and below, not through setTopImageShape, because the fill asks
        // for a layout right after.
        topImageShape_ = kShapeNone;
        return;
    }
    const auto& layoutType = card.textCardLayoutType;
    topImageShape_ = layoutType && layoutType->topImageType != 0 ? kShapeBand : kShapeCircle;
    if (!card.picPath.empty())
        detail::CardPicture::load(topImageView_, card.picPath);
    else  // the picture in memory must not be replaced by the last card's download
        detail::CardPicture::clear(*topImageView_);
    // Comes last because clear, which load also calls for a path that gives no address, sets the
    // image to null and would wipe this picture.
    if (card.tmpImage) topImageView_->setImage(card.tmpImage);
}

// Only the shown panel is refilled; the other keeps its old texts unseen until a card of its
// layout sets all three labels again.
void VESKTextCardView_Short::showTexts(TextCard& card) {
    switch (textLayoutType()) {
        case kHorizontalText:
            h_textPanel_->setHidden(false);
            v_textPanel_->setHidden(true);
            h_contentLabel_->setShouldTrunctEnd(true);
            setTextOrClear(*h_titleLabel_, card.attributedTitle());
            setTextOrClear(*h_contentLabel_, card.attributedContent());
            setTextOrClear(*h_fromLabel_, card.attributedFromStringInVertical(false));
            break;
        case kVerticalText:
            h_textPanel_->setHidden(true);
            v_textPanel_->setHidden(false);
            v_contentLabel_->setShouldTrunctEnd(true);
            v_contentLabel_->setQvTextAlignment(QVVerticalTextAlignmentCenterX);
            v_fromLabel_->setHidden(false);
            setTextOrClear(*v_fromLabel_, card.attributedFromStringInVertical(false));
            v_titleLabel_->setQvTextAlignment(QVVerticalTextAlignmentTop);
            setTextOrClear(*v_titleLabel_, card.attributedTitle());
            setTextOrClear(*v_contentLabel_, card.attributedContent());
            break;
        default:
            // No text this view can show: hide both panels rather than leave the last
            // card's texts under this card's picture.
            h_textPanel_->setHidden(true);
            v_textPanel_->setHidden(true);
            break;
    }
}

// An equal value costs no layout. A new one only marks the view, so the frames change at the next
// layout pass, not on return.
void VESKTextCardView_Short::setTopImageShape(int64_t shape) {
    if (shape == topImageShape_) return;
    topImageShape_ = shape;
    setNeedsLayout();
}

void VESKTextCardView_Short::setTextPanelBottomCons(double margin) {
    if (margin == textPanelBottomCons_) return;
    textPanelBottomCons_ = margin;
    setNeedsLayout();
}

int32_t VESKTextCardView_Short::textLayoutType() const {
    // -1 matches neither text layout, so the switches on it take their default branch: both panels
    // are hidden and no label is placed.
    if (!textCard_ || !textCard_->textCardLayoutType) return -1;
    return textCard_->textCardLayoutType->textLayoutType;
}

CGRect VESKTextCardView_Short::getTopImageLayoutFrame() const {
    const double w = frame().size.width;
    switch (topImageShape_) {
        case kShapeCircle:
            return CGRect::make((w - w * 0.5) * 0.5, kCirclePictureTop, w * 0.5, w * 0.5);
        case kShapeBand:
            return CGRect::make(0, 0, w, w * kBandRatio);
        default:
            return CGRectZero;
    }
}

// With W 320, H 500 and margin 58, the circle ends at 170, so the panel starts at 190 and is 252
// high. The band ends at 180, giving 200 and 242. Without a picture the panel starts at 58 and is
// 384 high.
CGRect VESKTextCardView_Short::getTextPanelLayoutFrame() const {
    const double w = frame().size.width, h = frame().size.height;
    switch (topImageShape_) {
        case kShapeCircle:
        case kShapeBand: {
            const double top = getTopImageLayoutFrame().maxY() + kPictureToPanel;
            return CGRect::make(0, top, w, h - top - textPanelBottomCons_);
        }
        case kShapeNone:
            return CGRect::make(0, textPanelBottomCons_, w, h - 2 * textPanelBottomCons_);
        default:
            return CGRectZero;
    }
}

// Reads the current frames of the panel and the source line, so both must be placed first, as
// layoutSubviews does; a stale frame would give a wrong height. A panel of 320 by 252 with a
// source line gives a label of 248 by 212.
CGRect VESKTextCardView_Short::getVerticalContentLabelLayoutFrame() const {
    const CGSize panel = v_textPanel_->frame().size;
    // The shift changes x but not the width, so measuring the same text again after the move gives
    // the same shift and the layout settles.
    const bool shifted = textCard_ && textCard_->shortLayoutVerticalTitleOffset > 0;
    return CGRect::make(shifted ? kShiftedContentLeft : kContentLeft, 0,
                        panel.width - kContentSideMargins,
                        panel.height - kContentBottom - v_fromLabel_->frame().size.height);
}

double VESKTextCardView_Short::getHTitleHeight() const {
    return textCard_ && !textCard_->title.empty() ? kHTitleHeight : 0;
}

double VESKTextCardView_Short::getHFromHeight() const {
    return textCard_ && !textCard_->fromString.empty() ? kFromHeight : 0;
}

double VESKTextCardView_Short::getVFromHeight() const { return getHFromHeight(); }

void VESKTextCardView_Short::layoutSubviews() {
    UIView::layoutSubviews();
    if (!textCard_) return;

    topImageView_->setFrame(getTopImageLayoutFrame());
    topImageView_->setNeedsLayout();
    topImageView_->setNeedsDisplay();
    // Must follow setFrame, since the radius is half the picture's new width: 80 for a circle 160
    // wide.
    applyPictureCorners();

    v_textPanel_->setFrame(getTextPanelLayoutFrame());
    // Both panels share one frame, so the size read below serves either layout.
    h_textPanel_->setFrame(v_textPanel_->frame());
    const CGSize panel = v_textPanel_->frame().size;

    switch (textLayoutType()) {
        case kHorizontalText: {
            const double titleHeight = getHTitleHeight(), fromHeight = getHFromHeight();
            h_titleLabel_->setFrame(
                CGRect::make(kHSideMargin, 0, panel.width - 2 * kHSideMargin, titleHeight));
            h_fromLabel_->setFrame(
                CGRect::make(0, panel.height - fromHeight, panel.width, fromHeight));
            // The gap stays without a title: the content starts at 38 with one and at 20 without.
            // In a panel 252 high with title and source line, it is then 252 - 38 - 20 - 14 = 180
            // high.
            const double contentTop = h_titleLabel_->frame().maxY() + kHTitleToContent;
            h_contentLabel_->setFrame(
                CGRect::make(kHSideMargin, contentTop, panel.width - 2 * kHSideMargin,
                             panel.height - contentTop - fromHeight - kHContentBottom));
            break;
        }
        case kVerticalText: {
            const double fromHeight = getVFromHeight();
            v_fromLabel_->setFrame(
                CGRect::make(0, panel.height - fromHeight, panel.width, fromHeight));
            v_contentLabel_->setFrame(getVerticalContentLabelLayoutFrame());
            // The clamp turns the -1 of a card not yet measured into 0, which would otherwise push
            // the title a point to the right.
            const double shift = std::max(textCard_->shortLayoutVerticalTitleOffset, 0.0);
            const CGRect content = v_contentLabel_->frame();
            // For a label 248 wide at x 36 and a shift of 40, the title moves from 292 to 252.
            v_titleLabel_->setFrame(CGRect::make(content.maxX() + kTitleGap - shift, content.minY(),
                                                 kTitleColumnWidth, content.size.height));
            break;
        }
        default:
            break;
    }
}

void VESKTextCardView_Short::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    applyPictureCorners();
}

// Goes by the template, not by topImageShape_, so a shape set from outside changes the picture's
// frame but not its corners.
void VESKTextCardView_Short::applyPictureCorners() {
    const bool circle = textCard_ && textCard_->textCardLayoutType &&
                        textCard_->textCardLayoutType->topImageType == 0;
    auto& layer = *topImageView_->layer();
    layer.setMasksToBounds(true);
    // Square corners for every other template, so a view reused for a band picture does
    // not keep the last card's circle.
    layer.setCornerRadius(circle ? topImageView_->frame().size.width / 2 : 0);
}

void VESKTextCardView_Short::didCalculateTextRectSize(CGSize size) {
    if (v_textPanel_->isHidden() || !textCard_) return;
    const double width = v_contentLabel_->frame().size.width;
    // A text 148 wide in a label 248 wide gives 100 / 2.5 = 40. A text that fills the label gives
    // 0, which still differs from the initial -1, so a card's first measurement lays out once.
    const double shift = size.width < width ? (width - size.width) / kTitleShiftDivisor : 0;
    // Only a new shift lays out again: drawing the label at the place it already has must
    // not ask for another layout.
    if (shift == textCard_->shortLayoutVerticalTitleOffset) return;
    // Stored before the layout, which reads it; a repeated measurement during that layout then
    // finds an equal shift and returns above.
    textCard_->shortLayoutVerticalTitleOffset = shift;
    setNeedsLayout();
    layoutIfNeeded();
}
