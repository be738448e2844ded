/*
 * Shows coaching texts on one shared overlay that fades in and out. Each show takes a new number,
 * and each fade-out remembers the number it began under. When the fade-out ends it removes the
 * overlay only if the numbers still agree, so a late completion cannot take away a newer hint.
 */
#include "ui/QVHint.h"

#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"

namespace {
constexpr const char* kHintFontName = "FZZXHJW--GB1-0";
}  // namespace

QVHint::QVHint(const CGRect& frame) : UIView(frame) {
    const CGFloat w = frame.size.width;
    const CGFloat h = frame.size.height;
    setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.6));

    // On a 320 x 480 screen the label is (0, 80, 320, 320) and the button (124, 388, 72, 32).
    centerLabel = std::make_shared<UILabel>(CGRect::make(0, (h - w) / 2, w, w));
    centerLabel->setTextColor(UIColor::whiteColor());
    centerLabel->setTextAlignment(NSTextAlignment::Center);
    centerLabel->setFont(UIFont::fontWithName(kHintFontName, 16));
    // Zero means no limit on lines, so long texts wrap within the square.
    centerLabel->setNumberOfLines(0);
    addSubview(centerLabel);

    knowButton = std::make_shared<UIButton>(CGRect::make((w - kButtonWidth) / 2,
                                                         h - kButtonBottomMargin - kButtonHeight,
                                                         kButtonWidth, kButtonHeight));
    knowButton->setTitle("知道了", UIControlStateNormal);
    knowButton->setTitleColor(UIColor::colorWithRed(1, 1, 1, 1), UIControlStateNormal);
    knowButton->titleLabel()->setFont(UIFont::fontWithName(kHintFontName, 14));
    knowButton->setBackgroundColor(UIColor::colorWithRed(39 / 255.0, 40 / 255.0, 34 / 255.0, 1));
    knowButton->layer()->setCornerRadius(3.0);
    knowButton->setClipsToBounds(true);
    knowButton->addTarget(this, &QVHint::hide, UIControlEventTouchUpInside);
    addSubview(knowButton);
}

std::shared_ptr<QVHint> QVHint::showInWindow(const std::shared_ptr<UIWindow>& window,
                                             const std::string& text) {
    // Made once and never released, as the platform's once-only shared instances are; a
    // pointer that is never destroyed keeps it out of the ordering of static destructors.
    static const auto* shared =
        new std::shared_ptr<QVHint>(std::make_shared<QVHint>(UIScreen::mainScreen()->bounds()));
    (*shared)->show(window, text);
    return *shared;
}

void QVHint::show(const std::shared_ptr<UIWindow>& window, const std::string& text) {
    // Must change on every show, even for the same text: it is what makes the completion of an
    // earlier hide step aside.
    ++showings_;
    isDoHiding_ = false;  // a running fade-out is cut short by the fade-in below
    centerLabel->setText(text);
    // Set outside the animation so that the fade starts from 0 even when the overlay was already
    // visible.
    setAlpha(0);
    // With a null window the text, number and alpha still change, but the overlay stays where it
    // was.
    if (window) window->addSubview(sharedFromThis<QVHint>());
    UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1.0); });
}

void QVHint::hide() {
    // A second tap on the button during the fade would otherwise start another fade-out.
    if (isDoHiding_) return;
    isDoHiding_ = true;
    ResponderRef<QVHint> ref(this);
    // Copied now, to be compared later: a hide under show 1 followed by show 2 finds 1 against 2
    // on completion and leaves everything to the newer show.
    const uint64_t showing = showings_;
    UIView::animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); },
        [ref, showing](bool) {
            auto hint = ref.lock();
            // A newer show owns the overlay now: leave it on screen and its flag alone.
            if (!hint || hint->showings_ != showing) return;
            // Removal waits for the end of the fade, as the overlay must stay in the window to be
            // seen fading. Clearing the flag afterwards lets the next hide work.
            hint->removeFromSuperview();
            hint->isDoHiding_ = false;
        });
}
