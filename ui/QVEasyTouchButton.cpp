/*
 * Widens the touch area: with offset 10, a 30 x 20 button accepts (-10, -10, 50, 40).
 */
#include "ui/QVEasyTouchButton.h"

bool QVEasyTouchButton::pointInside(CGPoint point, const UIEvent*) const {
    const CGSize size = frame().size;
    return CGRect::make(-broadenOffset_, -broadenOffset_, size.width + 2 * broadenOffset_,
                        size.height + 2 * broadenOffset_)
        .contains(point);
}
