#pragma once

#include <cstdint>
#include <memory>

#include "cards/QVHorizontalTextLabel.h"
#include "cards/QVVerticalTextLabel.h"
#include "cards/ShortTextCardVerticalContentLabel.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class TextCard;

// The card face of the feed and the card lists: a picture at the top (a centred circle, a
// full-width 16:9 band, or none) and below it either the vertical text (content columns
// centred, the title column at their right, the source line at the bottom) or the horizontal
// text (title, content, source line). The text is cut to the card's size and fades out at its
// end.
//
// It lays itself out in code from its own width W and height H; the host gives only the
// picture shape and the text panel's bottom margin (the feed cell sets 58 points):
//
//   shape             picture                          text panel
//   0 circle          (W/4, 10, W/2, W/2)              (0, picture bottom + 20, W, rest - margin)
//   1 band            (0, 0, W, W * 0.5625)            as for the circle
//   2 none            zero                             (0, margin, W, H - 2 * margin)
//   other             zero                             zero
//
// The vertical title column is pulled towards content that does not fill its label: the
// shift is measured when the content label draws and kept in the card
// (shortLayoutVerticalTitleOffset, -1 until then), so every view showing the same card
// object lays it out at once in its final place. The view lays out again from that
// measurement only when the kept shift changes, so drawing and layout never ping-pong.
//
// The view holds the card it shows; a fill replaces everything shown, so the view can be
// reused for card after card. Thread: main thread only.
class VESKTextCardView_Short : public UIView, public VerticalContentLabelDelegate {
public:
    // The picture shapes.
    static constexpr int64_t kShapeCircle = 0;
    static constexpr int64_t kShapeBand = 1;
    static constexpr int64_t kShapeNone = 2;

    explicit VESKTextCardView_Short(const CGRect& frame = CGRectZero);
    ~VESKTextCardView_Short() override;

    // Shows a card: the picture (shape 2 and no picture when the card has neither a picture
    // path nor an in-memory picture; else 1 for a template with a non-zero topImageType,
    // 0 otherwise; the path loads from the web, the in-memory picture shows at once until
    // that load ends), then the texts of its template's layout (vertical or horizontal).
    // A card without a template, or whose template is neither vertical nor horizontal,
    // shows no text. Lays out at once.
    void fillDataWithTextCard(std::shared_ptr<TextCard> card);
    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }

    // The picture shape used by the next layout; the next fill sets it from the card again.
    int64_t topImageShape() const { return topImageShape_; }
    void setTopImageShape(int64_t shape);
    // The text panel's bottom margin, and its top margin when there is no picture (points).
    double textPanelBottomCons() const { return textPanelBottomCons_; }
    void setTextPanelBottomCons(double margin);

    // The layout rules (see above), from the current frame, shape and card.
    CGRect getTopImageLayoutFrame() const;
    CGRect getTextPanelLayoutFrame() const;
    // x 36 when the card's kept title shift is positive, else 22; y 0; the panel's width
    // less 72; the panel's height less 20 and less the source line's height.
    CGRect getVerticalContentLabelLayoutFrame() const;
    // 18 with a title, else 0.
    double getHTitleHeight() const;
    // 20 with a source line, else 0 (both layouts).
    double getHFromHeight() const;
    double getVFromHeight() const;

    void layoutSubviews() override;
    // Rounds the picture into a circle for a template whose topImageType is 0; square
    // corners otherwise.
    void drawRect(const CGRect& rect) override;

    // From the content label's measurement s: the card keeps the title shift
    // (w - s width) / 2.5 when the text is narrower than the label's width w, else 0.
    // Nothing while the vertical panel is hidden.
    void didCalculateTextRectSize(CGSize size) override;

    const std::shared_ptr<UIImageView>& topImageView() const { return topImageView_; }
    const std::shared_ptr<UIView>& v_textPanel() const { return v_textPanel_; }
    const std::shared_ptr<ShortTextCardVerticalContentLabel>& v_contentLabel() const {
        return v_contentLabel_;
    }
    const std::shared_ptr<QVVerticalTextLabel>& v_titleLabel() const { return v_titleLabel_; }
    const std::shared_ptr<UILabel>& v_fromLabel() const { return v_fromLabel_; }
    const std::shared_ptr<UIView>& h_textPanel() const { return h_textPanel_; }
    const std::shared_ptr<QVHorizontalTextLabel>& h_contentLabel() const { return h_contentLabel_; }
    const std::shared_ptr<UILabel>& h_titleLabel() const { return h_titleLabel_; }
    const std::shared_ptr<UILabel>& h_fromLabel() const { return h_fromLabel_; }

private:
    // The template's textLayoutType, or -1 without a card or template.
    int32_t textLayoutType() const;
    void showPicture(const TextCard& card);
    void showTexts(TextCard& card);
    void applyPictureCorners();

    std::shared_ptr<TextCard> textCard_;
    int64_t topImageShape_ = kShapeCircle;
    double textPanelBottomCons_ = 0;
    std::shared_ptr<UIImageView> topImageView_;
    std::shared_ptr<UIView> v_textPanel_;
    std::shared_ptr<ShortTextCardVerticalContentLabel> v_contentLabel_;
    std::shared_ptr<QVVerticalTextLabel> v_titleLabel_;
    std::shared_ptr<UILabel> v_fromLabel_;
    std::shared_ptr<UIView> h_textPanel_;
    std::shared_ptr<QVHorizontalTextLabel> h_contentLabel_;
    std::shared_ptr<UILabel> h_titleLabel_;
    std::shared_ptr<UILabel> h_fromLabel_;
};
