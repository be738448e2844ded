/*
 * Stacks the entries in a panel below the sheet's bottom edge and animates it into view, with two
 * ways back out that share animateOut. showInView fixes the layout once, so entries added to items
 * later are not shown. Dismissal through onTapCancel is guarded by isDismissing_, while hide
 * stands outside that guard.
 */
#include "ui/QVActionSheet.h"

#include "platform/uikit/UIScreen.h"
#include "ui/QVActioinSheetItem.h"
#include "ui/QVActionSheetGroupItem.h"
#include "ui/detail/SheetBackdrop.h"

QVActionSheet::QVActionSheet() : UIView(UIScreen::mainScreen()->bounds()) {
    // The tap block holds a reference it must check before use, so a tap does nothing once the
    // sheet is gone.
    ResponderRef<QVActionSheet> self(this);
    auto parts = detail::SheetBackdrop::addToSheet(*this, [self] {
        if (auto* sheet = self.get()) sheet->onTapCancel();
    });
    blackMaskView = std::move(parts.mask);
    panelView = std::move(parts.panel);
}

void QVActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    // A second showing would add a second cancel row and a second dismissal to every row.
    if (shown_ || !view) return;
    shown_ = true;

    const CGFloat width = bounds().size.width;
    const CGFloat height = bounds().size.height;
    CGFloat y = 0;
    for (const auto& entry : items) {
        if (!entry) continue;
        auto* row = dynamic_cast<QVActioinSheetItem*>(entry.get());
        // A y of 0 marks the first entry, which gets no separator. A group and two plain rows lie
        // at 0, 145 and 190, the cancel row at 240, and the panel is 284 high.
        if (y != 0) y += row && row->withTopMargin ? kMarginGap : kHairline;
        if (auto* group = dynamic_cast<QVActionSheetGroupItem*>(entry.get())) {
            group->doLayoutWithFrame(CGRect::make(0, y, width, kGroupHeight));
            y += kGroupHeight;
        } else {
            if (row) {
                // Added at showing time, after the row's own action was registered.
                row->addTarget(this, &QVActionSheet::onTapCancel, UIControlEventTouchUpInside);
                row->setFrame(CGRect::make(0, y, width, kRowHeight));
            } else {
                entry->setFrame(CGRect::make(0, y, width, kRowHeight));
            }
            y += kRowHeight;
        }
        panelView->addSubview(entry);
    }

    // The cancel row is not in items, so its withTopMargin flag is not read; this line makes the
    // gap.
    y += kMarginGap;
    auto cancel =
        QVActioinSheetItem::initWithTitle(cancelString, this, &QVActionSheet::onTapCancel, true);
    cancel->setFrame(CGRect::make(0, y, width, kRowHeight));
    panelView->addSubview(cancel);
    y += kRowHeight;

    const CGFloat panelHeight = y;
    panelView->setFrame(CGRect::make(0, height, width, panelHeight));
    // The sheet must already be owned by a shared pointer, as the superview receives one.
    view->addSubview(sharedFromThis<QVActionSheet>());
    view->bringSubviewToFront(this);

    auto mask = blackMaskView;
    auto panel = panelView;
    UIView::animateWithDuration(kAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                [mask, panel, height, panelHeight] {
                                    mask->setAlpha(kMaskAlpha);
                                    CGRect frame = panel->frame();
                                    frame.origin.y = height - panelHeight;
                                    panel->setFrame(frame);
                                },
                                {});
}

void QVActionSheet::onTapCancel() {
    if (isDismissing_) return;
    isDismissing_ = true;
    ResponderRef<QVActionSheet> ref(this);
    animateOut([ref](bool) {
        if (auto sheet = ref.lock()) {
            sheet->isDismissing_ = false;
            sheet->removeFromSuperview();
        }
    });
}

void QVActionSheet::hide(std::function<void(bool finished)> completion) {
    ResponderRef<QVActionSheet> ref(this);
    animateOut([ref, completion = std::move(completion)](bool finished) {
        // An interrupted animation leaves the sheet in place and skips completion, whereas
        // onTapCancel removes the sheet either way.
        auto sheet = ref.lock();
        if (!finished || !sheet) return;
        sheet->removeFromSuperview();
        if (completion) completion(true);
    });
}

void QVActionSheet::animateOut(std::function<void(bool)> completion) {
    // The block holds the mask and panel themselves, so it does not need the sheet to stay alive.
    auto mask = blackMaskView;
    auto panel = panelView;
    const CGFloat height = bounds().size.height;
    UIView::animateWithDuration(
        kAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [mask, panel, height] {
            mask->setAlpha(0);
            CGRect frame = panel->frame();
            frame.origin.y = height;
            panel->setFrame(frame);
        },
        std::move(completion));
}
