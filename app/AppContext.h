#pragma once

// Facts about the phone the app runs on, worked out once per run of the app.
//
// isIphone4 looks at the main screen once, on its first call, and keeps the answer for the
// rest of the run: a later change of the device facts is not seen until the kit is pointed
// at a new device folder (a new run). The class holds only this fact so far; the app's
// start-up state joins it later.
// Thread: main thread.
class AppContext {
public:
    // True when the main screen's bounds are exactly 480 points high.
    static bool isIphone4();
};
