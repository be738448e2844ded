#pragma once

#include "platform/uikit/CAAnimation.h"

// Kept for callers of the platform's drag coefficient; the kit runs no slowed-down
// animations, so there is nothing to apply.
inline void mo_applyDragCoefficient(CAAnimation& /*animation*/) {}
