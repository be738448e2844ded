#pragma once

#include "platform/graphics/CGGeometry.h"

class UIScreen;

// UIScreen(Size): the main screen's size in pixels (its bounds size times its scale),
// whatever screen is asked.
CGSize sizeInPix(const UIScreen& screen);
