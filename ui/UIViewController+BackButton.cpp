/*
 * Wraps a custom button in a left bar item and ties its tap to a pop of the navigation stack. The
 * tap goes through onTapBackButton, which can also be called directly, since it ignores the
 * sender. The system version decides whether a spacer goes in front of the arrow.
 */
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UINavigationItem.h"
#include "ui/UIViewController+BackButton.h"
#include "ui/detail/SystemVersion.h"

void addBackButton(UIViewController& controller) {
    auto button = std::make_shared<UIButton>(UIButtonTypeCustom, CGRect::make(0, 0, 22, 22));
    button->setImage(UIImage::imageNamed("icon-arrow-left-60-gray"), UIControlStateNormal);
    // The closure may run after the controller is gone, so it holds this reference and checks it
    // at each tap.
    ResponderRef<UIViewController> target(&controller);
    button->addTarget(
        [target](UIControl& sender, const UIEvent*) {
            if (UIViewController* c = target.get()) onTapBackButton(*c, &sender);
        },
        UIControlEventTouchUpInside);

    auto back = std::make_shared<UIBarButtonItem>(button);
    back->setTintColor(UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, 1));
    const auto& item = controller.navigationItem();
    if (detail::SystemVersion::decimal() >= 7.0) {
        // Left items are laid out from the edge inwards, so the spacer must precede the arrow for
        // its negative width to move it.
        auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace);
        space->setWidth(-10);
        item->setLeftBarButtonItems({space, back});
    } else {
        item->setLeftBarButtonItem(back);
    }
}

void onTapBackButton(UIViewController& controller, UIControl*) {
    if (auto navigation = controller.navigationController())
        navigation->popViewControllerAnimated(true);
}
