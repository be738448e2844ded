/*
 * Builds, draws and places the keys of an on-screen keyboard and turns taps into typing. configure
 * creates the rows for a keyboard type, and layoutSubviews places them by their index in rows_, so
 * the two must agree on the order and number of keys in a row. A key tracks its own finger and
 * calls onPress when the finger lifts inside; the handlers set here pass text, delete and return
 * to KeyboardDriver. Shift works by relabelling the letter keys, since a character key types the
 * label it shows at that moment.
 */
#include "platform/uikit/detail/KeyboardKeys.h"

#include <algorithm>
#include <cctype>

#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIBezierPath.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/KeyboardDriver.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/detail/SystemTexts.h"

// How the keys are laid out. The key area is split into four rows of equal pitch; keys stand
// kKeyGap apart with kSideMargin at both ends, kTopMargin above the first row, and are
// kRowGap shorter than the pitch. Letter rows share one key width, that of the ten keys of
// the first row; the number pad's three columns share the width between them.

namespace detail {
namespace {

constexpr CGFloat kSideMargin = 3;
constexpr CGFloat kKeyGap = 6;
constexpr CGFloat kTopMargin = 8;
constexpr CGFloat kRowGap = 11;
constexpr CGFloat kKeyCornerRadius = 5;
// Has to equal the length of the first string in kLetterRows, as the key width is derived from it.
constexpr size_t kFirstRowKeys = 10;

const char* const kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

// Takes components from 0 to 255. The blues of the prominent return key are made with it too.
std::shared_ptr<UIColor> keyboardGrey(double r, double g, double b) {
    return UIColor::colorWithRed(r / 255, g / 255, b / 255, 1);
}

// Picks between the two layouts: three columns of digits without a return key, or letter rows with
// one.
bool isNumberPad(UIKeyboardType type) {
    return type == UIKeyboardTypeNumberPad || type == UIKeyboardTypePhonePad ||
           type == UIKeyboardTypeDecimalPad;
}

// The return key types that name an action: their key is blue, as on the platform.
bool isProminentReturnKey(UIReturnKeyType type) {
    return type != UIReturnKeyDefault && type != UIReturnKeyNext;
}

}  // namespace

// --- one key

KeyboardKeyView::KeyboardKeyView(std::string label, Look look) : look_(look) {
    // The corners outside the rounded cap are not painted, so what lies behind the key must show
    // through.
    setOpaque(false);
    // Draws again when the bounds change, where the old picture would otherwise be stretched.
    setContentMode(UIViewContentModeRedraw);
    setLabel(std::move(label));
}

// Also replaces the accessibility label, so a key whose spoken name differs from its caption must
// have that name set after this call, as configure does for shift and delete.
void KeyboardKeyView::setLabel(std::string label) {
    label_ = std::move(label);
    setAccessibilityLabel(label_);
    setNeedsDisplay();
}

void KeyboardKeyView::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A key disabled under a finger must not stay dark, and touchesMoved no longer updates it.
    if (!enabled) pressed_ = false;
    setNeedsDisplay();
}

void KeyboardKeyView::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    setNeedsDisplay();
}

// Pressing swaps the two plain looks: a white character key turns grey and a grey function key
// turns white. For the prominent key, being disabled takes precedence over being pressed.
void KeyboardKeyView::drawRect(const CGRect&) {
    const CGRect b = bounds();
    auto context = UIGraphics::getCurrentContext();
    if (!context) return;
    std::shared_ptr<UIColor> cap, ink = UIColor::blackColor();
    switch (look_) {
        case Look::Character:
            cap = pressed_ ? keyboardGrey(171, 179, 189) : UIColor::whiteColor();
            break;
        case Look::Function:
            cap = pressed_ ? UIColor::whiteColor() : keyboardGrey(171, 179, 189);
            break;
        case Look::Prominent:
            cap = !enabled_  ? keyboardGrey(171, 179, 189)
                  : pressed_ ? keyboardGrey(0, 98, 204)
                             : keyboardGrey(0, 122, 255);
            ink = enabled_ ? UIColor::whiteColor() : UIColor::colorWithWhite(0, 0.35);
            break;
    }
    if (!enabled_ && look_ != Look::Prominent) ink = UIColor::colorWithWhite(0, 0.35);
    // The cap with a darker edge under it.
    const CGRect face = CGRect::make(b.minX(), b.minY(), b.width(), b.height() - 1);
    // The same shape is filled first one point lower, and the face then covers all but a strip at
    // the bottom. The face is one point shorter than the bounds to leave room for that strip.
    context->setFillColorWithColor(keyboardGrey(136, 138, 142)->CGColor());
    UIBezierPath::bezierPathWithRoundedRect(face.offset(0, 1), kKeyCornerRadius)->fill();
    context->setFillColorWithColor(cap->CGColor());
    UIBezierPath::bezierPathWithRoundedRect(face, kKeyCornerRadius)->fill();

    // size() counts bytes, so a single ASCII letter, digit or sign gets the large font, while
    // words such as the space bar's caption get the small one.
    const bool letter = look_ == Look::Character && label_.size() == 1;
    auto style = std::make_shared<NSMutableParagraphStyle>();
    style->setAlignment(NSTextAlignment::Center);
    style->setLineBreakMode(NSLineBreakMode::ByTruncatingTail);
    const NSAttributedString caption(
        label_, {{NSFontAttributeName, UIFont::systemFontOfSize(letter ? 22 : 16)},
                 {NSForegroundColorAttributeName, ink},
                 {NSParagraphStyleAttributeName, std::shared_ptr<const NSParagraphStyle>(style)}});
    // The paragraph style centres the text only across the key; the measured height is needed to
    // centre it vertically.
    const CGFloat height = ::size(caption).height;
    drawInRect(caption, CGRect::make(face.minX() + 2, face.minY() + (face.height() - height) / 2,
                                     face.width() - 4, height));
}

void KeyboardKeyView::touchesBegan(const UITouchSet&, const UIEvent*) {
    if (enabled_) setPressed(true);
}

// The pressed look follows the finger: sliding off releases the key and sliding back presses it
// again.
void KeyboardKeyView::touchesMoved(const UITouchSet& touches, const UIEvent*) {
    if (!enabled_ || touches.empty()) return;
    setPressed(bounds().contains(touches.front()->locationInView(this)));
}

void KeyboardKeyView::touchesEnded(const UITouchSet& touches, const UIEvent*) {
    const bool inside =
        !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    setPressed(false);
    if (!enabled_ || !inside) return;
    // The handler may lead to configure, which lets go of the keys; this keeps the key alive until
    // the call returns. onPress is copied for the same reason, as it could be replaced while it
    // runs.
    auto keep = sharedFromThis<UIView>();
    if (auto press = onPress) press();
}

void KeyboardKeyView::touchesCancelled(const UITouchSet&, const UIEvent*) { setPressed(false); }

// --- the key area

KeyboardKeysView::KeyboardKeysView() {
    setBackgroundColor(keyboardGrey(209, 213, 219));
    // Gives the view a complete set of rows from the start, before a caller picks a type.
    configure(UIKeyboardTypeDefault, UIReturnKeyDefault);
}

// Default leaves the switch and gets the lower-case "return". The two brand names are returned as
// they are, without a lookup through systemText.
std::string KeyboardKeysView::returnKeyTitle(UIReturnKeyType type) {
    switch (type) {
        case UIReturnKeyGo:
            return systemText("Go");
        case UIReturnKeyGoogle:
            return "Google";
        case UIReturnKeyJoin:
            return systemText("Join");
        case UIReturnKeyNext:
            return systemText("Next");
        case UIReturnKeyRoute:
            return systemText("Route");
        case UIReturnKeySearch:
            return systemText("Search");
        case UIReturnKeySend:
            return systemText("Send");
        case UIReturnKeyYahoo:
            return "Yahoo";
        case UIReturnKeyDone:
            return systemText("Done");
        case UIReturnKeyEmergencyCall:
            return systemText("Emergency Call");
        case UIReturnKeyDefault:
            break;
    }
    return systemText("return");
}

// The handler reads the label when pressed instead of keeping the character it was made with,
// which is how shift takes effect. It refers to the key weakly, because the key owns the handler
// and a strong reference would keep the key alive forever.
std::shared_ptr<KeyboardKeyView> KeyboardKeysView::characterKey(const std::string& character) {
    auto key = std::make_shared<KeyboardKeyView>(character, KeyboardKeyView::Look::Character);
    std::weak_ptr<KeyboardKeyView> weakKey = key;
    ResponderRef<KeyboardKeysView> self(this);
    key->onPress = [self, weakKey] {
        auto pressed = weakKey.lock();
        if (!pressed) return;
        // A copy, taken before shiftPressed relabels the keys: with shift on, "Q" is saved, the
        // key turns back to "q", and "Q" is typed.
        const std::string typed = pressed->label();
        // A capital goes with one letter: the keys turn back to small ones.
        if (KeyboardKeysView* keys = self.get(); keys && keys->shifted_) keys->shiftPressed();
        KeyboardDriver::typeText(typed);
    };
    return key;
}

void KeyboardKeysView::shiftPressed() {
    shifted_ = !shifted_;
    for (const auto& row : rows_) {
        for (const auto& key : row) {
            const std::string& label = key->label();
            // Digits and signs are not letters, and the shift and delete symbols take several
            // bytes in UTF-8, so these keep their labels. The cast is needed because isalpha is
            // undefined for negative char values.
            if (label.size() != 1 || !std::isalpha(static_cast<unsigned char>(label[0]))) continue;
            const auto c = static_cast<unsigned char>(label[0]);
            key->setLabel(std::string(1, char(shifted_ ? std::toupper(c) : std::tolower(c))));
        }
    }
}

void KeyboardKeysView::addRow(std::vector<std::shared_ptr<KeyboardKeyView>> row) {
    for (const auto& key : row) addSubview(key);
    rows_.push_back(std::move(row));
}

// Can be called again at any time: old keys leave the view and the state starts afresh, with shift
// off. returnKey_ is cleared because the number pads do not create one, and refreshReturnKey
// relies on null to tell.
void KeyboardKeysView::configure(UIKeyboardType type, UIReturnKeyType returnKey) {
    for (const auto& row : rows_)
        for (const auto& key : row) key->removeFromSuperview();
    rows_.clear();
    returnKey_.reset();
    shifted_ = false;
    numberPad_ = isNumberPad(type);
    using Look = KeyboardKeyView::Look;

    auto deleteKey = std::make_shared<KeyboardKeyView>("\u232B", Look::Function);
    deleteKey->setAccessibilityLabel(systemText("Delete"));
    deleteKey->onPress = [] { KeyboardDriver::pressDelete(); };

    if (numberPad_) {
        for (const char* digits : {"123", "456", "789"}) {
            std::vector<std::shared_ptr<KeyboardKeyView>> row;
            for (const char* d = digits; *d; ++d) row.push_back(characterKey(std::string(1, *d)));
            addRow(std::move(row));
        }
        // The last row: "+" or "." on the left (the number pad leaves the place empty, as
        // on the platform), "0", delete.
        std::vector<std::shared_ptr<KeyboardKeyView>> last;
        if (type == UIKeyboardTypePhonePad) last.push_back(characterKey("+"));
        if (type == UIKeyboardTypeDecimalPad) last.push_back(characterKey("."));
        last.push_back(characterKey("0"));
        // Delete stays last in the row. The number pad has two keys here and the other two pads
        // have three, and layoutSubviews aligns them to the right.
        last.push_back(deleteKey);
        addRow(std::move(last));
        setNeedsLayout();
        return;
    }

    for (size_t r = 0; r < 3; ++r) {
        std::vector<std::shared_ptr<KeyboardKeyView>> row;
        // Shift goes first and delete last, as layoutSubviews takes the two ends of this row for
        // the wide keys.
        if (r == 2) {
            auto shift = std::make_shared<KeyboardKeyView>("\u21E7", Look::Function);
            shift->setAccessibilityLabel("shift");
            // The reference yields null once the view is gone, so a late press does nothing.
            shift->onPress = [self = ResponderRef<KeyboardKeysView>(this)] {
                if (KeyboardKeysView* keys = self.get()) keys->shiftPressed();
            };
            row.push_back(shift);
        }
        for (const char* c = kLetterRows[r]; *c; ++c)
            row.push_back(characterKey(std::string(1, *c)));
        if (r == 2) row.push_back(deleteKey);
        addRow(std::move(row));
    }
    std::vector<std::shared_ptr<KeyboardKeyView>> bottom;
    if (type == UIKeyboardTypeEmailAddress) {
        bottom.push_back(characterKey("@"));
        bottom.push_back(characterKey("."));
    } else if (type == UIKeyboardTypeURL) {
        bottom.push_back(characterKey("/"));
        bottom.push_back(characterKey("."));
    }
    auto space = std::make_shared<KeyboardKeyView>(systemText("space"), Look::Character);
    // Types a blank and not the label, which is a caption.
    space->onPress = [] { KeyboardDriver::typeText(" "); };
    bottom.push_back(space);
    returnKey_ = std::make_shared<KeyboardKeyView>(
        returnKeyTitle(returnKey),
        isProminentReturnKey(returnKey) ? Look::Prominent : Look::Function);
    returnKey_->onPress = [] { KeyboardDriver::pressReturn(); };
    // The space bar and the return key must be the last two of the row; layoutSubviews finds them
    // by counting from the end.
    bottom.push_back(returnKey_);
    addRow(std::move(bottom));
    setNeedsLayout();
}

// The key is disabled only when the input has both interfaces, asks for the automatic behaviour
// and holds no text. A null input makes both casts null and so leaves the key enabled.
void KeyboardKeysView::refreshReturnKey(UIResponder* input) {
    if (!returnKey_) return;
    auto* traits = dynamic_cast<UITextInputTraits*>(input);
    auto* keys = dynamic_cast<UIKeyInput*>(input);
    returnKey_->setEnabled(!traits || !keys || !traits->enablesReturnKeyAutomatically() ||
                           keys->hasText());
}

void KeyboardKeysView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGFloat width = bounds().size.width;
    // With a height of 216 the pitch is 54 and keys are 43 high; rows start at 8, 62, 116 and 170,
    // and the last ends at 213.
    const CGFloat pitch = bounds().size.height / 4;
    const CGFloat keyHeight = pitch - kRowGap;
    auto place = [&](const std::shared_ptr<KeyboardKeyView>& key, CGFloat x, CGFloat w,
                     size_t row) {
        key->setFrame(CGRect::make(x, kTopMargin + CGFloat(row) * pitch, w, keyHeight));
    };
    if (numberPad_) {
        const CGFloat keyWidth = (width - 2 * kSideMargin - 2 * kKeyGap) / 3;
        for (size_t r = 0; r < rows_.size(); ++r) {
            const auto& row = rows_[r];
            // A short last row keeps "0" and delete in the right two columns.
            const size_t firstColumn = 3 - row.size();
            // At a width of 375 a key is (375 - 6 - 12) / 3 = 119 wide. In a row of two,
            // firstColumn is 1, so the keys stand at 128 and 253, and the last ends at 372, the
            // side margin away from the edge. Rows must not exceed three keys, or the unsigned
            // subtraction wraps.
            for (size_t i = 0; i < row.size(); ++i)
                place(row[i], kSideMargin + CGFloat(firstColumn + i) * (keyWidth + kKeyGap),
                      keyWidth, r);
        }
        return;
    }
    // At a width of 320 this gives (320 - 6 - 54) / 10 = 26. The nine keys of the second row then
    // use 282 and start at 19.
    const CGFloat keyWidth =
        (width - 2 * kSideMargin - CGFloat(kFirstRowKeys - 1) * kKeyGap) / CGFloat(kFirstRowKeys);
    for (size_t r = 0; r < 2 && r < rows_.size(); ++r) {
        const auto& row = rows_[r];
        const CGFloat used = CGFloat(row.size()) * keyWidth + CGFloat(row.size() - 1) * kKeyGap;
        CGFloat x = (width - used) / 2;
        for (const auto& key : row) {
            place(key, x, keyWidth, r);
            x += keyWidth + kKeyGap;
        }
    }
    // The code below indexes the third and fourth rows directly.
    if (rows_.size() < 4) return;
    // Shift and delete at the ends of the third row, the letters centred between them.
    const auto& third = rows_[2];
    // With 26-point keys this is 35, so shift ends at 38; the seven letters use 218 and start at
    // 51.
    const CGFloat sideKey = std::round(keyWidth * 1.35);
    place(third.front(), kSideMargin, sideKey, 2);
    place(third.back(), width - kSideMargin - sideKey, sideKey, 2);
    const size_t letters = third.size() - 2;
    const CGFloat used = CGFloat(letters) * keyWidth + CGFloat(letters - 1) * kKeyGap;
    CGFloat x = (width - used) / 2;
    for (size_t i = 1; i + 1 < third.size(); ++i) {
        place(third[i], x, keyWidth, 2);
        x += keyWidth + kKeyGap;
    }
    // The bottom row: extra characters, the space bar filling the middle, the return key.
    const auto& bottom = rows_[3];
    const CGFloat returnWidth = std::round(width * 0.24);
    x = kSideMargin;
    // Written as a sum because size() is unsigned. With only space and return in the row, the loop
    // does not run.
    for (size_t i = 0; i + 2 < bottom.size(); ++i) {
        place(bottom[i], x, keyWidth, 3);
        x += keyWidth + kKeyGap;
    }
    const CGFloat returnX = width - kSideMargin - returnWidth;
    // The space bar takes what is left. At a width of 320 the return key is 77 wide and starts at
    // 240, so the bar runs from 3 and is 231 wide; two extra characters move its start to 67 and
    // leave 167.
    place(bottom[bottom.size() - 2], x, returnX - kKeyGap - x, 3);
    place(bottom.back(), returnX, returnWidth, 3);
}

}  // namespace detail
