/*
 * Shows one text card in full, with its picture above and its text set either in vertical columns
 * or in horizontal lines. `fillDataWithTextCard` picks one of two panels by the card's layout type
 * and, for vertical text too long for one label, adds further blocks below. `layoutSubviews` then
 * stacks everything and sets the view's own height from the result. `textsAhead` and `layOutAhead`
 * do the same measuring before the card is shown, so both paths must use the same widths, heights
 * and alignments. The title offset and added height of vertical text are written back to the card.
 */
#include "cards/VESKTextCardView_Detail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/detail/CardPicture.h"
#include "cards/detail/CardShareImage.h"
#include "platform/graphics/GlyphsAhead.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/RecentResults.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "ui/NSString+SizeWithFont.h"
#include "ui/QVDeviceChecks.h"
#include "ui/QVPicViewer.h"

namespace {

// Compared with `textLayoutType()`, whose -1 for a card without a layout matches neither value and
// falls to the default branches.
enum : int32_t { kDetailVerticalText = 0, kDetailHorizontalText = 1 };

// Layout constants of the detail card, in points.
constexpr double kDetailSideMargins = 100;  // the text's width is the screen's less this
constexpr double kDetailTextLeft = 50;
constexpr double kDetailTopWithoutPicture = 120;
constexpr double kDetailCircleTop = 60;
constexpr double kDetailBandInset = 10;
constexpr double kDetailPictureToText = 30;
constexpr double kDetailBlockSpacing = 20;
constexpr double kDetailTitleGap = 8;
constexpr double kDetailTitleWidth = 20;
constexpr double kDetailFromGap = 30;
constexpr double kDetailFromHeight = 20;
constexpr double kDetailPanelBottom = 40;
constexpr double kDetailHTitleToContent = 20;
constexpr double kDetailHContentTopWithoutTitle = 40;
constexpr double kDetailHContentToFrom = 40;
constexpr double kDetailTagInset = 8;
constexpr double kDetailTagHeight = 17;

double detailScreenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

// A null text empties the label, so a reused view doesn't keep the previous card's title or source
// line.
void setDetailLabelText(UILabel& label, const std::shared_ptr<const NSAttributedString>& text) {
    label.setAttributedText(text ? *text : NSAttributedString());
}

// The height of a horizontal text at a width. A page measures its card in the sizing cell
// and again in the cell it shows, and each is laid out twice: a text was laid out whole four
// times for one showing.
double contentHeight(const NSAttributedString& content, double width) {
    // Both the text and the width are part of the lookup, so a height measured at one width isn't
    // returned for another.
    static auto* recent = new RecentResults<double, 4>();  // for the process
    return recent->get(content, CGRect::make(0, 0, width, DBL_MAX), [&] {
        // Rounded up so that a fraction of a point can't cut the last line: 300.2 becomes 301.
        return std::ceil(boundingRectWithSize(content, CGSize{width, DBL_MAX},
                                              NSStringDrawingUsesLineFragmentOrigin)
                             .size.height);
    });
}

}  // namespace

double VESKTextCardView_Detail::circleSide() {
    if (QVIsIPhone6Screen()) return 176;
    if (QVIsIPhone6PlusScreen()) return 194;
    return 150;
}

double VESKTextCardView_Detail::circleRadius() { return circleSide() / 2; }

// Used for measuring and for the frames alike. If the two differed, the characters counted as
// shown in a block would no longer match those it has room for.
double VESKTextCardView_Detail::blockHeight() { return QVIsIPhone6PlusScreen() ? 274 : 212; }

// Both text panels are built once and kept; filling a card only switches which one is hidden.
// Clipping on the picture cuts the overhang of the aspect fill and lets the corner radius set in
// `drawRect` round it.
VESKTextCardView_Detail::VESKTextCardView_Detail(const CGRect& frame) : UIView(frame) {
    topImageView_ = std::make_shared<UIImageView>();
    topImageView_->setContentMode(UIViewContentModeScaleAspectFill);
    topImageView_->setClipsToBounds(true);
    addSubview(topImageView_);

    v_textPanel_ = std::make_shared<UIView>();
    addSubview(v_textPanel_);
    v_contentLabel_ = std::make_shared<ShortTextCardVerticalContentLabel>();
    v_textPanel_->addSubview(v_contentLabel_);
    v_titleLabel_ = std::make_shared<QVVerticalTextLabel>();
    v_textPanel_->addSubview(v_titleLabel_);
    v_fromLabel_ = std::make_shared<UILabel>();
    v_fromLabel_->setTextAlignment(NSTextAlignment::Center);
    v_textPanel_->addSubview(v_fromLabel_);

    h_textPanel_ = std::make_shared<UIView>();
    addSubview(h_textPanel_);
    h_contentLabel_ = std::make_shared<QVHorizontalTextLabel>();
    h_contentLabel_->setNumberOfLines(0);
    h_contentLabel_->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    h_textPanel_->addSubview(h_contentLabel_);
    h_titleLabel_ = std::make_shared<UILabel>();
    // Unlimited lines broken by character match how `layoutSubviews` measures the title; another
    // break mode here could need more lines than the measured height holds.
    h_titleLabel_->setNumberOfLines(0);
    h_titleLabel_->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    h_textPanel_->addSubview(h_titleLabel_);
    h_fromLabel_ = std::make_shared<UILabel>();
    h_fromLabel_->setTextAlignment(NSTextAlignment::Center);
    h_textPanel_->addSubview(h_fromLabel_);

    tagLabel_ = std::make_shared<UILabel>();
    tagLabel_->setFont(UIFont::fontWithName("HelveticaNeue-Light", 14));
    tagLabel_->setTextColor(UIColor::lightGrayColor());
    tagLabel_->setTextAlignment(NSTextAlignment::Right);
    // Stays hidden through filling and layout, which set only its text and frame.
    tagLabel_->setHidden(true);
    addSubview(tagLabel_);

    // An image view ignores touches by default, so without this the tap recognizer would never
    // fire.
    topImageView_->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(this, &VESKTextCardView_Detail::onTapPicture);
    topImageView_->addGestureRecognizer(tap);
}

VESKTextCardView_Detail::~VESKTextCardView_Detail() = default;

int32_t VESKTextCardView_Detail::textLayoutType() const {
    if (!textCard_ || !textCard_->textCardLayoutType) return -1;
    return textCard_->textCardLayoutType->textLayoutType;
}

int32_t VESKTextCardView_Detail::topImageType() const {
    if (!textCard_ || !textCard_->textCardLayoutType) return -1;
    return textCard_->textCardLayoutType->topImageType;
}

void VESKTextCardView_Detail::fillDataWithTextCard(std::shared_ptr<TextCard> card) {
    // Overflow blocks belong to the card shown before. Left in place, they would be stacked again
    // under the new text and add to its height.
    for (const auto& label : addedContentLabel_) label->removeFromSuperview();
    addedContentLabel_.clear();

    textCard_ = std::move(card);
    // Cleared before any load starts, so the former picture isn't seen while the new one is on its
    // way.
    detail::CardPicture::clear(*topImageView_);
    if (!textCard_) {
        setNeedsLayout();
        return;
    }
    TextCard& c = *textCard_;
    if (!c.picPath.empty()) {
        topImageView_->setHidden(false);
        detail::CardPicture::load(topImageView_, c.picPath);
    } else {
        topImageView_->setHidden(true);
    }

    switch (textLayoutType()) {
        case kDetailHorizontalText:
            h_textPanel_->setHidden(false);
            v_textPanel_->setHidden(true);
            h_contentLabel_->setShouldTrunctEnd(false);
            setDetailLabelText(*h_titleLabel_, c.attributedTitle());
            setDetailLabelText(*h_contentLabel_, c.attributedContent());
            setDetailLabelText(*h_fromLabel_, c.attributedFromStringInVertical(false));
            break;
        case kDetailVerticalText:
            h_textPanel_->setHidden(true);
            v_textPanel_->setHidden(false);
            v_contentLabel_->setQvTextAlignment(QVVerticalTextAlignmentCenterX);
            v_fromLabel_->setHidden(false);
            setDetailLabelText(*v_fromLabel_, c.attributedFromStringInVertical(false));
            v_titleLabel_->setQvTextAlignment(QVVerticalTextAlignmentTop);
            setDetailLabelText(*v_titleLabel_, c.attributedTitle());
            setDetailLabelText(*v_contentLabel_, c.attributedContent());
            // Runs after the content label has its alignment and text, because it measures that
            // label. The rectangle equals the frame `layoutSubviews` gives the label and each
            // block, for example 275 x 212 on a screen 375 wide with the smaller block height.
            doAddVerticalTextLabels(
                CGRect::make(0, 0, detailScreenWidth() - kDetailSideMargins, blockHeight()));
            break;
        default:
            break;
    }
    tagLabel_->setText(c.getTagStrings());

    // Laying out at once gives the view its final height before this returns, so a caller can read
    // it straight away. The redraw is needed as well, since `drawRect` sets the picture's corner
    // radius for the new card's picture type.
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

void VESKTextCardView_Detail::doAddVerticalTextLabels(const CGRect& r) {
    const CGSize used = v_contentLabel_->calculateTextRectSize(r);
    if (textLayoutType() != kDetailVerticalText) return;
    const double width = v_contentLabel_->frame().size.width;
    // Text narrower than the label needs no further blocks. A quarter of the spare width becomes
    // the title's shift to the left, toward the text: with 195 of 275 points used, 80 are spare
    // and the title moves by 20.
    if (used.width < width) {
        textCard_->detailLayoutVerticalTitleOffset = (width - used.width) * 0.25;
        return;
    }
    // The label keeps the whole text but shows only its beginning; the blocks carry on from the
    // first character it doesn't show.
    const NSAttributedString& text = v_contentLabel_->attributedText();
    for (const NSRange given :
         overflowBlocks(text, v_contentLabel_->visibleTextRange().length, r)) {
        auto block = std::make_shared<QVVerticalTextLabel>();
        v_textPanel_->addSubview(block);
        block->setAttributedText(text.attributedSubstringFromRange(given));
        block->calculateTextRectSize(r);
        addedContentLabel_.push_back(std::move(block));
    }
}

// Returns the range of text to give each block after the first `shown` characters; empty when
// these are the whole text. Neighbouring ranges may overlap, since a block can be given more than
// it shows. With 1000 characters and 300 shown, the first block starts at 300 and is offered 360
// plus `kContext`; if it shows 290, the next starts at 590.
std::vector<NSRange> VESKTextCardView_Detail::overflowBlocks(const NSAttributedString& text,
                                                             NSUInteger shown, const CGRect& r) {
    // A block is given a fifth more of the rest than the block before it shows, and some
    // characters more, not the whole rest: laying out thousands of characters per block to
    // show a few hundred made long cards slow. It shows the same characters; a block that
    // shows nearly all it was given while more text follows (where the text after its last
    // column could move that column's end) is given twice as much and measured again.
    constexpr NSUInteger kContext = QVVerticalTextLabel::kLayoutContext;
    std::vector<NSRange> blocks;
    NSUInteger consumed = shown;
    NSUInteger shownBefore = shown;
    while (consumed < text.length()) {
        const NSUInteger rest = text.length() - consumed;
        NSRange given{consumed, 0};
        NSUInteger shownHere = 0;
        for (NSUInteger stretch = shownBefore + shownBefore / 5 + kContext;; stretch *= 2) {
            given.length = QVVerticalTextLabel::partLength(text, consumed, stretch);
            // As a block label keeps and measures it, and draws it uncut.
            shownHere =
                QVVerticalTextLabel::layOutAhead(QVVerticalTextLabel::verticalAttributedString(
                                                     text.attributedSubstringFromRange(given)),
                                                 r, QVVerticalTextAlignmentNone);
            // Stops when the block was given all that is left, or when at least `kContext`
            // characters stayed unshown, so that the last column's end is settled. Otherwise the
            // stretch doubles.
            if (given.length == rest || shownHere + kContext <= given.length) break;
        }
        // Not one character fits a block: stop rather than add blocks forever.
        if (shownHere == 0) break;
        blocks.push_back(given);
        // Moves on by what was shown, not by what was given; the characters in between would
        // otherwise appear in no block.
        consumed += shownHere;
        shownBefore = shownHere;
    }
    return blocks;
}

// Gathers from the card and the screen all that `layOutAhead` reads, so that step needs neither of
// them.
VESKTextCardView_Detail::TextsAhead VESKTextCardView_Detail::textsAhead(TextCard& card) {
    TextsAhead texts;
    if (card.textCardLayoutType) texts.layoutType = card.textCardLayoutType->textLayoutType;
    texts.content = card.attributedContent();
    texts.screenWidth = detailScreenWidth();
    texts.blockHeight = blockHeight();
    return texts;
}

// Returns nothing: the gain is in the measuring already being done. For horizontal text
// `contentHeight` remembers its result, which `layoutSubviews` finds again only if it asks with
// the same text and width.
void VESKTextCardView_Detail::layOutAhead(const TextsAhead& texts) {
    if (!texts.content) return;
    const double w = texts.screenWidth - kDetailSideMargins;
    switch (texts.layoutType) {
        case kDetailHorizontalText:
            contentHeight(*texts.content, w);
            break;
        case kDetailVerticalText: {
            // As fillDataWithTextCard measures the content label and adds its blocks.
            const CGRect r = CGRect::make(0, 0, w, texts.blockHeight);
            const NSMutableAttributedString text =
                QVVerticalTextLabel::verticalAttributedString(*texts.content);
            // The alignment matches the one `fillDataWithTextCard` sets on the content label,
            // while `overflowBlocks` measures its blocks with none.
            const NSUInteger shown =
                QVVerticalTextLabel::layOutAhead(text, r, QVVerticalTextAlignmentCenterX);
            if (shown < text.length()) overflowBlocks(text, shown, r);
            break;
        }
        default:
            break;
    }
}

// Works from top to bottom: picture, then the text panel, then the view's own height, then the tag
// line. Frames inside a panel are in that panel's coordinates and start at 0; `top` is added only
// when the panel itself is placed.
void VESKTextCardView_Detail::layoutSubviews() {
    UIView::layoutSubviews();
    if (!textCard_) return;
    const TextCard& card = *textCard_;
    const double W = detailScreenWidth();

    double top = 0;
    if (card.picPath.empty()) {
        top = kDetailTopWithoutPicture;
    } else {
        switch (topImageType()) {
            case 0:
                // Centred in the view, whose width becomes the screen's below.
                topImageView_->setFrame(CGRect::make((W - circleSide()) / 2, kDetailCircleTop,
                                                     circleSide(), circleSide()));
                break;
            // On a screen 375 wide the band is 355 wide and 200 high (199.7 rounded up), ends at
            // 210, and the text starts at 240.
            case 1: {
                const double w = W - 2 * kDetailBandInset;
                topImageView_->setFrame(
                    CGRect::make(kDetailBandInset, kDetailBandInset, w, std::ceil(w * 9 / 16)));
                break;
            }
            default:
                break;
        }
        top = topImageView_->frame().maxY() + kDetailPictureToText;
    }

    const double w = W - kDetailSideMargins;
    // Starts as the present height, so a card with an unknown text layout leaves the view as tall
    // as it was.
    double bottom = frame().size.height;
    switch (textLayoutType()) {
        case kDetailHorizontalText: {
            const double titleHeight =
                qvSizeWithFont(card.title, textCard_->titleFont(), CGSize{w, DBL_MAX},
                               NSLineBreakMode::ByCharWrapping)
                    .height;
            h_titleLabel_->setFrame(CGRect::make(kDetailTextLeft, 0, w, titleHeight));
            const auto content = textCard_->attributedContent();
            const double height = content ? contentHeight(*content, w) : 0;
            // With a title 50 high the content starts at 70. Content 300 high then puts the source
            // line at 410 and makes the panel 470 high; below a `top` of 120 the view ends at 590.
            const double contentTop = card.title.empty()
                                          ? kDetailHContentTopWithoutTitle
                                          : h_titleLabel_->frame().maxY() + kDetailHTitleToContent;
            h_contentLabel_->setFrame(CGRect::make(kDetailTextLeft, contentTop, w, height));
            h_fromLabel_->setFrame(CGRect::make(
                0, h_contentLabel_->frame().maxY() + kDetailHContentToFrom, W, kDetailFromHeight));
            h_textPanel_->setFrame(
                CGRect::make(0, top, W, h_fromLabel_->frame().maxY() + kDetailPanelBottom));
            bottom = h_textPanel_->frame().maxY();
            break;
        }
        case kDetailVerticalText: {
            const double h = blockHeight();
            v_contentLabel_->setFrame(CGRect::make(kDetailTextLeft, 0, w, h));
            // Grows by one block and its spacing each round. With blocks 212 high, two of them lie
            // at 232 and 464, `added` ends at 464, and the source line moves from 242 to 706.
            double added = 0;
            for (const auto& block : addedContentLabel_) {
                block->setFrame(
                    CGRect::make(kDetailTextLeft, h + added + kDetailBlockSpacing, w, h));
                added += h + kDetailBlockSpacing;
            }
            textCard_->detailLayoutVerticalAddedHeight = added;
            // A negative offset counts as 0, so the title never moves further right than its
            // 8-point gap from the content.
            const double offset = std::max(textCard_->detailLayoutVerticalTitleOffset, 0.0);
            const CGRect content = v_contentLabel_->frame();
            v_titleLabel_->setFrame(
                CGRect::make(content.maxX() + kDetailTitleGap - offset, 0, kDetailTitleWidth, h));
            v_fromLabel_->setFrame(
                CGRect::make(0, content.maxY() + kDetailFromGap + added, W, kDetailFromHeight));
            v_textPanel_->setFrame(
                CGRect::make(0, top, W, v_fromLabel_->frame().maxY() + kDetailPanelBottom));
            bottom = v_textPanel_->frame().maxY();
            break;
        }
        default:
            break;
    }

    const CGRect wanted = CGRect::make(frame().origin.x, frame().origin.y, W, bottom);
    // Changing the size during layout brings on another pass. That pass computes the same frame,
    // and the comparison ends the cycle there.
    if (wanted != frame()) setFrame(wanted);
    // Placed from the bottom edge, so it must come after the view has taken its new height.
    tagLabel_->setFrame(CGRect::make(kDetailTagInset,
                                     frame().size.height - kDetailTagInset - kDetailTagHeight,
                                     W - 2 * kDetailTagInset, kDetailTagHeight));
}

void VESKTextCardView_Detail::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    // Half the circle's side turns the square picture into a circle, 88 for a side of 176. Other
    // types need the explicit 0, as the view may have shown a circle before.
    topImageView_->layer()->setCornerRadius(topImageType() == 0 ? circleRadius() : 0);
}

namespace {

// The labels under view, shown and within area (in view's coordinates).
void collectShownLabels(UIView& view, UIView& under, const CGRect& area,
                        std::vector<std::shared_ptr<UILabel>>& out) {
    for (const auto& subview : under.subviews()) {
        // A hidden view is skipped with everything under it, which leaves out the text panel not
        // in use.
        if (subview->isHidden() || subview->alpha() <= 0) continue;
        if (!view.convertRectFromView(subview->bounds(), subview.get()).intersects(area)) continue;
        if (auto label = std::dynamic_pointer_cast<UILabel>(subview))
            out.push_back(std::move(label));
        else
            collectShownLabels(view, *subview, area, out);
    }
}

}  // namespace

void VESKTextCardView_Detail::drawTextAhead(double height) {
    // Limited to the view's own height; a view not yet laid out has an empty area and nothing is
    // drawn.
    const CGRect ahead =
        CGRect::make(0, 0, bounds().size.width, std::min(height, bounds().size.height));
    if (ahead.isEmpty()) return;
    std::vector<std::shared_ptr<UILabel>> labels;
    collectShownLabels(*this, *this, ahead, labels);
    GlyphsAhead::gather(ahead.size, 0, [&](CGContext& context) {
        for (const auto& label : labels) {
            const CGRect b = label->bounds();
            const CGPoint origin = convertPointFromView(b.origin, label.get());
            context.saveGState();
            // A label draws in its own coordinates, so the context is shifted to where the label
            // lies in this view: one at (50, 120) is drawn 50 right and 120 down. Saving and
            // restoring the state keeps the shifts from adding up from label to label.
            context.translateCTM(origin.x - b.origin.x, origin.y - b.origin.y);
            label->drawRect(b);
            context.restoreGState();
        }
    }).makeSoon();
}

std::shared_ptr<UIImage> VESKTextCardView_Detail::getSharedImage(int64_t position) {
    // Forces a fresh layout so the image is rendered at the card's final height, with all its
    // blocks in place.
    setNeedsLayout();
    layoutIfNeeded();
    return detail::CardShareImage::render(*this, position);
}

void VESKTextCardView_Detail::onTapPicture(UIGestureRecognizer&) { showFullScreenImage(); }

void VESKTextCardView_Detail::showFullScreenImage() {
    auto image = topImageView_->image();
    auto window = this->window();
    // Does nothing while the picture hasn't loaded or the view isn't in a window.
    if (!image || !window) return;
    // The picture is a direct subview, so its frame is in this view's coordinates; a null target
    // converts it to the window's, giving the viewer the place on screen it was tapped.
    const CGRect from = convertRectToView(topImageView_->frame(), nullptr);
    auto viewer = std::make_shared<QVPicViewer>(UIScreen::mainScreen()->bounds());
    viewer->showInView(window, image, from);
}
