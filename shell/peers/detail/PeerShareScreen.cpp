/*
 * Builds and runs the window in which a peer app shows a received share. show() makes the screen,
 * lays it out while hidden, sends the active app to the background and only then reveals the
 * window. Both buttons end in finish(), which hides the window and hands the choice to the answer
 * at most once; dismiss() drops the answer instead. The window's hidden flag is the state that
 * tells a live share from a finished one.
 */
#include "shell/peers/detail/PeerShareScreen.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"

namespace {

constexpr CGFloat kBarHeight = 64;  // the status bar's 20 and a bar of 44
constexpr CGFloat kMargin = 16;
constexpr CGFloat kPadding = 12;
constexpr CGFloat kGap = 8;
// The card's picture takes at most this share of the screen's height.
constexpr CGFloat kPictureShare = 0.55;

// Zero lines lets the text wrap to as many as it needs; callers with a fixed one-line row set the
// number back to 1.
std::shared_ptr<UILabel> peerShareLabel(const std::string& text, std::shared_ptr<UIFont> font,
                                        std::shared_ptr<UIColor> colour) {
    auto label = std::make_shared<UILabel>();
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextColor(std::move(colour));
    label->setNumberOfLines(0);
    return label;
}

std::shared_ptr<UIButton> peerShareButton(const char* title, bool bold) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::colorWithWhite(1, 0.6), UIControlStateHighlighted);
    button->titleLabel()->setFont(bold ? UIFont::boldSystemFontOfSize(17)
                                       : UIFont::systemFontOfSize(17));
    return button;
}

}  // namespace

PeerShareScreen::PeerShareScreen(Content content, Answer answer)
    : content_(std::move(content)), answer_(std::move(answer)) {}

PeerShareScreen::~PeerShareScreen() { dismiss(); }

std::shared_ptr<PeerShareScreen> PeerShareScreen::show(Content content, Answer answer) {
    auto screen = std::make_shared<PeerShareScreen>(std::move(content), std::move(answer));
    screen->build();  // the buttons hold the screen weakly: it must be shared first
    auto app = UIApplication::sharedApplication();
    // An app that is already inactive or in the background is left as it is, so its background
    // transition is not run a second time.
    if (app->applicationState() == UIApplicationStateActive) app->sendToBackground();
    screen->window_->setHidden(false);
    return screen;
}

void PeerShareScreen::build() {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    const CGFloat width = whole.size.width;
    window_ = std::make_shared<UIWindow>(whole);
    window_->setWindowLevel(kWindowLevel);
    window_->setBackgroundColor(UIColor::colorWithRed(0.94, 0.94, 0.96, 1));

    // The bar: 取消, the action, 发送.
    auto bar = std::make_shared<UIView>(CGRect::make(0, 0, width, kBarHeight));
    bar->setBackgroundColor(content_.tint ? content_.tint : UIColor::darkGrayColor());
    window_->addSubview(bar);
    auto title =
        peerShareLabel(content_.action, UIFont::boldSystemFontOfSize(17), UIColor::whiteColor());
    title->setNumberOfLines(1);
    title->setTextAlignment(NSTextAlignment::Center);
    // The title keeps 80 points free at each side, so it clears the buttons: at a width of 320 it
    // spans 80 to 240, between 取消 (4 to 68) and 发送 (252 to 316).
    title->setFrame(CGRect::make(80, 20, width - 160, 44));
    bar->addSubview(title);
    auto cancel = peerShareButton(kCancelTitle, false);
    cancel->setFrame(CGRect::make(4, 20, 64, 44));
    cancel->addTarget(shared_from_this(), &PeerShareScreen::cancel, UIControlEventTouchUpInside);
    bar->addSubview(cancel);
    auto send = peerShareButton(kSendTitle, true);
    send->setFrame(CGRect::make(width - 68, 20, 64, 44));
    send->addTarget(shared_from_this(), &PeerShareScreen::send, UIControlEventTouchUpInside);
    bar->addSubview(send);

    // Whose app this is and who shared.
    CGFloat y = kBarHeight + kGap;
    auto from = peerShareLabel(content_.appName + " · 来自「" + content_.sender + "」",
                               UIFont::systemFontOfSize(13), UIColor::grayColor());
    from->setNumberOfLines(1);
    from->setFrame(CGRect::make(kMargin, y, width - 2 * kMargin, 20));
    window_->addSubview(from);
    y += 20 + kGap;

    // The card: the picture fitted (never enlarged), then the texts.
    auto card = std::make_shared<UIView>();
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(6);
    card->setClipsToBounds(true);
    // The width left for content between the card's paddings: 320 - 32 - 24 = 264 on a screen 320
    // wide.
    const CGFloat inner = width - 2 * kMargin - 2 * kPadding;
    CGFloat cardY = kPadding;
    if (content_.picture) {
        const CGSize size = content_.picture->size();
        const CGFloat most = whole.size.height * kPictureShare;
        // The smallest ratio wins, and the 1 stops enlargement. On a 320 by 480 screen a 528 by
        // 264 picture has the ratios 0.5 and 1, so it shows at 264 by 132. A picture without an
        // area gets scale 0, which avoids dividing by zero.
        const CGFloat scale = size.width > 0 && size.height > 0
                                  ? std::min({CGFloat(1), inner / size.width, most / size.height})
                                  : 0;
        const CGSize fitted{size.width * scale, size.height * scale};
        auto picture = std::make_shared<UIImageView>(content_.picture);
        picture->setContentMode(UIViewContentModeScaleAspectFit);
        picture->setFrame(CGRect::make(kPadding + (inner - fitted.width) / 2, cardY, fitted.width,
                                       fitted.height));
        picture->layer()->setBorderWidth(0.5);
        picture->layer()->setBorderColor(UIColor::colorWithWhite(0.85, 1)->CGColor());
        card->addSubview(picture);
        cardY += fitted.height + kGap;
    }
    // Marks the first text that is not empty, not the first in the list: when a title is missing,
    // the next text gets the bold style.
    bool first = true;
    for (const std::string& text : content_.texts) {
        if (text.empty()) continue;
        auto label = peerShareLabel(
            text, first ? UIFont::boldSystemFontOfSize(15) : UIFont::systemFontOfSize(13),
            first ? UIColor::blackColor() : UIColor::darkGrayColor());
        const CGSize fits = label->sizeThatFits(CGSize{inner, 1000});
        label->setFrame(CGRect::make(kPadding, cardY, inner, std::ceil(fits.height)));
        card->addSubview(label);
        cardY += std::ceil(fits.height) + kGap / 2;
        first = false;
    }
    // cardY still at its starting value means that neither a picture nor a text was added above.
    if (cardY == kPadding) {
        // Nothing came with the share but its kind: say so rather than show an empty card.
        auto none =
            peerShareLabel("（没有内容）", UIFont::systemFontOfSize(13), UIColor::grayColor());
        none->setFrame(CGRect::make(kPadding, cardY, inner, 20));
        card->addSubview(none);
        cardY += 20 + kGap;
    }
    // cardY has run past the last item by its gap, so the gap comes off before the bottom padding
    // goes on. With only the placeholder it is 12 + 28 = 40, and the card is 40 - 8 + 12 = 44
    // high.
    card->setFrame(CGRect::make(kMargin, y, width - 2 * kMargin, cardY - kGap + kPadding));
    window_->addSubview(card);
}

void PeerShareScreen::finish(bool sent) {
    // A second tap, or a choice made after dismiss(), finds the window hidden and does nothing, so
    // a share is answered once.
    if (!isShowing()) return;
    window_->setHidden(true);
    // The answer may drop the last reference to this screen: hold it until the end.
    auto self = shared_from_this();
    // The answer is moved out before it runs: it can then replace or dismiss this screen without
    // destroying the function being executed.
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    if (!answer || !answer(sent)) {
        // Nothing will bring the app back: the phone returns to it.
        auto app = UIApplication::sharedApplication();
        // Asks for the state again, because the answer may have changed it before failing; an app
        // that is no longer in the background needs no call.
        if (app->applicationState() == UIApplicationStateBackground) app->bringToForeground();
    }
}

void PeerShareScreen::dismiss() {
    // Also runs from the destructor, so it must not use shared_from_this(), and the window may not
    // exist yet if build() never ran.
    answer_ = nullptr;
    if (window_) window_->setHidden(true);
}
