#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cards/QVHorizontalTextLabel.h"
#include "cards/QVVerticalTextLabel.h"
#include "cards/ShortTextCardVerticalContentLabel.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class TextCard;
class UIGestureRecognizer;
class UIImage;
class UINib;

// A whole card in detail form laid out by the constraints of its own layout file
// "BasicTextCardView_Detail" (loaded with the view as owner when it is made; its first
// view, mainView, fills the view): a top picture (circle, full-width band, or none), then
// the vertical text (title column, content columns, source line) or the horizontal text
// (title, content, source line). A vertical content that does not fit its label goes on in
// further labels stacked under it, 10 points apart, added each time the content label
// draws (the view is the label's delegate): the previous ones are removed first, and each
// is measured in its own frame. The view measures the height it needs for a host table
// (getWrapContentHeight), renders itself with a watermark for sharing and opens its picture
// full screen on a tap.
//
// Sizes follow the screen class (QVIsIPhone6Screen, QVIsIPhone6PlusScreen, other): content
// label height 212, 274, 212; circle picture side 176, 194, 150 (radius half of it).
// The file's text panel top constraint sits in a weak outlet: removed once, it is gone, and
// the copy made at construction takes its place. awakeFromNib (from the host's layout file,
// or called by whoever makes the view in code) records the file's constants and connects
// the content label's delegate. The view does not keep its card alive.
// Thread: main thread only.
class BasicTextCardView_Detail : public UIView, public VerticalContentLabelDelegate {
public:
    static constexpr const char* kLayoutFileName = "BasicTextCardView_Detail";
    static constexpr double kNoImageTextPanelTop = 120;
    static constexpr double kOverflowSpacing = 10;

    explicit BasicTextCardView_Detail(const CGRect& frame = CGRectZero);
    ~BasicTextCardView_Detail() override;

    static std::shared_ptr<UINib> nib();

    // Shows a card: the last card's overflow labels go and the content bottom margin is
    // the file's again; the picture is cleared (its load cancelled); when the card names no
    // picture (TextCard::hasPicPath) the no-picture layout, else (an empty path too) the
    // picture layout sized by the template's topImageType and loading the path; then the
    // texts of the template's layout type.
    void fillDataWithTextCard(const std::shared_ptr<TextCard>& card);
    std::shared_ptr<TextCard> textCard() const { return textCard_.lock(); }

    // true: picture hidden, the text panel 120 points below the top; false: below the
    // picture. Asking for the current layout changes nothing.
    void switchNoImageLayout(bool noImage);
    bool noImage() const { return noImage_; }

    // From the content label, on every draw (vertical cards only): a text narrower than
    // the label pulls the title in by a quarter of the free width; a text that does not
    // fit gets overflow labels (replacing those of the last call) and the content bottom
    // margin grows by the label's height + 10 for each. A label that shows no character
    // ends the loop.
    void didCalculateTextRectSize(CGSize size) override;

    // The height the whole card needs, whether or not the content label has drawn yet.
    double getWrapContentHeight() const;
    // The view as an image of its laid-out bounds with the grey watermark "「Vesk」APP"
    // 5 points in from the bottom left (position 0) or bottom right (1) corner.
    std::shared_ptr<UIImage> getSharedImage(int64_t position);
    // Opens the picture in a full-screen viewer growing from where it sits, in the
    // view's window; nothing without an image or a window.
    void showFullScreenImage();

    void awakeFromNib() override;
    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

    const std::vector<std::shared_ptr<QVVerticalTextLabel>>& addedContentLabel() const {
        return addedContentLabel_;
    }

    // Outlets, filled by the layout file.
    std::weak_ptr<UIView> v_wrapTextView;
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<ShortTextCardVerticalContentLabel> contentLabel;
    std::weak_ptr<QVVerticalTextLabel> titleLabel;
    std::weak_ptr<UILabel> horizontalFromLabel;
    std::weak_ptr<UIView> h_wrapTextView;
    std::weak_ptr<UILabel> h_titleLabel;
    std::weak_ptr<QVHorizontalTextLabel> h_contentLabel;
    std::weak_ptr<UILabel> h_fromLabel;
    std::weak_ptr<NSLayoutConstraint> topImageHeightCons;
    std::weak_ptr<NSLayoutConstraint> topImageWidthCons;
    std::weak_ptr<NSLayoutConstraint> titleLabelLeadingCons;
    std::weak_ptr<NSLayoutConstraint> contentLabelBottomCons;
    std::weak_ptr<NSLayoutConstraint> topImageViewTopCons;
    std::weak_ptr<NSLayoutConstraint> textPanelTopCons;
    std::weak_ptr<NSLayoutConstraint> v_ContentLabelLRCons;
    std::weak_ptr<NSLayoutConstraint> v_ContentLabelHeightCons;
    std::weak_ptr<NSLayoutConstraint> h_contentLabelLRCons;
    std::weak_ptr<NSLayoutConstraint> h_fromLabelTopCons;

    double defaultVerticalTitleLeadingCons = 0;
    double defaultContentLabelBottomCons = 0;
    double defaultTextPanelTopCons = 0;
    std::shared_ptr<UIView> mainView;
    std::shared_ptr<NSLayoutConstraint> gotImage_textPanelTopCons;
    std::shared_ptr<NSLayoutConstraint> noImage_textPanelTopCons;

private:
    void onTapPicture(UIGestureRecognizer& recognizer);
    void removeOverflowLabels();
    int32_t textLayoutType() const;

    std::weak_ptr<TextCard> textCard_;
    std::vector<std::shared_ptr<QVVerticalTextLabel>> addedContentLabel_;
    bool noImage_ = false;
};
