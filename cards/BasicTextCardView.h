#pragma once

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
class UINib;

// A card as its template will look, for the template chooser of the composer: a top
// picture (a centred circle, a full-width 16:9 band, or none), then the vertical text
// (title column, content columns, source line below) or the horizontal text (title,
// content, source line). The text fades out at its end when it is cut.
//
// The view lays itself out with the constraints of its layout file "BasicTextCardView",
// which it loads with itself as owner when it is made; the file's first view (mainView)
// fills it. Picture shape and the no-picture layout are switched by rewiring those
// constraints: the file's constraints sit in weak outlets, so once removed they are gone
// and the view's own set (made at construction) takes over.
//
// The view is the delegate of its content label and pulls the title column in next to a
// content text that does not fill its label, on every draw of the label.
// awakeFromNib (from the host's layout file, or called by whoever makes the view in code)
// records the file's constants and connects the content label's delegate.
// Thread: main thread only.
class BasicTextCardView : public UIView, public VerticalContentLabelDelegate {
public:
    static constexpr const char* kLayoutFileName = "BasicTextCardView";
    // The rectangle picture's width to height: the single-precision value of 16 / 9.
    static constexpr double kRectRatio = static_cast<double>(16.0f / 9.0f);

    explicit BasicTextCardView(const CGRect& frame = CGRectZero);
    ~BasicTextCardView() override;

    // The view's layout file, registered on first use.
    static std::shared_ptr<UINib> nib();

    // Shows a card: no picture path nor in-memory picture clears the picture (cancelling
    // its load) and switches to the no-picture layout; otherwise the picture layout, the
    // path loading from the web and the in-memory picture shown until that load ends. Then
    // the texts of the template's layout type (other types leave the labels as they are).
    void fillDataWithTextCard(std::shared_ptr<TextCard> card);
    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }

    // true: full-width 16:9 picture at the top edge; false: the file's centred circle.
    // Asking for the shape already shown changes nothing.
    void switchImageShapeToRect(bool rect);
    // true: no picture, the text panel's top margin equal to its bottom margin; false:
    // the text panel below the picture. Asking for the current layout changes nothing.
    void switchNoImageLayout(bool noImage);
    // Picture top 0, the file's circle constraints replaced by the rectangle ones.
    void setRectImageStyle();
    bool noImage() const { return noImage_; }

    void awakeFromNib() override;
    // Also rounds the picture into a circle for a template whose topImageType is 0 (square
    // corners otherwise).
    void layoutSubviews() override;
    // Title column offset and the content shift for a content narrower than its label.
    void didCalculateTextRectSize(CGSize size) override;

    // Outlets, filled by the layout file.
    std::weak_ptr<UIView> v_textPanel;
    std::weak_ptr<UIImageView> topImageView;
    std::weak_ptr<ShortTextCardVerticalContentLabel> contentLabel;
    std::weak_ptr<QVVerticalTextLabel> titleLabel;
    std::weak_ptr<QVVerticalTextLabel> verticalFromLabel;
    std::weak_ptr<UILabel> horizontalFromLabel;
    std::weak_ptr<UIView> h_textPanel;
    std::weak_ptr<UILabel> h_titleLabel;
    std::weak_ptr<QVHorizontalTextLabel> h_contentLabel;
    std::weak_ptr<UILabel> h_fromLabel;
    std::weak_ptr<NSLayoutConstraint> topImageTopCons;
    std::weak_ptr<NSLayoutConstraint> topImageProportionalWidthCons;
    std::weak_ptr<NSLayoutConstraint> topImageViewAspectRatioCons;
    std::weak_ptr<NSLayoutConstraint> topImageViewCenterXCons;
    std::weak_ptr<NSLayoutConstraint> textPanelTopCons;
    std::weak_ptr<NSLayoutConstraint> textPanelBottomCons;
    std::weak_ptr<NSLayoutConstraint> titleLabelLeadingCons;
    std::weak_ptr<NSLayoutConstraint> contentLabelLeadingCons;
    std::weak_ptr<NSLayoutConstraint> contentLabelTrailingCons;
    std::weak_ptr<NSLayoutConstraint> contentLabelBottomCons;
    std::weak_ptr<NSLayoutConstraint> verticalFromLabelTrailingCons;
    std::weak_ptr<NSLayoutConstraint> horizontalFromLabelHeightCons;
    std::weak_ptr<NSLayoutConstraint> horizontalFromLabelBottomCons;
    std::weak_ptr<NSLayoutConstraint> h_fromLabelBottomCons;
    std::weak_ptr<NSLayoutConstraint> h_contentLabelLeadingCons;
    std::weak_ptr<NSLayoutConstraint> h_contentLabelTrailingCons;
    std::weak_ptr<NSLayoutConstraint> h_titleLabelLRCons;

    // The view's own constraints (made at construction, installed by the switches).
    std::shared_ptr<UIView> mainView;
    std::shared_ptr<NSLayoutConstraint> tivRatioCons_rect;
    std::vector<std::shared_ptr<NSLayoutConstraint>> tivLRCons_rect;
    std::shared_ptr<NSLayoutConstraint> tivRatioCons_round;
    std::shared_ptr<NSLayoutConstraint> tivPortionalWidthCons_round;
    std::shared_ptr<NSLayoutConstraint> tivCenterXCons_round;
    std::shared_ptr<NSLayoutConstraint> gotImage_textPanelTopCons;
    std::shared_ptr<NSLayoutConstraint> noImage_textPanelTopCons;
    double defaultVerticalTitleLeadingCons = 0;
    double defaultTopImageTopCons = 0;

private:
    void roundPicture();
    void removeRoundConstraints(UIView& picture, UIView& holder);

    std::shared_ptr<TextCard> textCard_;
    bool noImage_ = false;
};
