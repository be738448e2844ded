/*
 * Builds a full-size text card from constraints made in code, then retunes a few of those
 * constraints for each card instead of rebuilding the views. Construction instantiates the layout
 * and so fills the weak outlets the methods work through. awakeFromNib has to run before the first
 * fill, because the fill puts back a margin recorded there. A fill chooses the picture layout and
 * the text panel and sets the texts; a later draw of the content label calls
 * didCalculateTextRectSize, which shifts the title or stacks more labels and enlarges a margin.
 * getWrapContentHeight reads the same margin and takes that growth out again.
 */
#include "cards/BasicTextCardView_Detail.h"

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/VESKTextCardView_Detail.h"
#include "cards/detail/CardConstraints.h"
#include "cards/detail/CardPicture.h"
#include "cards/detail/CardShareImage.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "ui/QVPicViewer.h"

namespace {

// Compared with the template's textLayoutType. Any other value, including the -1 of a missing card
// or template, takes the default branch of the switches below.
enum : int32_t { kNibDetailVerticalText = 0, kNibDetailHorizontalText = 1 };

constexpr double kNibDetailCircleTop = 60;
constexpr double kNibDetailBandTop = 10;
constexpr double kNibDetailBandInset = 10;
// Used both by the panels' bottom constraints and by getWrapContentHeight, which adds it by hand;
// sharing the constant keeps the measured height equal to the laid-out one.
constexpr double kNibDetailPanelBottom = 40;
// Equals the 20-point height of the horizontal source line, the one part of that panel that
// getWrapContentHeight does not otherwise count.
constexpr double kNibDetailHorizontalExtra = 20;

// The picture band, the horizontal wrapping width and the vertical height measurement all start
// from this width, so they agree with each other even before the view has a frame.
double nibDetailScreenWidth() { return UIScreen::mainScreen()->bounds().size.width; }

// A null text becomes an empty one, so a label used again does not keep the previous card's words.
void setNibDetailText(UILabel& label, const std::shared_ptr<const NSAttributedString>& text) {
    label.setAttributedText(text ? *text : NSAttributedString());
}

// Reads as a.attributeA = b.attributeB + constant. For right and bottom insets the container is
// passed as a, which keeps the constant positive: panel.right = content.right + 50 leaves 50
// points free.
std::shared_ptr<NSLayoutConstraint> nibDetailPin(UIView* a, NSLayoutAttribute attributeA, UIView* b,
                                                 NSLayoutAttribute attributeB, double constant) {
    return NSLayoutConstraint::constraintWithItem(a, attributeA, NSLayoutRelationEqual, b,
                                                  attributeB, 1.0, constant);
}

std::shared_ptr<NSLayoutConstraint> nibDetailSize(UIView* a, NSLayoutAttribute attribute,
                                                  double constant) {
    return NSLayoutConstraint::constraintWithItem(a, attribute, NSLayoutRelationEqual, nullptr,
                                                  NSLayoutAttributeNotAnAttribute, 1.0, constant);
}

// The layout file "BasicTextCardView_Detail" (designed at 375 x 667): the picture 60 points
// from the top, centred; the text panels 30 points below it. The vertical panel: content
// columns 50 points in from both sides, the title column 8 points right of them, the
// source line 30 points under them and 40 above the panel's bottom. The horizontal panel
// starts where the vertical one does: title and content 50 points in from both sides, 20
// points apart, the source line 40 points under the content and 40 above the panel's
// bottom.
std::vector<std::shared_ptr<UIView>> buildNibDetailLayout(UINibBuilder& b, UIResponder* owner) {
    auto main = b.make<UIView>(CGRect::make(0, 0, 375, 667));
    auto picture = b.make<UIImageView>();
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    auto vPanel = b.make<UIView>();
    auto content = b.make<ShortTextCardVerticalContentLabel>();
    auto title = b.make<QVVerticalTextLabel>();
    auto from = b.make<UILabel>();
    from->setTextAlignment(NSTextAlignment::Center);
    auto hPanel = b.make<UIView>();
    auto hTitle = b.make<UILabel>();
    // Zero means no line limit: the title grows with its text and pushes the content and source
    // line down through the constraints below.
    hTitle->setNumberOfLines(0);
    hTitle->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    auto hContent = b.make<QVHorizontalTextLabel>();
    hContent->setNumberOfLines(0);
    hContent->setLineBreakMode(NSLineBreakMode::ByCharWrapping);
    auto hFrom = b.make<UILabel>();
    hFrom->setTextAlignment(NSTextAlignment::Center);

    main->addSubview(picture);
    main->addSubview(vPanel);
    vPanel->addSubview(content);
    vPanel->addSubview(title);
    vPanel->addSubview(from);
    main->addSubview(hPanel);
    hPanel->addSubview(hTitle);
    hPanel->addSubview(hContent);
    hPanel->addSubview(hFrom);
    // Views placed by constraints must not also get constraints from their autoresizing masks, or
    // the two sets conflict. The main view is left out because layoutSubviews sets its frame
    // directly.
    for (const auto& v : b.made())
        if (v != main) v->setTranslatesAutoresizingMaskIntoConstraints(false);

    UIView* m = main.get();
    UIView* p = picture.get();
    UIView* vp = vPanel.get();
    UIView* hp = hPanel.get();
    UIView* c = content.get();
    UIView* t = title.get();
    UIView* f = from.get();
    UIView* ht = hTitle.get();
    UIView* hc = hContent.get();
    UIView* hf = hFrom.get();

    auto pictureTop =
        nibDetailPin(p, NSLayoutAttributeTop, m, NSLayoutAttributeTop, kNibDetailCircleTop);
    auto pictureWidth = nibDetailSize(p, NSLayoutAttributeWidth, 176);
    auto pictureHeight = nibDetailSize(p, NSLayoutAttributeHeight, 176);
    // The panel hangs from the picture's bottom edge, so changing the picture's top or height
    // moves the text with it: 60 + 176 + 30 puts the panel at 266.
    auto panelTop = nibDetailPin(vp, NSLayoutAttributeTop, p, NSLayoutAttributeBottom, 30);
    picture->addConstraints({pictureWidth, pictureHeight});
    // The horizontal panel's top is tied to the vertical panel's top, so replacing that single
    // constraint in switchNoImageLayout moves both panels. This also works while the vertical
    // panel is hidden, since hidden views still take part in layout.
    m->addConstraints({pictureTop, panelTop,
                       nibDetailPin(p, NSLayoutAttributeCenterX, m, NSLayoutAttributeCenterX, 0),
                       nibDetailPin(vp, NSLayoutAttributeLeft, m, NSLayoutAttributeLeft, 0),
                       nibDetailPin(m, NSLayoutAttributeRight, vp, NSLayoutAttributeRight, 0),
                       nibDetailPin(hp, NSLayoutAttributeTop, vp, NSLayoutAttributeTop, 0),
                       nibDetailPin(hp, NSLayoutAttributeLeft, m, NSLayoutAttributeLeft, 0),
                       nibDetailPin(m, NSLayoutAttributeRight, hp, NSLayoutAttributeRight, 0)});

    auto contentLR = nibDetailPin(c, NSLayoutAttributeLeft, vp, NSLayoutAttributeLeft, 50);
    auto contentHeight = nibDetailSize(c, NSLayoutAttributeHeight, 212);
    auto titleLeading = nibDetailPin(t, NSLayoutAttributeLeft, c, NSLayoutAttributeRight, 8);
    auto contentBottom = nibDetailPin(f, NSLayoutAttributeTop, c, NSLayoutAttributeBottom, 30);
    content->addConstraint(contentHeight);
    title->addConstraint(nibDetailSize(t, NSLayoutAttributeWidth, 20));
    from->addConstraint(nibDetailSize(f, NSLayoutAttributeHeight, 20));
    // Panel top to content, source line and panel bottom form an unbroken chain, so the panel gets
    // its height from its contents: 212 + 30 + 20 + 40 = 302. Enlarging the content's bottom
    // margin therefore makes the panel taller as well.
    vp->addConstraints({contentLR, titleLeading, contentBottom,
                        nibDetailPin(vp, NSLayoutAttributeRight, c, NSLayoutAttributeRight, 50),
                        nibDetailPin(c, NSLayoutAttributeTop, vp, NSLayoutAttributeTop, 0),
                        nibDetailPin(t, NSLayoutAttributeTop, c, NSLayoutAttributeTop, 0),
                        nibDetailPin(t, NSLayoutAttributeBottom, c, NSLayoutAttributeBottom, 0),
                        nibDetailPin(f, NSLayoutAttributeLeft, vp, NSLayoutAttributeLeft, 0),
                        nibDetailPin(vp, NSLayoutAttributeRight, f, NSLayoutAttributeRight, 0),
                        nibDetailPin(vp, NSLayoutAttributeBottom, f, NSLayoutAttributeBottom,
                                     kNibDetailPanelBottom)});

    auto hContentLR = nibDetailPin(hc, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 50);
    auto hFromTop = nibDetailPin(hf, NSLayoutAttributeTop, hc, NSLayoutAttributeBottom, 40);
    hFrom->addConstraint(nibDetailSize(hf, NSLayoutAttributeHeight, 20));
    hp->addConstraints({hContentLR, hFromTop,
                        nibDetailPin(hp, NSLayoutAttributeRight, hc, NSLayoutAttributeRight, 50),
                        nibDetailPin(ht, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 50),
                        nibDetailPin(hp, NSLayoutAttributeRight, ht, NSLayoutAttributeRight, 50),
                        nibDetailPin(ht, NSLayoutAttributeTop, hp, NSLayoutAttributeTop, 0),
                        nibDetailPin(hc, NSLayoutAttributeTop, ht, NSLayoutAttributeBottom, 20),
                        nibDetailPin(hf, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 0),
                        nibDetailPin(hp, NSLayoutAttributeRight, hf, NSLayoutAttributeRight, 0),
                        nibDetailPin(hp, NSLayoutAttributeBottom, hf, NSLayoutAttributeBottom,
                                     kNibDetailPanelBottom)});

    // The outlets are weak; the view tree and the views holding the constraints keep these objects
    // alive. With an owner of another class, or none, the tree is still built but no outlet is
    // set.
    if (auto* view = dynamic_cast<BasicTextCardView_Detail*>(owner)) {
        view->v_wrapTextView = vPanel;
        view->topImageView = picture;
        view->contentLabel = content;
        view->titleLabel = title;
        view->horizontalFromLabel = from;
        view->h_wrapTextView = hPanel;
        view->h_titleLabel = hTitle;
        view->h_contentLabel = hContent;
        view->h_fromLabel = hFrom;
        view->topImageHeightCons = pictureHeight;
        view->topImageWidthCons = pictureWidth;
        view->titleLabelLeadingCons = titleLeading;
        view->contentLabelBottomCons = contentBottom;
        view->topImageViewTopCons = pictureTop;
        view->textPanelTopCons = panelTop;
        view->v_ContentLabelLRCons = contentLR;
        view->v_ContentLabelHeightCons = contentHeight;
        view->h_contentLabelLRCons = hContentLR;
        view->h_fromLabelTopCons = hFromTop;
    }
    return {main};
}

}  // namespace

BasicTextCardView_Detail::BasicTextCardView_Detail(const CGRect& frame) : UIView(frame) {
    // Must come first: the outlets used in the rest of the constructor are empty until the layout
    // has been instantiated.
    auto top = nib()->instantiateWithOwner(this);
    if (!top.empty()) {
        mainView = top.front();
        addSubview(mainView);
        sendSubviewToBack(mainView.get());
    }
    // The layout's 212 and 176 are design values for one screen class; the sizes for the current
    // screen replace them here, before any card is shown.
    if (auto c = v_ContentLabelHeightCons.lock())
        c->setConstant(VESKTextCardView_Detail::blockHeight());
    if (auto c = topImageWidthCons.lock()) c->setConstant(VESKTextCardView_Detail::circleSide());
    if (auto c = topImageHeightCons.lock()) c->setConstant(VESKTextCardView_Detail::circleSide());
    if (auto c = textPanelTopCons.lock())
        gotImage_textPanelTopCons = detail::CardConstraints::copy(*c);
    // Measured from the top of the panel's superview rather than from the picture, so a hidden
    // picture has no influence on where the text starts. It is made here but not installed.
    if (auto panel = v_wrapTextView.lock(); panel && panel->superviewPointer())
        noImage_textPanelTopCons = NSLayoutConstraint::constraintWithItem(
            panel.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, panel->superviewPointer(),
            NSLayoutAttributeTop, 1.0, kNoImageTextPanelTop);
    if (auto picture = topImageView.lock()) {
        // Aspect-fill lets the image spill over its frame, and a corner radius crops an image only
        // when clipping is on.
        picture->setClipsToBounds(true);
        // Image views ignore touches by default, so without this the tap recognizer would never
        // fire.
        picture->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &BasicTextCardView_Detail::onTapPicture);
        picture->addGestureRecognizer(tap);
    }
}

BasicTextCardView_Detail::~BasicTextCardView_Detail() = default;

std::shared_ptr<UINib> BasicTextCardView_Detail::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildNibDetailLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

// Until this has run the recorded margins are 0 and the content label has no delegate: a fill
// would set the content's bottom margin to 0 instead of 30, and long vertical texts would get no
// further labels.
void BasicTextCardView_Detail::awakeFromNib() {
    UIView::awakeFromNib();
    if (auto c = titleLabelLeadingCons.lock()) defaultVerticalTitleLeadingCons = c->constant();
    if (auto c = contentLabelBottomCons.lock()) defaultContentLabelBottomCons = c->constant();
    if (auto c = textPanelTopCons.lock()) defaultTextPanelTopCons = c->constant();
    if (auto label = contentLabel.lock()) label->setCalculateTextRectDelegate(this);
}

void BasicTextCardView_Detail::layoutSubviews() {
    UIView::layoutSubviews();
    if (mainView) mainView->setFrame(bounds());
    auto label = h_contentLabel.lock();
    auto lr = h_contentLabelLRCons.lock();
    // A multi-line label needs a wrapping width to report its fitting height, which
    // getWrapContentHeight asks for. On a 375-point screen this is 375 - 2 * 50 = 275; one
    // constant serves both sides because the layout insets them equally.
    if (label && lr) label->setPreferredMaxLayoutWidth(nibDetailScreenWidth() - 2 * lr->constant());
}

// The card is held weakly, so this can turn to -1 after a fill, once the card's owner lets go of
// it; callers then treat the view as having no known layout type.
int32_t BasicTextCardView_Detail::textLayoutType() const {
    auto card = textCard_.lock();
    if (!card || !card->textCardLayoutType) return -1;
    return card->textCardLayoutType->textLayoutType;
}

void BasicTextCardView_Detail::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    auto card = textCard_.lock();
    auto picture = topImageView.lock();
    if (!picture) return;
    // Without a card or a template the picture counts as not circular and gets square corners.
    const bool circle =
        card && card->textCardLayoutType && card->textCardLayoutType->topImageType == 0;
    picture->layer()->setCornerRadius(circle ? VESKTextCardView_Detail::circleRadius() : 0);
}

void BasicTextCardView_Detail::removeOverflowLabels() {
    // The panel holds these labels too, so clearing the vector alone would leave them on screen.
    for (const auto& label : addedContentLabel_) label->removeFromSuperview();
    addedContentLabel_.clear();
}

void BasicTextCardView_Detail::fillDataWithTextCard(const std::shared_ptr<TextCard>& card) {
    // The previous card's vertical text may have enlarged this margin to make room for its
    // overflow labels; a short or horizontal card must not inherit that gap.
    if (auto c = contentLabelBottomCons.lock()) c->setConstant(defaultContentLabelBottomCons);
    removeOverflowLabels();
    // Stored before the switch below, because textLayoutType reads the card from this member.
    textCard_ = card;
    auto picture = topImageView.lock();
    // Done ahead of the null check, so a null card still loses the old picture. The labels, panels
    // and picture layout then stay as they were.
    if (picture) detail::CardPicture::clear(*picture);
    if (!card) return;

    // The test is for a named picture: a path given but empty still takes the picture's place.
    if (!card->hasPicPath()) {
        switchNoImageLayout(true);
    } else {
        switchNoImageLayout(false);
        const bool circle = card->textCardLayoutType && card->textCardLayoutType->topImageType == 0;
        // The band is inset by 10 points on both sides: on a 375-point screen it is 355 wide and
        // 355 * 9 / 16 = 199.6875 high. A circle has equal sides.
        const double width = circle ? VESKTextCardView_Detail::circleSide()
                                    : nibDetailScreenWidth() - 2 * kNibDetailBandInset;
        const double height = circle ? width : width * 9 / 16;
        // Both sizes and the top offset are set for either shape, since the previous card may have
        // left the other shape's values. The text panel follows through its constraint to the
        // picture's bottom.
        if (auto c = topImageWidthCons.lock()) c->setConstant(width);
        if (auto c = topImageHeightCons.lock()) c->setConstant(height);
        if (auto c = topImageViewTopCons.lock())
            c->setConstant(circle ? kNibDetailCircleTop : kNibDetailBandTop);
        if (picture) {
            picture->layer()->setCornerRadius(circle ? VESKTextCardView_Detail::circleRadius() : 0);
            picture->setNeedsLayout();
            detail::CardPicture::load(picture, card->picPath);
        }
    }

    auto vPanel = v_wrapTextView.lock();
    auto hPanel = h_wrapTextView.lock();
    // Each known type shows one panel and hides the other. The hidden panel's labels keep their
    // old texts, which is harmless because the next fill of that type sets them again.
    switch (textLayoutType()) {
        case kNibDetailHorizontalText:
            if (hPanel) hPanel->setHidden(false);
            if (vPanel) vPanel->setHidden(true);
            if (auto l = h_titleLabel.lock()) setNibDetailText(*l, card->attributedTitle());
            if (auto l = h_contentLabel.lock()) setNibDetailText(*l, card->attributedContent());
            if (auto l = h_fromLabel.lock())
                setNibDetailText(*l, card->attributedFromStringInVertical(false));
            break;
        case kNibDetailVerticalText:
            if (hPanel) hPanel->setHidden(true);
            if (vPanel) vPanel->setHidden(false);
            // Centring matters to didCalculateTextRectSize: the free width of a narrow text is
            // split between both sides, and just half of it lies next to the title.
            if (auto l = contentLabel.lock()) l->setQvTextAlignment(QVVerticalTextAlignmentCenterX);
            if (auto l = horizontalFromLabel.lock()) {
                l->setHidden(false);
                // The source line runs horizontally under the columns even on a vertical card,
                // hence false here as well.
                setNibDetailText(*l, card->attributedFromStringInVertical(false));
            }
            if (auto l = titleLabel.lock()) {
                l->setQvTextAlignment(QVVerticalTextAlignmentTop);
                setNibDetailText(*l, card->attributedTitle());
            }
            if (auto l = contentLabel.lock()) setNibDetailText(*l, card->attributedContent());
            break;
        default:
            break;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void BasicTextCardView_Detail::switchNoImageLayout(bool noImage) {
    // Besides saving work, this keeps the swaps paired: the constraint removed below is the one
    // currently installed, and none is added twice.
    if (noImage == noImage_) return;
    noImage_ = noImage;
    if (auto picture = topImageView.lock()) picture->setHidden(noImage);
    auto panel = v_wrapTextView.lock();
    UIView* holder = panel ? panel->superviewPointer() : nullptr;
    if (holder) {
        if (noImage) {
            // The first switch finds the layout's own top constraint installed; later ones find
            // the copy that the other branch put in. The activity test matters because a removed
            // constraint could still be held by someone else.
            if (auto fileTop = textPanelTopCons.lock(); fileTop && fileTop->isActive())
                holder->removeConstraint(fileTop);
            else
                holder->removeConstraint(gotImage_textPanelTopCons);
            noImage_textPanelTopCons->setConstant(kNoImageTextPanelTop);
            // Added after the old one is removed, as both fix the panel's top and would contradict
            // each other, for example 120 against 266.
            holder->addConstraint(noImage_textPanelTopCons);
        } else {
            // Reached just after an earlier switch to no picture, because noImage_ starts false.
            // The layout's own constraint has been removed by then, so the copy is what returns.
            holder->removeConstraint(noImage_textPanelTopCons);
            holder->addConstraint(gotImage_textPanelTopCons);
        }
    }
    setNeedsLayout();
}

void BasicTextCardView_Detail::didCalculateTextRectSize(CGSize size) {
    if (textLayoutType() != kNibDetailVerticalText) return;
    auto content = contentLabel.lock();
    auto panel = v_wrapTextView.lock();
    if (!content || !panel) return;
    // Every draw measures again: what the last one added goes first.
    removeOverflowLabels();
    auto leading = titleLabelLeadingCons.lock();
    auto bottom = contentLabelBottomCons.lock();
    // The content label's place depends on neither margin changed below: it hangs from the panel's
    // top and sides with a fixed height. Adjusting the margins therefore does not alter the frame
    // the next call compares with.
    const CGRect frame = content->frame();
    // A text narrower than the label has columns to spare, so it fits and needs no further labels.
    // With a label 275 wide and a text 75 wide, 200 is free and the title offset becomes 8 - 50 =
    // -42. Of the 100 points between the centred text and the label's edge, the title takes up
    // half.
    if (size.width < frame.size.width) {
        if (leading)
            leading->setConstant(defaultVerticalTitleLeadingCons +
                                 (frame.size.width - size.width) * -0.25);
        if (bottom) bottom->setConstant(defaultContentLabelBottomCons);
        return;
    }
    if (leading) leading->setConstant(defaultVerticalTitleLeadingCons);
    const NSAttributedString& text = content->attributedText();
    // Index of the first character the content label did not show. When everything fits it equals
    // the text's length, the loop is skipped and the margin returns to its recorded value.
    NSUInteger start = content->visibleTextRange().length;
    double added = 0;
    while (start < text.length()) {
        auto label = std::make_shared<QVVerticalTextLabel>();
        // Every label receives the whole remaining text; how much of it the label shows decides
        // where the next one begins.
        label->setAttributedText(
            text.attributedSubstringFromRange(NSMakeRange(start, text.length() - start)));
        // With the content label at y 0 and 212 high, the first block starts at 222 and the second
        // at 444, because each round adds 212 + 10.
        const CGRect blockFrame =
            CGRect::make(frame.origin.x, frame.maxY() + kOverflowSpacing + added, frame.size.width,
                         frame.size.height);
        label->setFrame(blockFrame);
        panel->addSubview(label);
        // The rectangle is in the label's own coordinates, so its origin is zero rather than the
        // block's place in the panel.
        label->calculateTextRectSize(
            CGRect::make(0, 0, blockFrame.size.width, blockFrame.size.height));
        // calculateTextRectSize makes the rectangle the bounds: put the block back in place.
        label->setFrame(blockFrame);
        const NSUInteger shown = label->visibleTextRange().length;
        if (shown == 0) {
            // Not one character fits: stop rather than add labels forever.
            label->removeFromSuperview();
            break;
        }
        // At least one character is consumed in each completed round, so the loop ends.
        start += shown;
        added += frame.size.height + kOverflowSpacing;
        addedContentLabel_.push_back(std::move(label));
    }
    // Two extra blocks give 444 + 30 = 474, which puts the source line at 212 + 474 = 686, 30
    // points under the last block's end at 656.
    if (bottom) bottom->setConstant(added + defaultContentLabelBottomCons);
}

// Works from frames already laid out, so layout must have run since the card was filled. An outlet
// missing from the chosen panel gives 0.
double BasicTextCardView_Detail::getWrapContentHeight() const {
    auto card = textCard_.lock();
    switch (textLayoutType()) {
        case kNibDetailVerticalText: {
            auto content = contentLabel.lock();
            auto panel = v_wrapTextView.lock();
            auto from = horizontalFromLabel.lock();
            auto lr = v_ContentLabelLRCons.lock();
            auto bottom = contentLabelBottomCons.lock();
            if (!content || !panel || !from || !card) return 0;
            const CGRect r = content->bounds();
            const auto text = card->attributedContent();
            // Kept in a named local because the measurement takes its address; a card without
            // content passes a null pointer instead.
            const NSMutableAttributedString vertical =
                text ? QVVerticalTextLabel::verticalAttributedString(*text)
                     : NSMutableAttributedString();
            const double full =
                ShortTextCardVerticalContentLabel::calculateHeightForWrappingAllText(
                    text ? &vertical : nullptr,
                    CGRect::make(r.origin.x, r.origin.y,
                                 nibDetailScreenWidth() - 2 * (lr ? lr->constant() : 0),
                                 r.size.height),
                    kOverflowSpacing);
            // The source line's place as the layout file has it: once the content label has
            // drawn, its margin also holds the overflow labels, which full counts already.
            const double grown = bottom ? bottom->constant() - defaultContentLabelBottomCons : 0;
            // Swaps the label's one-block height for that of the full text. With full = 656, a
            // 212-point label, the panel at 266 and the source line at 242 before growth: 444 +
            // 266 + 242 + 20 + 40 = 1012. After drawing, the line sits at 686 and grown is 444,
            // which gives 242 again.
            return (full - r.size.height) + panel->frame().origin.y +
                   (from->frame().origin.y - grown) + from->frame().size.height +
                   kNibDetailPanelBottom;
        }
        case kNibDetailHorizontalText: {
            auto content = h_contentLabel.lock();
            auto panel = h_wrapTextView.lock();
            auto fromTop = h_fromLabelTopCons.lock();
            if (!content || !panel) return 0;
            // The content's height is measured afresh, while its top, which already includes the
            // title, comes from its frame. A 300-point content at y 50 in a panel at 120 gives 300
            // + 120 + 50 + 40 + 40 + 20 = 570, the panel's bottom edge.
            return content->systemLayoutSizeFittingSize(UILayoutFittingCompressedSize).height +
                   panel->frame().origin.y + content->frame().origin.y +
                   (fromTop ? fromTop->constant() : 0) + kNibDetailPanelBottom +
                   kNibDetailHorizontalExtra;
        }
        default:
            return systemLayoutSizeFittingSize(UILayoutFittingCompressedSize).height;
    }
}

std::shared_ptr<UIImage> BasicTextCardView_Detail::getSharedImage(int64_t position) {
    // layoutIfNeeded does nothing unless layout is pending, so it is requested first; the image is
    // then drawn from up-to-date frames.
    setNeedsLayout();
    layoutIfNeeded();
    return detail::CardShareImage::render(*this, position);
}

void BasicTextCardView_Detail::onTapPicture(UIGestureRecognizer&) { showFullScreenImage(); }

void BasicTextCardView_Detail::showFullScreenImage() {
    auto picture = topImageView.lock();
    auto window = this->window();
    if (!picture || !picture->image() || !window) return;
    // A frame is expressed in the superview's coordinates, so the superview does the conversion; a
    // null target means window coordinates, where the viewer's opening animation starts.
    const CGRect from =
        picture->superviewPointer()
            ? picture->superviewPointer()->convertRectToView(picture->frame(), nullptr)
            : convertRectToView(picture->frame(), nullptr);
    auto viewer = std::make_shared<QVPicViewer>(UIScreen::mainScreen()->bounds());
    viewer->showInView(window, picture->image(), from);
}
