/*
 * Shows a card as a picture above a text panel that holds either vertical columns or horizontal
 * lines. The constructor builds the view tree from a layout written in code, whose outlets are
 * weak, and prepares spare constraints that the switching methods trade with the layout's own.
 * fillDataWithTextCard then picks the panel for a card, sets its texts and moves the panel up when
 * there is no picture. Layout passes size the tree and round the picture, while the content label
 * reports its measured text so that narrow columns can be centred. The default constants have to
 * be read in awakeFromNib before a switch or a measurement changes them.
 */
#include "cards/BasicTextCardView.h"

#include "app/TextCard.h"
#include "app/TextCardLayoutType.h"
#include "cards/detail/CardConstraints.h"
#include "cards/detail/CardPicture.h"
#include "platform/uikit/UINib.h"

namespace {

// Compared with the card's textLayoutType. A card without a layout type is given -1, which matches
// neither value.
enum : int32_t { kBasicVerticalText = 0, kBasicHorizontalText = 1 };

// The title column moves towards a narrow content by its free width divided by this.
constexpr double kBasicTitlePull = -2.5;

// A missing text becomes an empty string, so a label filled again does not keep the text of the
// card before.
void setBasicLabelText(UILabel& label, const std::shared_ptr<const NSAttributedString>& text) {
    label.setAttributedText(text ? *text : NSAttributedString());
}

// Sets a = b * multiplier + constant. For right and bottom margins the container is passed as a,
// which keeps the inset positive: container bottom = panel bottom + 20.
std::shared_ptr<NSLayoutConstraint> basicPin(UIView* a, NSLayoutAttribute attributeA, UIView* b,
                                             NSLayoutAttribute attributeB, double constant,
                                             double multiplier = 1.0) {
    return NSLayoutConstraint::constraintWithItem(a, attributeA, NSLayoutRelationEqual, b,
                                                  attributeB, multiplier, constant);
}

// A fixed width or height: there is no second item, so the constant alone gives the size.
std::shared_ptr<NSLayoutConstraint> basicSize(UIView* a, NSLayoutAttribute attribute,
                                              double constant) {
    return NSLayoutConstraint::constraintWithItem(a, attribute, NSLayoutRelationEqual, nullptr,
                                                  NSLayoutAttributeNotAnAttribute, 1.0, constant);
}

// The layout file "BasicTextCardView" (designed at 270 x 440, a template preview on a
// 375-point screen): a circle picture half as wide as the card, 20 points from the top;
// the text panels 20 points below it and 20 above the bottom edge. In the vertical panel
// the content columns leave 22 points on the left and 50 on the right, where the title
// column stands 8 points off them; the source line sits under the columns. The horizontal
// panel lies exactly over the vertical one.
std::vector<std::shared_ptr<UIView>> buildBasicTextCardViewLayout(UINibBuilder& b,
                                                                  UIResponder* owner) {
    auto main = b.make<UIView>(CGRect::make(0, 0, 270, 440));
    main->setBackgroundColor(UIColor::whiteColor());
    auto picture = b.make<UIImageView>();
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    auto vPanel = b.make<UIView>();
    auto content = b.make<ShortTextCardVerticalContentLabel>();
    auto title = b.make<QVVerticalTextLabel>();
    auto vFrom = b.make<QVVerticalTextLabel>();
    vFrom->setHidden(true);
    auto hFromUnderV = b.make<UILabel>();
    hFromUnderV->setTextAlignment(NSTextAlignment::Center);
    auto hPanel = b.make<UIView>();
    auto hTitle = b.make<UILabel>();
    hTitle->setNumberOfLines(1);
    auto hContent = b.make<QVHorizontalTextLabel>();
    hContent->setNumberOfLines(0);
    auto hFrom = b.make<UILabel>();
    hFrom->setTextAlignment(NSTextAlignment::Center);

    main->addSubview(picture);
    main->addSubview(vPanel);
    vPanel->addSubview(content);
    vPanel->addSubview(title);
    vPanel->addSubview(vFrom);
    vPanel->addSubview(hFromUnderV);
    main->addSubview(hPanel);
    hPanel->addSubview(hTitle);
    hPanel->addSubview(hContent);
    hPanel->addSubview(hFrom);
    // The main view is left out because layoutSubviews sets its frame by hand; the others get
    // their frames from the constraints below.
    for (const auto& v : b.made())
        if (v != main) v->setTranslatesAutoresizingMaskIntoConstraints(false);

    UIView* m = main.get();
    UIView* p = picture.get();
    UIView* vp = vPanel.get();
    UIView* hp = hPanel.get();
    auto topImageTop = basicPin(p, NSLayoutAttributeTop, m, NSLayoutAttributeTop, 20);
    // Held by the picture itself, since it relates only the picture's own sides. The code that
    // removes it has to ask the picture, while the width and centre constraints are removed from
    // the picture's superview.
    auto aspect = basicPin(p, NSLayoutAttributeWidth, p, NSLayoutAttributeHeight, 0);
    // At the design size the picture is 270 * 0.5 = 135 points wide and high, so it spans 20 to
    // 155 from the top, and the text panel spans 175 to 420.
    auto proportional = basicPin(p, NSLayoutAttributeWidth, m, NSLayoutAttributeWidth, 0, 0.5);
    auto centerX = basicPin(m, NSLayoutAttributeCenterX, p, NSLayoutAttributeCenterX, 0);
    auto panelTop = basicPin(vp, NSLayoutAttributeTop, p, NSLayoutAttributeBottom, 20);
    auto panelBottom = basicPin(m, NSLayoutAttributeBottom, vp, NSLayoutAttributeBottom, 20);
    picture->addConstraint(aspect);
    m->addConstraints({topImageTop, proportional, centerX, panelTop, panelBottom,
                       basicPin(vp, NSLayoutAttributeLeft, m, NSLayoutAttributeLeft, 0),
                       basicPin(m, NSLayoutAttributeRight, vp, NSLayoutAttributeRight, 0)});
    // Tying all four edges to the vertical panel means that a change to that panel's top moves
    // both panels. The vertical panel's constraints therefore matter even while it is hidden.
    for (NSLayoutAttribute a : {NSLayoutAttributeTop, NSLayoutAttributeBottom,
                                NSLayoutAttributeLeft, NSLayoutAttributeRight})
        m->addConstraint(basicPin(hp, a, vp, a, 0));

    UIView* c = content.get();
    UIView* fu = hFromUnderV.get();
    auto contentLeading = basicPin(c, NSLayoutAttributeLeft, vp, NSLayoutAttributeLeft, 22);
    // With the title 8 points away and 20 wide, the 50 points on the right leave 50 - 8 - 20 = 22
    // beyond the title, the same as on the left. The content is 270 - 22 - 50 = 198 points wide at
    // the design size.
    auto contentTrailing = basicPin(vp, NSLayoutAttributeRight, c, NSLayoutAttributeRight, 50);
    auto contentBottom = basicPin(fu, NSLayoutAttributeTop, c, NSLayoutAttributeBottom, 14);
    auto titleLeading = basicPin(title.get(), NSLayoutAttributeLeft, c, NSLayoutAttributeRight, 8);
    auto vFromTrailing = basicPin(c, NSLayoutAttributeLeft, vFrom.get(), NSLayoutAttributeRight, 0);
    auto fromHeight = basicSize(fu, NSLayoutAttributeHeight, 20);
    auto fromBottom = basicPin(vp, NSLayoutAttributeBottom, fu, NSLayoutAttributeBottom, 0);
    hFromUnderV->addConstraint(fromHeight);
    title->addConstraint(basicSize(title.get(), NSLayoutAttributeWidth, 20));
    vFrom->addConstraint(basicSize(vFrom.get(), NSLayoutAttributeWidth, 20));
    vp->addConstraints(
        {contentLeading, contentTrailing, contentBottom, titleLeading, vFromTrailing, fromBottom,
         basicPin(c, NSLayoutAttributeTop, vp, NSLayoutAttributeTop, 0),
         basicPin(title.get(), NSLayoutAttributeTop, c, NSLayoutAttributeTop, 0),
         basicPin(title.get(), NSLayoutAttributeBottom, c, NSLayoutAttributeBottom, 0),
         basicPin(vFrom.get(), NSLayoutAttributeTop, c, NSLayoutAttributeTop, 0),
         basicPin(vFrom.get(), NSLayoutAttributeBottom, c, NSLayoutAttributeBottom, 0),
         basicPin(fu, NSLayoutAttributeLeft, vp, NSLayoutAttributeLeft, 0),
         basicPin(vp, NSLayoutAttributeRight, fu, NSLayoutAttributeRight, 0)});

    UIView* ht = hTitle.get();
    UIView* hc = hContent.get();
    UIView* hf = hFrom.get();
    auto titleLR = basicPin(ht, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 20);
    auto hContentLeading = basicPin(hc, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 20);
    auto hContentTrailing = basicPin(hp, NSLayoutAttributeRight, hc, NSLayoutAttributeRight, 20);
    auto hFromBottom = basicPin(hp, NSLayoutAttributeBottom, hf, NSLayoutAttributeBottom, 0);
    hTitle->addConstraint(basicSize(ht, NSLayoutAttributeHeight, 20));
    hFrom->addConstraint(basicSize(hf, NSLayoutAttributeHeight, 20));
    hp->addConstraints({titleLR, hContentLeading, hContentTrailing, hFromBottom,
                        basicPin(hp, NSLayoutAttributeRight, ht, NSLayoutAttributeRight, 20),
                        basicPin(ht, NSLayoutAttributeTop, hp, NSLayoutAttributeTop, 0),
                        basicPin(hc, NSLayoutAttributeTop, ht, NSLayoutAttributeBottom, 16),
                        basicPin(hf, NSLayoutAttributeTop, hc, NSLayoutAttributeBottom, 10),
                        basicPin(hf, NSLayoutAttributeLeft, hp, NSLayoutAttributeLeft, 0),
                        basicPin(hp, NSLayoutAttributeRight, hf, NSLayoutAttributeRight, 0)});

    // Only an owner of this class receives the outlets. They do not keep the views alive: the tree
    // under the returned main view does, so the owner must hold on to that view.
    if (auto* view = dynamic_cast<BasicTextCardView*>(owner)) {
        view->v_textPanel = vPanel;
        view->topImageView = picture;
        view->contentLabel = content;
        view->titleLabel = title;
        view->verticalFromLabel = vFrom;
        view->horizontalFromLabel = hFromUnderV;
        view->h_textPanel = hPanel;
        view->h_titleLabel = hTitle;
        view->h_contentLabel = hContent;
        view->h_fromLabel = hFrom;
        view->topImageTopCons = topImageTop;
        view->topImageProportionalWidthCons = proportional;
        view->topImageViewAspectRatioCons = aspect;
        view->topImageViewCenterXCons = centerX;
        view->textPanelTopCons = panelTop;
        view->textPanelBottomCons = panelBottom;
        view->titleLabelLeadingCons = titleLeading;
        view->contentLabelLeadingCons = contentLeading;
        view->contentLabelTrailingCons = contentTrailing;
        view->contentLabelBottomCons = contentBottom;
        view->verticalFromLabelTrailingCons = vFromTrailing;
        view->horizontalFromLabelHeightCons = fromHeight;
        view->horizontalFromLabelBottomCons = fromBottom;
        view->h_fromLabelBottomCons = hFromBottom;
        view->h_contentLabelLeadingCons = hContentLeading;
        view->h_contentLabelTrailingCons = hContentTrailing;
        view->h_titleLabelLRCons = titleLR;
    }
    return {main};
}

}  // namespace

// The layout builder's dynamic_cast of the owner succeeds here because the object already counts
// as a BasicTextCardView while this constructor's body runs. The outlets are thus set once
// instantiateWithOwner returns.
BasicTextCardView::BasicTextCardView(const CGRect& frame) : UIView(frame) {
    auto top = nib()->instantiateWithOwner(this);
    if (!top.empty()) {
        mainView = top.front();
        addSubview(mainView);
        sendSubviewToBack(mainView.get());
    }
    auto picture = topImageView.lock();
    auto panel = v_textPanel.lock();
    UIView* holder = picture ? picture->superviewPointer() : nullptr;
    if (!picture || !panel || !holder) return;  // no layout file: an empty view
    UIView* p = picture.get();
    // The spare constraints for a rectangular picture: a fixed ratio of width to height here, and
    // both sides flush with the superview below. They are only created now and take effect when a
    // switch adds them.
    tivRatioCons_rect =
        NSLayoutConstraint::constraintWithItem(p, NSLayoutAttributeWidth, NSLayoutRelationEqual, p,
                                               NSLayoutAttributeHeight, kRectRatio, 0);
    tivLRCons_rect = NSLayoutConstraint::constraintsWithVisualFormat(
        "H:|-0.0-[_topImageView]-0.0-|", 0, {}, {{"_topImageView", p}});
    tivRatioCons_round = NSLayoutConstraint::constraintWithItem(
        p, NSLayoutAttributeWidth, NSLayoutRelationEqual, p, NSLayoutAttributeHeight, 1.0, 0);
    const auto proportional = topImageProportionalWidthCons.lock();
    tivPortionalWidthCons_round = NSLayoutConstraint::constraintWithItem(
        p, NSLayoutAttributeWidth, NSLayoutRelationEqual, holder, NSLayoutAttributeWidth,
        proportional ? proportional->multiplier() : 0.5, 0);
    tivCenterXCons_round = NSLayoutConstraint::constraintWithItem(holder, NSLayoutAttributeCenterX,
                                                                  NSLayoutRelationEqual, p,
                                                                  NSLayoutAttributeCenterX, 1.0, 0);
    // An owned copy, needed because the layout's own constraint may vanish when
    // switchNoImageLayout first removes it.
    if (auto topCons = textPanelTopCons.lock())
        gotImage_textPanelTopCons = detail::CardConstraints::copy(*topCons);
    const auto bottom = textPanelBottomCons.lock();
    // Without a picture the panel hangs from the top of the superview, with the bottom margin used
    // above as well: on a 440-point card it spans 20 to 420 instead of 175 to 420.
    noImage_textPanelTopCons = NSLayoutConstraint::constraintWithItem(
        panel.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, holder, NSLayoutAttributeTop, 1.0,
        bottom ? bottom->constant() : 0);
    picture->setBackgroundColor(UIColor::whiteColor());
}

BasicTextCardView::~BasicTextCardView() = default;

// Registers the layout on the first call only; later views find it under its name and reuse it.
std::shared_ptr<UINib> BasicTextCardView::nib() {
    if (!UINib::hasLayout(kLayoutFileName))
        UINib::registerLayout(kLayoutFileName, buildBasicTextCardViewLayout);
    return UINib::nibWithNibName(kLayoutFileName);
}

// Remembers the layout's own values, 8 for the title's gap and 20 for the picture's top. Both
// constants are overwritten later, and these copies are the only way back to them.
void BasicTextCardView::awakeFromNib() {
    UIView::awakeFromNib();
    if (auto c = titleLabelLeadingCons.lock()) defaultVerticalTitleLeadingCons = c->constant();
    if (auto c = topImageTopCons.lock()) defaultTopImageTopCons = c->constant();
    // From here on the content label's measurements arrive in didCalculateTextRectSize.
    if (auto label = contentLabel.lock()) label->setCalculateTextRectDelegate(this);
}

void BasicTextCardView::layoutSubviews() {
    UIView::layoutSubviews();
    if (mainView) {
        mainView->setFrame(bounds());
        mainView->layoutIfNeeded();  // the picture's frame, which the corners follow
    }
    // Has to come after the forced layout above, or the radius would be taken from the picture's
    // previous width.
    roundPicture();
}

// Done when laid out rather than drawn: the view draws nothing of its own, so it keeps no
// bitmap, which would be as large as the card and drawn again at every fill.
void BasicTextCardView::roundPicture() {
    auto picture = topImageView.lock();
    if (!picture) return;
    // Without a card or a layout type the corners stay square.
    const bool circle = textCard_ && textCard_->textCardLayoutType &&
                        textCard_->textCardLayoutType->topImageType == 0;
    picture->layer()->setMasksToBounds(true);
    // Half the width gives a circle only while the picture is square: a 135-point picture gets a
    // radius of 67.5.
    picture->layer()->setCornerRadius(circle ? picture->frame().size.width / 2 : 0);
}

void BasicTextCardView::fillDataWithTextCard(std::shared_ptr<TextCard> card) {
    textCard_ = std::move(card);
    // With no card the texts, picture and visible panel stay as they were; only the stored card is
    // dropped.
    if (!textCard_) return;
    TextCard& c = *textCard_;
    if (auto picture = topImageView.lock()) {
        // The picture counts as missing only if there is neither a path nor an image in memory.
        if (c.picPath.empty() && !c.tmpImage) {
            detail::CardPicture::clear(*picture);
            switchNoImageLayout(true);
        } else {
            switchNoImageLayout(false);
            if (!c.picPath.empty())
                detail::CardPicture::load(picture, c.picPath);
            else  // the last card's download must not replace this card's picture
                detail::CardPicture::clear(*picture);
            // Set after the load or the clear, so that the image in memory is the last one this
            // method puts in the view. With a path as well, it is shown on top of a load already
            // started.
            if (c.tmpImage) picture->setImage(c.tmpImage);
        }
    }

    // For -1 or an unknown type neither branch runs, and the panels keep the visibility and texts
    // of the previous fill.
    const int32_t type = c.textCardLayoutType ? c.textCardLayoutType->textLayoutType : -1;
    auto vPanel = v_textPanel.lock();
    auto hPanel = h_textPanel.lock();
    if (type == kBasicHorizontalText) {
        if (hPanel) hPanel->setHidden(false);
        if (vPanel) vPanel->setHidden(true);
        if (auto label = h_contentLabel.lock()) {
            label->setShouldTrunctEnd(true);
            setBasicLabelText(*label, c.attributedContent());
        }
        if (auto label = h_titleLabel.lock()) setBasicLabelText(*label, c.attributedTitle());
        if (auto label = h_fromLabel.lock())
            setBasicLabelText(*label, c.attributedFromStringInVertical(false));
    } else if (type == kBasicVerticalText) {
        if (hPanel) hPanel->setHidden(true);
        // Shown before the content text is set, because didCalculateTextRectSize ignores sizes
        // that arrive while this panel is hidden.
        if (vPanel) vPanel->setHidden(false);
        auto content = contentLabel.lock();
        if (content) {
            content->setShouldTrunctEnd(true);
            content->setQvTextAlignment(QVVerticalTextAlignmentCenterX);
        }
        if (auto label = horizontalFromLabel.lock()) {
            label->setHidden(false);
            setBasicLabelText(*label, c.attributedFromStringInVertical(false));
        }
        if (auto label = titleLabel.lock()) {
            label->setQvTextAlignment(QVVerticalTextAlignmentTop);
            setBasicLabelText(*label, c.attributedTitle());
        }
        // Comes last, so that a measurement caused by the new text finds the panel visible and the
        // alignment in place.
        if (content) setBasicLabelText(*content, c.attributedContent());
    }
    // The new card may have another topImageType, and the corner radius is only updated in a
    // layout pass.
    setNeedsLayout();
}

void BasicTextCardView::removeRoundConstraints(UIView& picture, UIView& holder) {
    // An outlet whose constraint the layout engine still holds after its removal counts as
    // gone too.
    if (auto aspect = topImageViewAspectRatioCons.lock(); aspect && aspect->isActive()) {
        // The file's set, the first time: once removed its weak outlets are empty.
        picture.removeConstraint(aspect);
        if (auto c = topImageProportionalWidthCons.lock()) holder.removeConstraint(c);
        if (auto c = topImageViewCenterXCons.lock()) holder.removeConstraint(c);
    } else {
        picture.removeConstraint(tivRatioCons_round);
        holder.removeConstraint(tivPortionalWidthCons_round);
        holder.removeConstraint(tivCenterXCons_round);
    }
}

// The picture's top constant doubles as the record of the current shape: 0 means rectangular, the
// remembered default means round. A repeated call therefore returns early and does not add or
// remove constraints twice. Changing that constant elsewhere would mislead these tests.
void BasicTextCardView::switchImageShapeToRect(bool rect) {
    auto picture = topImageView.lock();
    auto top = topImageTopCons.lock();
    UIView* holder = picture ? picture->superviewPointer() : nullptr;
    if (!picture || !top || !holder) return;
    if (rect) {
        if (top->constant() == 0) return;
        top->setConstant(0);
        // The old set goes before the new one is added, since a square half as wide as the card
        // cannot also fill the full width.
        removeRoundConstraints(*picture, *holder);
        picture->addConstraint(tivRatioCons_rect);
        holder->addConstraints(tivLRCons_rect);
    } else {
        if (top->constant() == defaultTopImageTopCons) return;
        top->setConstant(defaultTopImageTopCons);
        picture->removeConstraint(tivRatioCons_rect);
        holder->removeConstraints(tivLRCons_rect);
        picture->addConstraint(tivRatioCons_round);
        holder->addConstraint(tivPortionalWidthCons_round);
        holder->addConstraint(tivCenterXCons_round);
    }
    // The picture is marked first because layoutIfNeeded acts only on pending layout. The view's
    // own pass then updates the corners, which follow the card's topImageType and not the argument
    // given here.
    picture->setNeedsLayout();
    picture->layoutIfNeeded();
    setNeedsLayout();
}

// Gives the rectangular shape by replacing the layout's own ratio and width. The centre constraint
// can stay, since a picture flush with both sides is centred anyway. The top constant of 0 also
// tells switchImageShapeToRect that the picture is already rectangular.
void BasicTextCardView::setRectImageStyle() {
    auto picture = topImageView.lock();
    UIView* holder = picture ? picture->superviewPointer() : nullptr;
    if (!picture || !holder) return;
    if (auto top = topImageTopCons.lock()) top->setConstant(0);
    if (auto c = topImageViewAspectRatioCons.lock()) picture->removeConstraint(c);
    if (auto c = topImageProportionalWidthCons.lock()) holder->removeConstraint(c);
    picture->addConstraint(tivRatioCons_rect);
    holder->addConstraints(tivLRCons_rect);
}

void BasicTextCardView::switchNoImageLayout(bool noImage) {
    // Guards against swapping the same constraints twice when cards of the same kind follow each
    // other.
    if (noImage == noImage_) return;
    auto panel = v_textPanel.lock();
    UIView* holder = panel ? panel->superviewPointer() : nullptr;
    if (!holder) return;
    // Recorded only once the superview is known, so a call that returned above can be made again
    // with effect.
    noImage_ = noImage;
    if (noImage) {
        // The first switch finds the layout's own constraint active; after a round trip the owned
        // copy is in its place.
        if (auto fileTop = textPanelTopCons.lock(); fileTop && fileTop->isActive())
            holder->removeConstraint(fileTop);
        else
            holder->removeConstraint(gotImage_textPanelTopCons);
        // The bottom margin is read again at each switch, so a constant changed since the
        // constructor ran is still matched at the top.
        if (auto bottom = textPanelBottomCons.lock())
            noImage_textPanelTopCons->setConstant(bottom->constant());
        holder->addConstraint(noImage_textPanelTopCons);
    } else {
        // The panel returns below the picture through the owned copy, whether or not the layout's
        // constraint still exists.
        holder->removeConstraint(noImage_textPanelTopCons);
        holder->addConstraint(gotImage_textPanelTopCons);
    }
    setNeedsLayout();
}

// Centres columns narrower than the content label and draws the title towards them. With the label
// 198 points wide and the text 100, the title's gap becomes 8 + 98 / -2.5 = -31.2.
void BasicTextCardView::didCalculateTextRectSize(CGSize size) {
    auto panel = v_textPanel.lock();
    auto content = contentLabel.lock();
    auto title = titleLabel.lock();
    auto leading = titleLabelLeadingCons.lock();
    if (!panel || panel->isHidden() || !content || !title || !leading) return;
    const double w = content->bounds().size.width;
    if (size.width < w) {
        leading->setConstant(defaultVerticalTitleLeadingCons + (w - size.width) / kBasicTitlePull);
        const auto trailing = contentLabelTrailingCons.lock();
        const auto contentLeading = contentLabelLeadingCons.lock();
        // Half the difference of the side margins, (50 - 22) / 2 = 14, moves the label's centre
        // from 121 to 135, the middle of a 270-point card.
        const double shift = ((trailing ? trailing->constant() : 0) -
                              (contentLeading ? contentLeading->constant() : 0)) *
                             0.5;
        content->setTransform(CGAffineTransform::makeTranslation(shift, 0));
    } else {
        // Text that fills the label needs the plain layout back, as an earlier, narrower card may
        // have left a shift behind.
        leading->setConstant(defaultVerticalTitleLeadingCons);
        content->setTransform(CGAffineTransform{});
    }
    // A transform does not move the views constrained to the label, so the title needs the same
    // shift to keep its distance from the columns.
    title->setTransform(content->transform());
}
