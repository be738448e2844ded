#include "platform/uikit/UIKeyboard.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/MainThread.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/detail/KeyboardKeys.h"

// The keyboard's life. Every change goes through rise() and lower().
//
//   Down --attach--> Rising --slid in--> Up
//     ^                |  ^               |
//     |              detach '--attach-----+  (another accessory height)
//     |                v                  |
//     '---slid out--- Falling <--detach---'
//                      '--attach--> Rising
//
//  (1) generation counts the changes; an animation's completion acts only while its
//      change is still the latest, so a slide that another change overtook posts nothing.
//  (2) A detach inside a Handover is only noted; the Handover's end lowers the keyboard
//      unless an attach came in between, so moving focus between inputs keeps it up.
//  (3) The notifications are posted after the state has changed, so observers read the
//      new state (isVisible, frame) from inside them.

namespace {

constexpr UIWindowLevel kWindowLevel = UIWindowLevelNormal + 10;

enum class Phase { Down, Rising, Up, Falling };

struct KeyboardState {
    std::weak_ptr<UIApplication> app;
    Phase phase = Phase::Down;
    ResponderRef<UIResponder> input;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<detail::KeyboardKeysView> keys;
    std::shared_ptr<UIView> accessory;
    CGRect frame;  // where the keyboard is or goes, while it is not down
    uint64_t generation = 0;
    int handoverDepth = 0;
    bool pendingDetach = false;
};

KeyboardState& rawState() {
    static auto* state = new KeyboardState;
    return *state;
}

// The state of the running application's keyboard.
KeyboardState& currentKeyboard() {
    KeyboardState& s = rawState();
    auto app = UIApplication::sharedApplication();
    if (s.app.lock() != app) {
        if (s.window) s.window->setHidden(true);
        s = KeyboardState();
        s.app = app;
    }
    return s;
}

void postKeyboardNotification(const char* name, const CGRect& begin, const CGRect& end) {
    NSNotification::UserInfo info;
    info[UIKeyboardFrameBeginUserInfoKey] = NSValue(begin);
    info[UIKeyboardFrameEndUserInfoKey] = NSValue(end);
    info[UIKeyboardAnimationDurationUserInfoKey] = Value(UIKeyboard::kAnimationDuration);
    info[UIKeyboardAnimationCurveUserInfoKey] =
        Value(static_cast<int64_t>(UIKeyboard::kAnimationCurve));
    NSNotificationCenter::defaultCenter()->postNotificationName(name, {}, std::move(info));
}

void slide(KeyboardState& s, const CGRect& to, std::function<void()> done) {
    const uint64_t generation = s.generation;
    auto window = s.window;
    UIView::animateWithDuration(
        UIKeyboard::kAnimationDuration, 0, static_cast<unsigned>(UIKeyboard::kAnimationCurve) << 16,
        [window, to] { window->setFrame(to); },
        [generation, done = std::move(done)](bool) {
            if (rawState().generation == generation) done();  // (1)
        });
}

void placeParts(KeyboardState& s, CGFloat width) {
    const CGFloat accessoryHeight = s.accessory ? s.accessory->frame().size.height : 0;
    if (s.accessory) s.accessory->setFrame(CGRect::make(0, 0, width, accessoryHeight));
    s.keys->setFrame(CGRect::make(0, accessoryHeight, width, UIKeyboard::kHeight));
}

// The keyboard's window and keys, made when it first comes up.
void makeKeyboardWindow(KeyboardState& s) {
    if (s.window) return;
    s.window = std::make_shared<UIWindow>(CGRectZero);
    s.window->setWindowLevel(kWindowLevel);
    s.window->setHidden(true);
    s.keys = std::make_shared<detail::KeyboardKeysView>();
    s.window->addSubview(s.keys);
}

// The return key follows the input's text when the input asks for text before enabling it.
void followInputText(KeyboardState& s) {
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(&s);
    for (const char* name :
         {UITextFieldTextDidChangeNotification, UITextViewTextDidChangeNotification})
        center->addObserver(
            &s,
            [](const NSNotification&) {
                if (KeyboardState& state = rawState(); state.keys)
                    state.keys->refreshReturnKey(state.input.get());
            },
            name);
}

void rise(KeyboardState& s, const CGRect& end) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    makeKeyboardWindow(s);
    CGRect begin;
    if (s.phase == Phase::Down) {
        begin = CGRect::make(0, screen.size.height, screen.size.width, end.size.height);
        UIView::performWithoutAnimation([&] { s.window->setFrame(begin); });
        s.window->setHidden(false);
    } else {
        begin = s.window->layer()->presentationLayer()->frame();  // where it is on its way
    }
    UIView::performWithoutAnimation([&] { placeParts(s, screen.size.width); });
    s.phase = Phase::Rising;
    s.frame = end;
    ++s.generation;
    postKeyboardNotification(UIKeyboardWillShowNotification, begin, end);  // (3)
    slide(s, end, [begin, end] {
        rawState().phase = Phase::Up;
        postKeyboardNotification(UIKeyboardDidShowNotification, begin, end);
    });
}

void lower(KeyboardState& s) {
    if (s.phase == Phase::Down || s.phase == Phase::Falling) return;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGRect begin = s.window->layer()->presentationLayer()->frame();  // where it is now
    const CGRect end = CGRect::make(0, screen.size.height, screen.size.width, begin.size.height);
    s.phase = Phase::Falling;
    s.input = nullptr;
    s.frame = CGRectZero;
    ++s.generation;
    postKeyboardNotification(UIKeyboardWillHideNotification, begin, end);  // (3)
    slide(s, end, [begin, end] {
        KeyboardState& state = rawState();
        state.phase = Phase::Down;
        state.window->setHidden(true);
        if (state.accessory) state.accessory->removeFromSuperview();
        state.accessory.reset();
        postKeyboardNotification(UIKeyboardDidHideNotification, begin, end);
    });
}

}  // namespace

bool UIKeyboard::isVisible() {
    const Phase p = currentKeyboard().phase;
    return p == Phase::Rising || p == Phase::Up;
}

CGRect UIKeyboard::frame() { return isVisible() ? currentKeyboard().frame : CGRectZero; }

UIResponder* UIKeyboard::input() { return isVisible() ? currentKeyboard().input.get() : nullptr; }

std::shared_ptr<UIWindow> UIKeyboard::window() {
    KeyboardState& s = currentKeyboard();
    return s.phase == Phase::Down ? nullptr : s.window;
}

void UIKeyboard::attach(UIResponder& input, std::shared_ptr<UIView> accessoryView) {
    assertMainThread();
    KeyboardState& s = currentKeyboard();
    s.pendingDetach = false;
    s.input = ResponderRef<UIResponder>(&input);
    // The keys the input asks for: its keyboard type, and its return key's label.
    makeKeyboardWindow(s);
    if (auto* traits = dynamic_cast<UITextInputTraits*>(&input))
        s.keys->configure(traits->keyboardType(), traits->returnKeyType());
    else
        s.keys->configure(UIKeyboardTypeDefault, UIReturnKeyDefault);
    s.keys->refreshReturnKey(&input);
    followInputText(s);
    if (s.accessory != accessoryView) {
        if (s.accessory) s.accessory->removeFromSuperview();
        s.accessory = std::move(accessoryView);
        if (s.accessory && s.window) s.window->addSubview(s.accessory);
    }
    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat height = kHeight + (s.accessory ? s.accessory->frame().size.height : 0);
    const CGRect end = CGRect::make(0, screen.size.height - height, screen.size.width, height);
    if ((s.phase == Phase::Rising || s.phase == Phase::Up) && end == s.frame) {
        UIView::performWithoutAnimation([&] { placeParts(s, screen.size.width); });
        return;  // it stays where it is
    }
    rise(s, end);
    if (s.accessory && s.accessory->superviewPointer() != s.window.get())
        s.window->addSubview(s.accessory);
}

void UIKeyboard::detach(UIResponder& input) {
    assertMainThread();
    KeyboardState& s = currentKeyboard();
    if (s.input.get() != &input) return;
    if (s.handoverDepth > 0) {
        s.pendingDetach = true;  // (2)
        return;
    }
    lower(s);
}

UIKeyboard::Handover::Handover() { ++currentKeyboard().handoverDepth; }

UIKeyboard::Handover::~Handover() {
    KeyboardState& s = currentKeyboard();
    if (s.handoverDepth > 0) --s.handoverDepth;  // a new application starts at 0
    if (s.handoverDepth > 0 || !s.pendingDetach) return;
    s.pendingDetach = false;
    lower(s);  // (2)
}
