#pragma once

// The two questions the app's layout depends on: which generation of the system it runs on
// (to choose between older and newer platform calls), and whether the screen is one of the
// two wider phone sizes (to choose card and font sizes).
//
// The system checks read the Foundation version number of the simulated phone's system
// (FoundationVersion) on every call and keep nothing.
//
// The screen checks compare the screen's portrait width (the shorter side of the main
// screen, so the orientation at the first call does not matter) exactly with 375 and 414
// points. Each works its answer out once, on its first call, and keeps it for the rest of the
// run of the app (a new device generation is a new run): later calls do not look at the
// screen again. The width comes from the device facts the main screen is made from, so the
// first call may come from any thread (cards parsed on a background queue make templates).
//
// Thread: any.

// YES when the Foundation version number is greater than 993.0 (system 6.1): system 7 or later.
bool QVIsIos7OrLater();
// YES when the Foundation version number is greater than 1047.25 (system 7.1): system 8 or
// later.
bool QVIsIos8OrLater();
// YES when the screen's portrait width is exactly 375 points.
bool QVIsIPhone6Screen();
// YES when the screen's portrait width is exactly 414 points.
bool QVIsIPhone6PlusScreen();
