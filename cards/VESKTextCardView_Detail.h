#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cards/QVHorizontalTextLabel.h"
#include "cards/QVVerticalTextLabel.h"
#include "cards/ShortTextCardVerticalContentLabel.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

class TextCard;
class UIGestureRecognizer;
class UIImage;

// A whole card on the card detail page: the picture (a centred circle or a wide band;
// tapping it shows it full screen), then the full text, never cut. A vertical text that
// does not fit one block of columns goes on in further blocks stacked under the first, 20
// points apart; a horizontal text takes the height it needs. The view sets its own height
// to its content (getWrapContentHeight) and renders itself with a watermark for sharing.
//
// Sizes follow the screen class (QVIsIPhone6Screen, QVIsIPhone6PlusScreen, other):
//   circle picture side 176, 194, 150 (corner radius half of it);
//   block of vertical columns 212, 274, 212 points high, the screen's width less 100 wide.
// Widths come from the main screen, not from the view.
//
// The card keeps two of the view's measurements, so another view of the same card object
// reuses them: detailLayoutVerticalTitleOffset (a quarter of the free width of a text
// narrower than its block; kept when the text fills the block) and
// detailLayoutVerticalAddedHeight (the height the overflow blocks add).
// The view holds the card it shows; every fill rebuilds everything shown.
// Thread: main thread only, but for overflowBlocks and layOutAhead.
class VESKTextCardView_Detail : public UIView {
public:
    explicit VESKTextCardView_Detail(const CGRect& frame = CGRectZero);
    ~VESKTextCardView_Detail() override;

    // The sizes of the running screen's class.
    static double circleSide();
    static double circleRadius();
    static double blockHeight();

    // Shows a card: the overflow blocks of the last card go, the picture is cleared (its
    // load cancelled) and loads the card's picture path (hidden without one; an in-memory
    // picture is not shown here), the texts of the template's layout type are set
    // (others leave the texts as they are), the vertical overflow blocks are built, the
    // tag line is filled; then the view lays itself out and asks for a redraw.
    void fillDataWithTextCard(std::shared_ptr<TextCard> card);
    const std::shared_ptr<TextCard>& textCard() const { return textCard_; }

    // Measures the vertical content in r and, when it does not all fit, adds blocks of r's
    // size holding the rest, each going on where the one before stopped. A block that
    // shows no character ends the loop.
    void doAddVerticalTextLabels(const CGRect& r);
    // The ranges of text (with the vertical attributes) that the overflow blocks are given
    // after a first block, r's size, that shows its first `shown` characters; each shows
    // its range's start, and the next goes on where it stops. Any thread.
    static std::vector<NSRange> overflowBlocks(const NSAttributedString& text, NSUInteger shown,
                                               const CGRect& r);

    // What a fill of a card lays out at length (its content), taken from the card on the
    // main thread, and laid out ahead from it on any thread: a pager lays the cards beside
    // the one shown out on a background queue, and a fill after that finds the content's
    // layouts made (the labels share them).
    struct TextsAhead {
        int32_t layoutType = -1;
        std::shared_ptr<const NSAttributedString> content;
        double screenWidth = 0;
        double blockHeight = 0;
    };
    static TextsAhead textsAhead(TextCard& card);
    static void layOutAhead(const TextsAhead& texts);

    // Places the picture and the text panel and sets the view's frame to the screen's
    // width and the content's height.
    void layoutSubviews() override;
    // The picture's corner radius: the circle's for a template whose topImageType is 0.
    void drawRect(const CGRect& rect) override;

    // Readies the texts of the view's top height points for showing while nothing on screen
    // waits for them (a pager readying the card after the one shown): their layouts are made
    // now, and the glyph masks they draw with soon on a background queue. The labels draw
    // into a scratch context at the screen's scale that gathers their glyphs (GlyphsAhead)
    // without drawing them, so the glyphs are those the showing will ask for.
    void drawTextAhead(double height);

    // The view's height (after a fill, which lays out).
    double getWrapContentHeight() const { return frame().size.height; }
    // The view as an image of its laid-out bounds with the grey watermark "「Vesk」APP"
    // 5 points in from the bottom left (position 0) or bottom right (1) corner.
    std::shared_ptr<UIImage> getSharedImage(int64_t position);
    // Opens the picture in a full-screen viewer growing from where it sits, in the
    // view's window; nothing without an image or a window.
    void showFullScreenImage();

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
    const std::shared_ptr<UILabel>& tagLabel() const { return tagLabel_; }
    const std::vector<std::shared_ptr<QVVerticalTextLabel>>& addedContentLabel() const {
        return addedContentLabel_;
    }

private:
    void onTapPicture(UIGestureRecognizer& recognizer);
    int32_t textLayoutType() const;
    int32_t topImageType() const;

    std::shared_ptr<TextCard> textCard_;
    std::shared_ptr<UIImageView> topImageView_;
    std::shared_ptr<UIView> v_textPanel_;
    std::shared_ptr<ShortTextCardVerticalContentLabel> v_contentLabel_;
    std::shared_ptr<QVVerticalTextLabel> v_titleLabel_;
    std::shared_ptr<UILabel> v_fromLabel_;
    std::shared_ptr<UIView> h_textPanel_;
    std::shared_ptr<QVHorizontalTextLabel> h_contentLabel_;
    std::shared_ptr<UILabel> h_titleLabel_;
    std::shared_ptr<UILabel> h_fromLabel_;
    std::shared_ptr<UILabel> tagLabel_;
    std::vector<std::shared_ptr<QVVerticalTextLabel>> addedContentLabel_;
};
