/*
 * Keeps one first responder for the whole kit and sends actions and touches that nobody handles up
 * the responder chain. A change of first responder is a handover: the candidate must be willing,
 * then the current one must resign, and only then is the shared reference replaced. That reference
 * is a ResponderRef, so it reads null once the responder's destructor has cleared its handle.
 */
#include "platform/uikit/UIResponder.h"

#include "platform/uikit/MainThread.h"

namespace {

// Allocated once and never freed, so a responder destroyed while the process exits can still ask
// for it.
ResponderRef<UIResponder>& firstResponder() {
    static auto* current = new ResponderRef<UIResponder>;
    return *current;
}

}  // namespace

UIResponder::UIResponder() : handle_(std::make_shared<UIResponder*>(this)) {}

UIResponder::~UIResponder() { *handle_ = nullptr; }

bool UIResponder::becomeFirstResponder() {
    assertMainThread();
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (UIResponder* current = currentFirstResponder()) {
        // A refusal here leaves the current first responder in place, because nothing has been
        // changed yet.
        if (!current->resignFirstResponder()) return false;
    }
    firstResponder() = ResponderRef<UIResponder>(this);
    return true;
}

bool UIResponder::resignFirstResponder() {
    assertMainThread();
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    firstResponder() = nullptr;
    return true;
}

bool UIResponder::isFirstResponder() const { return firstResponder().get() == this; }

UIResponder* UIResponder::currentFirstResponder() { return firstResponder().get(); }

void UIResponder::clearFirstResponder() {
    // Read before the reference is cleared, so that the hook runs on a responder for which
    // isFirstResponder is already false.
    UIResponder* dropped = firstResponder().get();
    firstResponder() = nullptr;
    if (dropped) dropped->firstResponderWasDropped();
}

bool UIResponder::canPerformAction(std::string_view action, const void* sender) const {
    const UIResponder* next = nextResponder();
    return next && next->canPerformAction(action, sender);
}

void UIResponder::touchesBegan(const UITouchSet& touches, const UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, const UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, const UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, const UIEvent* event) {
    if (UIResponder* next = nextResponder()) next->touchesCancelled(touches, event);
}
