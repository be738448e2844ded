/*
 * Turns points into pixels: 320 x 480 points at scale 2 give 640 x 960.
 */
#include "platform/uikit/UIScreen.h"
#include "ui/UIScreen+Size.h"

CGSize sizeInPix(const UIScreen&) {
    const auto main = UIScreen::mainScreen();
    const CGSize size = main->bounds().size;
    return {size.width * main->scale(), size.height * main->scale()};
}
