#pragma once

#include <functional>

#include "platform/foundation/NSDate.h"

class UIControl;
class UIView;

namespace detail {

// Small pieces the toolkit's widgets share.

// Calls block, when it is set, on every touch-up inside of the control (the widgets'
// block forms of target and action).
void addTouchUpInsideBlock(UIControl& control, std::function<void()> block);

// Fades the view to alpha 0 over duration and then takes it off its superview, also when
// the fade is cut short. The completion does not keep the view alive: its superview does.
void fadeOutAndRemove(UIView& view, NSTimeInterval duration);

}  // namespace detail
