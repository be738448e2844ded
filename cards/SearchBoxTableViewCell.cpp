/*
 * Builds the user-search row in code once its layout wakes it, and turns the events of the text
 * field and the cancel button into calls on the delegate. Beginning to edit slides the button in
 * and reports focus; the search key reports the trimmed query; the button, or leaving a blank
 * field, goes through onSearchCancel, which slides it out and reports the lost focus. Two flags
 * keep this path straight: cancelButtonClicked stops the end of editing from re-entering the
 * cancel, and cancelShown_ drops a repeated request to show or hide. The views must exist before
 * any of these handlers runs, so awakeFromNib comes first.
 */
#include "cards/SearchBoxTableViewCell.h"

#include "app/QVStringKit.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"

namespace {

std::shared_ptr<UIColor> searchGrey(double alpha = 1) {
    return UIColor::colorWithRed(74 / 255.0, 74 / 255.0, 74 / 255.0, alpha);
}

// Leaves a view alone when it already has the wanted frame, so the setter is not run for nothing.
void setFrameIfNew(UIView& view, const CGRect& frame) {
    if (view.frame() != frame) view.setFrame(frame);
}

// Makes the bare cell at a design width of 375; its subviews are added in awakeFromNib, not here.
std::vector<std::shared_ptr<UIView>> buildSearchBoxCellLayout(UINibBuilder& b, UIResponder*) {
    return {b.make<SearchBoxTableViewCell>(
        CGRect::make(0, 0, 375, SearchBoxTableViewCell::cellHeight()))};
}

}  // namespace

SearchBoxTableViewCell::~SearchBoxTableViewCell() = default;

std::shared_ptr<UINib> SearchBoxTableViewCell::nib() {
    // The check lets callers ask for the nib repeatedly while the builder is registered once.
    if (!UINib::hasLayout(kReuseIdentifier))
        UINib::registerLayout(kReuseIdentifier, buildSearchBoxCellLayout);
    return UINib::nibWithNibName(kReuseIdentifier);
}

std::string SearchBoxTableViewCell::searchQuery(std::string_view text) {
    const std::string trimmed = QVStringKit::stringByTrimString(text);
    std::u16string units = NSString::toUTF16(trimmed);
    // Lengths are counted in UTF-16 units, not bytes. A query of 100 units still passes whole; one
    // of 101 is cut to 99, or to 98 when units[98] is a high surrogate, whose other half would be
    // lost.
    if (units.size() <= kQueryLimit + 1) return trimmed;
    NSUInteger cut = kQueryLimit;
    if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;  // leave the pair out whole
    units.resize(cut);
    return NSString::fromUTF16(units);
}

void SearchBoxTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setBackgroundColor(UIColor::clearColor());

    auto light = UIFont::fontWithName("HelveticaNeue-Light", 14);
    textField = std::make_shared<UITextField>();
    textField->setBackgroundColor(searchGrey(0.05));
    textField->layer()->setCornerRadius(4);
    textField->setClipsToBounds(true);
    textField->setReturnKeyType(UIReturnKeySearch);
    textField->setFont(light);
    textField->setTextColor(searchGrey());
    textField->setClearButtonMode(UITextFieldViewModeWhileEditing);
    textField->setAttributedPlaceholder(
        NSAttributedString("搜索用户名", {{NSFontAttributeName, light}}));
    // This event comes from the return key, which also ends editing, so textFieldDidEndEditing
    // takes part in the same key press.
    textField->addTarget(this, &SearchBoxTableViewCell::onSearch,
                         UIControlEventEditingDidEndOnExit);
    textField->setDelegate(this);
    addSubview(textField);

    leftImageView = std::make_shared<UIImageView>(UIImage::imageNamed("icon-search-line-64-gray"));
    leftImageView->setContentMode(UIViewContentModeScaleAspectFit);
    textField->setLeftView(leftImageView);
    textField->setLeftViewMode(UITextFieldViewModeAlways);

    cancelButton = UIButton::buttonWithType(UIButtonTypeCustom);
    cancelButton->setBackgroundColor(UIColor::clearColor());
    cancelButton->setTitle("取消", UIControlStateNormal);
    cancelButton->titleLabel()->setFont(UIFont::fontWithName("HelveticaNeue", 14));
    cancelButton->setTitleColor(UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, 1),
                                UIControlStateNormal);
    cancelButton->setTitleColor(searchGrey(), UIControlStateHighlighted);
    // Starting hidden matters beyond looks: showCencelButton places the button at the field's
    // right edge when it finds it hidden.
    cancelButton->setHidden(true);
    cancelButton->addTarget(this, &SearchBoxTableViewCell::onSearchCancel,
                            UIControlEventTouchUpInside);
    addSubview(cancelButton);

    // The width comes from the screen because the cell is made 375 wide whatever the device. On a
    // 375-point screen the field is 335 by 30 (55 - 20 - 5) at x 20, and the 14-point icon sits at
    // y 8.
    const double width = UIScreen::mainScreen()->bounds().size.width;
    setFrameIfNew(*textField, CGRect::make(20, 20, width - 40, cellHeight() - 20 - 5));
    const double fieldHeight = textField->frame().size.height;
    setFrameIfNew(*leftImageView, CGRect::make(0, (fieldHeight - 14) / 2, 36, 14));
}

void SearchBoxTableViewCell::textFieldDidBeginEditing(UITextField&) {
    showCencelButton(true);
    if (auto delegate = delegate_.lock()) delegate->onFocus();
}

// A search with text leaves the cancel button showing, since textFieldDidEndEditing cancels for a
// blank field alone.
void SearchBoxTableViewCell::onSearch() {
    const std::string query = searchQuery(textField->text());
    if (query.empty()) return;
    if (auto delegate = delegate_.lock()) delegate->onSearch(query);
}

void SearchBoxTableViewCell::onSearchCancel() {
    // Set before the resign, which can call textFieldDidEndEditing at once; with a blank field
    // that would run this method again and report onLoseFocus twice.
    cancelButtonClicked = true;
    textField->resignFirstResponder();
    showCencelButton(false);
    if (auto delegate = delegate_.lock()) delegate->onLoseFocus();
    cancelButtonClicked = false;
}

void SearchBoxTableViewCell::textFieldDidEndEditing(UITextField& field) {
    if (cancelButtonClicked) return;
    // Leaving an empty field ends the search; leaving one with text keeps it.
    if (QVStringKit::stringByTrimString(field.text()).empty()) onSearchCancel();
}

void SearchBoxTableViewCell::showCencelButton(bool show) {
    // The slides change the field's width relative to its current one, so a second show in a row
    // would narrow it by another 46 points.
    if (show == cancelShown_) return;
    cancelShown_ = show;
    // The animation blocks hold these copies, so both views outlive the slide even if the cell
    // does not.
    auto field = textField;
    auto button = cancelButton;
    if (show) {
        const CGRect f = field->frame();
        // A button still sliding out is not hidden yet; it keeps its place and turns back from
        // there. From rest, a field ending at x 355 puts it at 355, and the slide takes both edges
        // to 309.
        if (button->isHidden())
            button->setFrame(CGRect::make(f.maxX(), f.minY(), kCancelWidth, f.size.height));
        button->setHidden(false);
        button->setAlpha(1);
        UIView::animateWithDuration(kSlideDuration, 0, UIViewAnimationOptionCurveEaseOut,
                                    [field, button] {
                                        CGRect narrowed = field->frame();
                                        narrowed.size.width -= kCancelWidth;
                                        field->setFrame(narrowed);
                                        CGRect b = button->frame();
                                        b.origin.x = narrowed.maxX();
                                        button->setFrame(b);
                                    },
                                    {});
        return;
    }
    // The completion runs after the slide, when the cell may be gone, so it holds a reference that
    // it tests instead of a bare this.
    ResponderRef<SearchBoxTableViewCell> self(this);
    UIView::animateWithDuration(
        kSlideDuration, 0, UIViewAnimationOptionCurveEaseOut,
        [field, button] {
            CGRect f = field->frame();
            f.size.width += kCancelWidth;
            field->setFrame(f);
            CGRect b = button->frame();
            b.origin.x = f.maxX();
            button->setFrame(b);
            button->setAlpha(0);
        },
        [self, button](bool) {
            // Hidden only when no show came during the slide.
            SearchBoxTableViewCell* cell = self.get();
            if (cell && !cell->cancelShown_) button->setHidden(true);
        });
}
