#pragma once

#include "platform/graphics/CGGeometry.h"

// UIScreen(ScreenSize): the main screen's width and height in points as held upright
// (portrait), whatever the interface's orientation.
//
// From system 8 on (QVIsIos8OrLater) the platform turns the screen's bounds with the interface:
// in a landscape orientation of the status bar (UIInterfaceOrientationLandscapeRight or
// LandscapeLeft) the bounds are wide, and the portrait width is their height. Earlier systems
// keep the bounds upright. The kit's screen always reports upright bounds, so in landscape on
// system 8 or later they are turned here first, as the platform would report them.
// Thread: main thread.

// The portrait width: the bounds' width, or their height in landscape on system 8 or later.
CGFloat getScreenWidth();
// The portrait height: the bounds' height, or their width in landscape on system 8 or later.
CGFloat getScreenHeight();
