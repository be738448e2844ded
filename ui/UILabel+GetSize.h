#pragma once

#include "platform/graphics/CGGeometry.h"

class UILabel;

// UILabel(GetSize): the width of the label's text on one line in the label's font (the
// font its only attribute), unrounded; 0 for an empty text, and 0 before system 7.0 (the
// system version read as a decimal number).
CGFloat getSigleLineWidth(const UILabel& label);
