#pragma once

// The start-up compatibility hook. The application delegate calls it once during launch,
// after registering with the sharing and feedback services.
class UICompatible {
public:
    // Reads the device's system version as a number and changes nothing: every screen of the
    // app already has the look of system 7 and later, so there is nothing left to adjust.
    static void changeIos6UIToIos7();
};
